#include "RowBuffer.h"

#include "DatabaseError.h"
#include "Win1252.h"

#include <algorithm>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A column keeps looking for repeats, however many distinct texts it has, unless a large sample of its rows
// shows it all but unique (names, codes): then the table would cost more than it saves. The sample is large
// enough that a few thousand names spread over the whole list (laboratories) are mostly seen once it ends.
constexpr size_t kSharingSampleRows = 8192;

bool uniqueIsh(size_t rows, size_t distinct)
{
    // Looked at as the rows double, so the check costs nothing per row.
    return rows >= kSharingSampleRows && (rows & (rows - 1)) == 0 && distinct > rows / 4 * 3;
}

constexpr int kLongLength = 0x7F; // lengths from here on take a three-byte header

[[maybe_unused]] constexpr size_t kTrimBytes = size_t(1) << 20;

} // namespace

void RowBuffer::setColumns(const QStringList& names, const std::vector<Kind>& kinds)
{
    m_columns.clear();
    m_index.clear();
    m_rowCount = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Column column;
        column.name = names[i];
        column.kind = kinds[size_t(i)];
        m_columns.push_back(std::move(column));
        // With duplicate names the first column wins, as a lookup by name finds the first.
        m_index.insert(names[i].toUpper(), m_index.value(names[i].toUpper(), int(i)));
    }
    // Runs once the columns are in place, because it also gives each text column its empty entry
    // at offset 0.
    clearRows();
}

void RowBuffer::clearRows()
{
    // Assigning fresh vectors gives their memory back; assigning "{}" would keep it.
    for (Column& column : m_columns) {
        column.integers = std::vector<qint64>();
        column.nulls = std::vector<bool>();
        column.entries = std::vector<quint32>();
        column.heads = std::vector<char>();
        column.firstWithHead = std::vector<int>();
        column.headsIndexed = 0;
        column.pool = std::vector<char>();
        column.shared = std::vector<Column::Slot>();
        column.sharedCount = 0;
        column.sharing = true;
        if (column.kind == Kind::Text) {
            column.pool.push_back(0); // entry 0: the empty text, which NULL shares
        }
    }
    m_rowCount = 0;
}

void RowBuffer::squeeze()
{
    for (Column& column : m_columns) {
        column.integers.shrink_to_fit();
        column.nulls.shrink_to_fit();
        column.entries.shrink_to_fit();
        column.heads.shrink_to_fit();
        column.pool.shrink_to_fit();
        stopSharing(column);
    }
#ifdef __GLIBC__
    // A long list's columns grew by copies, each leaving the room of the one before free in the heap: once the list
    // is whole that room goes back to the system, else it stays resident beside the rows. A short one (a product's
    // details) is not worth the walk over the heap.
    if (heapBytes() >= kTrimBytes) {
        malloc_trim(0);
    }
#endif
}

int RowBuffer::indexOf(const QString& name) const
{
    return m_index.value(name.toUpper(), -1);
}

// NULL is stored as 0 with its flag set, so integer can return the value without looking at the
// flag.
void RowBuffer::appendInteger(int column, std::optional<qint64> value)
{
    Column& c = m_columns[size_t(column)];
    c.integers.push_back(value.value_or(0));
    c.nulls.push_back(!value.has_value());
}

void RowBuffer::appendText(int column, const char* bytes, int length)
{
    Column& c = m_columns[size_t(column)];
    if (length == 0) {
        c.entries.push_back(0);
        c.heads.push_back(0);
        return;
    }
    c.heads.push_back(char(Win1252::fold(uchar(bytes[0]))));
    if (!c.sharing) {
        c.entries.push_back(addEntry(c, bytes, length));
        return;
    }
    c.entries.push_back(sharedEntry(c, bytes, length));
    if (uniqueIsh(c.entries.size(), c.sharedCount)) {
        stopSharing(c);
    }
}

quint32 RowBuffer::sharedEntry(Column& column, const char* bytes, int length)
{
    std::vector<Column::Slot>& table = column.shared;
    if (2 * (column.sharedCount + 1) > table.size()) {
        // Grown by half its load at most, so a probe meets a free slot soon.
        std::vector<Column::Slot> grown(std::max<size_t>(16, 2 * table.size()), Column::Slot{0, 0});
        const size_t mask = grown.size() - 1;
        for (const Column::Slot& slot : table) {
            if (slot.entry != 0) {
                size_t i = slot.hash & mask;
                while (grown[i].entry != 0) {
                    i = (i + 1) & mask;
                }
                grown[i] = slot;
            }
        }
        table.swap(grown);
    }
    const auto hash = quint32(qHashBits(bytes, size_t(length)));
    const size_t mask = table.size() - 1;
    size_t i = hash & mask;
    for (; table[i].entry != 0; i = (i + 1) & mask) {
        if (table[i].hash == hash) {
            const Entry kept = entryAt(column, table[i].entry - 1);
            if (kept.length == length && std::memcmp(kept.text, bytes, size_t(length)) == 0) {
                return table[i].entry - 1;
            }
        }
    }
    const quint32 at = addEntry(column, bytes, length);
    table[i] = Column::Slot{hash, at + 1};
    ++column.sharedCount;
    return at;
}

// Offsets already given to rows stay valid, since only the lookup table goes.
void RowBuffer::stopSharing(Column& column)
{
    column.shared = std::vector<Column::Slot>();
    column.sharedCount = 0;
    column.sharing = false;
}

quint32 RowBuffer::addEntry(Column& column, const char* bytes, int length)
{
    // The key (upper case, no accents) is stored only where folding changes the text.
    char upperBytes[256];
    std::vector<char> longUpper;
    char* key = upperBytes;
    if (length > int(sizeof upperBytes)) {
        longUpper.resize(size_t(length));
        key = longUpper.data();
    }
    bool differs = false;
    for (int i = 0; i < length; ++i) {
        key[i] = char(Win1252::fold(uchar(bytes[i])));
        differs = differs || key[i] != bytes[i];
    }

    std::vector<char>& pool = column.pool;
    const size_t at = pool.size();
    if (at > 0xFFFFFFFFu - 3 - 2 * size_t(length)) {
        throw DatabaseError(
            QStringLiteral("Texto demais na coluna %1: a lista não cabe na memória do programa").arg(column.name));
    }
    if (length < kLongLength) {
        pool.push_back(char((length << 1) | (differs ? 1 : 0)));
    } else {
        const char header[4] = {char(0xFF), char(length & 0xFF), char((length >> 8) & 0xFF), char(differs ? 1 : 0)};
        pool.insert(pool.end(), header, header + 4);
    }
    pool.insert(pool.end(), bytes, bytes + length);
    if (differs) {
        pool.insert(pool.end(), key, key + length);
    }
    return quint32(at);
}

// The returned pointers lead into the pool and hold only until it next grows. Without a stored
// copy, the key pointer is the text itself.
RowBuffer::Entry RowBuffer::entryAt(const Column& column, quint32 at)
{
    const char* p = column.pool.data() + at;
    const auto first = uchar(p[0]);
    int length = 0;
    bool differs = false;
    if (first != 0xFF) {
        length = first >> 1;
        differs = (first & 1) != 0;
        ++p;
    } else {
        length = uchar(p[1]) | (uchar(p[2]) << 8);
        differs = p[3] != 0;
        p += 4;
    }
    return Entry{p, length, differs ? p + length : p};
}

QString RowBuffer::text(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::Text) {
        const Entry e = entry(c, row);
        return Win1252::decode(e.text, e.length);
    }
    return c.nulls[size_t(row)] ? QString() : QString::number(c.integers[size_t(row)]);
}

std::optional<QByteArray> RowBuffer::locateKey(const QString& key)
{
    return Win1252::foldKey(key);
}

bool RowBuffer::textStartsWith(int row, int column, const QByteArray& key) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::Text) {
        const Entry e = entry(c, row);
        return e.length >= key.size() && std::memcmp(e.key, key.constData(), size_t(key.size())) == 0;
    }
    // Integers match by their decimal digits: the key "12" finds 12 and 1205 but not 112.
    return !c.nulls[size_t(row)] && QByteArray::number(c.integers[size_t(row)]).startsWith(key);
}

// Returns the first matching row at or after from, or -1. For a text column the key must not be
// empty, since its first byte is read, and must be upper-cased like the stored keys, as locateKey
// does.
int RowBuffer::findStartingWith(int column, const QByteArray& key, int from) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind != Kind::Text) {
        for (int row = from; row < m_rowCount; ++row) {
            if (textStartsWith(row, column, key)) {
                return row;
            }
        }
        return -1;
    }
    // The scan starts at the first row with the key's first byte, and reads one byte a row for the rows that
    // differ from the key in it.
    if (c.firstWithHead.empty()) {
        c.firstWithHead.assign(256, -1);
    }
    // The index catches up with the rows added since the last search, so each row is indexed once;
    // clearRows starts it over.
    for (; c.headsIndexed < m_rowCount; ++c.headsIndexed) {
        int& first = c.firstWithHead[uchar(c.heads[size_t(c.headsIndexed)])];
        if (first < 0) {
            first = c.headsIndexed;
        }
    }
    const char head = key.front();
    const int first = c.firstWithHead[uchar(head)];
    if (first < 0) {
        return -1;
    }
    const char* heads = c.heads.data();
    for (int row = std::max(from, first); row < m_rowCount; ++row) {
        if (heads[row] == head && textStartsWith(row, column, key)) {
            return row;
        }
    }
    return -1;
}

qint64 RowBuffer::integer(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::Integer) {
        return c.integers[size_t(row)];
    }
    const QString value = text(row, column);
    // Blank text counts as 0, as a NULL integer does. Otherwise the whole trimmed text must be a
    // number: " 42 " gives 42, "42a" throws.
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

size_t RowBuffer::heapBytes() const
{
    size_t bytes = 0;
    for (const Column& c : m_columns) {
        bytes += c.integers.capacity() * sizeof(qint64) + c.nulls.capacity() / 8 +
                 c.entries.capacity() * sizeof(quint32) + c.heads.capacity() + c.pool.capacity() +
                 c.shared.capacity() * sizeof(Column::Slot);
    }
    return bytes;
}
