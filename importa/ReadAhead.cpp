#include "ReadAhead.h"

#include <utility>

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::stop() noexcept
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    m_batches.clear();
    m_taken.clear();
    m_at = 0;
    m_end = false;
    m_stop = false;
    m_error = nullptr;
    m_started = false;
}

void ReadAhead::selectSheet(int index)
{
    stop();
    m_source.selectSheet(index);
    m_progress = m_source.progress();
}

void ReadAhead::produce()
{
    std::vector<SheetRow> batch;
    try {
        SheetRow row;
        for (;;) {
            const bool more = m_source.next(row);
            if (more) {
                batch.push_back(std::move(row));
                row = SheetRow();
            }
            if (batch.size() == kBatchRows || (!more && !batch.empty())) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_batches.size() < kBatches || m_stop; });
                if (m_stop) {
                    return;
                }
                m_batches.push_back(std::move(batch));
                m_progress = m_source.progress();
                lock.unlock();
                m_changed.notify_all();
                batch = std::vector<SheetRow>();
                batch.reserve(kBatchRows);
            }
            if (!more) {
                break;
            }
        }
    } catch (...) {
        // The rows before the error still go to the caller, then the error.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!batch.empty()) {
            m_changed.wait(lock, [this] { return m_batches.size() < kBatches || m_stop; });
            m_batches.push_back(std::move(batch));
        }
        m_error = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_end = true;
    }
    m_changed.notify_all();
}

bool ReadAhead::next(SheetRow& row)
{
    if (m_at < m_taken.size()) {
        row = std::move(m_taken[m_at++]);
        return true;
    }
    if (!m_started) {
        m_started = true;
        m_thread = std::thread([this] { produce(); });
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_batches.empty() || m_end; });
    if (!m_batches.empty()) {
        m_taken = std::move(m_batches.front());
        m_batches.pop_front();
        lock.unlock();
        m_changed.notify_all();
        m_at = 0;
        row = std::move(m_taken[m_at++]);
        return true;
    }
    if (m_error) {
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
    return false;
}
