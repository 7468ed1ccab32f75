/*
 * Runs SQL against a Firebird database through the client library's interfaces, inside one
 * read-only transaction that lasts as long as the engine. Statements are prepared into a list and
 * addressed by index; running one opens a cursor, and each fetched row passes through one buffer
 * per statement, where its texts and integers are read and, if wanted, copied out. Copied cells
 * lie end to end in one byte pool, row by row, with a list of end positions to find them again. A
 * cursor can also stay open between a first fetch and the fetch of the rest. Firebird errors leave
 * the public calls as std::runtime_error.
 */
#include "BareEngine.h"

#include <cmath>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <stdexcept>

using namespace Firebird;

namespace {

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

// The wrapper turns a failed call into an FbException, so calls need no check of their own. It is
// built from the status pointer, which must therefore stay declared before it.
struct Status
{
    IStatus* status = master()->getStatus();
    ThrowStatusWrapper wrapper{status};
    ~Status() { status->dispose(); }
    // Lets &status be passed straight to the interface calls, which expect the wrapper's address
    // and not this struct's.
    ThrowStatusWrapper* operator&() { return &wrapper; }
};

[[noreturn]] void fail(const FbException& e)
{
    char text[1024] = {};
    master()->getUtilInterface()->formatStatus(text, sizeof text - 1, e.getStatus());
    throw std::runtime_error(text);
}

bool isInteger(unsigned type)
{
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Widens a value to 64 bits. Call it after isInteger: every type other than the two shorter ones
// is read as 8 bytes.
qint64 integerAt(unsigned type, const unsigned char* v)
{
    return type == SQL_SHORT  ? *reinterpret_cast<const short*>(v)
           : type == SQL_LONG ? *reinterpret_cast<const ISC_LONG*>(v)
                              : *reinterpret_cast<const ISC_INT64*>(v);
}

// A statement's output columns, laid out for reading rows.
struct Layout
{
    // Entry i of each list describes output column i; offsets and nulls are byte positions in the
    // row buffer.
    std::vector<unsigned> types, offsets, nulls, lengths;
    std::vector<int> scales;
};

} // namespace

// A cell's number is row * columns + column, and it starts where the cell before it ends. With 3
// columns, row 2 column 1 is cell 7 and starts at ends[6]. An integer cell of length 0 gives a
// null string.
QString BareEngine::Rows::text(int row, int column) const
{
    const size_t cell = size_t(row) * types.size() + size_t(column);
    const int start = cell == 0 ? 0 : ends[cell - 1];
    const int length = ends[cell] - start;
    if (!isInteger(types[size_t(column)])) {
        return QString::fromLatin1(pool.constData() + start, length);
    }
    if (length == 0) {
        return QString();
    }
    // Firebird gives decimals as a negative scale: a stored 12345 with scale -2 becomes 123.45,
    // printed with 2 decimals.
    const int scale = -scales[size_t(column)];
    const qint64 value = integer(row, column);
    return scale <= 0 ? QString::number(value) : QString::number(double(value) / std::pow(10.0, scale), 'f', scale);
}

// Gives 0 for a cell that isn't exactly 8 bytes long, as a NULL's is not. The copy is by memcpy
// because a cell can start at any byte of the pool.
qint64 BareEngine::Rows::integer(int row, int column) const
{
    const size_t cell = size_t(row) * types.size() + size_t(column);
    const int start = cell == 0 ? 0 : ends[cell - 1];
    qint64 value = 0;
    if (ends[cell] - start == int(sizeof value)) {
        std::memcpy(&value, pool.constData() + start, sizeof value);
    }
    return value;
}

// Empties the rows and makes every column a text, so that text() decodes what appendText adds,
// cell by cell in row order.
void BareEngine::Rows::textColumns(int columns)
{
    types.assign(size_t(columns), SQL_VARYING);
    scales.assign(size_t(columns), 0);
    pool.clear();
    ends.clear();
}

void BareEngine::Rows::appendText(const QString& text)
{
    pool.append(text.toLatin1());
    ends.push_back(int(pool.size()));
}

// Owns its interfaces. A null pointer means not obtained or already given up, so a half-prepared
// statement can be deleted too.
struct BareEngine::Prepared
{
    IStatement* statement = nullptr;
    IMessageMetadata* input = nullptr;
    IMessageMetadata* output = nullptr;
    // Elements of 8 bytes keep the buffers aligned for the widest integers read in place.
    std::vector<qint64> inBuffer, outBuffer;
    Layout layout;

    ~Prepared()
    {
        if (output) {
            output->release();
        }
        if (input) {
            input->release();
        }
        if (statement) {
            statement->release();
        }
    }
};

BareEngine::BareEngine(const QByteArray& path, const char* charset)
{
    Status status;
    try {
        IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        dpb->insertString(&status, isc_dpb_lc_ctype, charset);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        IProvider* provider = master()->getDispatcher();
        m_attachment =
            provider->attachDatabase(&status, path.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        provider->release();
        dpb->dispose();
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                                     isc_tpb_read};
        m_transaction = m_attachment->startTransaction(&status, sizeof tpb, tpb);
    } catch (const FbException& e) {
        fail(e);
    }
}

// Goes from the inside out: cursor, statements, transaction, attachment. Exceptions stop here
// because a destructor must not throw.
BareEngine::~BareEngine()
{
    Status status;
    try {
        if (m_cursor) {
            static_cast<IResultSet*>(m_cursor)->close(&status);
        }
        for (Prepared* p : m_statements) {
            delete p;
        }
        m_transaction->rollback(&status);
        m_attachment->detach(&status);
    } catch (const FbException&) {
    }
}

int BareEngine::prepare(const QByteArray& sql)
{
    Status status;
    auto* p = new Prepared;
    try {
        p->statement =
            m_attachment->prepare(&status, m_transaction, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        p->input = p->statement->getInputMetadata(&status);
        p->output = p->statement->getOutputMetadata(&status);
        // Rounds up to whole 8-byte elements: a message of 13 bytes takes 2.
        p->inBuffer.assign((p->input->getMessageLength(&status) + 7) / 8, 0);
        p->outBuffer.assign((p->output->getMessageLength(&status) + 7) / 8, 0);
        for (unsigned i = 0; i < p->output->getCount(&status); ++i) {
            Layout& l = p->layout;
            // The lowest bit of a type says whether the column may be NULL; without it the types
            // compare equal to the SQL_ constants.
            l.types.push_back(p->output->getType(&status, i) & ~1u);
            l.offsets.push_back(p->output->getOffset(&status, i));
            l.nulls.push_back(p->output->getNullOffset(&status, i));
            l.lengths.push_back(p->output->getLength(&status, i));
            l.scales.push_back(p->output->getScale(&status, i));
        }
    } catch (const FbException& e) {
        // Must come before fail, which doesn't return.
        delete p;
        fail(e);
    }
    m_statements.push_back(p);
    return int(m_statements.size()) - 1;
}

namespace {

// Rows that are to be appended take the statement's columns.
void startRows(BareEngine::Rows* rows, const Layout& l)
{
    // The pool and ends are left alone, so a later fetch into the same rows continues after the
    // earlier ones.
    if (rows) {
        rows->types = l.types;
        rows->scales = l.scales;
    }
}

// Reads what a row holds the way any client must: the lengths of its texts and its integers; with rows, it
// keeps every value there.
void take(BareEngine::Result& r, const unsigned char* base, const Layout& l, bool keep, BareEngine::Rows* rows)
{
    bool firstText = true, firstInt = true;
    for (size_t c = 0; c < l.types.size(); ++c) {
        const bool null = *reinterpret_cast<const short*>(base + l.nulls[c]) != 0;
        const unsigned char* v = base + l.offsets[c];
        if (rows && !null) {
            if (l.types[c] == SQL_VARYING) {
                // A varying text starts with its length in 2 bytes, and the characters follow.
                rows->pool.append(reinterpret_cast<const char*>(v) + 2, *reinterpret_cast<const unsigned short*>(v));
            } else if (l.types[c] == SQL_TEXT) {
                rows->pool.append(reinterpret_cast<const char*>(v), qsizetype(l.lengths[c]));
            } else if (isInteger(l.types[c])) {
                const qint64 value = integerAt(l.types[c], v);
                // Stored as 8 bytes whatever the column's width, the length by which integer()
                // recognises a number.
                rows->pool.append(reinterpret_cast<const char*>(&value), sizeof value);
            }
        }
        if (rows) {
            // Also done for a NULL, which becomes a cell of length 0; skipping it would shift
            // every later cell.
            rows->ends.push_back(int(rows->pool.size()));
        }
        if (null) {
            continue;
        }
        if (l.types[c] == SQL_VARYING) {
            const auto n = *reinterpret_cast<const unsigned short*>(v);
            r.textBytes += n;
            if (keep && firstText) {
                r.firstText << QString::fromLatin1(reinterpret_cast<const char*>(v) + 2, n);
            }
            firstText = false;
        } else if (l.types[c] == SQL_TEXT) {
            r.textBytes += l.lengths[c];
        } else if (l.types[c] == SQL_LONG && keep && firstInt) {
            r.firstInteger << *reinterpret_cast<const ISC_LONG*>(v);
            firstInt = false;
        }
    }
}

} // namespace

// A negative maxRows reads to the end. The limit is tested before fetching, so no row beyond it is
// taken from the cursor and lost.
BareEngine::Result BareEngine::fetch(Prepared& p, IResultSet* cursor, int maxRows, bool keep, Rows* rows)
{
    Status status;
    Result r;
    startRows(rows, p.layout);
    const auto* base = reinterpret_cast<const unsigned char*>(p.outBuffer.data());
    while ((maxRows < 0 || r.rows < maxRows) && cursor->fetchNext(&status, p.outBuffer.data()) == IStatus::RESULT_OK) {
        take(r, base, p.layout, keep, rows);
        ++r.rows;
    }
    return r;
}

// The value stays in the statement's buffer for later executions until it is overwritten.
void BareEngine::setParam(int statement, unsigned index, int value)
{
    Prepared& p = *m_statements[size_t(statement)];
    Status status;
    try {
        // The buffer starts zeroed: an integer written low-endian also fills a BIGINT parameter.
        auto* in = reinterpret_cast<unsigned char*>(p.inBuffer.data());
        *reinterpret_cast<short*>(in + p.input->getNullOffset(&status, index)) = 0;
        *reinterpret_cast<ISC_LONG*>(in + p.input->getOffset(&status, index)) = value;
    } catch (const FbException& e) {
        fail(e);
    }
}

// A given param goes into the first parameter; without one, the buffer is sent as it stands, with
// what setParam left there.
BareEngine::Result BareEngine::execute(int statement, std::optional<int> param, int maxRows, bool keep, Rows* rows)
{
    Prepared& p = *m_statements[size_t(statement)];
    Status status;
    Result r;
    try {
        if (param) {
            auto* in = reinterpret_cast<unsigned char*>(p.inBuffer.data());
            *reinterpret_cast<short*>(in + p.input->getNullOffset(&status, 0)) = 0;
            *reinterpret_cast<ISC_LONG*>(in + p.input->getOffset(&status, 0)) = *param;
        }
        IResultSet* cursor = p.statement->openCursor(&status, m_transaction, p.input, p.inBuffer.data(), p.output, 0);
        r = fetch(p, cursor, maxRows, keep, rows);
        cursor->close(&status);
    } catch (const FbException& e) {
        fail(e);
    }
    return r;
}

BareEngine::Result BareEngine::run(const QByteArray& sql, std::optional<int> param, int maxRows, bool keep, Rows* rows)
{
    const int s = prepare(sql);
    Result r = execute(s, param, maxRows, keep, rows);
    Status status;
    try {
        m_statements[size_t(s)]->statement->free(&status);
        // A successful free also releases the interface, so the destructor must not release it
        // again.
        m_statements[size_t(s)]->statement = nullptr;
    } catch (const FbException& e) {
        fail(e);
    }
    delete m_statements[size_t(s)];
    // Removes the right entry because prepare put this statement last and execute adds none; other
    // indexes stay valid.
    m_statements.pop_back();
    return r;
}

void BareEngine::openAndFetch(const QByteArray& sql, int firstRows, Rows* rows)
{
    Status status;
    try {
        m_open = m_statements[size_t(prepare(sql))];
        auto* cursor = m_open->statement->openCursor(&status, m_transaction, m_open->input, m_open->inBuffer.data(),
                                                     m_open->output, 0);
        m_cursor = cursor;
        // Fewer rows than asked for means the end was reached. If exactly firstRows arrive, the
        // end is still unknown and fetchRest asks again.
        m_cursorAtEnd = fetch(*m_open, cursor, firstRows, false, rows).rows < firstRows;
    } catch (const FbException& e) {
        fail(e);
    }
}

// Needs a cursor left by openAndFetch. The result counts just the rows read here, none if the end
// was already reached.
BareEngine::Result BareEngine::fetchRest(Rows* rows)
{
    Status status;
    Result r;
    auto* cursor = static_cast<IResultSet*>(m_cursor);
    try {
        if (!m_cursorAtEnd) {
            r = fetch(*m_open, cursor, -1, false, rows);
        }
        cursor->close(&status);
    } catch (const FbException& e) {
        fail(e);
    }
    // Keeps the destructor from closing the cursor a second time.
    m_cursor = nullptr;
    return r;
}
