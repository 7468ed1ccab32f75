/*
 * Wraps one Firebird transaction that can be started, rolled back and started again on the same
 * object. The parameter names are checked at construction and turned into the engine's parameter
 * buffer at each start. m_handle is the whole state: null means that nothing runs. The database
 * knows the object from construction to destruction, so it has to outlive it.
 */
#include "Transaction.h"

#include "Database.h"
#include "FbApi.h"

#include <QHash>

using namespace Firebird;

namespace {

QByteArray transactionParameterBuffer(const QStringList& params)
{
    static const QHash<QString, char> tags = {
        {QStringLiteral("read_committed"), isc_tpb_read_committed},
        {QStringLiteral("rec_version"), isc_tpb_rec_version},
        {QStringLiteral("no_rec_version"), isc_tpb_no_rec_version},
        {QStringLiteral("nowait"), isc_tpb_nowait},
        {QStringLiteral("wait"), isc_tpb_wait},
        {QStringLiteral("read"), isc_tpb_read},
        {QStringLiteral("write"), isc_tpb_write},
        {QStringLiteral("concurrency"), isc_tpb_concurrency},
        {QStringLiteral("consistency"), isc_tpb_consistency},
    };
    // The buffer opens with its version byte; the tags follow in the order of params.
    QByteArray tpb(1, char(isc_tpb_version3));
    for (const QString& param : params) {
        const auto it = tags.constFind(param.trimmed().toLower());
        if (it == tags.constEnd()) {
            throw DatabaseError(QStringLiteral("Parâmetro de transação desconhecido: \"%1\"").arg(param));
        }
        tpb.append(it.value());
    }
    return tpb;
}

} // namespace

Transaction::Transaction(Database& database, const QStringList& params, QObject* parent)
    : QObject(parent), m_database(database), m_params(params)
{
    transactionParameterBuffer(m_params); // reject unknown parameters at once
    // Comes last: if the check above throws, no destructor runs and nothing is left registered.
    m_database.registerTransaction(this);
}

Transaction::~Transaction()
{
    rollbackQuietly();
    m_database.unregisterTransaction(this);
}

void Transaction::startIfNeeded()
{
    if (m_database.lost()) {
        m_database.open(); // drops the dead handles, this transaction's among them, and attaches again
    }
    // A running transaction is kept, so callers may call this before each use.
    if (m_handle) {
        return;
    }
    m_database.open();
    const QByteArray tpb = transactionParameterBuffer(m_params);
    ITransaction* handle = nullptr;
    fb::call([&] {
        m_database.run([&] {
            fb::Status status;
            handle = m_database.attachment()->startTransaction(&status, static_cast<unsigned>(tpb.size()),
                                                               reinterpret_cast<const unsigned char*>(tpb.constData()));
        });
    });
    // Set only once the start has succeeded; after an error inTransaction() stays false.
    m_handle = handle;
}

void Transaction::rollbackQuietly() noexcept
{
    if (!m_handle) {
        return;
    }
    try {
        m_database.run([this] {
            fb::Status status;
            m_handle->rollback(&status);
        });
        // A successful rollback has already released the interface, so the pointer is only
        // cleared. After a failed one it is still held and must be released here.
        m_handle = nullptr;
    } catch (const FbException&) {
        fb::release(m_handle);
    }
}
