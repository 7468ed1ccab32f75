#include "ConnectionThread.h"

#include <chrono>

namespace {

// How long a thread that hands a call over, or has just run one, stays awake for the other side. Falling
// asleep and being woken costs tens of microseconds each way, more than a short statement takes.
constexpr auto kWaitAwake = std::chrono::microseconds(250);

// Yields to other threads while cond() is false, for up to kWaitAwake; returns cond()'s last answer.
template <typename Cond> bool awake(Cond cond)
{
    const auto until = std::chrono::steady_clock::now() + kWaitAwake;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace

ConnectionCall::ConnectionCall(std::function<void()> work, std::function<void(bool)> canceller, Kind kind)
    : m_work(std::move(work)), m_canceller(std::move(canceller)), m_kind(kind)
{
}

bool ConnectionCall::execute()
{
    try {
        m_work();
        if (m_more && !m_stopSteps && m_more()) {
            return false;
        }
    } catch (...) {
        m_error = std::current_exception();
    }
    // The notification runs before the call counts as ended: whoever waited for it may free what it names.
    std::function<void()> notify;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        notify = std::move(m_notify);
    }
    if (notify) {
        notify();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_doneSeen.store(true, std::memory_order_release);
    m_finished.notify_all();
    return true;
}

bool ConnectionCall::waitFinished(int milliseconds)
{
    if (milliseconds != 0 && awake([this] { return m_doneSeen.load(std::memory_order_acquire); })) {
        return true;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto done = [this] { return m_done; };
    if (milliseconds < 0) {
        m_finished.wait(lock, done);
        return true;
    }
    return m_finished.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
}

void ConnectionCall::onFinished(std::function<void()> notify)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ending) {
            m_notify = std::move(notify);
            return;
        }
    }
    notify();
}

void ConnectionCall::cancel(bool abort)
{
    if (!m_canceller) {
        return;
    }
    m_cancelRequested = true;
    m_aborted = m_aborted || (abort && m_kind != Kind::Connect);
    m_canceller(abort);
}

ConnectionThread::ConnectionThread() : m_thread([this] { loop(); }) {}

ConnectionThread::~ConnectionThread()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ConnectionThread::start(std::shared_ptr<ConnectionCall> call)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_yield = true;
    }
    ++m_handedOver;
    m_wake.notify_all();
}

void ConnectionThread::startInBackground(std::shared_ptr<ConnectionCall> call)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_background.push_back(std::move(call));
        ++m_backgroundAlive;
    }
    ++m_handedOver;
    m_wake.notify_all();
}

void ConnectionThread::holdBackground(bool held)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_held = held;
        m_yield = held || !m_calls.empty();
        wake = !held && !m_background.empty(); // else the thread has nothing new to do: it sleeps on
    }
    if (wake) {
        m_wake.notify_all();
    }
}

bool ConnectionThread::withdraw(const std::shared_ptr<ConnectionCall>& call)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_background.begin(); it != m_background.end(); ++it) {
        if (*it == call) {
            m_background.erase(it);
            --m_backgroundAlive;
            return true;
        }
    }
    return false;
}

void ConnectionThread::loop()
{
    for (;;) {
        std::shared_ptr<ConnectionCall> call;
        bool background = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_calls.empty() || (!m_held && !m_background.empty()); });
            if (!m_calls.empty()) {
                call = std::move(m_calls.front());
                m_calls.pop_front();
                m_yield = m_held || !m_calls.empty();
            } else if (m_stop) {
                return; // background work left is of no use to anyone
            } else {
                call = std::move(m_background.front());
                m_background.pop_front();
                background = true;
                ++m_backgroundStarted;
            }
        }
        if (!call->execute()) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_background.push_back(std::move(call)); // its next step, behind any user's call
        } else if (background) {
            --m_backgroundAlive;
        } else {
            call.reset();
            awaitNextCall();
        }
    }
}

void ConnectionThread::awaitNextCall()
{
    quint64 seen = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || !m_calls.empty() || (!m_held && !m_background.empty())) {
            return;
        }
        seen = m_handedOver;
    }
    awake([&] { return m_handedOver != seen; });
}
