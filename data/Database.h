#pragma once

#include "ConnectionThread.h"
#include "HostLookup.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

namespace Firebird {
class IAttachment;
} // namespace Firebird

class Query;
class Transaction;

/// The one database connection. Attaching converts the backslashes of the stored name to '/' and asks for
/// Windows-1252 text, the columns' own, which the queries decode themselves. A name of the form "host:/path" or
/// "host/port:/path" reaches a Firebird server; a plain path opens the file with the embedded engine.
///
/// With a waiter installed, every call into the client library runs on the connection's thread
/// (ConnectionThread) while the caller waits through the waiter; without one, calls run on the caller's thread.
/// A call that finds the connection lost marks it so; the dead handles are dropped (queries keep the rows they
/// hold) once the call has returned and the event loop runs, as when the box that says so is up, else by the next
/// operation that needs the database, which then attaches again.
class Database : public QObject
{
    Q_OBJECT

public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// The name as the program formed it (backslashes kept). Changing it requires a closed connection.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    void setLogin(const QString& user, const QString& password);
    /// Seconds a connect may take before it fails: the lookup of the server's name and the attach together
    /// (also the limit for a server that accepts the network connection but never answers).
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    int connectTimeout() const { return m_connectTimeout; }
    static constexpr int kDefaultConnectTimeout = 5;

    /// How the server's name is looked up (the system's resolver unless a test sets another).
    void setResolver(HostLookup::Resolver resolver) { m_resolver = std::move(resolver); }

    /// A database name split around its server's host: "host:/path", "host/port:/path" and the engine's URL-style
    /// names ("inet://host:port/path", also inet4 and inet6). All empty for a file on this machine.
    struct ServerName
    {
        QString before; ///< "inet://", or empty
        QString host;   ///< as written, an IPv6 address in its brackets
        QString after;  ///< the rest: ":/path", "/port:/path", ":port/path"
    };
    static ServerName serverName(const QString& name);

    /// Lets the client library set itself up now, its signal handlers included (it does so on its first
    /// call through its dispatcher): an attach without a name, which fails at once.
    static void startClient() noexcept;

    /// The connection keeps the waiter as long as it needs it.
    void setWaiter(std::shared_ptr<CallWaiter> waiter) { m_waiter = std::move(waiter); }

    /// Attaches with the current name and login; does nothing when connected. A lost connection is
    /// dropped first.
    void open();
    /// Rolls back every running transaction, closes every open query and detaches. Never throws. Reached
    /// during a wait (the session ends), it first cuts the call in progress and waits for the connection's
    /// thread to return from it; the handles then go once that call has returned to its caller, whose frames
    /// still hold them.
    void close() noexcept;
    /// Attached and not known to be lost.
    bool connected() const { return m_attachment != nullptr && !m_lost; }
    /// A call found the server gone; the next open() attaches again.
    bool lost() const { return m_lost; }
    /// A call is running (a view that asks for rows meanwhile gets none).
    bool busy() const { return m_busy; }
    /// Runs work at once when no call is running; else once the running call has returned to its caller, from
    /// the event loop, never inside its wait. Dropped when context is destroyed first.
    void whenIdle(QObject* context, std::function<void()> work);

    // For Transaction and Query.
    Firebird::IAttachment* attachment() const { return m_attachment; }
    void registerQuery(Query* query);
    void unregisterQuery(Query* query);
    void registerTransaction(Transaction* transaction);
    void unregisterTransaction(Transaction* transaction);

    /// Runs one call into the client library (on the connection's thread when a waiter is installed). A
    /// Firebird error leaves it as Firebird::FbException; a cancelled call as one with isc_cancelled. A call on
    /// a lost connection fails at once.
    void run(const std::function<void()>& call, bool cancellable = true);

    /// Queues work behind the user's calls on the connection's thread (a long list read a block at a time).
    /// done then runs on the GUI thread once no call of the user's is running (whenIdle), unless the call was
    /// withdrawn or context is gone; finish() gives its error. Null without a waiter: nothing runs.
    /// With more, the work runs in steps while more() says so, each queued again behind the user's calls.
    std::shared_ptr<ConnectionCall> runInBackground(const std::function<void()>& work, std::function<bool()> more,
                                                    QObject* context, std::function<void()> done);
    /// Takes a background call out of the queue: true when it will never run.
    bool withdraw(const std::shared_ptr<ConnectionCall>& call);
    /// Waits for a background call as for one's own call (through the waiter), then finish()es it.
    void await(const std::shared_ptr<ConnectionCall>& call);
    /// Throws the error of an ended call as run() does: a lost connection is marked lost.
    void finish(const ConnectionCall& call);
    /// The user is being answered: no background step starts until the events posted so far have been
    /// delivered, the repaints among them, so that the answer is painted before the load takes the engine
    /// again. A user's call holds it by itself.
    void holdBackground();
    /// Held, its release not yet delivered.
    bool backgroundHeld() const { return m_backgroundHeld; }
    /// On the connection's thread, between the rows of a background step: the step should end now, for a
    /// user's call or a hold.
    bool backgroundShouldYield() const { return m_thread && m_thread->backgroundShouldYield(); }
    /// How many background calls have started on the connection's thread so far.
    quint64 backgroundCallsStarted() const { return m_thread ? m_thread->backgroundCallsStarted() : 0; }

protected:
    bool event(QEvent* event) override;

private:
    class CallScope;

    void run(const std::function<void()>& call, bool cancellable, const std::function<void()>& connectCancel);
    void runDeferred();
    std::function<void(bool)> canceller(bool cancellable) const;
    void waitFor(const std::shared_ptr<ConnectionCall>& call);
    // What a connect in progress shares with its Cancelar.
    struct Connect
    {
        HostLookup lookup;
        std::atomic<bool> cancelled{false};
        bool rejectedEarly = false;
    };
    Firebird::IAttachment* attach(std::chrono::steady_clock::time_point deadline, Connect& connect);
    Firebird::IAttachment* attachTo(const QByteArray& path, std::chrono::steady_clock::time_point deadline);
    void markLost();
    void dropLostConnection() noexcept;
    void detachQuietly() noexcept;

    QString m_databaseName;
    QString m_user;
    QString m_password;
    int m_connectTimeout = kDefaultConnectTimeout;
    Firebird::IAttachment* m_attachment = nullptr;
    bool m_lost = false;
    bool m_busy = false;
    bool m_closing = false;        // the calls of close() are running
    bool m_closePending = false;   // close() came during a wait
    bool m_backgroundHeld = false; // its release is posted
    std::shared_ptr<CallWaiter> m_waiter;
    HostLookup::Resolver m_resolver = HostLookup::systemResolver;
    std::unique_ptr<ConnectionThread> m_thread;
    std::shared_ptr<ConnectionCall> m_call; // the call in progress
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_deferred;
    std::vector<Query*> m_queries;
    std::vector<Transaction*> m_transactions;
};
