#include "Query.h"

#include "BlockCursor.h"
#include "Database.h"
#include "FbApi.h"
#include "SqlText.h"
#include "Transaction.h"
#include "Win1252.h"

#include <cstring>
#include <ibase.h>
#include <limits>
#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>

using namespace Firebird;

namespace {

// A NUMERIC is stored in these same types with a negative scale; it is left out so that its
// decimals survive as text.
bool isIntegerType(unsigned type, int scale)
{
    return scale == 0 && (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64);
}

// Blanks and control characters at the right end never take part in a locate.
QString rightTrimmed(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].unicode() <= ' ') {
        --end;
    }
    return s.left(end);
}

// The rows of an integer column whose decimal text begins with a locate key, found by comparing numbers: the
// key is read once as a sign and digits, and no row's value is written out as text.
class DecimalPrefix
{
public:
    explicit DecimalPrefix(const QByteArray& key)
    {
        qsizetype at = 0;
        if (at < key.size() && key[at] == '-') {
            m_negative = true;
            ++at;
        }
        m_length = int(key.size() - at);
        // No 64-bit integer has more than 19 digits.
        m_possible = m_length <= 19;
        for (; m_possible && at < key.size(); ++at) {
            const char c = key[at];
            m_possible = c >= '0' && c <= '9';
            m_digits = m_digits * 10 + quint64(c - '0');
            m_limit *= 10;
        }
        // Only the text of 0 begins with a zero.
        m_zero = m_possible && m_length > 0 && key[key.size() - m_length] == '0';
        if (m_zero && (m_length > 1 || m_negative)) {
            m_possible = false;
        }
    }

    bool possible() const { return m_possible; }

    bool matches(qint64 value) const
    {
        if ((value < 0) != m_negative) {
            return false;
        }
        if (m_length == 0 || m_zero) {
            return m_length == 0 || value == 0; // a lone minus sign begins every negative number
        }
        quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
        while (magnitude >= m_limit) {
            magnitude /= 10;
        }
        // The key's first digit is not a zero: a number with fewer digits than the key is smaller than it.
        return magnitude == m_digits;
    }

private:
    bool m_possible = true;
    bool m_negative = false;
    bool m_zero = false;
    int m_length = 0;
    quint64 m_digits = 0;
    quint64 m_limit = 1;
};

const QEvent::Type kReadInBackground = QEvent::Type(QEvent::registerEventType());

// Message buffers must be aligned for the engine's 8-byte values.
std::vector<qint64> alignedBuffer(unsigned length)
{
    return std::vector<qint64>((length + 7) / 8, 0);
}

} // namespace

Query::Query(Database& database, Transaction& transaction, QObject* parent)
    : QObject(parent), m_database(database), m_transaction(transaction)
{
    m_database.registerQuery(this);
}

Query::~Query()
{
    if (m_connectionGone) {
        return;
    }
    close();
    unprepare();
    m_database.unregisterQuery(this);
}

void Query::setSql(const QStringList& lines)
{
    m_sql = lines;
    textChanged();
}

void Query::clearSql()
{
    setSql({});
}

void Query::addSql(const QString& line)
{
    m_sql << line;
    textChanged();
}

QStringList Query::paramNames() const
{
    QStringList names;
    for (const Param& p : m_params) {
        names << p.name;
    }
    return names;
}

// Compares texts, not just the pointer: a statement kept from an earlier text does not count, but
// counts again once that text is restored.
bool Query::isPrepared() const
{
    return m_statement && m_engineTextEncoded && m_engineText == m_statementText;
}

void Query::textChanged()
{
    close();
    if (isPrepared()) {
        m_statementParams = m_params;
    }
    const EngineSql engine = adaptSqlForEngine(m_sql.join(QStringLiteral("\r\n")));
    // The connection speaks Windows-1252; a text it cannot carry fails when it is prepared.
    const std::optional<QByteArray> encoded = Win1252::encode(engine.text);
    m_engineText = encoded.value_or(QByteArray());
    m_engineTextEncoded = encoded.has_value();
    const bool backToStatement = isPrepared();
    const auto find = [](const std::vector<Param>& list, const QString& name) -> const Param* {
        for (const Param& p : list) {
            if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
                return &p;
            }
        }
        return nullptr;
    };
    std::vector<Param> params;
    m_paramPositions.clear();
    for (const QString& name : engine.parameterNames) {
        int index = -1;
        for (size_t i = 0; i < params.size(); ++i) {
            if (params[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                index = int(i);
            }
        }
        if (index < 0) {
            const Param* old = find(m_params, name);
            if (!old && backToStatement) {
                old = find(m_statementParams, name);
            }
            params.push_back(old ? Param{name, old->value, old->text} : Param{name, std::nullopt, std::nullopt});
            index = int(params.size()) - 1;
        }
        m_paramPositions.push_back(index);
    }
    m_params = std::move(params);
}

void Query::prepare()
{
    // A lost connection is dropped (and this statement with it) before the early return below.
    m_transaction.startIfNeeded();
    if (isPrepared()) {
        return;
    }
    unprepare(); // the statement of an earlier text
    if (!m_engineTextEncoded) {
        throw DatabaseError(
            QStringLiteral("%1: o texto da consulta tem caracteres fora do Windows-1252").arg(objectName()));
    }
    if (m_active) {
        close(); // rows kept from a lost connection: the new statement's columns replace them
    }
    try {
        QStringList names;
        std::vector<RowBuffer::Kind> kinds;
        m_database.run([&] { compile(names, kinds); });
        m_statementText = m_engineText;
        m_rows.setColumns(names, kinds);
    } catch (const FbException& e) {
        unprepare();
        throw fb::toDatabaseError(e.getStatus());
    } catch (...) {
        unprepare();
        throw;
    }
}

QString Query::plan()
{
    prepare();
    QString text;
    fb::call([&] {
        m_database.run([&] {
            fb::Status status;
            // The text belongs to the statement, so it is copied inside the call; a null plan
            // gives an empty string.
            const char* plan = m_statement->getPlan(&status, false);
            text = QString::fromLatin1(plan ? plan : "").trimmed();
        });
    });
    return text;
}

void Query::compile(QStringList& names, std::vector<RowBuffer::Kind>& kinds)
{
    fb::Status status;
    {
        m_statement =
            m_database.attachment()->prepare(&status, m_transaction.handle(), unsigned(m_engineText.size()),
                                             m_engineText.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        ++m_compileCount;

        // Parameters travel as nullable 4-byte integers, but for those the engine takes as text (a STARTING
        // WITH or a comparison with a text column), which travel as texts of the length it gives.
        fb::Ref<IMessageMetadata> input(m_statement->getInputMetadata(&status));
        fb::Ref<IMetadataBuilder> inputBuilder(input->getBuilder(&status));
        for (unsigned i = 0; i < input->getCount(&status); ++i) {
            const unsigned type = input->getType(&status, i) & ~1u;
            if (type == SQL_TEXT || type == SQL_VARYING) {
                inputBuilder->setType(&status, i, SQL_VARYING + 1);
                inputBuilder->setLength(&status, i, input->getLength(&status, i));
            } else {
                inputBuilder->setType(&status, i, SQL_LONG + 1);
                inputBuilder->setLength(&status, i, sizeof(ISC_LONG));
                inputBuilder->setScale(&status, i, 0);
            }
        }
        m_inputMetadata = inputBuilder->getMetadata(&status);

        // Integers come as 8-byte integers, texts as they are, anything else converted to text by the engine.
        fb::Ref<IMessageMetadata> output(m_statement->getOutputMetadata(&status));
        fb::Ref<IMetadataBuilder> builder(output->getBuilder(&status));
        const unsigned count = output->getCount(&status);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned type = output->getType(&status, i) & ~1u;
            names << Win1252::decode(QByteArray(output->getAlias(&status, i)));
            if (isIntegerType(type, output->getScale(&status, i))) {
                builder->setType(&status, i, SQL_INT64 + 1);
                builder->setLength(&status, i, sizeof(ISC_INT64));
                kinds.push_back(RowBuffer::Kind::Integer);
            } else if (type == SQL_TEXT || type == SQL_VARYING) {
                kinds.push_back(RowBuffer::Kind::Text);
            } else if (type == SQL_BLOB || type == SQL_ARRAY) {
                throw DatabaseError(
                    QStringLiteral("A coluna %1 tem um tipo que este programa não sabe ler").arg(names.last()));
            } else {
                builder->setType(&status, i, SQL_VARYING + 1);
                builder->setLength(&status, i, 128);
                builder->setScale(&status, i, 0);
                kinds.push_back(RowBuffer::Kind::Text);
            }
        }
        m_outputMetadata = builder->getMetadata(&status);

        m_outputFields.clear();
        for (unsigned i = 0; i < count; ++i) {
            m_outputFields.push_back(
                OutputField{m_outputMetadata->getType(&status, i) & ~1u, m_outputMetadata->getOffset(&status, i),
                            m_outputMetadata->getNullOffset(&status, i), m_outputMetadata->getLength(&status, i)});
        }
        m_messageLength = m_outputMetadata->getMessageLength(&status);
    }
}

void Query::unprepare() noexcept
{
    if (m_statement) {
        try {
            m_database.run([this] {
                fb::Status status;
                m_statement->free(&status);
            });
            // A free() that succeeds gives up the interface itself, so the pointer is just
            // cleared; when it throws, the reference is still held and has to be released.
            m_statement = nullptr;
        } catch (const FbException&) {
            fb::release(m_statement);
        }
    }
    fb::release(m_inputMetadata);
    fb::release(m_outputMetadata);
    m_outputFields.clear();
}

// Unlike connectionLost() this drops the rows and frees the statement through the engine, so it
// needs an attachment that still answers.
void Query::connectionClosing() noexcept
{
    close();
    unprepare();
}

void Query::connectionGone() noexcept
{
    m_connectionGone = true;
}

void Query::connectionLost() noexcept
{
    // The rows stay on show; the cursor and the statement died with the attachment.
    if (m_cursor) {
        m_cursor->drop();
        m_cursor.reset();
    }
    // Released without free(), which would need the attachment. m_active is untouched; prepare()
    // closes these rows when it compiles again.
    fb::release(m_statement);
    fb::release(m_inputMetadata);
    fb::release(m_outputMetadata);
    m_outputFields.clear();
}

std::vector<qint64> Query::inputMessage() const
{
    fb::Status status;
    return fb::call([&] {
        std::vector<qint64> buffer = alignedBuffer(m_inputMetadata->getMessageLength(&status));
        auto* base = reinterpret_cast<unsigned char*>(buffer.data());
        for (size_t i = 0; i < m_paramPositions.size(); ++i) {
            const Param& p = m_params[size_t(m_paramPositions[i])];
            auto* null = reinterpret_cast<short*>(base + m_inputMetadata->getNullOffset(&status, unsigned(i)));
            unsigned char* at = base + m_inputMetadata->getOffset(&status, unsigned(i));
            if ((m_inputMetadata->getType(&status, unsigned(i)) & ~1u) != SQL_VARYING) {
                if (p.text) {
                    throw DatabaseError(
                        QStringLiteral("%1: o parâmetro \"%2\" não é um texto").arg(objectName(), p.name));
                }
                *null = p.value ? 0 : -1;
                *reinterpret_cast<ISC_LONG*>(at) = p.value.value_or(0);
                continue;
            }
            const QByteArray bytes = p.text ? *p.text : p.value ? QByteArray::number(*p.value) : QByteArray();
            const unsigned room = m_inputMetadata->getLength(&status, unsigned(i));
            if (unsigned(bytes.size()) > room) {
                throw DatabaseError(QStringLiteral("%1: o texto do parâmetro \"%2\" passa de %3 letras")
                                        .arg(objectName(), p.name)
                                        .arg(room));
            }
            *null = p.text || p.value ? 0 : -1;
            *reinterpret_cast<ISC_USHORT*>(at) = ISC_USHORT(bytes.size());
            std::memcpy(at + sizeof(ISC_USHORT), bytes.constData(), size_t(bytes.size()));
        }
        return buffer;
    });
}

// Does nothing while rows are open: a changed parameter takes effect only after close() or through
// reopen().
void Query::open()
{
    if (m_active) {
        return;
    }
    run();
    announceOpen();
}

// Runs the query again in one step: listeners get beforeClose and then afterOpen, with no
// afterClose between. If the new run fails, afterClose is sent so that they learn the rows are
// gone.
void Query::reopen()
{
    if (!m_active) {
        open();
        return;
    }
    emit beforeClose();
    dropRows();
    try {
        run();
    } catch (...) {
        emit afterClose();
        throw;
    }
    announceOpen();
}

// Compiles if needed, opens the cursor and reads the first block; the opening signals are left to
// announceOpen().
void Query::run()
{
    prepare();
    std::vector<qint64> input = inputMessage();
    // The rows then come a block at a time, the first with the open.
    fb::call([&] {
        m_cursor = std::make_unique<BlockCursor>(
            m_database,
            [&] {
                fb::Status status;
                return m_statement->openCursor(&status, m_transaction.handle(), m_inputMetadata, input.data(),
                                               m_outputMetadata, 0);
            },
            m_messageLength, kBufferChunks);
    });
    m_rows.clearRows();
    m_active = true;
    try {
        fetchBlock();
    } catch (...) {
        dropRows();
        throw;
    }
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
}

void Query::announceOpen()
{
    emit afterOpen();
    if (m_current >= 0) {
        emit afterScroll();
    }
}

void Query::dropRows() noexcept
{
    closeCursor();
    m_rows.clearRows();
    m_active = false;
    m_current = -1;
}

void Query::closeCursor() noexcept
{
    m_cursor.reset(); // closes the engine's cursor if it is still open
}

void Query::close() noexcept
{
    if (!m_active) {
        return;
    }
    emit beforeClose();
    dropRows();
    emit afterClose();
}

// Returns how many rows it added; 0 means the cursor is gone or at its end. Announcing the new
// rows is left to the callers, which may gather several blocks into one signal.
int Query::fetchBlock()
{
    if (!m_cursor) {
        return 0;
    }
    // The block a background read brought, else the next one: one wait for the connection's thread.
    m_cursor->takeBack();
    if (!m_cursor->hasRows()) {
        m_cursor->readBlock();
    }
    const int fetched = appendBlock();
    scheduleBackgroundRead(); // the open's first block included
    return fetched;
}

int Query::appendBlock()
{
    const int fetched = appendRowsInMemory();
    try {
        m_cursor->nextRow(); // no rows left in memory: raises the block read's error, if any
    } catch (const FbException& e) {
        throw fb::toDatabaseError(e.getStatus());
    }
    closeIfAtEnd();
    return fetched;
}

int Query::appendRowsInMemory()
{
    int fetched = 0;
    while (m_cursor->hasRows()) {
        appendRow(static_cast<const unsigned char*>(m_cursor->nextRow()));
        ++fetched;
    }
    return fetched;
}

void Query::closeIfAtEnd() noexcept
{
    if (m_cursor->atEnd()) {
        closeCursor();
        m_rows.squeeze();
    }
}

void Query::setBackgroundLoad(bool on)
{
    m_backgroundLoad = on;
    if (on) {
        scheduleBackgroundRead();
    } else if (m_cursor) {
        m_cursor->takeBack(); // a block read meanwhile stays in memory for the next fetch
    }
}

// Posted with the lowest priority: the caller's own calls (a keystroke's details) go first, and the windows paint
// what they have, their repaints asked for later included, before the load takes the engine.
void Query::scheduleBackgroundRead()
{
    // One posted event at a time is enough, as a background read that completes starts the next
    // one itself.
    if (!m_backgroundLoad || !m_cursor || m_backgroundPosted) {
        return;
    }
    m_backgroundPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kReadInBackground), std::numeric_limits<int>::min());
}

bool Query::event(QEvent* event)
{
    if (event->type() != kReadInBackground) {
        return QObject::event(event);
    }
    m_backgroundPosted = false;
    readNextInBackground();
    return true;
}

void Query::readNextInBackground()
{
    // Checked again because the event arrives later: the load may have been turned off or the
    // query closed since.
    if (!m_backgroundLoad || !m_cursor || m_cursor->readingInBackground()) {
        return;
    }
    // Numbers each read, so a late callback is recognised: if a reopen has started read 5, the
    // callback of read 4 finds a different number and leaves.
    const quint64 id = ++m_backgroundRead;
    m_cursor->readBlockInBackground(this, [this, id] { backgroundBlockArrived(id); });
}

void Query::backgroundBlockArrived(quint64 id)
{
    // A fetch of the user's took the cursor back meanwhile, or the query was reopened: not this block's turn.
    if (id != m_backgroundRead || !m_cursor || !m_cursor->readingInBackground()) {
        return;
    }
    m_cursor->takeBack(); // the read has ended: nothing waits
    const int before = m_rows.rowCount();
    // An error of the read stays in the cursor for the fetch that next needs its rows.
    const int fetched = appendRowsInMemory();
    closeIfAtEnd();
    if (fetched > 0) {
        const QScopedValueRollback<bool> appending(m_appendingInBackground, true);
        emit rowsFetched(before, before + fetched - 1);
    }
    if (!m_cursor) {
        emit backgroundLoadEnded(); // the end may come with a read that brought no rows
        return;
    }
    readNextInBackground();
}

void Query::appendRow(const unsigned char* base)
{
    for (size_t c = 0; c < m_outputFields.size(); ++c) {
        const OutputField& f = m_outputFields[c];
        // The null marker is a separate 2-byte value beside the field; anything but 0 means null.
        const bool null = *reinterpret_cast<const short*>(base + f.nullOffset) != 0;
        const unsigned char* value = base + f.offset;
        if (m_rows.kind(int(c)) == RowBuffer::Kind::Integer) {
            m_rows.appendInteger(int(c), null ? std::nullopt
                                              : std::optional<qint64>(*reinterpret_cast<const ISC_INT64*>(value)));
        } else if (null) {
            m_rows.appendText(int(c), nullptr, 0);
        } else if (f.type == SQL_VARYING) {
            const auto length = *reinterpret_cast<const quint16*>(value);
            m_rows.appendText(int(c), reinterpret_cast<const char*>(value) + 2, length);
        } else {
            int length = int(f.length);
            // CHAR values are padded with blanks to their full width: "AB" in a CHAR(5) is cut
            // back to two characters.
            while (length > 0 && value[length - 1] == ' ') {
                --length;
            }
            m_rows.appendText(int(c), reinterpret_cast<const char*>(value), length);
        }
    }
    m_rows.endRow();
}

// False does not prove the end: it is also the answer while the database is busy.
bool Query::fetchMore()
{
    if (m_database.busy()) {
        return false; // a view painting while another call waits: it asks again later
    }
    const int before = m_rows.rowCount();
    const int fetched = fetchBlock();
    if (fetched > 0) {
        emit rowsFetched(before, before + fetched - 1);
    }
    return fetched > 0;
}

// m_current changes before the signal, so listeners already read the new row; moving to the same
// row sends nothing.
void Query::setCurrent(int row)
{
    if (row != m_current) {
        m_current = row;
        m_database.holdBackground(); // a move the user sees is painted before the next block is read
        emit afterScroll();
    }
}

// Reads blocks until the row is in memory, announces them once, then moves. Past the end it
// returns false and the current row stays, though the rows read on the way are kept.
bool Query::moveTo(int row)
{
    if (!m_active || row < 0) {
        return false;
    }
    const int before = m_rows.rowCount();
    while (row >= m_rows.rowCount() && fetchBlock() > 0) {
    }
    if (m_rows.rowCount() > before) {
        emit rowsFetched(before, m_rows.rowCount() - 1);
    }
    if (row >= m_rows.rowCount()) {
        return false;
    }
    setCurrent(row);
    return true;
}

bool Query::next()
{
    // -1 means no current row; without this test next() would turn it into row 0.
    return m_current >= 0 && moveTo(m_current + 1);
}

bool Query::prior()
{
    return m_current > 0 && moveTo(m_current - 1);
}

void Query::first()
{
    moveTo(0);
}

// Reads the whole rest of the result, however long, before moving. On an empty result moveTo(-1)
// simply returns false.
void Query::last()
{
    if (!m_active) {
        return;
    }
    const int before = m_rows.rowCount();
    while (fetchBlock() > 0) {
    }
    if (m_rows.rowCount() > before) {
        emit rowsFetched(before, m_rows.rowCount() - 1);
    }
    moveTo(m_rows.rowCount() - 1);
}

void Query::setParamInt(const QString& name, qint32 value)
{
    for (Param& p : m_params) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            p.text.reset();
            return;
        }
    }
    throw DatabaseError(QStringLiteral("%1: parâmetro \"%2\" não encontrado").arg(objectName(), name));
}

void Query::setParamText(const QString& name, const QString& value)
{
    const std::optional<QByteArray> bytes = Win1252::encode(value);
    if (!bytes) {
        throw DatabaseError(QStringLiteral("%1: o texto do parâmetro \"%2\" tem letras que o banco não guarda")
                                .arg(objectName(), name));
    }
    for (Param& p : m_params) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value.reset();
            p.text = *bytes;
            return;
        }
    }
    throw DatabaseError(QStringLiteral("%1: parâmetro \"%2\" não encontrado").arg(objectName(), name));
}

int Query::requireField(const QString& name) const
{
    const int index = m_rows.indexOf(name);
    if (index < 0) {
        throw DatabaseError(QStringLiteral("%1: campo '%2' não encontrado").arg(objectName(), name));
    }
    return index;
}

// A closed query gives an empty text without a look at the name; when open, an unknown name throws
// even if there are no rows.
QString Query::fieldText(const QString& name) const
{
    if (!m_active) {
        return QString();
    }
    const int column = requireField(name);
    return m_current < 0 ? QString() : m_rows.text(m_current, column);
}

qint32 Query::fieldInt(const QString& name) const
{
    if (!m_active) {
        return 0;
    }
    const int column = requireField(name);
    if (m_current < 0) {
        return 0;
    }
    const qint64 value = m_rows.integer(m_current, column);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        throw DatabaseError(QStringLiteral("%1: o valor do campo '%2' não cabe num inteiro").arg(objectName(), name));
    }
    return qint32(value);
}

bool Query::locate(const QString& field, const QString& key)
{
    if (!m_active) {
        return false;
    }
    const int column = requireField(field);
    // An empty key, or one that no stored text can begin with, matches nothing: the current row stays.
    const std::optional<QByteArray> wanted = RowBuffer::locateKey(rightTrimmed(key));
    if (!wanted || wanted->isEmpty()) {
        return false;
    }
    const DecimalPrefix number(*wanted);
    const bool integers = m_rows.kind(column) == RowBuffer::Kind::Integer;
    if (integers && !number.possible()) {
        return false;
    }
    const auto find = [&](int from) {
        if (!integers) {
            return m_rows.findStartingWith(column, *wanted, from);
        }
        for (int row = from; row < m_rows.rowCount(); ++row) {
            const qint64 value = m_rows.integer(row, column);
            // A NULL reads as 0, and its text is empty.
            if (number.matches(value) && (value != 0 || !m_rows.text(row, column).isEmpty())) {
                return row;
            }
        }
        return -1;
    };
    return locateRow(find);
}

bool Query::locateCode(const QString& field, qint32 code)
{
    const int column = m_active ? fieldIndex(field) : -1;
    if (column < 0) {
        return false;
    }
    if (m_rows.kind(column) == RowBuffer::Kind::Integer) {
        return locateRow([&](int from) {
            for (int row = from; row < m_rows.rowCount(); ++row) {
                // A NULL reads as 0, and is no code.
                if (m_rows.integer(row, column) == code && (code != 0 || !m_rows.text(row, column).isEmpty())) {
                    return row;
                }
            }
            return -1;
        });
    }
    // A code kept as text is the code's digits as they are written, no leading zero: the rows that begin with
    // them are found by their first byte, and only those are read whole.
    const QByteArray digits = QByteArray::number(code);
    const QString wanted = QString::fromLatin1(digits);
    return locateRow([&](int from) {
        for (int row = m_rows.findStartingWith(column, digits, from); row >= 0;
             row = m_rows.findStartingWith(column, digits, row + 1)) {
            if (m_rows.text(row, column) == wanted) {
                return row;
            }
        }
        return -1;
    });
}

bool Query::locateRow(const std::function<int(int from)>& find)
{
    // The rows held first, then each block as it comes, until a row matches: the list is read no further than
    // the row found. Bound views see one change at the end, not every block the scan passes.
    const int before = m_rows.rowCount();
    int found = find(0);
    while (found < 0) {
        const int scanned = m_rows.rowCount();
        if (fetchBlock() == 0) {
            break;
        }
        found = find(scanned);
    }
    if (m_rows.rowCount() > before) {
        emit rowsFetched(before, m_rows.rowCount() - 1);
    }
    if (found < 0) {
        return false;
    }
    setCurrent(found);
    return true;
}
