/*
 * Builds a new Firebird database in a temporary file beside its target and renames it into place
 * once it has been read back. The constructor creates the file and can run the embedded schema
 * script; the caller then executes statements, feeds rows through prepare() and notes what the
 * result must contain. finish() commits, refreshes the index statistics, sets the final write
 * mode, checks the file, syncs it and renames it. The builder and its Rows share one attachment
 * and one transaction, which commit() replaces with a fresh one. Until the rename has succeeded, a
 * failure or an unfinished builder removes the temporary file.
 */
#include "DatabaseBuilder.h"

#include "Database.h"
#include "DatabaseError.h"
#include "FbApi.h"
#include "Query.h"
#include "SqlText.h"
#include "Transaction.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>
#include <unistd.h>

using namespace Firebird;

// A static library's resources are registered by hand, outside any namespace.
static void initDataResources()
{
    // Needed before the first access to a ":/data/" path; contractScript() calls this each time,
    // and repeating it does no harm.
    Q_INIT_RESOURCE(data);
}

namespace {

// Every database of the project is made alike: these are the one place that says how.
const int kPageSize = 16384; // keeps the WIN_PTBR index keys within limits
const int kDialect = 3;
const char* const kCharacterSet = "WIN1252";
const char* const kDefaultCollation = "ALTER CHARACTER SET WIN1252 SET DEFAULT COLLATION WIN_PTBR";
// The embedded engine needs no password; the owner is the administrator.
const char* const kOwner = "SYSDBA";

// An attachment to path, or a new database there; forceWrite and readOnly -1 leave the mode as it is.
IAttachment* attachFile(const QString& path, bool create, int forceWrite, int readOnly)
{
    // Errors of the Firebird calls in the try block leave as DatabaseError, not as FbException, so
    // callers need no fb::call around this function.
    fb::Status status;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    IXpbBuilder* dpb = nullptr;
    try {
        dpb = fb::master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, kOwner);
        dpb->insertInt(&status, isc_dpb_sql_dialect, kDialect);
        // The connection speaks UTF-8 although the database stores WIN1252: SQL text and
        // parameters are passed as toUtf8() gives them, and the engine converts.
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        if (create) {
            dpb->insertInt(&status, isc_dpb_page_size, kPageSize);
            dpb->insertString(&status, isc_dpb_set_db_charset, kCharacterSet);
        }
        if (forceWrite >= 0) {
            dpb->insertInt(&status, isc_dpb_force_write, forceWrite);
        }
        if (readOnly >= 0) {
            dpb->insertInt(&status, isc_dpb_set_db_readonly, readOnly);
        }
        const QByteArray name = QFile::encodeName(path);
        IAttachment* attachment =
            create ? provider->createDatabase(&status, name.constData(), dpb->getBufferLength(&status),
                                              dpb->getBuffer(&status))
                   : provider->attachDatabase(&status, name.constData(), dpb->getBufferLength(&status),
                                              dpb->getBuffer(&status));
        dpb->dispose();
        return attachment;
    } catch (const FbException& e) {
        // Still null when getXpbBuilder() itself failed; otherwise the block is ours to dispose of
        // on this path too.
        if (dpb) {
            dpb->dispose();
        }
        throw fb::toDatabaseError(e.getStatus());
    }
}

// osError carries the errno of a failed system call; 0 means that no system call was to blame.
[[noreturn]] void fail(const QString& message, int osError = 0)
{
    throw DatabaseError(message, 0, QString(), {}, osError);
}

// Forces a file's contents to disk or, with directory set, a directory's entries, which is what
// makes a rename in it last through a power failure.
void syncPath(const QString& path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Saved first: the close() below may overwrite errno.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        fail(QStringLiteral("não foi possível gravar %1 no disco: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(error))),
             error);
    }
    ::close(fd);
}

// Ends a handle (free, rollback, detach) for a destructor or an error path; one that the engine refuses to
// end is only released.
template <typename T, typename End> void endQuietly(T*& handle, End end) noexcept
{
    if (!handle) {
        return;
    }
    fb::Status status;
    try {
        // The handle is taken by reference and becomes null on success, so a second call for it
        // does nothing.
        end(handle, &status);
        handle = nullptr;
    } catch (const FbException&) {
        fb::release(handle);
    }
}

// A script's COMMIT must go through commit(), which renews m_transaction. The match is on the
// whole text in either case: "commit work" counts, while a trailing semicolon or a second blank
// between the words does not.
bool isCommit(const QString& statement)
{
    return statement.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0 ||
           statement.compare(QLatin1String("COMMIT WORK"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString DatabaseBuilder::contractScript()
{
    initDataResources();
    QFile file(QStringLiteral(":/data/contract.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("o esquema do banco de dados não está embutido no programa"));
    }
    return QString::fromUtf8(file.readAll());
}

// Must run before other threads start: they inherit the blocked mask, whereas a thread with these
// signals unblocked could take one and end the process before the file is removed. The detached
// thread waits for the rest of the process's life and works on its own copy of the path.
void DatabaseBuilder::removeOnEndSignals(const QString& temporary)
{
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::thread([endSignals, path = QFile::encodeName(temporary)] {
        int received = 0;
        if (sigwait(&endSignals, &received) != 0) {
            return;
        }
        ::unlink(path.constData());
        // With the default action restored and the signal unblocked in this thread, to which
        // raise() delivers it, the process ends by that same signal, and its parent sees the true
        // cause.
        std::signal(received, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, received);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        std::raise(received);
    }).detach();
}

// The same directory as the target keeps both names on one file system, which rename() needs. The
// process id separates builders of different processes: for /d/base.fdb in process 4321 this gives
// /d/.base.fdb.4321.tmp.
QString DatabaseBuilder::temporaryFile(const QString& target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.tmp").arg(info.fileName()).arg(QCoreApplication::applicationPid()));
}

DatabaseBuilder::DatabaseBuilder(const QString& target, Schema schema)
    : m_target(QFileInfo(target).absoluteFilePath()), m_temporary(temporaryFile(target))
{
    try {
        QFile::remove(m_temporary); // our own, from a builder of this process that did not end
        attach(true, 0, false);     // synchronous writes come back before the rename
        startTransaction();
        // Comes before any table is created, because a column takes the default collation in force
        // at its creation.
        executeNow(QString::fromLatin1(kDefaultCollation));
        commit();
        if (schema == Schema::Contract) {
            runScript(contractScript());
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handles and
        // the file are cleaned up here.
        close();
        QFile::remove(m_temporary);
        throw;
    }
}

DatabaseBuilder::~DatabaseBuilder()
{
    close();
    if (!m_done) {
        QFile::remove(m_temporary);
    }
}

// A false readOnly leaves the mode as it is (-1) and does not make the file writable;
// setReadOnly() passes 0 for that.
void DatabaseBuilder::attach(bool create, int forceWrite, bool readOnly)
{
    m_attachment = attachFile(m_temporary, create, forceWrite, readOnly ? 1 : -1);
}

// Works on a finished database with an attachment of its own. The mode is set by attaching, so all
// that is left to do is detach.
void DatabaseBuilder::setReadOnly(const QString& path, bool readOnly)
{
    IAttachment* attachment = attachFile(path, false, -1, readOnly ? 1 : 0);
    fb::Status status;
    try {
        attachment->detach(&status);
    } catch (const FbException& e) {
        attachment->release();
        throw fb::toDatabaseError(e.getStatus());
    }
}

// Unlike close(), reports a failure. The handle is cleared after success only, so that close() can
// still deal with it when the engine refuses.
void DatabaseBuilder::detach()
{
    fb::Status status;
    fb::call([&] { m_attachment->detach(&status); });
    m_attachment = nullptr;
}

void DatabaseBuilder::close() noexcept
{
    // The transaction goes first, since it belongs to the attachment.
    endQuietly(m_transaction, [](ITransaction* t, ThrowStatusWrapper* status) { t->rollback(status); });
    endQuietly(m_attachment, [](IAttachment* a, ThrowStatusWrapper* status) { a->detach(status); });
}

void DatabaseBuilder::startTransaction()
{
    fb::Status status;
    // A new file that is thrown away on failure needs no undo log: a bulk load runs faster without it.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait,
                                        isc_tpb_no_auto_undo};
    m_transaction = fb::call([&] { return m_attachment->startTransaction(&status, sizeof tpb, tpb); });
}

// Ends the transaction and starts the next, so that callers find one open afterwards. If the
// commit fails, m_transaction keeps the old handle for close() to roll back.
void DatabaseBuilder::commit()
{
    fb::Status status;
    fb::call([&] { m_transaction->commit(&status); });
    m_transaction = nullptr;
    startTransaction();
}

void DatabaseBuilder::executeNow(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    fb::Status status;
    const bool ddl = fb::call([&] {
        // The statement type is fetched along with the prepare, for the getType() below.
        IStatement* statement = m_attachment->prepare(&status, m_transaction, 0, text.constData(), kDialect,
                                                      IStatement::PREPARE_PREFETCH_TYPE);
        try {
            const bool structure = statement->getType(&status) == isc_info_sql_stmt_ddl;
            statement->execute(&status, m_transaction, nullptr, nullptr, nullptr, nullptr);
            statement->free(&status);
            return structure;
        } catch (const FbException&) {
            // A second error while freeing is swallowed, so the caller gets the one that stopped
            // the statement.
            endQuietly(statement, [](IStatement* s, ThrowStatusWrapper* st) { s->free(st); });
            throw;
        }
    });
    // Later statements can rely on a new table or index only once its DDL is committed. This waits
    // until the statement has been freed.
    if (ddl) {
        commit();
    }
}

void DatabaseBuilder::runScript(const QString& script)
{
    for (const QString& statement : splitScript(script)) {
        if (isCommit(statement)) {
            commit();
        } else {
            executeNow(statement);
        }
    }
    // Covers whatever follows the last COMMIT of the script.
    commit();
}

DatabaseBuilder::Rows DatabaseBuilder::prepare(const char* sql)
{
    return Rows(*this, sql);
}

// Only noted here; finish() compares it with the row count of the written file. The table name
// goes into the SQL as given.
void DatabaseBuilder::expectRows(const QString& table, qint64 count)
{
    m_counts.emplace_back(table, count);
}

// ok is called during finish(), so whatever it refers to must live until then. p, when given, is
// bound to the parameter named "p" of the query.
void DatabaseBuilder::expectResult(const QString& sql, std::optional<qint32> p, std::function<bool(Query&)> ok,
                                   const QString& what)
{
    m_results.push_back({sql, p, std::move(ok), what});
}

void DatabaseBuilder::finish(const Finish& options)
{
    try {
        commit();
        // The indexes were made on empty tables: give the optimizer the real selectivities.
        executeNow(QStringLiteral("EXECUTE BLOCK AS DECLARE ix VARCHAR(63); BEGIN FOR SELECT TRIM(rdb$index_name) "
                                  "FROM rdb$indices WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :ix DO "
                                  "EXECUTE STATEMENT 'SET STATISTICS INDEX ' || ix; END"));
        fb::Status status;
        // Not commit(), which would start another transaction: none may stay open across the
        // detach.
        fb::call([&] { m_transaction->commit(&status); });
        m_transaction = nullptr;
        detach();

        // Synchronous writes back on, then the engine's read-only mode; each takes an attachment of its own.
        attach(false, 1, false);
        detach();
        if (options.readOnly) {
            attach(false, -1, true);
            detach();
        }
        // Done after the last mode change and before the rename, so a file that fails the check
        // never replaces the target.
        check(options.readOnly);

        if (options.permissions && !QFile::setPermissions(m_temporary, options.permissions)) {
            fail(QStringLiteral("não foi possível tirar a permissão de escrita de %1").arg(m_temporary));
        }
        syncPath(m_temporary, false);
        if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
            const int error = errno;
            fail(QStringLiteral("não foi possível pôr o banco novo no lugar de %1: %2")
                     .arg(m_target, QString::fromLocal8Bit(std::strerror(error))),
                 error);
        }
        // Set directly after the rename: if the directory sync then fails, the error is still
        // thrown, but the new database stays in place.
        m_done = true;
        syncPath(QFileInfo(m_target).absolutePath(), true);
    } catch (...) {
        close();
        if (!m_done) {
            QFile::remove(m_temporary);
        }
        throw;
    }
}

// Reads the finished file back as Zelquimo does.
void DatabaseBuilder::check(bool readOnly)
{
    if (!readOnly && m_counts.empty() && m_results.empty()) {
        return;
    }
    // No waiter is installed, so its calls run on this thread. On an exception the query, the
    // transaction and the database are destroyed in that order.
    Database database;
    database.setDatabaseName(m_temporary);
    database.setLogin(QString::fromLatin1(kOwner), QString());
    Transaction transaction(database, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                       QStringLiteral("rec_version"), QStringLiteral("nowait")});
    Query q(database, transaction);
    auto run = [&](const QString& sql, std::optional<qint32> p = std::nullopt) {
        q.close();
        q.clearSql();
        q.addSql(sql);
        if (p) {
            q.setParamInt(QStringLiteral("p"), *p);
        }
        q.prepare();
        q.open();
    };
    auto wrong = [](const QString& what) {
        fail(QStringLiteral("o banco de dados gravado não confere: %1").arg(what));
    };

    if (readOnly) {
        // Asks the engine itself whether the mode was recorded in the file.
        run(QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE"));
        if (q.fieldInt(QStringLiteral("MON$READ_ONLY")) != 1) {
            wrong(QStringLiteral("não ficou somente leitura"));
        }
    }
    for (const auto& [table, expected] : m_counts) {
        run(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(table));
        if (q.fieldInt(QStringLiteral("N")) != expected) {
            wrong(QStringLiteral("a tabela %1 tem %2 linhas, esperadas %3")
                      .arg(table)
                      .arg(q.fieldInt(QStringLiteral("N")))
                      .arg(expected));
        }
    }
    for (const Expected& e : m_results) {
        run(e.sql, e.p);
        if (!e.ok(q)) {
            wrong(e.what);
        }
    }
    q.close();
    database.close();
}

DatabaseBuilder::Rows::Rows(DatabaseBuilder& builder, const char* sql) : m_builder(&builder)
{
    fb::Status status;
    try {
        fb::call([&] {
            m_statement = builder.m_attachment->prepare(&status, builder.m_transaction, 0, sql, kDialect, 0);
            m_meta = m_statement->getInputMetadata(&status);
            const unsigned count = m_meta->getCount(&status);
            // The message length in bytes, rounded up to units of eight: 20 bytes give 27 / 8 = 3
            // units.
            m_buffer.assign((m_meta->getMessageLength(&status) + 7) / 8, 0);
            for (unsigned i = 0; i < count; ++i) {
                // The lowest bit of a Firebird type code says that the value may be null. It is
                // cleared so that field() can compare plain types: 497 becomes 496, SQL_LONG.
                m_fields.push_back({m_meta->getType(&status, i) & ~1u, m_meta->getOffset(&status, i),
                                    m_meta->getNullOffset(&status, i), m_meta->getLength(&status, i)});
            }
        });
    } catch (...) {
        fb::release(m_meta);
        fb::release(m_statement);
        throw;
    }
}

DatabaseBuilder::Rows::Rows(Rows&& other) noexcept
    : m_builder(other.m_builder), m_statement(other.m_statement), m_meta(other.m_meta),
      m_fields(std::move(other.m_fields)), m_buffer(std::move(other.m_buffer)), m_next(other.m_next)
{
    // The moved-from object must not free the handles that now belong to this one.
    other.m_statement = nullptr;
    other.m_meta = nullptr;
}

DatabaseBuilder::Rows::~Rows()
{
    fb::release(m_meta);
    endQuietly(m_statement, [](IStatement* s, ThrowStatusWrapper* status) { s->free(status); });
}

// Takes the next parameter in order and marks it not null; an overload that stores a null
// overwrites that mark afterwards. Types must match exactly, so a qint32 does not fit a BIGINT
// parameter. The two exceptions are text for a CHAR parameter and type 0, which fits any.
const DatabaseBuilder::Rows::Field& DatabaseBuilder::Rows::field(unsigned type)
{
    if (m_next >= m_fields.size()) {
        fail(QStringLiteral("valor a mais para os parâmetros da instrução"));
    }
    const Field& f = m_fields[m_next++];
    const bool text = type == SQL_VARYING && f.type == SQL_TEXT;
    if (type != f.type && !text && type != 0) {
        fail(QStringLiteral("o parâmetro %1 da instrução é de outro tipo (%2, dado %3)")
                 .arg(m_next)
                 .arg(f.type)
                 .arg(type));
    }
    const qint16 notNull = 0;
    std::memcpy(data() + f.nullOffset, &notNull, sizeof notNull);
    return f;
}

DatabaseBuilder::Rows& DatabaseBuilder::Rows::operator<<(qint32 value)
{
    const Field& f = field(SQL_LONG);
    std::memcpy(data() + f.offset, &value, sizeof value);
    return *this;
}

DatabaseBuilder::Rows& DatabaseBuilder::Rows::operator<<(qint64 value)
{
    const Field& f = field(SQL_INT64);
    std::memcpy(data() + f.offset, &value, sizeof value);
    return *this;
}

DatabaseBuilder::Rows& DatabaseBuilder::Rows::operator<<(const QDate& value)
{
    const Field& f = field(SQL_TYPE_DATE);
    // An invalid date is stored as null.
    if (!value.isValid()) {
        const qint16 null = -1;
        std::memcpy(data() + f.nullOffset, &null, sizeof null);
        return *this;
    }
    // Firebird counts dates in days from 17 November 1858, which is day 0; 1 January 2000 is day
    // 51544.
    const auto days = static_cast<ISC_DATE>(value.toJulianDay() - QDate(1858, 11, 17).toJulianDay());
    std::memcpy(data() + f.offset, &days, sizeof days);
    return *this;
}

DatabaseBuilder::Rows& DatabaseBuilder::Rows::operator<<(const QString& value)
{
    const Field& f = field(SQL_VARYING);
    const QByteArray bytes = value.toUtf8();
    // Both sizes are in bytes of UTF-8, not characters: "São" counts as 4.
    if (bytes.size() > qsizetype(f.length)) { // the callers keep texts within their columns
        fail(QStringLiteral("texto longo demais para o banco de dados: %1").arg(value));
    }
    if (f.type == SQL_TEXT) { // CHAR(n): blank-padded to its length
        std::memcpy(data() + f.offset, bytes.constData(), size_t(bytes.size()));
        // With a length of 8, "ab" is stored as two bytes and six blanks.
        std::memset(data() + f.offset + bytes.size(), ' ', f.length - size_t(bytes.size()));
        return *this;
    }
    // VARCHAR layout: a two-byte length, then the bytes without a terminator. "São" is stored as
    // the length 4 and its four bytes.
    const auto length = static_cast<quint16>(bytes.size());
    std::memcpy(data() + f.offset, &length, sizeof length);
    std::memcpy(data() + f.offset + sizeof length, bytes.constData(), length);
    return *this;
}

DatabaseBuilder::Rows& DatabaseBuilder::Rows::operator<<(std::nullopt_t)
{
    const Field& f = field(0);
    const qint16 null = -1;
    std::memcpy(data() + f.nullOffset, &null, sizeof null);
    return *this;
}

// Runs the statement with the values given since the last call. Each row needs a value for every
// parameter, null included; the position returns to the first parameter whether the row is
// complete or not.
void DatabaseBuilder::Rows::execute()
{
    if (m_next != m_fields.size()) {
        m_next = 0;
        fail(QStringLiteral("faltam valores para os parâmetros da instrução"));
    }
    m_next = 0;
    fb::Status status;
    // The builder's transaction is read at each call, so rows that follow a commit() go into the
    // new one.
    fb::call(
        [&] { m_statement->execute(&status, m_builder->m_transaction, m_meta, m_buffer.data(), nullptr, nullptr); });
}
