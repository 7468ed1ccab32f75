#pragma once

#include "SheetReader.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

/// Reads the rows of another reader in a thread of its own, a bounded number of batches ahead of the
/// caller, so that unpacking and parsing a sheet go on while the rows before are turned into the catalogue.
/// An error of the reader reaches the caller's next() after the rows read before it, as it would without
/// the thread. The other reader is used by one thread at a time: selectSheet() and the destructor stop the
/// thread first.
class ReadAhead : public SheetReader
{
public:
    explicit ReadAhead(SheetReader& source) : m_source(source) {}
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    int sheetCount() const override { return m_source.sheetCount(); }
    QString sheetName(int index) const override { return m_source.sheetName(index); }
    void selectSheet(int index) override;
    bool next(SheetRow& row) override;
    bool keepsEmptyCells() const override { return m_source.keepsEmptyCells(); }
    int progress() const override { return m_progress.load(std::memory_order_relaxed); }

private:
    void produce();
    void stop() noexcept;

    static constexpr size_t kBatchRows = 256;
    static constexpr size_t kBatches = 16;

    SheetReader& m_source;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<SheetRow>> m_batches; // read, not yet taken
    bool m_end = false;                          // the thread has read its last row or failed
    bool m_stop = false;
    std::exception_ptr m_error;
    std::vector<SheetRow> m_taken; // the batch the caller is in
    size_t m_at = 0;
    bool m_started = false;
    std::atomic<int> m_progress{0};
};
