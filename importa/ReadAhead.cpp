/*
 * Moves the reading of rows to a worker thread, which hands them over in batches. There, produce()
 * fills each batch from the source, while next() gives the caller one row at a time and asks for
 * another batch when the current one is used up.
 */
#include "ReadAhead.h"

#include <utility>

void ReadAhead::selectSheet(int index)
{
    // This must come first, because the thread uses the source and some of the fields reset below.
    m_ahead.stop();
    m_sourceEnded = false;
    m_failure = nullptr;
    m_taken.clear();
    m_at = 0;
    m_source.selectSheet(index);
    m_progress = m_source.progress();
}

bool ReadAhead::produce(std::vector<SheetRow>& batch)
{
    if (m_failure) {
        // The stored error is cleared as it is thrown, so it is raised once.
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    if (m_sourceEnded) {
        return false;
    }
    batch.reserve(kBatchRows);
    try {
        SheetRow row;
        while (batch.size() < kBatchRows) {
            if (!m_source.next(row)) {
                m_sourceEnded = true;
                break;
            }
            batch.push_back(std::move(row));
            row = SheetRow();
        }
    } catch (...) {
        // The rows before the error still go to the caller, then the error.
        if (batch.empty()) {
            throw;
        }
        m_failure = std::current_exception();
    }
    m_progress = m_source.progress();
    return !batch.empty();
}

bool ReadAhead::next(SheetRow& row)
{
    if (m_at == m_taken.size()) {
        if (!m_ahead.started()) {
            m_ahead.start([this](std::vector<SheetRow>& batch) { return produce(batch); });
        }
        m_taken.clear();
        m_at = 0;
        if (!m_ahead.next(m_taken)) {
            return false;
        }
    }
    row = std::move(m_taken[m_at++]);
    return true;
}
