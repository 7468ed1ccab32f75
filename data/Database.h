#pragma once

#include <QObject>
#include <QString>
#include <vector>

namespace Firebird {
class IAttachment;
}

class Query;
class Transaction;

/// The one database connection. Attaching converts the backslashes of the stored name to '/' and asks for
/// UTF-8 text, so Windows-1252 columns reach the program as Unicode. A name of the form "host:/path" or
/// "host/port:/path" reaches a Firebird server; a plain path opens the file with the embedded engine.
class Database : public QObject
{
    Q_OBJECT

public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// The name as the program formed it (backslashes kept). Changing it requires a closed connection.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    void setLogin(const QString& user, const QString& password);

    /// Attaches with the current name and login; does nothing when connected.
    void open();
    /// Rolls back every running transaction, closes every open query and detaches. Never throws.
    void close() noexcept;
    bool connected() const { return m_attachment != nullptr; }

    // For Transaction and Query.
    Firebird::IAttachment* attachment() const { return m_attachment; }
    void registerQuery(Query* query);
    void unregisterQuery(Query* query);
    void registerTransaction(Transaction* transaction);
    void unregisterTransaction(Transaction* transaction);

private:
    QString m_databaseName;
    QString m_user;
    QString m_password;
    Firebird::IAttachment* m_attachment = nullptr;
    std::vector<Query*> m_queries;
    std::vector<Transaction*> m_transactions;
};
