#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <QtGlobal>
#include <thread>

/// A database call running on the connection's thread, as a waiter sees it.
class PendingCall
{
public:
    virtual ~PendingCall() = default;
    /// Blocks the caller up to milliseconds (forever when negative); true when the call has ended.
    virtual bool waitFinished(int milliseconds) = 0;
    /// notify runs once, on the call's thread, when the call ends and before waitFinished() reports it (at once
    /// when it has ended already).
    virtual void onFinished(std::function<void()> notify) = 0;
    /// Whether cancel() can stop this call.
    virtual bool cancellable() const = 0;
    /// Whether this call is a connect: cancel() stops its name lookup at once, and an attach in progress
    /// when it returns (within the connect time limit).
    virtual bool connecting() const = 0;
    /// Whether this call is part of closing the connection: nobody is left to wait for a server that does not
    /// answer, so a waiter cancels it rather than let it hold the end.
    virtual bool closing() const = 0;
    /// Asks the engine to cancel the running statement; with abort the connection is cut instead, for a
    /// server that does not answer at all. The call then ends with a "cancelled" error.
    virtual void cancel(bool abort) = 0;
};

/// What the application installs to wait for a database call: it must return only once the call has
/// ended, and may cancel it meanwhile.
class CallWaiter
{
public:
    virtual ~CallWaiter() = default;
    virtual void wait(PendingCall& call) = 0;
};

/// One call into the client library and what came of it. The canceller (none for a call that cannot be
/// cancelled) runs on the waiting thread while the work runs on the connection's thread.
class ConnectionCall final : public PendingCall
{
public:
    enum class Kind { Ordinary, Connect, Close };

    ConnectionCall(std::function<void()> work, std::function<void(bool abort)> canceller, Kind kind);

    /// A call done in steps: after each run of the work, more says whether another is due (the thread then
    /// queues the call again behind the user's calls). Set before the call is handed over.
    void setMore(std::function<bool()> more) { m_more = std::move(more); }
    /// Ends the call after the step running now.
    void stopSteps() { m_stopSteps = true; }

    /// On the connection's thread (or the caller's, when nobody waits): runs the work and keeps its error.
    /// False when another step is due: the call has not ended.
    bool execute();

    bool waitFinished(int milliseconds) override;
    void onFinished(std::function<void()> notify) override;
    bool cancellable() const override { return bool(m_canceller); }
    bool connecting() const override { return m_kind == Kind::Connect; }
    bool closing() const override { return m_kind == Kind::Close; }
    void cancel(bool abort) override;

    std::exception_ptr error() const { return m_error; }
    bool cancelRequested() const { return m_cancelRequested; }
    bool aborted() const { return m_aborted; }

private:
    const std::function<void()> m_work;
    const std::function<void(bool)> m_canceller;
    const Kind m_kind;
    std::function<bool()> m_more;
    std::atomic<bool> m_stopSteps{false};
    std::exception_ptr m_error;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_ending = false; // the work has returned: a notification now runs at once
    bool m_done = false;
    std::atomic<bool> m_doneSeen{false}; // m_done, for a waiter that spins before it sleeps
    std::function<void()> m_notify;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_aborted{false};
};

/// The connection's own thread: it runs the calls handed to it one at a time. The user's calls come first, in
/// the order they came; background calls (a long list read a block at a time) run only when no user's call
/// waits and the background is not held, so a user's call waits at most for the background step running at
/// that moment. The destructor lets the user's calls already handed over finish, drops the background calls not
/// started, then joins the thread.
class ConnectionThread
{
public:
    ConnectionThread();
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    void start(std::shared_ptr<ConnectionCall> call);
    void startInBackground(std::shared_ptr<ConnectionCall> call);
    /// Takes a background call out of the queue; false when it has started already (or was never queued).
    bool withdraw(const std::shared_ptr<ConnectionCall>& call);
    /// How many background calls have started so far.
    quint64 backgroundCallsStarted() const { return m_backgroundStarted; }
    /// While held, no background step starts; the user's calls run.
    void holdBackground(bool held);
    /// Background calls queued or running.
    bool hasBackground() const { return m_backgroundAlive > 0; }
    /// For a background step, between rows: a user's call is waiting or the background is held, so the step
    /// should end now (it is queued again for the rest).
    bool backgroundShouldYield() const { return m_yield; }

private:
    void loop();
    /// After a user's call: the next one often follows within microseconds (a product's details, then its
    /// presentations); waiting for it awake spares the thread's wake-up.
    void awaitNextCall();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<ConnectionCall>> m_calls;
    std::deque<std::shared_ptr<ConnectionCall>> m_background;
    std::atomic<quint64> m_backgroundStarted{0};
    std::atomic<int> m_backgroundAlive{0};
    bool m_held = false;
    std::atomic<bool> m_yield{false};     // held, or a user's call queued
    std::atomic<quint64> m_handedOver{0}; // calls handed over so far, user's and background
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the members above exist
};
