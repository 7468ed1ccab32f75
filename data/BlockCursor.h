#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <QtGlobal>
#include <vector>

namespace Firebird {
class IResultSet;
} // namespace Firebird

class ConnectionCall;
class Database;
class QObject;

/// The rows of an open cursor, read from the engine a block at a time, each block in one call on the
/// connection's thread (Database::run), then handed out one by one from memory: only readBlock() waits. The
/// call that finds the end of the rows closes the engine's cursor, so that a short list costs one call.
class BlockCursor
{
public:
    /// Opens the cursor with open and reads its first block in the same call. An error of the open is thrown;
    /// one of the first block comes after the rows that arrived.
    BlockCursor(Database& database, const std::function<Firebird::IResultSet*()>& open, unsigned messageLength,
                int blockRows);
    /// Closes the engine's cursor if it is still open. Never throws.
    ~BlockCursor();
    BlockCursor(const BlockCursor&) = delete;
    BlockCursor& operator=(const BlockCursor&) = delete;

    /// The next row of the block in memory, in the statement's output message; nullptr when the block is used
    /// up. Then an error of the block read is thrown, once.
    const void* nextRow();
    /// Whether the block in memory has rows left to hand out.
    bool hasRows() const { return m_next < m_count; }
    /// Whether every row has come from the engine.
    bool atEnd() const { return m_eof; }
    /// Reads the next block: one call on the connection's thread. An error is handed out by nextRow() after
    /// the rows that did arrive.
    void readBlock();
    /// Rows of one step of a background read at most: a step ends after the row being read when a user's call
    /// comes or the connection holds the background, so such a call waits for one row.
    static constexpr int kBackgroundStepRows = 100;
    /// Queues the read of the next block behind the user's calls, in steps of kBackgroundStepRows; done runs on
    /// context's thread once it has ended (Database::runInBackground). False when there is nothing to read or nobody to
    /// read it. Until takeBack() the cursor belongs to the connection's thread: nothing else may be asked of it.
    bool readBlockInBackground(QObject* context, std::function<void()> done);
    /// Whether a background read is queued, running, or ended and not yet taken back.
    bool readingInBackground() const { return bool(m_background); }
    /// Makes the cursor the caller's again: a queued read is withdrawn, a running one stopped after its step
    /// and waited for; the rows read so far are in memory. Never throws: an error of the read is handed out by
    /// nextRow().
    void takeBack() noexcept;
    /// The connection was found gone: the cursor is dropped without a word to the server.
    void drop() noexcept;

private:
    /// A background step ends early, between rows, when the user needs the connection.
    void fill(int rows, bool background = false);

    Database& m_database;
    Firebird::IResultSet* m_cursor = nullptr;
    const size_t m_stride; // in 8-byte words: every row stays aligned for the engine's values
    const int m_blockRows;
    std::vector<qint64> m_block;
    size_t m_count = 0;
    size_t m_next = 0;
    bool m_eof = false;
    std::exception_ptr m_error;
    std::shared_ptr<ConnectionCall> m_background;
};
