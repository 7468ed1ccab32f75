#pragma once

#include <exception>
#include <functional>
#include <QtGlobal>
#include <vector>

namespace Firebird {
class IResultSet;
} // namespace Firebird

class Database;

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
    /// The connection was found gone: the cursor is dropped without a word to the server.
    void drop() noexcept;

private:
    void fill();

    Database& m_database;
    Firebird::IResultSet* m_cursor = nullptr;
    const size_t m_stride; // in 8-byte words: every row stays aligned for the engine's values
    const int m_blockRows;
    std::vector<qint64> m_block;
    size_t m_count = 0;
    size_t m_next = 0;
    bool m_eof = false;
    std::exception_ptr m_error;
};
