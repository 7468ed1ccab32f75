#include "BlockCursor.h"

#include "Database.h"
#include "FbApi.h"

#include <algorithm>
#include <utility>

using namespace Firebird;

BlockCursor::BlockCursor(Database& database, const std::function<IResultSet*()>& open, unsigned messageLength,
                         int blockRows)
    : m_database(database), m_stride((messageLength + 7) / 8), m_blockRows(std::max(1, blockRows))
{
    try {
        // Opening and reading the first block is one call: one wait for the connection's thread.
        m_database.run([&] {
            m_cursor = open();
            fill(m_blockRows);
        });
    } catch (const FbException&) {
        if (!m_cursor && !m_eof) {
            throw;
        }
        m_error = std::current_exception();
    }
}

BlockCursor::~BlockCursor()
{
    takeBack();
    if (!m_cursor) {
        return;
    }
    try {
        m_database.run([this] {
            fb::Status status;
            m_cursor->close(&status); // a successful close also releases the interface
            m_cursor = nullptr;
        });
    } catch (const FbException&) {
        drop();
    }
}

void BlockCursor::drop() noexcept
{
    takeBack();
    fb::release(m_cursor);
    m_eof = true;
}

void BlockCursor::readBlock()
{
    if (m_eof || m_error) {
        return;
    }
    try {
        m_database.run([this] { fill(m_blockRows); });
    } catch (const FbException&) {
        m_error = std::current_exception();
    }
}

bool BlockCursor::readBlockInBackground(QObject* context, std::function<void()> done)
{
    if (m_eof || m_error || m_background || hasRows()) {
        return false;
    }
    m_background = m_database.runInBackground([this] { fill(kBackgroundStepRows, true); },
                                              [this] { return !m_eof && m_count < size_t(m_blockRows); }, context,
                                              std::move(done));
    return bool(m_background);
}

void BlockCursor::takeBack() noexcept
{
    if (!m_background) {
        return;
    }
    const std::shared_ptr<ConnectionCall> call = std::exchange(m_background, nullptr);
    if (m_database.withdraw(call)) {
        return;
    }
    call->stopSteps();
    try {
        m_database.await(call);
    } catch (const FbException&) {
        m_error = std::current_exception();
    }
}

// On the connection's thread. Adds up to rows to the block in memory; a block used up is started afresh.
void BlockCursor::fill(int rows, bool background)
{
    if (m_next == m_count) {
        m_count = 0;
        m_next = 0;
    }
    const size_t end = std::min(m_count + size_t(rows), size_t(m_blockRows));
    fb::Status status;
    while (m_count < end && !(background && m_database.backgroundShouldYield())) {
        // The block grows with the rows that come: a one-row statement with wide columns must not clear a
        // thousand rows' worth of memory on every open.
        if (m_block.size() < (m_count + 1) * m_stride) {
            m_block.resize((m_count + 1) * m_stride);
        }
        if (m_cursor->fetchNext(&status, m_block.data() + m_count * m_stride) != IStatus::RESULT_OK) {
            m_eof = true;
            try {
                m_cursor->close(&status); // a successful close also releases the interface
                m_cursor = nullptr;
            } catch (const FbException&) {
                fb::release(m_cursor); // the rows are all here; the engine drops the cursor with the call
            }
            break;
        }
        ++m_count;
    }
}

const void* BlockCursor::nextRow()
{
    if (m_next < m_count) {
        return m_block.data() + m_next++ * m_stride;
    }
    if (m_error) {
        const std::exception_ptr error = m_error;
        m_error = nullptr;
        std::rethrow_exception(error);
    }
    return nullptr;
}
