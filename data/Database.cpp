#include "Database.h"

#include "FbApi.h"
#include "Paths.h"
#include "Query.h"
#include "Transaction.h"

#include <algorithm>
#include <limits>
#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <utility>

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

const QEvent::Type kReleaseBackground = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kDropLostConnection = QEvent::Type(QEvent::registerEventType());

} // namespace

// The connection is busy from the hand-over of a call until the call has ended, whichever way the wait ends;
// then what waited for the connection to be idle is run from the event loop.
class Database::CallScope
{
public:
    CallScope(Database& database, std::shared_ptr<ConnectionCall> call) : m_database(database)
    {
        m_database.m_busy = true;
        m_database.m_call = std::move(call);
    }
    ~CallScope()
    {
        m_database.m_call->waitFinished(-1);
        m_database.m_call.reset();
        m_database.m_busy = false;
        m_database.runDeferred();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Database& m_database;
};

Database::Database(QObject* parent) : QObject(parent) {}

Database::~Database()
{
    close();
    for (Query* query : m_queries) {
        query->connectionGone();
    }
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
        // What runs inside a wait goes through whenIdle(); only a mistake gets here.
        fb::raise(isc_random, "Outra operação do banco de dados ainda está em andamento.");
    }
    const auto kind = connectCancel ? ConnectionCall::Kind::Connect
                      : m_closing   ? ConnectionCall::Kind::Close
                                    : ConnectionCall::Kind::Ordinary;
    auto call = std::make_shared<ConnectionCall>(
        work,
        connectCancel ? std::function<void(bool)>([connectCancel](bool) { connectCancel(); }) : canceller(cancellable),
        kind);
    if (!m_waiter) {
        const CallScope scope(*this, call);
        call->execute();
    } else {
        if (!m_thread) {
            m_thread = std::make_unique<ConnectionThread>();
        }
        holdBackground();
        m_thread->start(call);
        waitFor(call);
    }
    finish(*call);
}

std::function<void(bool)> Database::canceller(bool cancellable) const
{
    if (!cancellable || !m_attachment) {
        return {};
    }
    return [attachment = m_attachment](bool abort) {
        fb::Status status;
        try {
            attachment->cancelOperation(&status, abort ? fb_cancel_abort : fb_cancel_raise);
        } catch (const FbException&) {
            // Nothing to cancel: the call has just ended.
        }
    };
}

void Database::waitFor(const std::shared_ptr<ConnectionCall>& call)
{
    const CallScope scope(*this, call);
    m_waiter->wait(*call);
}

void Database::finish(const ConnectionCall& call)
{
    if (!call.error()) {
        return;
    }
    try {
        std::rethrow_exception(call.error());
    } catch (const FbException& e) {
        if (call.aborted() || connectionGone(e.getStatus())) {
            markLost();
        }
        if (call.cancelRequested()) {
            fb::raise(isc_cancelled);
        }
        throw;
    }
}

std::shared_ptr<ConnectionCall> Database::runInBackground(const std::function<void()>& work, std::function<bool()> more,
                                                          QObject* context, std::function<void()> done)
{
    if (!m_waiter || m_lost || !m_attachment) {
        return nullptr;
    }
    if (!m_thread) {
        m_thread = std::make_unique<ConnectionThread>();
    }
    auto call = std::make_shared<ConnectionCall>(work, canceller(true), ConnectionCall::Kind::Ordinary);
    call->setMore(std::move(more));
    // Posted from the connection's thread; a call that is withdrawn never ends, so never posts.
    // The caller withdraws or awaits the call before context goes, so context outlives the notification.
    call->onFinished(
        [context, self = QPointer<Database>(this), guard = QPointer<QObject>(context), done = std::move(done)] {
            QMetaObject::invokeMethod(
                context,
                [self, guard, done] {
                    if (self && guard) {
                        self->whenIdle(guard, done);
                    }
                },
                Qt::QueuedConnection);
        });
    m_thread->startInBackground(call);
    return call;
}

void Database::holdBackground()
{
    // Nothing in the background (the whole list in): nothing to hold, no event to post.
    if (!m_thread || m_backgroundHeld || !m_thread->hasBackground()) {
        return;
    }
    m_backgroundHeld = true;
    m_thread->holdBackground(true);
    // The lowest priority: delivered after every other event in the queue, the widgets' update requests among
    // them, also those posted after it.
    QCoreApplication::postEvent(this, new QEvent(kReleaseBackground), std::numeric_limits<int>::min());
}

void Database::markLost()
{
    if (m_lost) {
        return;
    }
    m_lost = true;
    // The dead handles go as soon as the error that says so has reached the user, before the next action: that
    // action then attaches again first, where a fetch on a dead cursor would only say once more that the
    // connection is lost. Without a waiter nothing waits in an event loop: the next open drops them.
    if (m_waiter) {
        QCoreApplication::postEvent(this, new QEvent(kDropLostConnection));
    }
}

bool Database::event(QEvent* event)
{
    if (event->type() == kDropLostConnection) {
        whenIdle(this, [this] {
            if (m_lost && !m_closing) {
                dropLostConnection();
            }
        });
        return true;
    }
    if (event->type() != kReleaseBackground) {
        return QObject::event(event);
    }
    m_backgroundHeld = false;
    if (m_thread) {
        m_thread->holdBackground(false);
    }
    return true;
}

bool Database::withdraw(const std::shared_ptr<ConnectionCall>& call)
{
    return m_thread && m_thread->withdraw(call);
}

void Database::await(const std::shared_ptr<ConnectionCall>& call)
{
    if (m_busy || !m_waiter) {
        call->waitFinished(-1); // inside another wait: the block being read, no box of its own
    } else if (!call->waitFinished(0)) {
        waitFor(call);
    }
    finish(*call);
}

void Database::whenIdle(QObject* context, std::function<void()> work)
{
    if (!m_busy) {
        work();
        return;
    }
    m_deferred.emplace_back(context, std::move(work));
}

void Database::runDeferred()
{
    // Posted, not called: the caller of the call that just ended still has to return.
    const auto deferred = std::exchange(m_deferred, {});
    for (const auto& entry : deferred) {
        QObject* context = entry.first;
        if (!context) {
            continue;
        }
        QMetaObject::invokeMethod(
            context,
            [self = QPointer<Database>(this), guard = entry.first, work = entry.second] {
                if (self && guard) {
                    self->whenIdle(guard, work);
                }
            },
            Qt::QueuedConnection);
    }
}

Database::ServerName Database::serverName(const QString& name)
{
    static const QRegularExpression url(QStringLiteral("^(inet[46]?://)(\\[[^\\]]*\\]|[^:/]*)(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = url.match(name);
    if (match.hasMatch()) {
        return {match.captured(1), match.captured(2), match.captured(3)};
    }
    const QString server = databaseServer(name);
    if (server.isEmpty()) {
        return {};
    }
    const QString host = server.section(QLatin1Char('/'), 0, 0);
    return {QString(), host, name.mid(host.size())}; // "/port:/path" or ":/path"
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
    const ServerName server = serverName(name);
    if (!server.host.isEmpty() && !server.host.startsWith(QLatin1Char('[')) && !HostLookup::isNumeric(server.host)) {
        QStringList addresses;
        switch (connect.lookup.lookup(server.host, deadline, addresses)) {
        case HostLookup::Result::Cancelled:
            fb::raise(isc_cancelled);
        case HostLookup::Result::TimedOut:
            raiseLookupError(server.host,
                             QStringLiteral("o servidor de nomes não respondeu em %1 s").arg(m_connectTimeout));
        case HostLookup::Result::NotFound:
            raiseLookupError(server.host, QStringLiteral("nome desconhecido"));
        case HostLookup::Result::Found:
            for (const QString& address : addresses) {
                const bool six = address.contains(QLatin1Char(':'));
                // "inet4://" and "inet6://" ask for one family.
                const QString scheme = server.before.toLower();
                if ((six && scheme == QLatin1String("inet4://")) || (!six && scheme == QLatin1String("inet6://"))) {
                    continue;
                }
                targets << server.before + (six ? QLatin1Char('[') + address + QLatin1Char(']') : address) +
                               server.after;
            }
            if (targets.isEmpty()) {
                raiseLookupError(server.host, QStringLiteral("nenhum endereço da família pedida"));
            }
            break;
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
    if (m_busy) {
        // Inside a wait: the handles are in use by the call in progress and by the frames that wait for it.
        // The call is cut (the session ends: no need to wait for a server that may not answer), and the
        // connection's thread returns from it before anything else happens; the rest follows once it has
        // returned to its caller.
        m_call->cancel(true);
        m_call->waitFinished(-1);
        if (!m_closePending) {
            m_closePending = true;
            whenIdle(this, [this] { close(); });
        }
        return;
    }
    m_closePending = false;
    // Cursors and statements go first: they belong to the transaction and the attachment. On a lost
    // connection every call fails at once and the handles are only released.
    const QScopedValueRollback<bool> closing(m_closing, true);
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
