#include "BareEngine.h"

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

struct Status
{
    IStatus* status = master()->getStatus();
    ThrowStatusWrapper wrapper{status};
    ~Status() { status->dispose(); }
    ThrowStatusWrapper* operator&() { return &wrapper; }
};

[[noreturn]] void fail(const FbException& e)
{
    char text[1024] = {};
    master()->getUtilInterface()->formatStatus(text, sizeof text - 1, e.getStatus());
    throw std::runtime_error(text);
}

} // namespace

struct BareEngine::Prepared
{
    IStatement* statement = nullptr;
    IMessageMetadata* input = nullptr;
    IMessageMetadata* output = nullptr;
    std::vector<qint64> inBuffer, outBuffer;
    struct Field
    {
        unsigned type, offset, nullOffset, length;
    };
    std::vector<Field> fields;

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
        p->inBuffer.assign((p->input->getMessageLength(&status) + 7) / 8, 0);
        p->outBuffer.assign((p->output->getMessageLength(&status) + 7) / 8, 0);
        for (unsigned i = 0; i < p->output->getCount(&status); ++i) {
            p->fields.push_back({p->output->getType(&status, i) & ~1u, p->output->getOffset(&status, i),
                                 p->output->getNullOffset(&status, i), p->output->getLength(&status, i)});
        }
    } catch (const FbException& e) {
        delete p;
        fail(e);
    }
    m_statements.push_back(p);
    return int(m_statements.size()) - 1;
}

namespace {

// Reads what a row holds the way any client must: the lengths of its texts and its integers.
void take(BareEngine::Result& r, const unsigned char* base, const std::vector<unsigned>& types,
          const std::vector<unsigned>& offsets, const std::vector<unsigned>& nulls,
          const std::vector<unsigned>& lengths, bool keep)
{
    bool firstText = true, firstInt = true;
    for (size_t c = 0; c < types.size(); ++c) {
        if (*reinterpret_cast<const short*>(base + nulls[c])) {
            continue;
        }
        const unsigned char* v = base + offsets[c];
        if (types[c] == SQL_VARYING) {
            const auto n = *reinterpret_cast<const unsigned short*>(v);
            r.textBytes += n;
            if (keep && firstText) {
                r.firstText << QString::fromLatin1(reinterpret_cast<const char*>(v) + 2, n);
            }
            firstText = false;
        } else if (types[c] == SQL_TEXT) {
            r.textBytes += lengths[c];
        } else if (types[c] == SQL_LONG && keep && firstInt) {
            r.firstInteger << *reinterpret_cast<const ISC_LONG*>(v);
            firstInt = false;
        }
    }
}

} // namespace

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

BareEngine::Result BareEngine::execute(int statement, std::optional<int> param, int maxRows, bool keep)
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
        std::vector<unsigned> types, offsets, nulls, lengths;
        for (const auto& f : p.fields) {
            types.push_back(f.type);
            offsets.push_back(f.offset);
            nulls.push_back(f.nullOffset);
            lengths.push_back(f.length);
        }
        const auto* base = reinterpret_cast<const unsigned char*>(p.outBuffer.data());
        while ((maxRows < 0 || r.rows < maxRows) &&
               cursor->fetchNext(&status, p.outBuffer.data()) == IStatus::RESULT_OK) {
            take(r, base, types, offsets, nulls, lengths, keep);
            ++r.rows;
        }
        cursor->close(&status);
    } catch (const FbException& e) {
        fail(e);
    }
    return r;
}

BareEngine::Result BareEngine::run(const QByteArray& sql, std::optional<int> param, int maxRows, bool keep)
{
    const int s = prepare(sql);
    Result r = execute(s, param, maxRows, keep);
    Status status;
    try {
        m_statements[size_t(s)]->statement->free(&status);
        m_statements[size_t(s)]->statement = nullptr;
    } catch (const FbException& e) {
        fail(e);
    }
    delete m_statements[size_t(s)];
    m_statements.pop_back();
    return r;
}

void BareEngine::openAndFetch(const QByteArray& sql, int firstRows)
{
    Status status;
    try {
        m_open = m_statements[size_t(prepare(sql))];
        auto* cursor = m_open->statement->openCursor(&status, m_transaction, m_open->input, m_open->inBuffer.data(),
                                                     m_open->output, 0);
        m_cursor = cursor;
        for (int i = 0; i < firstRows && cursor->fetchNext(&status, m_open->outBuffer.data()) == IStatus::RESULT_OK;
             ++i) {
        }
    } catch (const FbException& e) {
        fail(e);
    }
}

BareEngine::Result BareEngine::fetchRest()
{
    Status status;
    Result r;
    auto* cursor = static_cast<IResultSet*>(m_cursor);
    std::vector<unsigned> types, offsets, nulls, lengths;
    for (const auto& f : m_open->fields) {
        types.push_back(f.type);
        offsets.push_back(f.offset);
        nulls.push_back(f.nullOffset);
        lengths.push_back(f.length);
    }
    const auto* base = reinterpret_cast<const unsigned char*>(m_open->outBuffer.data());
    try {
        while (cursor->fetchNext(&status, m_open->outBuffer.data()) == IStatus::RESULT_OK) {
            take(r, base, types, offsets, nulls, lengths, false);
            ++r.rows;
        }
        cursor->close(&status);
    } catch (const FbException& e) {
        fail(e);
    }
    m_cursor = nullptr;
    return r;
}
