#pragma once

#include <optional>
#include <QByteArray>
#include <QStringList>
#include <vector>

namespace Firebird {
class IAttachment;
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
    /// Runs a compiled text and fetches up to maxRows rows (all when negative).
    Result execute(int statement, std::optional<int> param, int maxRows, bool keep = false);
    /// Prepares, runs and fetches, then frees the statement.
    Result run(const QByteArray& sql, std::optional<int> param, int maxRows, bool keep = false);

    /// A cursor left open after its first rows, to time the rest of the list alone.
    void openAndFetch(const QByteArray& sql, int firstRows);
    Result fetchRest();

private:
    struct Prepared;
    Firebird::IAttachment* m_attachment = nullptr;
    Firebird::ITransaction* m_transaction = nullptr;
    std::vector<Prepared*> m_statements;
    Prepared* m_open = nullptr;
    void* m_cursor = nullptr;
};
