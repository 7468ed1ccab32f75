#include "Database.h"

#include "FbApi.h"
#include "Paths.h"
#include "Query.h"
#include "Transaction.h"

#include <algorithm>

using namespace Firebird;

Database::Database(QObject* parent) : QObject(parent) {}

Database::~Database()
{
    close();
}

void Database::setDatabaseName(const QString& name)
{
    if (connected()) {
        throw DatabaseError(QStringLiteral("Cannot change the database name of an open connection"));
    }
    m_databaseName = name;
}

void Database::setLogin(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

void Database::open()
{
    if (connected()) {
        return;
    }
    fb::Status status;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    IXpbBuilder* dpb = nullptr; // disposable, not reference-counted
    try {
        dpb = fb::master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        // The names are stored in Windows-1252: delivered as stored, they need no conversion by the engine.
        dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
        if (!m_user.isEmpty()) {
            dpb->insertString(&status, isc_dpb_user_name, m_user.toUtf8().constData());
        }
        if (!m_password.isEmpty()) {
            dpb->insertString(&status, isc_dpb_password, m_password.toUtf8().constData());
        }
        const QByteArray path = localPath(m_databaseName).toUtf8();
        m_attachment =
            provider->attachDatabase(&status, path.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    } catch (const FbException& e) {
        if (dpb) {
            dpb->dispose();
        }
        throw fb::toDatabaseError(e.getStatus());
    }
    dpb->dispose();
}

void Database::close() noexcept
{
    // Cursors and statements go first: they belong to the transaction and the attachment.
    for (Query* query : m_queries) {
        query->connectionClosing();
    }
    for (Transaction* transaction : m_transactions) {
        transaction->rollbackQuietly();
    }
    if (m_attachment) {
        fb::Status status;
        try {
            m_attachment->detach(&status);
            m_attachment = nullptr;
        } catch (const FbException&) {
            // A lost server leaves nothing to detach from; drop the handle.
            fb::release(m_attachment);
        }
    }
}

void Database::registerQuery(Query* query)
{
    m_queries.push_back(query);
}

void Database::unregisterQuery(Query* query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

void Database::registerTransaction(Transaction* transaction)
{
    m_transactions.push_back(transaction);
}

void Database::unregisterTransaction(Transaction* transaction)
{
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), transaction), m_transactions.end());
}
