#pragma once

#include <optional>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

/// The rows a query has fetched, kept column by column. A column holds integers or texts; a NULL integer
/// is an empty optional and a NULL text an empty string (the program never tells them apart).
class RowBuffer
{
public:
    enum class Kind { Integer, Text };

    void setColumns(const QStringList& names, const std::vector<Kind>& kinds);
    void clearRows();
    void reserve(int rows);

    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rowCount; }
    /// The column's index for a name compared without regard to case, or -1.
    int indexOf(const QString& name) const;
    QString columnName(int column) const { return m_columns[column].name; }
    Kind kind(int column) const { return m_columns[column].kind; }

    // Appending: one call per column in order, then endRow().
    void appendInteger(int column, std::optional<qint64> value) { m_columns[column].integers.push_back(value); }
    void appendText(int column, QString value) { m_columns[column].texts.push_back(std::move(value)); }
    void endRow() { ++m_rowCount; }

    /// The value as text: an integer's decimal digits, a NULL as the empty text.
    QString text(int row, int column) const;
    /// Whether the value's text begins with key, compared without regard to case. The key must be
    /// non-empty and end in no blank: then the value's own trailing blanks cannot change the answer.
    bool textStartsWith(int row, int column, const QString& key) const;
    /// The value as an integer; NULL is 0. Text that is not a whole number is an error.
    qint64 integer(int row, int column) const;

private:
    struct Column
    {
        QString name;
        Kind kind;
        std::vector<std::optional<qint64>> integers;
        std::vector<QString> texts;
    };
    std::vector<Column> m_columns;
    QHash<QString, int> m_index;
    int m_rowCount = 0;
};
