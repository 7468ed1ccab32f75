#pragma once

#include "Ahead.h"
#include "SheetReader.h"

#include <atomic>
#include <exception>
#include <vector>

/// Reads the rows of another reader in a thread of its own, a bounded number of batches ahead of the
/// caller, so that unpacking and parsing a sheet go on while the rows before are turned into the catalogue.
/// An error of the reader reaches the caller's next() after the rows read before it, as it would without
/// the thread. The other reader is used by one thread at a time: selectSheet() and the destructor stop the
/// thread first.
class ReadAhead : public SheetReader
{
public:
    explicit ReadAhead(SheetReader& source) : m_source(source), m_ahead(kBatches) {}
    ~ReadAhead() override { m_ahead.stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    int sheetCount() const override { return m_source.sheetCount(); }
    QString sheetName(int index) const override { return m_source.sheetName(index); }
    void selectSheet(int index) override;
    bool next(SheetRow& row) override;
    bool keepsEmptyCells() const override { return m_source.keepsEmptyCells(); }
    int progress() const override { return m_progress.load(std::memory_order_relaxed); }

private:
    // Fills batch with the next rows; false at the end. Runs in the thread.
    bool produce(std::vector<SheetRow>& batch);

    static constexpr size_t kBatchRows = 256;
    static constexpr size_t kBatches = 16;

    SheetReader& m_source;
    Ahead<std::vector<SheetRow>> m_ahead;
    // The thread's own: the reader has ended, or failed after the rows of the last batch.
    bool m_sourceEnded = false;
    std::exception_ptr m_failure;
    std::vector<SheetRow> m_taken; // the batch the caller is in
    size_t m_at = 0;
    std::atomic<int> m_progress{0};
};
