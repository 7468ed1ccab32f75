#include "RowBuffer.h"

#include "DatabaseError.h"

void RowBuffer::setColumns(const QStringList& names, const std::vector<Kind>& kinds)
{
    m_columns.clear();
    m_index.clear();
    m_rowCount = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        m_columns.push_back(Column{names[i], kinds[size_t(i)], {}, {}});
        // With duplicate names the first column wins, as a lookup by name finds the first.
        m_index.insert(names[i].toUpper(), m_index.value(names[i].toUpper(), int(i)));
    }
}

void RowBuffer::clearRows()
{
    for (Column& column : m_columns) {
        column.integers = {};
        column.texts = {};
    }
    m_rowCount = 0;
}

void RowBuffer::reserve(int rows)
{
    for (Column& column : m_columns) {
        if (column.kind == Kind::Integer) {
            column.integers.reserve(size_t(rows));
        } else {
            column.texts.reserve(size_t(rows));
        }
    }
}

int RowBuffer::indexOf(const QString& name) const
{
    return m_index.value(name.toUpper(), -1);
}

QString RowBuffer::text(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::Text) {
        return c.texts[size_t(row)];
    }
    const std::optional<qint64>& value = c.integers[size_t(row)];
    return value ? QString::number(*value) : QString();
}

bool RowBuffer::textStartsWith(int row, int column, const QString& key) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::Text) {
        return c.texts[size_t(row)].startsWith(key, Qt::CaseInsensitive);
    }
    return text(row, column).startsWith(key, Qt::CaseInsensitive);
}

qint64 RowBuffer::integer(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::Integer) {
        return c.integers[size_t(row)].value_or(0);
    }
    const QString& value = c.texts[size_t(row)];
    if (value.trimmed().isEmpty()) {
        return 0;
    }
    bool ok = false;
    const qint64 result = value.trimmed().toLongLong(&ok);
    if (!ok) {
        throw DatabaseError(QStringLiteral("'%1' não é um valor inteiro válido").arg(value));
    }
    return result;
}
