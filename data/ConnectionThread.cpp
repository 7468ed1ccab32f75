#include "ConnectionThread.h"

ConnectionCall::ConnectionCall(std::function<void()> work, std::function<void(bool)> canceller, Kind kind)
    : m_work(std::move(work)), m_canceller(std::move(canceller)), m_kind(kind)
{
}

void ConnectionCall::execute()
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

bool ConnectionCall::waitFinished(int milliseconds)
{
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
        if (!m_done) {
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
    }
    m_wake.notify_all();
}

void ConnectionThread::loop()
{
    for (;;) {
        std::shared_ptr<ConnectionCall> call;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_calls.empty(); });
            if (m_calls.empty()) {
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call->execute();
    }
}
