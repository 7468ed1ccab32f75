#include "DatabaseReader.h"

#include "DatabaseError.h"
#include "TestDatabase.h"

DatabaseReader::DatabaseReader(const QString& path)
{
    m_database.setDatabaseName(path);
    m_database.setLogin(QStringLiteral("SYSDBA"), QString());
}

QStringList DatabaseReader::rows(const QString& sql, const QStringList& fields)
{
    try {
        m_query.close();
        m_query.clearSql();
        m_query.addSql(sql);
        m_query.prepare();
        m_query.open();
        return TestDatabase::rowsOf(m_query, fields);
    } catch (const DatabaseError& e) {
        // A row no query gives, so that the comparison with the expected rows fails and shows why.
        return {QStringLiteral("the engine refused: ") + e.message()};
    }
}
