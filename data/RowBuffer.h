#pragma once

#include <optional>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

/// The rows a query has fetched, kept column by column. A column holds integers or texts; a NULL integer
/// is an empty optional and a NULL text an empty string (the program never tells them apart).
///
/// Texts are kept as the Windows-1252 bytes the engine delivers, each with its locate key (the bytes
/// upper-cased and without accents, Win1252::fold) computed once when the row arrives; the key takes no room of its own
/// when folding leaves the text as it is. A column whose texts repeat (a laboratory's name on each of its
/// products) stores each distinct text once, however many distinct texts there are; only a column whose texts
/// are nearly all different stops looking for repeats. Columns grow geometrically, so filling a long list costs no more
/// per row than a short one.
class RowBuffer
{
public:
    enum class Kind { Integer, Text };

    void setColumns(const QStringList& names, const std::vector<Kind>& kinds);
    void clearRows();
    /// No more rows will come: gives back the room kept for growth.
    void squeeze();

    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rowCount; }
    /// The column's index for a name compared without regard to case, or -1.
    int indexOf(const QString& name) const;
    QString columnName(int column) const { return m_columns[size_t(column)].name; }
    Kind kind(int column) const { return m_columns[size_t(column)].kind; }

    // Appending: one call per column in order, then endRow().
    void appendInteger(int column, std::optional<qint64> value);
    /// A text as Windows-1252 bytes.
    void appendText(int column, const char* bytes, int length);
    void endRow() { ++m_rowCount; }

    /// The value as text: an integer's decimal digits, a NULL as the empty text.
    QString text(int row, int column) const;
    /// A key for textStartsWith(): the text upper-cased and stripped of accents into the stored form. Nothing
    /// when no stored text can begin with it (a character outside the code page).
    static std::optional<QByteArray> locateKey(const QString& key);
    /// Whether the value's text, folded, begins with key (from locateKey). The key must be non-empty
    /// and end in no blank: then the value's own trailing blanks cannot change the answer.
    bool textStartsWith(int row, int column, const QByteArray& key) const;
    /// The first row from `from` on whose value textStartsWith() the key, or -1.
    int findStartingWith(int column, const QByteArray& key, int from) const;
    /// The value as an integer; NULL is 0. Text that is not a whole number is an error.
    qint64 integer(int row, int column) const;

    /// Bytes held for the rows (capacity included), for measuring.
    size_t heapBytes() const;

private:
    struct Column
    {
        QString name;
        Kind kind;
        // Integers
        std::vector<qint64> integers;
        std::vector<bool> nulls;
        // Texts: each row's entry in the pool. An entry is a length byte (0xFF: two more bytes follow, then
        // a flag), the text, and its folded copy when that differs.
        std::vector<quint32> entries;
        std::vector<char> heads; // each row's first key byte (0 when empty), scanned before the entry
        // Per first key byte, the first row that has it (-1: none), over the first headsIndexed rows. Built by
        // the first locate and extended by the next: a short query that is never searched pays nothing.
        mutable std::vector<int> firstWithHead;
        mutable int headsIndexed = 0;
        std::vector<char> pool;
        // While the column repeats itself: its distinct texts so far, an open-addressed table of their
        // hashes and pool entries (entry + 1; 0 is a free slot). It holds no copy of a text.
        struct Slot
        {
            quint32 hash;
            quint32 entry;
        };
        std::vector<Slot> shared;
        size_t sharedCount = 0;
        bool sharing = true;
    };

    struct Entry
    {
        const char* text;
        int length;
        const char* key;
    };
    static Entry entryAt(const Column& column, quint32 at);
    Entry entry(const Column& column, int row) const { return entryAt(column, column.entries[size_t(row)]); }
    static quint32 addEntry(Column& column, const char* bytes, int length);
    /// The pool entry of an equal text already stored, or where it was added.
    static quint32 sharedEntry(Column& column, const char* bytes, int length);
    static void stopSharing(Column& column);

    std::vector<Column> m_columns;
    QHash<QString, int> m_index;
    int m_rowCount = 0;
};
