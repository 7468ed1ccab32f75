#pragma once

#include "Database.h"
#include "Query.h"
#include "Transaction.h"

#include <QString>
#include <QStringList>

/// Reads a built database as the program does, in a read-only transaction: each query's rows joined with '|'.
/// When the engine refuses the query (or the database), the one row is "the engine refused: " and its message.
class DatabaseReader
{
public:
    explicit DatabaseReader(const QString& path);
    QStringList rows(const QString& sql, const QStringList& fields);

private:
    Database m_database;
    Transaction m_transaction{m_database,
                              {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait")}};
    Query m_query{m_database, m_transaction};
};
