#pragma once

#include "HostLookup.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <vector>

namespace Firebird {
class IAttachment;
class IResultSet;
} // namespace Firebird

class Query;
class Transaction;

/// A database call running on the connection's own thread, as a waiter sees it.
class PendingCall
{
public:
    virtual ~PendingCall() = default;
    /// Blocks the caller up to milliseconds; true when the call has ended.
    virtual bool waitFinished(int milliseconds) = 0;
    /// notify runs once, on the call's thread, when the call ends (at once when it has ended already).
    virtual void onFinished(std::function<void()> notify) = 0;
    /// Whether cancel() can stop this call.
    virtual bool cancellable() const = 0;
    /// Whether this call is a connect: cancel() stops its name lookup at once, and an attach in progress
    /// when it returns (within the connect time limit).
    virtual bool connecting() const = 0;
    /// Asks the engine to cancel the running statement; with abort the connection is cut instead, for a
    /// server that does not answer at all. The call then ends with a "cancelled" error.
    virtual void cancel(bool abort) = 0;
};

/// What the application installs to wait for a database call: it must return only once the call has
/// ended, and may cancel it meanwhile. Without a waiter, calls run on the caller's thread.
class CallWaiter
{
public:
    virtual ~CallWaiter() = default;
    virtual void wait(PendingCall& call) = 0;
};

/// The one database connection. Attaching converts the backslashes of the stored name to '/' and asks for
/// Windows-1252 text, the columns' own, which the queries decode themselves. A name of the form "host:/path" or
/// "host/port:/path" reaches a Firebird server; a plain path opens the file with the embedded engine.
///
/// With a waiter installed, every call into the client library runs on a thread of the connection while
/// the caller waits through the waiter. A call that finds the connection lost marks it so; the next
/// operation that needs the database drops the dead handles (queries keep the rows they hold) and attaches
/// again.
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

    /// Lets the client library set itself up now, its signal handlers included (it does so on its first
    /// call through its dispatcher): an attach without a name, which fails at once.
    static void startClient() noexcept;

    void setWaiter(CallWaiter* waiter) { m_waiter = waiter; }
    CallWaiter* waiter() const { return m_waiter; }

    /// Attaches with the current name and login; does nothing when connected. A lost connection is
    /// dropped first.
    void open();
    /// Rolls back every running transaction, closes every open query and detaches. Never throws.
    void close() noexcept;
    /// Attached and not known to be lost.
    bool connected() const { return m_attachment != nullptr && !m_lost; }
    /// A call found the server gone; the next open() attaches again.
    bool lost() const { return m_lost; }
    /// A call is running (a view that asks for rows meanwhile gets none).
    bool busy() const { return m_busy; }

    // For Transaction and Query.
    Firebird::IAttachment* attachment() const { return m_attachment; }
    void registerQuery(Query* query);
    void unregisterQuery(Query* query);
    void registerTransaction(Transaction* transaction);
    void unregisterTransaction(Transaction* transaction);

    /// Runs one call into the client library (through the waiter when one is installed). A Firebird error
    /// leaves it as Firebird::FbException; a cancelled call as one with isc_cancelled. A call on a lost
    /// connection fails at once.
    void run(const std::function<void()>& call, bool cancellable = true);
    /// Opens a cursor with open (run on the connection's thread, like any call) and reads its first block of
    /// rows in the same call; its rows then come from the connection's thread in blocks of rows, so that
    /// reading rows one by one never blocks the caller for long. An error of the open is thrown; one of the
    /// first block comes from the cursor after the rows that arrived.
    Firebird::IResultSet* openCursor(const std::function<Firebird::IResultSet*()>& open, unsigned messageLength,
                                     int blockRows);

private:
    class Worker;
    class Call;

    void run(const std::function<void()>& call, bool cancellable, const std::function<void()>& connectCancel);
    // What a connect in progress shares with its Cancelar.
    struct Connect
    {
        HostLookup lookup;
        std::atomic<bool> cancelled{false};
        bool rejectedEarly = false;
    };
    Firebird::IAttachment* attach(std::chrono::steady_clock::time_point deadline, Connect& connect);
    Firebird::IAttachment* attachTo(const QByteArray& path, std::chrono::steady_clock::time_point deadline);
    void dropLostConnection() noexcept;
    void detachQuietly() noexcept;

    QString m_databaseName;
    QString m_user;
    QString m_password;
    int m_connectTimeout = kDefaultConnectTimeout;
    Firebird::IAttachment* m_attachment = nullptr;
    bool m_lost = false;
    bool m_busy = false;
    CallWaiter* m_waiter = nullptr;
    HostLookup::Resolver m_resolver = HostLookup::systemResolver;
    std::unique_ptr<Worker> m_worker;
    std::vector<Query*> m_queries;
    std::vector<Transaction*> m_transactions;
};
