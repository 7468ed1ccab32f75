#pragma once

#include <QObject>
#include <QStringList>

namespace Firebird {
class ITransaction;
}

class Database;

/// A transaction with InterBase-style parameters ("read_committed", "rec_version", "nowait", "read", ...).
/// Queries start it on demand; when the connection closes it is rolled back.
class Transaction : public QObject
{
    Q_OBJECT

public:
    Transaction(Database& database, const QStringList& params, QObject* parent = nullptr);
    ~Transaction() override;

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    QStringList params() const { return m_params; }
    Database& database() const { return m_database; }

    /// Connects the database if needed and starts the transaction if it does not run.
    void startIfNeeded();
    bool inTransaction() const { return m_handle != nullptr; }
    /// Rolls back and forgets the handle whatever the engine says (used while closing).
    void rollbackQuietly() noexcept;

    Firebird::ITransaction* handle() const { return m_handle; }

private:
    Database& m_database;
    QStringList m_params;
    Firebird::ITransaction* m_handle = nullptr;
};
