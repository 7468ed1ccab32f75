/*
 * Copies an imported database's rows into memory and then times how long the plain client library
 * needs to build a new database holding them. The constructor reads each table into one block of
 * raw messages, along with a description of their layout and an INSERT for that table. build
 * creates the file, runs the contract script, sends the stored messages back unchanged, refreshes
 * the index statistics and flushes the file to disk. Nothing is converted in between, so both
 * connections must use the same character set and the new tables must have the same columns in the
 * same order.
 */
#include "BareImport.h"

#include "DatabaseBuilder.h"
#include "SqlText.h"

#include <cstring>
#include <fcntl.h>
#include <firebird/Interface.h>
#include <ibase.h>
#include <QElapsedTimer>
#include <QFile>
#include <stdexcept>
#include <unistd.h>

using namespace Firebird;

namespace {

// The tables in the order the importer fills them.
const char* const kTables[] = {"LABORATORIO",
                               "PRODUTO",
                               "APRESENTACAO",
                               "APRESENTACAO_EAN",
                               "APRESENTACAO_PRECO",
                               "APRESENTACAO_TARJA",
                               "PRODUTO_TIPO",
                               "LISTA_ALIQUOTA",
                               "LISTA_PRECO",
                               "SAL",
                               "GRUPO_ACAO_TERAPEUTICA",
                               "SUBGRUPO_ACAO_TERAPEUTICA",
                               "SIMILAR",
                               "PATOLOGIA",
                               "PRODUTO_SAL",
                               "PRODUTO_SIMILAR",
                               "PRODUTO_PATOLOGIA",
                               "PATOLOGIA_VER_TAMBEM",
                               "PRODUTO_SUBGRUPO"};

// The client library owns this interface for the life of the process, so callers do not release
// it.
IMaster* master()
{
    return fb_get_master_interface();
}

// Runs f with a status that throws, its errors as std::runtime_error with the engine's text.
template <typename F> void withStatus(F f)
{
    // f gets a status that turns an engine error into an FbException, so the calls inside need no
    // checks of their own and the first failure ends the whole sequence.
    ThrowStatusWrapper status(master()->getStatus());
    try {
        f(&status);
    } catch (const FbException& e) {
        char text[1024];
        master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        status.dispose();
        throw std::runtime_error(text);
    }
    status.dispose();
}

// Opens an existing database, or creates one when create is true; the caller detaches it. UTF8 is
// the connection's character set in both cases, which keeps text lengths, and with them the
// message layouts, equal between reading and inserting.
IAttachment* attach(ThrowStatusWrapper* status, const QByteArray& path, bool create)
{
    IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(status, isc_dpb_user_name, "SYSDBA");
    dpb->insertInt(status, isc_dpb_sql_dialect, 3);
    dpb->insertString(status, isc_dpb_lc_ctype, "UTF8");
    if (create) {
        dpb->insertInt(status, isc_dpb_page_size, 16384);
        dpb->insertString(status, isc_dpb_set_db_charset, "WIN1252");
        // With forced writes off, pages may stay in the system's cache after a commit. That is why
        // build ends with an fsync before it reads the timer.
        dpb->insertInt(status, isc_dpb_force_write, 0);
    }
    IProvider* provider = master()->getDispatcher();
    IAttachment* a =
        create
            ? provider->createDatabase(status, path.constData(), dpb->getBufferLength(status), dpb->getBuffer(status))
            : provider->attachDatabase(status, path.constData(), dpb->getBufferLength(status), dpb->getBuffer(status));
    dpb->dispose();
    provider->release();
    return a;
}

const unsigned char kLoadTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait,
                                  isc_tpb_no_auto_undo};

} // namespace

// Everything is read in one snapshot transaction, so the tables agree with one another even if
// somebody else writes meanwhile. All rows stay in memory afterwards, ready for build.
BareImport::BareImport(const QString& imported)
{
    withStatus([&](ThrowStatusWrapper* status) {
        IAttachment* a = attach(status, QFile::encodeName(imported), false);
        static const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency};
        ITransaction* t = a->startTransaction(status, sizeof readTpb, readTpb);
        for (const char* name : kTables) {
            Table table;
            table.name = name;
            // No ORDER BY: a natural scan gives the rows in the order they were stored, the import's.
            const QByteArray select = "SELECT * FROM \"" + table.name + '"';
            IStatement* s = a->prepare(status, t, 0, select.constData(), 3, 0);
            IMessageMetadata* out = s->getOutputMetadata(status);
            table.length = out->getMessageLength(status);
            const unsigned columns = out->getCount(status);
            QByteArray marks;
            for (unsigned i = 0; i < columns; ++i) {
                // Three columns give "?, ?, ?". The INSERT names no columns, so it relies on
                // SELECT * and the new table listing them in the same order.
                marks += i ? ", ?" : "?";
            }
            table.insert = "INSERT INTO \"" + table.name + "\" VALUES (" + marks + ')';
            // Passing the statement's own output description asks for its natural layout. The NULL
            // flags are part of each message, so copying the bytes also carries the NULLs.
            IResultSet* rs = s->openCursor(status, t, nullptr, nullptr, out, 0);
            std::vector<unsigned char> row(table.length);
            while (rs->fetchNext(status, row.data()) == IStatus::RESULT_OK) {
                table.data.insert(table.data.end(), row.begin(), row.end());
                ++table.count;
            }
            rs->close(status);
            // The layout again at insert time, from the same description.
            for (unsigned i = 0; i < columns; ++i) {
                // Five 4-byte values make 20 bytes per column, the step build uses to read them
                // back. Signed values survive the cast: a scale of -2 is stored as 4294967294 and
                // becomes -2 again.
                const unsigned values[] = {out->getType(status, i), unsigned(out->getSubType(status, i)),
                                           out->getLength(status, i), unsigned(out->getScale(status, i)),
                                           out->getCharSet(status, i)};
                const auto* bytes = reinterpret_cast<const unsigned char*>(values);
                table.meta.insert(table.meta.end(), bytes, bytes + sizeof values);
            }
            out->release();
            s->free(status);
            m_tables.push_back(std::move(table));
        }
        t->commit(status);
        a->detach(status);
    });
}

// Adds up the counts taken while reading; the database is not asked again.
qint64 BareImport::rows() const
{
    qint64 n = 0;
    for (const Table& t : m_tables) {
        n += t.count;
    }
    return n;
}

// Can be called repeatedly, since it changes none of the rows held and starts by removing the file
// at path. Removing the old file and splitting the script happen before the timer starts and are
// not counted.
double BareImport::build(const QString& path) const
{
    QFile::remove(path);
    const QByteArray file = QFile::encodeName(path);
    const QStringList script = splitScript(DatabaseBuilder::contractScript());
    QElapsedTimer timer;
    timer.start();
    withStatus([&](ThrowStatusWrapper* status) {
        IAttachment* a = attach(status, file, true);
        ITransaction* t = a->startTransaction(status, sizeof kLoadTpb, kLoadTpb);
        // This must be committed before the contract runs, because a new default collation applies
        // only to columns created after it.
        a->execute(status, t, 0, "ALTER CHARACTER SET WIN1252 SET DEFAULT COLLATION WIN_PTBR", 3, nullptr, nullptr,
                   nullptr, nullptr);
        t->commit(status);
        // The contract: each statement that changes the structure committed at once, as isql does.
        for (const QString& statement : script) {
            // The loop already commits after each statement, so the script's own COMMIT lines have
            // nothing left to do.
            if (statement.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive)) {
                continue;
            }
            t = a->startTransaction(status, sizeof kLoadTpb, kLoadTpb);
            a->execute(status, t, 0, statement.toUtf8().constData(), 3, nullptr, nullptr, nullptr, nullptr);
            t->commit(status);
        }

        t = a->startTransaction(status, sizeof kLoadTpb, kLoadTpb);
        for (const Table& table : m_tables) {
            IStatement* s = a->prepare(status, t, 0, table.insert.constData(), 3, 0);
            // A description of 60 bytes stands for 3 columns.
            IMetadataBuilder* mb = master()->getMetadataBuilder(status, unsigned(table.meta.size() / 20));
            for (unsigned i = 0; i < table.meta.size() / 20; ++i) {
                unsigned v[5];
                std::memcpy(v, table.meta.data() + i * 20, sizeof v);
                mb->setType(status, i, v[0]);
                mb->setSubType(status, i, int(v[1]));
                mb->setLength(status, i, v[2]);
                mb->setScale(status, i, int(v[3]));
                mb->setCharSet(status, i, v[4]);
            }
            IMessageMetadata* in = mb->getMetadata(status);
            mb->release();
            // The builder works out the offsets itself from the types and lengths. The stored
            // bytes are stepped through by table.length, so a different total would make the
            // engine read across row boundaries; it stops before this table's first row.
            if (in->getMessageLength(status) != table.length) {
                throw std::runtime_error("the rows' layout changed between read and insert");
            }
            const unsigned char* row = table.data.data();
            // With messages of 100 bytes, row 2 starts at byte 200. The cast is there because
            // execute takes its input buffer as non-const.
            for (qint64 i = 0; i < table.count; ++i, row += table.length) {
                s->execute(status, t, in, const_cast<unsigned char*>(row), nullptr, nullptr);
            }
            in->release();
            s->free(status);
        }
        t->commit(status);
        t = a->startTransaction(status, sizeof kLoadTpb, kLoadTpb);
        // The indexes were made on empty tables, so their selectivity is out of date once the rows
        // are in. PSQL takes this statement only through EXECUTE STATEMENT, and TRIM removes the
        // padding of the system table's names.
        a->execute(status, t, 0,
                   "EXECUTE BLOCK AS DECLARE ix VARCHAR(63); BEGIN FOR SELECT TRIM(rdb$index_name) FROM rdb$indices "
                   "WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :ix DO EXECUTE STATEMENT 'SET STATISTICS INDEX ' "
                   "|| ix; END",
                   3, nullptr, nullptr, nullptr, nullptr);
        t->commit(status);
        a->detach(status);
    });
    // The file is opened again only to flush it, so the measured time includes reaching the disk.
    // A failure here throws rather than returning a time that leaves the writing out.
    const int fd = ::open(file.constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        throw std::runtime_error("fsync of the floor's database failed");
    }
    ::close(fd);
    return double(timer.nsecsElapsed()) / 1e9;
}
