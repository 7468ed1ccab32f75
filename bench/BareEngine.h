#pragma once

#include <optional>
#include <QByteArray>
#include <QStringList>
#include <vector>

namespace Firebird {
class IAttachment;
class IResultSet;
class IStatement;
class ITransaction;
} // namespace Firebird

/// The engine's floor: the client library alone, attach, prepare, execute and fetch, with nothing the
/// program adds. Statements that the program compiles once are prepared once here too.
class BareEngine
{
public:
    BareEngine(const QByteArray& path, const char* charset);
    ~BareEngine();
    BareEngine(const BareEngine&) = delete;
    BareEngine& operator=(const BareEngine&) = delete;

    /// Rows as a client keeps them to show them: every column's value, texts as the bytes delivered and
    /// integers as they come, turned into text only when shown.
    struct Rows
    {
        std::vector<unsigned> types; // each column's type, as the engine describes it
        std::vector<int> scales;
        QByteArray pool;       // every cell's bytes, row by row
        std::vector<int> ends; // where each cell ends in the pool; a NULL is empty

        int count() const { return types.empty() ? 0 : int(ends.size() / types.size()); }
        QString text(int row, int column) const;
        qint64 integer(int row, int column) const;
        /// Columns of text only, for rows made up here rather than fetched.
        void textColumns(int columns);
        void appendText(const QString& text);
    };

    struct Result
    {
        int rows = 0;
        qint64 textBytes = 0;  // bytes of the texts fetched, as delivered
        QStringList firstText; // the first text column, when asked for
        QList<qint64> firstInteger;
    };

    /// Compiles a text (positional "?" parameters, integers); returns its handle.
    int prepare(const QByteArray& sql);
    /// Sets a positional parameter of a compiled text (a non-negative integer) for the next executions;
    /// execute's param, when given, sets the first.
    void setParam(int statement, unsigned index, int value);
    /// Runs a compiled text and fetches up to maxRows rows (all when negative); with rows, every row fetched
    /// is appended there.
    Result execute(int statement, std::optional<int> param, int maxRows, bool keep = false, Rows* rows = nullptr);
    /// Prepares, runs and fetches, then frees the statement.
    Result run(const QByteArray& sql, std::optional<int> param, int maxRows, bool keep = false, Rows* rows = nullptr);

    /// A cursor left open after its first rows, to time the rest of the list alone.
    void openAndFetch(const QByteArray& sql, int firstRows, Rows* rows = nullptr);
    Result fetchRest(Rows* rows = nullptr);

private:
    struct Prepared;
    /// Fetches up to maxRows rows (all when negative) of an open cursor of p.
    Result fetch(Prepared& p, Firebird::IResultSet* cursor, int maxRows, bool keep, Rows* rows);
    Firebird::IAttachment* m_attachment = nullptr;
    Firebird::ITransaction* m_transaction = nullptr;
    std::vector<Prepared*> m_statements;
    Prepared* m_open = nullptr;
    void* m_cursor = nullptr;
    bool m_cursorAtEnd = false; // the first rows were all there were: another fetch would be an error
};
