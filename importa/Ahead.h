#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

/// Runs a producer in a thread of its own, at most depth items ahead of the caller, so that making the items
/// and using them overlap. An exception of the producer reaches the caller's next() after the items made
/// before it, as it would without the thread. stop() and the destructor end the thread before they return;
/// whatever the producer uses must outlive it.
template <class Item> class Ahead
{
public:
    /// Makes the next item and returns true, or returns false at the end (item is then not used).
    using Produce = std::function<bool(Item& item)>;

    explicit Ahead(size_t depth) : m_depth(depth) {}
    ~Ahead() { stop(); }
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    bool started() const { return m_thread.joinable(); }

    void start(Produce produce)
    {
        stop();
        m_thread = std::thread([this, produce = std::move(produce)] { run(produce); });
    }

    /// The next item; false at the end.
    bool next(Item& item)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty() || m_end; });
        if (!m_items.empty()) {
            item = std::move(m_items.front());
            m_items.pop_front();
            lock.unlock();
            m_changed.notify_all();
            return true;
        }
        if (m_error) {
            std::rethrow_exception(std::exchange(m_error, nullptr));
        }
        return false;
    }

    void stop() noexcept
    {
        if (m_thread.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
        m_items.clear();
        m_end = false;
        m_stop = false;
        m_error = nullptr;
    }

private:
    void run(const Produce& produce)
    {
        try {
            for (;;) {
                Item item;
                if (!produce(item)) {
                    break;
                }
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_items.size() < m_depth || m_stop; });
                if (m_stop) {
                    return;
                }
                m_items.push_back(std::move(item));
                lock.unlock();
                m_changed.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_error = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_end = true;
        }
        m_changed.notify_all();
    }

    const size_t m_depth;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items; // made, not yet taken
    bool m_end = false;       // the producer has made its last item or failed
    bool m_stop = false;
    std::exception_ptr m_error;
};
