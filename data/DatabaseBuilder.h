#pragma once

#include <functional>
#include <optional>
#include <QDate>
#include <QFileDevice>
#include <QString>
#include <vector>

namespace Firebird {
class IAttachment;
class IMessageMetadata;
class IStatement;
class ITransaction;
} // namespace Firebird

class Query;

/// Builds one of Zelquimo's databases through the embedded engine: a new file in a temporary name beside the
/// target, with the project's page size, dialect, character set and collation and the database contract;
/// then further scripts and rows; then checks, the engine's read-only mode and a rename over the target. A
/// target is never seen half written: a failure, or a builder dropped before finish(), removes the
/// temporary file and leaves the target as it was. Engine errors leave as DatabaseError with the engine's
/// message and code; the builder's own (a check that fails, a file that cannot be renamed) with code 0.
class DatabaseBuilder
{
public:
    enum class Schema {
        Contract, ///< the database contract, compiled in from data/sql/contract.sql
        None,     ///< no tables: the caller's scripts make them
    };
    /// Creates the temporary file (temporaryFile(target)) and runs the schema in it.
    explicit DatabaseBuilder(const QString& target, Schema schema = Schema::Contract);
    ~DatabaseBuilder();
    DatabaseBuilder(const DatabaseBuilder&) = delete;
    DatabaseBuilder& operator=(const DatabaseBuilder&) = delete;

    /// Puts a database that nobody has open into the engine's read-only mode, or back into read-write mode.
    static void setReadOnly(const QString& path, bool readOnly);

    /// A SIGTERM (the session's end) or SIGINT (Ctrl+C) from now on removes temporary (the file a build goes
    /// on in), then ends the process as the signal does. Call before any other thread exists: the signals
    /// are blocked here, so every thread (the engine's too) inherits the block, and one thread waits for them.
    static void removeOnEndSignals(const QString& temporary);

    /// The database contract's script.
    static QString contractScript();
    /// The file a process builds target in: ".<name>.<pid>.tmp" in the target's folder.
    static QString temporaryFile(const QString& target);

    /// Runs an isql script (SET TERM honoured, comments dropped) in the load transaction. As isql does, each
    /// statement that changes the structure is committed at once; a COMMIT statement commits, and so does
    /// the end of the script.
    void runScript(const QString& script);

    class Rows;
    /// A statement prepared once and run per row in the load transaction, with typed parameters ("?").
    Rows prepare(const char* sql);
    /// Commits what was loaded; loading goes on in a new transaction.
    void commit();

    /// finish() checks that table holds count rows.
    void expectRows(const QString& table, qint64 count);
    /// finish() runs sql (with the integer parameter ":p" when given) on the finished file through the data
    /// module's query class; ok tells whether its result is right, else the check fails naming what.
    void expectResult(const QString& sql, std::optional<qint32> p, std::function<bool(Query&)> ok, const QString& what);

    struct Finish
    {
        bool readOnly = true;
        /// Set on the file before the rename when not empty.
        QFileDevice::Permissions permissions = {};
    };
    /// Commits, gives the indexes their real selectivities, turns synchronous writes back on and (by
    /// default) the engine's read-only mode, runs the checks, writes the file to disk and renames it over
    /// the target.
    void finish(const Finish& options);
    void finish() { finish(Finish()); }

private:
    friend class Rows;
    void attach(bool create, int forceWrite, bool readOnly);
    void detach();
    void startTransaction();
    void executeNow(const QString& sql);
    void check(bool readOnly);
    void close() noexcept;

    struct Expected
    {
        QString sql;
        std::optional<qint32> p;
        std::function<bool(Query&)> ok;
        QString what;
    };

    QString m_target;
    QString m_temporary;
    Firebird::IAttachment* m_attachment = nullptr;
    Firebird::ITransaction* m_transaction = nullptr;
    std::vector<std::pair<QString, qint64>> m_counts;
    std::vector<Expected> m_results;
    bool m_done = false;
};

/// One prepared statement whose parameters are given in order with <<, then execute(). The values must
/// match the parameters' types: an INTEGER takes qint32, a BIGINT or a NUMERIC(p, 2) of more than nine
/// digits qint64 (in hundredths), a NUMERIC(p, 2) of up to nine digits qint32 (in hundredths), a DATE a
/// QDate (an invalid one is NULL), a text a QString; std::nullopt is NULL.
class DatabaseBuilder::Rows
{
public:
    ~Rows();
    Rows(Rows&& other) noexcept;
    Rows& operator=(Rows&&) = delete;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    Rows& operator<<(qint32 value);
    Rows& operator<<(qint64 value);
    Rows& operator<<(const QDate& value);
    Rows& operator<<(const QString& value);
    Rows& operator<<(std::nullopt_t);
    void execute();

private:
    friend class DatabaseBuilder;
    Rows(DatabaseBuilder& builder, const char* sql);

    struct Field
    {
        unsigned type;
        unsigned offset;
        unsigned nullOffset;
        unsigned length;
    };
    char* data() { return reinterpret_cast<char*>(m_buffer.data()); }
    const Field& field(unsigned type);

    DatabaseBuilder* m_builder;
    Firebird::IStatement* m_statement = nullptr;
    Firebird::IMessageMetadata* m_meta = nullptr;
    std::vector<Field> m_fields;
    std::vector<qint64> m_buffer; // aligned for the engine
    size_t m_next = 0;
};
