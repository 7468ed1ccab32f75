#include "Database.h"

#include "FbApi.h"
#include "Paths.h"
#include "Query.h"
#include "Transaction.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

using namespace Firebird;

namespace {

// Codes after which the attachment is of no further use: the server or the network went away, or the engine
// stopped working on the database.
bool connectionGone(const IStatus* status)
{
    for (const long code : {isc_net_read_err, isc_net_write_err, isc_network_error, isc_lost_db_connection,
                            isc_conn_lost, isc_att_shutdown, isc_shutdown, isc_bug_check}) {
        if (fb::hasCode(status, code)) {
            return true;
        }
    }
    return false;
}

// A cursor whose rows are read from the server a block at a time through Database::run, then handed out one
// by one from memory: the caller reads rows as before, and only the block reads wait. The engine's cursor is
// closed in the same call that finds the end of the rows, so that a short list costs one call.
class WaitingCursor final : public IResultSetImpl<WaitingCursor, ThrowStatusWrapper>
{
public:
    WaitingCursor(Database& database, unsigned messageLength, int blockRows)
        : m_database(database), m_length(messageLength), m_stride((messageLength + 7) / 8),
          m_blockRows(std::max(1, blockRows))
    {
    }
    ~WaitingCursor() override { fb::release(m_cursor); }

    // On the connection's thread, inside a call of Database::run.
    void setCursor(IResultSet* cursor) { m_cursor = cursor; }
    bool opened() const { return m_cursor != nullptr || m_eof; }
    void fill()
    {
        m_count = 0;
        m_next = 0;
        fb::Status status;
        while (m_count < size_t(m_blockRows)) {
            // The block grows with the rows that come: a one-row statement with wide columns must not clear a
            // thousand rows' worth of memory on every open.
            if (m_block.size() < (m_count + 1) * m_stride) {
                m_block.resize((m_count + 1) * m_stride);
            }
            if (m_cursor->fetchNext(&status, m_block.data() + m_count * m_stride) != IStatus::RESULT_OK) {
                m_eof = true;
                try {
                    m_cursor->close(&status); // a successful close also releases the interface
                    m_cursor = nullptr;
                } catch (const FbException&) {
                    fb::release(m_cursor); // the rows are all here; the engine drops the cursor with the call
                }
                break;
            }
            ++m_count;
        }
    }
    // An error of a block read, handed out after the rows that did arrive.
    void keepError(const FbException& error) { m_error = error; }

    void addRef() override { ++m_refs; }
    int release() override
    {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    int fetchNext(ThrowStatusWrapper*, void* message) override
    {
        if (m_next == m_count && !m_error && !m_eof) {
            refill();
        }
        if (m_next == m_count) {
            if (m_error) {
                const FbException error = *m_error;
                m_error.reset();
                throw error;
            }
            return IStatus::RESULT_NO_DATA;
        }
        std::memcpy(message, m_block.data() + m_next * m_stride, m_length);
        ++m_next;
        return IStatus::RESULT_OK;
    }

    // The program reads forward only; the other moves go straight to the cursor while it is open.
    int fetchPrior(ThrowStatusWrapper*, void* message) override
    {
        return move([&](ThrowStatusWrapper* s) { return m_cursor->fetchPrior(s, message); });
    }
    int fetchFirst(ThrowStatusWrapper*, void* message) override
    {
        return move([&](ThrowStatusWrapper* s) { return m_cursor->fetchFirst(s, message); });
    }
    int fetchLast(ThrowStatusWrapper*, void* message) override
    {
        return move([&](ThrowStatusWrapper* s) { return m_cursor->fetchLast(s, message); });
    }
    int fetchAbsolute(ThrowStatusWrapper*, int position, void* message) override
    {
        return move([&](ThrowStatusWrapper* s) { return m_cursor->fetchAbsolute(s, position, message); });
    }
    int fetchRelative(ThrowStatusWrapper*, int offset, void* message) override
    {
        return move([&](ThrowStatusWrapper* s) { return m_cursor->fetchRelative(s, offset, message); });
    }
    FB_BOOLEAN isEof(ThrowStatusWrapper*) override { return m_eof && m_next == m_count && !m_error; }
    FB_BOOLEAN isBof(ThrowStatusWrapper* status) override { return m_cursor && m_cursor->isBof(status); }
    IMessageMetadata* getMetadata(ThrowStatusWrapper* status) override
    {
        return m_cursor ? m_cursor->getMetadata(status) : nullptr;
    }
    void setDelayedOutputFormat(ThrowStatusWrapper* status, IMessageMetadata* format) override
    {
        if (m_cursor) {
            m_cursor->setDelayedOutputFormat(status, format);
        }
    }

    // As the client's own cursor does, a successful close also releases the interface.
    void close(ThrowStatusWrapper*) override
    {
        if (m_cursor) {
            m_database.run([this] {
                fb::Status status;
                m_cursor->close(&status);
            });
            m_cursor = nullptr;
        }
        release();
    }

private:
    void refill()
    {
        try {
            m_database.run([this] { fill(); });
        } catch (const FbException& e) {
            m_error = e; // handed out after the rows that did arrive
        }
    }

    template <typename F> int move(F f)
    {
        if (!m_cursor) {
            return IStatus::RESULT_NO_DATA;
        }
        m_count = m_next = 0;
        m_eof = false;
        int result = IStatus::RESULT_NO_DATA;
        m_database.run([&] {
            fb::Status status;
            result = f(&status);
        });
        return result;
    }

    Database& m_database;
    IResultSet* m_cursor = nullptr;
    const unsigned m_length;
    const size_t m_stride; // in 8-byte words: every row stays aligned for the engine's values
    const int m_blockRows;
    std::vector<qint64> m_block;
    size_t m_count = 0;
    size_t m_next = 0;
    bool m_eof = false;
    std::optional<FbException> m_error;
    int m_refs = 1;
};

// A failed lookup of a server's name, as the client reports its own.
[[noreturn]] void raiseLookupError(const QString& host, const QString& why)
{
    const QByteArray hostText = host.toUtf8();
    const QByteArray whyText = why.toUtf8();
    const ISC_STATUS vector[] = {isc_arg_gds,    isc_network_error,
                                 isc_arg_string, reinterpret_cast<ISC_STATUS>(hostText.constData()),
                                 isc_arg_gds,    isc_net_lookup_err,
                                 isc_arg_gds,    isc_random,
                                 isc_arg_string, reinterpret_cast<ISC_STATUS>(whyText.constData()),
                                 isc_arg_end};
    IStatus* status = fb::master()->getStatus();
    status->setErrors(vector);
    FbException e(status);
    status->dispose();
    throw e;
}

} // namespace

// One call into the client library and what came of it.
class Database::Call final : public PendingCall
{
public:
    Call(Database& database, const std::function<void()>& work, bool cancellable,
         const std::function<void()>& connectCancel)
        : m_database(database), m_work(work), m_cancellable(cancellable || connectCancel),
          m_connectCancel(connectCancel)
    {
    }

    void execute()
    {
        try {
            m_work();
        } catch (...) {
            m_error = std::current_exception();
        }
        std::function<void()> notify;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            notify = std::move(m_notify);
            m_finished.notify_all();
        }
        if (notify) {
            notify();
        }
    }

    bool waitFinished(int milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto done = [this] { return m_done; };
        if (milliseconds < 0) {
            m_finished.wait(lock, done);
            return true;
        }
        return m_finished.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
    }

    void onFinished(std::function<void()> notify) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_done) {
                m_notify = std::move(notify);
                return;
            }
        }
        notify();
    }

    bool cancellable() const override { return m_cancellable; }
    bool connecting() const override { return bool(m_connectCancel); }

    void cancel(bool abort) override
    {
        if (m_connectCancel) {
            m_cancelRequested = true;
            m_connectCancel();
            return;
        }
        if (!m_cancellable || !m_database.m_attachment) {
            return;
        }
        m_cancelRequested = true;
        m_aborted = m_aborted || abort;
        fb::Status status;
        try {
            m_database.m_attachment->cancelOperation(&status, abort ? fb_cancel_abort : fb_cancel_raise);
        } catch (const FbException&) {
            // Nothing to cancel: the call has just ended.
        }
    }

    std::exception_ptr error() const { return m_error; }
    bool cancelRequested() const { return m_cancelRequested; }
    bool aborted() const { return m_aborted; }

private:
    Database& m_database;
    std::function<void()> m_work;
    const bool m_cancellable;
    const std::function<void()> m_connectCancel;
    std::exception_ptr m_error;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::function<void()> m_notify;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_aborted{false};
};

// The connection's thread: runs one call at a time, handed over by Database::run.
class Database::Worker
{
public:
    Worker() : m_thread([this] { loop(); }) {}
    ~Worker()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void start(std::shared_ptr<Call> call)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_call = std::move(call);
        }
        m_wake.notify_all();
    }

private:
    void loop()
    {
        for (;;) {
            std::shared_ptr<Call> call;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_call; });
                if (!m_call) {
                    return;
                }
                call = std::move(m_call);
            }
            call->execute();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<Call> m_call;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the members above exist
};

Database::Database(QObject* parent) : QObject(parent) {}

Database::~Database()
{
    close();
}

void Database::setDatabaseName(const QString& name)
{
    if (m_attachment) {
        throw DatabaseError(QStringLiteral("Não é possível trocar o banco de dados de uma conexão aberta"));
    }
    m_databaseName = name;
}

void Database::setLogin(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

void Database::run(const std::function<void()>& work, bool cancellable)
{
    run(work, cancellable, {});
}

void Database::run(const std::function<void()>& work, bool cancellable, const std::function<void()>& connectCancel)
{
    if (m_lost) {
        fb::raise(isc_lost_db_connection);
    }
    if (m_busy) {
        // Only a view that paints while a call waits can get here; it must not touch the connection.
        fb::raise(isc_random, "database call already in progress");
    }
    m_busy = true;
    auto call = std::make_shared<Call>(*this, work, cancellable && m_attachment != nullptr, connectCancel);
    if (!m_waiter) {
        call->execute();
    } else {
        if (!m_worker) {
            m_worker = std::make_unique<Worker>();
        }
        m_worker->start(call);
        m_waiter->wait(*call);
        call->waitFinished(-1);
    }
    m_busy = false;
    if (!call->error()) {
        return;
    }
    try {
        std::rethrow_exception(call->error());
    } catch (const FbException& e) {
        if (call->aborted() || connectionGone(e.getStatus())) {
            m_lost = true;
        }
        if (call->cancelRequested()) {
            fb::raise(isc_cancelled);
        }
        throw;
    }
}

IResultSet* Database::openCursor(const std::function<IResultSet*()>& open, unsigned messageLength, int blockRows)
{
    auto* cursor = new WaitingCursor(*this, messageLength, blockRows);
    try {
        // Opening and reading the first block is one call: one wait for the connection's thread.
        run([&] {
            cursor->setCursor(open());
            cursor->fill();
        });
    } catch (const FbException& e) {
        if (!cursor->opened()) {
            cursor->release();
            throw;
        }
        cursor->keepError(e);
    } catch (...) {
        cursor->release();
        throw;
    }
    return cursor;
}

void Database::startClient() noexcept
{
    try {
        fb::Status status;
        fb::Ref<IProvider> provider(fb::master()->getDispatcher());
        fb::Ref<IAttachment> none(provider->attachDatabase(&status, nullptr, 0, nullptr));
    } catch (const FbException&) {
        // As intended: there is no database without a name.
    }
}

void Database::open()
{
    if (m_lost) {
        dropLostConnection();
    }
    if (m_attachment) {
        return;
    }
    // One deadline for the name lookup and the attach; without a limit, a day stands for none.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(m_connectTimeout > 0 ? m_connectTimeout : 86400);
    Connect connect{HostLookup(m_resolver)};
    IAttachment* attachment = nullptr;
    try {
        run([&] { attachment = attach(deadline, connect); }, false,
            [&] {
                connect.cancelled = true;
                connect.lookup.cancel();
            });
        m_attachment = attachment;
        m_lost = false;
    } catch (const FbException& e) {
        m_lost = false; // nothing attached: the next open simply tries again
        DatabaseError error = fb::toDatabaseError(e.getStatus());
        // The client says the same when the peer said nothing until the time limit (a stopped server) and
        // when it answered at once in another protocol (another service on the port).
        if (fb::hasCode(e.getStatus(), isc_connect_reject)) {
            error.setKind(connect.rejectedEarly ? DatabaseError::Kind::ForeignService : DatabaseError::Kind::Timeout);
        }
        throw error;
    }
}

// On the connection's thread. A server's name is looked up here, under the connect's deadline and its
// Cancelar, and the client is given the numeric addresses in turn: its own lookup has no bound but the
// resolver's (ten seconds and more for a resolver that never answers).
IAttachment* Database::attach(std::chrono::steady_clock::time_point deadline, Connect& connect)
{
    const std::atomic<bool>& cancelled = connect.cancelled;
    const QString name = localPath(m_databaseName);
    QStringList targets;
    const QString server = databaseServer(name);
    if (!server.isEmpty()) {
        const qsizetype slash = server.indexOf(QLatin1Char('/'));
        const QString host = server.left(slash);
        const QString rest = name.mid(host.size()); // "/port:/path" or ":/path"
        if (!host.startsWith(QLatin1Char('[')) && !HostLookup::isNumeric(host)) {
            QStringList addresses;
            switch (connect.lookup.lookup(host, deadline, addresses)) {
            case HostLookup::Result::Cancelled:
                fb::raise(isc_cancelled);
            case HostLookup::Result::TimedOut:
                raiseLookupError(host,
                                 QStringLiteral("o servidor de nomes não respondeu em %1 s").arg(m_connectTimeout));
            case HostLookup::Result::NotFound:
                raiseLookupError(host, QStringLiteral("nome desconhecido"));
            case HostLookup::Result::Found:
                for (const QString& address : addresses) {
                    targets << (address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']')
                                                                   : address) +
                                   rest;
                }
                break;
            }
        }
    }
    if (targets.isEmpty()) {
        targets << name;
    }

    for (qsizetype i = 0;; ++i) {
        const auto started = std::chrono::steady_clock::now();
        try {
            IAttachment* attachment = attachTo(targets[i].toUtf8(), deadline);
            if (cancelled) {
                // Cancelar came while the attach ran, which nothing interrupts: undo it.
                fb::Status status;
                try {
                    attachment->detach(&status);
                } catch (const FbException&) {
                    attachment->release();
                }
                fb::raise(isc_cancelled);
            }
            return attachment;
        } catch (const FbException& e) {
            // A rejection well before the time limit came from a peer that answered.
            const auto now = std::chrono::steady_clock::now();
            connect.rejectedEarly = now - started < (deadline - started) * 9 / 10;
            // Refused on this address: the next one, as the client does with the addresses of a name.
            if (i + 1 < targets.size() && !cancelled && fb::hasCode(e.getStatus(), isc_net_connect_err) &&
                std::chrono::steady_clock::now() < deadline) {
                continue;
            }
            throw;
        }
    }
}

IAttachment* Database::attachTo(const QByteArray& path, std::chrono::steady_clock::time_point deadline)
{
    fb::Status status;
    IXpbBuilder* dpb = fb::master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    try {
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        // The names are stored in Windows-1252: delivered as stored, they need no conversion by the engine.
        dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
        if (!m_user.isEmpty()) {
            dpb->insertString(&status, isc_dpb_user_name, m_user.toUtf8().constData());
        }
        if (!m_password.isEmpty()) {
            dpb->insertString(&status, isc_dpb_password, m_password.toUtf8().constData());
        }
        // What is left of the connect's time bounds the attach, including a server that accepts the network
        // connection and never answers.
        if (m_connectTimeout > 0) {
            const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
            dpb->insertInt(&status, isc_dpb_connect_timeout, std::max<int>(1, int(left.count())));
        }
        fb::Ref<IProvider> provider(fb::master()->getDispatcher());
        IAttachment* attachment =
            provider->attachDatabase(&status, path.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
        return attachment;
    } catch (...) {
        dpb->dispose();
        throw;
    }
}

void Database::close() noexcept
{
    // Cursors and statements go first: they belong to the transaction and the attachment. On a lost
    // connection every call fails at once and the handles are only released.
    for (Query* query : m_queries) {
        query->connectionClosing();
    }
    for (Transaction* transaction : m_transactions) {
        transaction->rollbackQuietly();
    }
    detachQuietly();
    m_lost = false;
}

void Database::detachQuietly() noexcept
{
    if (!m_attachment) {
        return;
    }
    try {
        run([this] {
            fb::Status status;
            m_attachment->detach(&status);
        });
        m_attachment = nullptr;
    } catch (const FbException&) {
        // A lost server leaves nothing to detach from; drop the handle.
        fb::release(m_attachment);
    }
}

void Database::dropLostConnection() noexcept
{
    // The rows the queries hold stay on show; their statements are compiled again on the new attachment.
    for (Query* query : m_queries) {
        query->connectionLost();
    }
    for (Transaction* transaction : m_transactions) {
        transaction->rollbackQuietly();
    }
    detachQuietly();
    m_lost = false;
}

void Database::registerQuery(Query* query)
{
    m_queries.push_back(query);
}

void Database::unregisterQuery(Query* query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

void Database::registerTransaction(Transaction* transaction)
{
    m_transactions.push_back(transaction);
}

void Database::unregisterTransaction(Transaction* transaction)
{
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), transaction), m_transactions.end());
}
