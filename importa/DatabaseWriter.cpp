#include "DatabaseWriter.h"

#include "Database.h"
#include "DatabaseError.h"
#include "FbApi.h"
#include "ImportaResources.h"
#include "ImportError.h"
#include "Paths.h"
#include "Query.h"
#include "Transaction.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

using namespace Firebird;

namespace {

// The one schema of the project, compiled in from data/sql/contract.sql.
QString contractScript()
{
    initImportaResources();
    QFile file(QStringLiteral(":/importa/contract.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw ImportError(QStringLiteral("o esquema do banco de dados não está embutido no programa"));
    }
    return QString::fromUtf8(file.readAll());
}

/// An attachment that detaches when it goes out of scope.
class Attachment
{
public:
    Attachment() = default;
    ~Attachment() { close(); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Items of the parameter block after user, dialect and character set.
    using Items = std::function<void(IXpbBuilder*, ThrowStatusWrapper*)>;

    void open(const QString& path, bool create, const Items& items)
    {
        fb::Status status;
        fb::Ref<IProvider> provider(fb::master()->getDispatcher());
        IXpbBuilder* dpb = nullptr;
        try {
            dpb = fb::master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
            // The embedded engine needs no password; the owner is the administrator, as for the sample.
            dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
            dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
            dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
            if (items) {
                items(dpb, &status);
            }
            const QByteArray name = path.toUtf8();
            m_handle = create ? provider->createDatabase(&status, name.constData(), dpb->getBufferLength(&status),
                                                         dpb->getBuffer(&status))
                              : provider->attachDatabase(&status, name.constData(), dpb->getBufferLength(&status),
                                                         dpb->getBuffer(&status));
        } catch (const FbException& e) {
            if (dpb) {
                dpb->dispose();
            }
            throw fb::toDatabaseError(e.getStatus());
        }
        dpb->dispose();
    }

    void detach()
    {
        fb::Status status;
        fb::call([&] { m_handle->detach(&status); });
        m_handle = nullptr;
    }

    void close() noexcept
    {
        if (!m_handle) {
            return;
        }
        fb::Status status;
        try {
            m_handle->detach(&status);
            m_handle = nullptr;
        } catch (const FbException&) {
            fb::release(m_handle);
        }
    }

    IAttachment* operator->() const { return m_handle; }
    IAttachment* get() const { return m_handle; }

private:
    IAttachment* m_handle = nullptr;
};

/// A write transaction; rolled back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(IAttachment* attachment) : m_attachment(attachment) { start(); }
    ~WriteTransaction()
    {
        if (m_handle) {
            fb::Status status;
            try {
                m_handle->rollback(&status);
                m_handle = nullptr;
            } catch (const FbException&) {
                fb::release(m_handle);
            }
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void start()
    {
        fb::Status status;
        m_handle = fb::call([&] { return m_attachment->startTransaction(&status, 0, nullptr); });
    }
    void commit()
    {
        fb::Status status;
        fb::call([&] { m_handle->commit(&status); });
        m_handle = nullptr;
    }
    void execute(const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        fb::Status status;
        fb::call([&] {
            m_attachment->execute(&status, m_handle, 0, text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
        });
    }
    ITransaction* get() const { return m_handle; }

private:
    IAttachment* m_attachment;
    ITransaction* m_handle = nullptr;
};

/// One prepared INSERT run once per row with integer and text parameters.
class Inserter
{
public:
    Inserter(IAttachment* attachment, ITransaction* transaction, const char* sql) : m_transaction(transaction)
    {
        fb::Status status;
        fb::call([&] {
            m_statement = attachment->prepare(&status, transaction, 0, sql, 3, 0);
            m_meta = m_statement->getInputMetadata(&status);
            const unsigned count = m_meta->getCount(&status);
            m_buffer.assign((m_meta->getMessageLength(&status) + 7) / 8, 0);
            for (unsigned i = 0; i < count; ++i) {
                m_fields.push_back({m_meta->getType(&status, i) & ~1u, m_meta->getOffset(&status, i),
                                    m_meta->getNullOffset(&status, i), m_meta->getLength(&status, i)});
            }
        });
    }
    ~Inserter()
    {
        fb::release(m_meta);
        if (m_statement) {
            fb::Status status;
            try {
                m_statement->free(&status);
                m_statement = nullptr;
            } catch (const FbException&) {
                fb::release(m_statement);
            }
        }
    }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    Inserter& operator<<(qint32 value)
    {
        const Field& f = field();
        std::memcpy(data() + f.offset, &value, sizeof value);
        return *this;
    }
    /// A BIGINT, or a NUMERIC(p, 2) given in hundredths.
    Inserter& operator<<(qint64 value)
    {
        const Field& f = field();
        std::memcpy(data() + f.offset, &value, sizeof value);
        return *this;
    }
    /// A DATE; an invalid date writes NULL.
    Inserter& operator<<(const QDate& value)
    {
        const Field& f = field();
        if (!value.isValid()) {
            const qint16 null = -1;
            std::memcpy(data() + f.nullOffset, &null, sizeof null);
            return *this;
        }
        const auto days = static_cast<ISC_DATE>(value.toJulianDay() - QDate(1858, 11, 17).toJulianDay());
        std::memcpy(data() + f.offset, &days, sizeof days);
        return *this;
    }
    Inserter& operator<<(const QString& value)
    {
        const Field& f = field();
        const QByteArray bytes = value.toUtf8();
        if (bytes.size() > qsizetype(f.length)) { // the mapping keeps texts within their columns
            throw ImportError(QStringLiteral("texto longo demais para o banco de dados: %1").arg(value));
        }
        const auto length = static_cast<quint16>(bytes.size());
        std::memcpy(data() + f.offset, &length, sizeof length);
        std::memcpy(data() + f.offset + sizeof length, bytes.constData(), length);
        return *this;
    }
    void execute()
    {
        m_next = 0;
        fb::Status status;
        fb::call([&] { m_statement->execute(&status, m_transaction, m_meta, m_buffer.data(), nullptr, nullptr); });
    }

private:
    struct Field
    {
        unsigned type;
        unsigned offset;
        unsigned nullOffset;
        unsigned length;
    };
    char* data() { return reinterpret_cast<char*>(m_buffer.data()); }
    const Field& field()
    {
        const Field& f = m_fields.at(m_next++);
        const qint16 notNull = 0;
        std::memcpy(data() + f.nullOffset, &notNull, sizeof notNull);
        return f;
    }

    ITransaction* m_transaction;
    IStatement* m_statement = nullptr;
    IMessageMetadata* m_meta = nullptr;
    std::vector<Field> m_fields;
    std::vector<qint64> m_buffer; // aligned for the engine
    size_t m_next = 0;
};

void syncPath(const QString& path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw ImportError(QStringLiteral("não foi possível gravar %1 no disco: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
}

// Rows of the price-list tables beyond the catalogue.
struct Counts
{
    qint64 eans = 0;
    qint64 prices = 0;
    qint64 tarjas = 0;
    qint64 tipos = 0;
};

Counts countsOf(const Catalogue& c)
{
    Counts n;
    for (const auto& r : c.presentations) {
        n.eans += r.eans.size();
        n.prices += qint64(r.prices.size());
        n.tarjas += !r.tarja.isEmpty() || r.hospitalar ? 1 : 0;
    }
    for (const auto& r : c.products) {
        n.tipos += r.tipo.isEmpty() ? 0 : 1;
    }
    return n;
}

void load(const Catalogue& c, const QString& path, const DatabaseWriter::Progress& progress)
{
    Attachment db;
    db.open(path, true, [](IXpbBuilder* dpb, ThrowStatusWrapper* status) {
        dpb->insertInt(status, isc_dpb_page_size, 16384);
        dpb->insertString(status, isc_dpb_set_db_charset, "WIN1252");
        dpb->insertInt(status, isc_dpb_force_write, 0); // synchronous writes come back before the rename
    });
    {
        WriteTransaction tr(db.get());
        tr.execute(QStringLiteral("ALTER CHARACTER SET WIN1252 SET DEFAULT COLLATION WIN_PTBR"));
        tr.commit();
        tr.start();
        for (const QString& statement : DatabaseWriter::splitScript(contractScript())) {
            if (statement.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0) {
                tr.commit();
                tr.start();
            } else {
                tr.execute(statement);
            }
        }
        tr.commit();
    }

    const Counts extra = countsOf(c);
    const qint64 total = qint64(c.labs.size() + c.products.size() + c.presentations.size() + c.sais.size() +
                                c.groups.size() + c.subgroups.size() + c.similars.size() + c.pathologies.size() +
                                c.productSal.size() + c.productSubgroup.size() + c.productSimilar.size() +
                                c.productPathology.size() + c.relatedPathologies.size()) +
                         extra.eans + extra.prices + extra.tarjas + extra.tipos;
    qint64 done = 0;
    auto step = [&] {
        if (progress && (++done % 4096 == 0 || done == total)) {
            progress(done, total);
        }
    };
    WriteTransaction tr(db.get());
    {
        Inserter ins(db.get(), tr.get(), "INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (?, ?)");
        for (const auto& r : c.labs) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    {
        Inserter ins(db.get(), tr.get(), "INSERT INTO produto (pro_codigo, pro_nome, pro_codigo_lab) VALUES (?, ?, ?)");
        for (const auto& r : c.products) {
            (ins << r.code << r.name << r.lab).execute();
            step();
        }
    }
    {
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO apresentacao (apr_codigo_dosavia, apr_codigo_pro, apr_descricao) VALUES (?, ?, ?)");
        for (const auto& r : c.presentations) {
            (ins << r.code << r.product << r.text).execute();
            step();
        }
    }
    {
        // The EAN does not fit the presentation's integer code: it is kept beside it, also as a number so
        // that one GTIN written with 12, 13 or 14 digits is one key.
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto) "
                     "VALUES (?, ?, ?, ?)");
        for (const auto& r : c.presentations) {
            for (qsizetype i = 0; i < r.eans.size(); ++i) {
                (ins << r.code << qint32(i + 1) << r.eans.at(i).toLongLong() << r.eans.at(i)).execute();
                step();
            }
        }
    }
    {
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO apresentacao_preco (pre_codigo_apr, pre_codigo_ali, pre_pmc) VALUES (?, ?, ?)");
        for (const auto& r : c.presentations) {
            for (const Catalogue::Price& price : r.prices) {
                (ins << r.code << qint32(price.rate + 1) << price.cents).execute();
                step();
            }
        }
    }
    {
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO apresentacao_tarja (tar_codigo_apr, tar_tarja, tar_hospitalar) VALUES (?, ?, ?)");
        for (const auto& r : c.presentations) {
            if (!r.tarja.isEmpty() || r.hospitalar) {
                (ins << r.code << r.tarja << qint32(r.hospitalar ? 1 : 0)).execute();
                step();
            }
        }
    }
    {
        Inserter ins(db.get(), tr.get(), "INSERT INTO produto_tipo (pti_codigo_pro, pti_tipo) VALUES (?, ?)");
        for (const auto& r : c.products) {
            if (!r.tipo.isEmpty()) {
                (ins << r.code << r.tipo).execute();
                step();
            }
        }
    }
    {
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO lista_aliquota (ali_codigo, ali_texto, ali_valor, ali_alc) VALUES (?, ?, ?, ?)");
        for (qsizetype i = 0; i < c.rates.size(); ++i) {
            const PmcRate& rate = c.rates.at(i);
            (ins << qint32(i + 1) << rate.text << qint32(rate.hundredths) << qint32(rate.alc ? 1 : 0)).execute();
        }
        Inserter list(db.get(), tr.get(), "INSERT INTO lista_preco (lis_arquivo, lis_edicao) VALUES (?, ?)");
        (list << c.listFile.left(255) << c.edition).execute();
    }
    {
        Inserter ins(db.get(), tr.get(), "INSERT INTO sal (sal_codigo, sal_nome) VALUES (?, ?)");
        for (const auto& r : c.sais) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    {
        Inserter ins(db.get(), tr.get(), "INSERT INTO grupo_acao_terapeutica (gat_codigo, gat_nome) VALUES (?, ?)");
        for (const auto& r : c.groups) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    {
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO subgrupo_acao_terapeutica (sat_codigo_gat, sat_codigo, sat_nome) VALUES (?, ?, ?)");
        for (const auto& r : c.subgroups) {
            (ins << r.group << r.code << r.name).execute();
            step();
        }
    }
    {
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO \"SIMILAR\" (sim_codigo, sim_nome, sim_codigo_lab) VALUES (?, ?, ?)");
        for (const auto& r : c.similars) {
            (ins << r.code << r.name << r.lab).execute();
            step();
        }
    }
    {
        Inserter ins(db.get(), tr.get(), "INSERT INTO patologia (pat_codigo, pat_descricao) VALUES (?, ?)");
        for (const auto& r : c.pathologies) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    auto pairs = [&](const char* sql, const std::vector<std::pair<int, int>>& rows) {
        Inserter ins(db.get(), tr.get(), sql);
        for (const auto& [a, b] : rows) {
            (ins << a << b).execute();
            step();
        }
    };
    pairs("INSERT INTO produto_sal (psa_codigo_pro, psa_codigo_sal) VALUES (?, ?)", c.productSal);
    pairs("INSERT INTO produto_similar (psi_codigo_pro, psi_codigo_sim) VALUES (?, ?)", c.productSimilar);
    pairs("INSERT INTO produto_patologia (prp_codigo_pro, prp_codigo_pat) VALUES (?, ?)", c.productPathology);
    pairs("INSERT INTO patologia_ver_tambem (pvt_codigo_pat, pvt_codigo_rel) VALUES (?, ?)", c.relatedPathologies);
    {
        Inserter ins(db.get(), tr.get(),
                     "INSERT INTO produto_subgrupo (psu_codigo_pro, psu_codigo_gat, psu_codigo_sat) VALUES (?, ?, ?)");
        for (const auto& r : c.productSubgroup) {
            (ins << r.product << r.group << r.subgroup).execute();
            step();
        }
    }
    tr.commit();

    // The indexes were made on empty tables: give the optimizer the real selectivities.
    tr.start();
    tr.execute(QStringLiteral("EXECUTE BLOCK AS DECLARE ix VARCHAR(63); BEGIN FOR SELECT TRIM(rdb$index_name) "
                              "FROM rdb$indices WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :ix DO "
                              "EXECUTE STATEMENT 'SET STATISTICS INDEX ' || ix; END"));
    tr.commit();
    db.detach();

    // Forced writes back on, then the engine's read-only mode; each takes an attachment of its own.
    db.open(path, false,
            [](IXpbBuilder* dpb, ThrowStatusWrapper* status) { dpb->insertInt(status, isc_dpb_force_write, 1); });
    db.detach();
    db.open(path, false,
            [](IXpbBuilder* dpb, ThrowStatusWrapper* status) { dpb->insertInt(status, isc_dpb_set_db_readonly, 1); });
    db.detach();
}

// Reads the finished file back as Zelquimo does and compares it with the catalogue.
void check(const Catalogue& c, const QString& path)
{
    Database database;
    database.setDatabaseName(path);
    database.setLogin(QStringLiteral("SYSDBA"), QString());
    Transaction transaction(database, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                       QStringLiteral("rec_version"), QStringLiteral("nowait")});
    Query q(database, transaction);
    auto run = [&](const QString& sql, std::optional<qint32> param = std::nullopt) {
        q.close();
        q.clearSql();
        q.addSql(sql);
        if (param) {
            q.setParamInt(QStringLiteral("p"), *param);
        }
        q.prepare();
        q.open();
    };
    auto fail = [](const QString& what) {
        throw ImportError(QStringLiteral("o banco de dados gravado não confere: %1").arg(what));
    };

    run(QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE"));
    if (q.fieldInt(QStringLiteral("MON$READ_ONLY")) != 1) {
        fail(QStringLiteral("não ficou somente leitura"));
    }
    const Counts extra = countsOf(c);
    const std::pair<const char*, size_t> counts[] = {
        {"laboratorio", c.labs.size()},
        {"produto", c.products.size()},
        {"apresentacao", c.presentations.size()},
        {"sal", c.sais.size()},
        {"grupo_acao_terapeutica", c.groups.size()},
        {"subgrupo_acao_terapeutica", c.subgroups.size()},
        {"Similar", c.similars.size()},
        {"patologia", c.pathologies.size()},
        {"produto_sal", c.productSal.size()},
        {"produto_subgrupo", c.productSubgroup.size()},
        {"produto_similar", c.productSimilar.size()},
        {"produto_patologia", c.productPathology.size()},
        {"patologia_ver_tambem", c.relatedPathologies.size()},
        {"apresentacao_ean", size_t(extra.eans)},
        {"apresentacao_preco", size_t(extra.prices)},
        {"apresentacao_tarja", size_t(extra.tarjas)},
        {"produto_tipo", size_t(extra.tipos)},
        {"lista_aliquota", size_t(c.rates.size())},
        {"lista_preco", 1},
    };
    for (const auto& [table, expected] : counts) {
        run(QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(QLatin1String(table)));
        if (q.fieldInt(QStringLiteral("N")) != qint32(expected)) {
            fail(QStringLiteral("a tabela %1 tem %2 linhas, esperadas %3")
                     .arg(QLatin1String(table))
                     .arg(q.fieldInt(QStringLiteral("N")))
                     .arg(expected));
        }
    }
    // The details of the first product, the last, and the one with most ingredients.
    std::vector<int> sample;
    if (!c.products.empty()) {
        sample = {c.products.front().code, c.products.back().code};
        std::vector<int> perProduct(c.products.size() + 1);
        for (const auto& [product, sal] : c.productSal) {
            ++perProduct[size_t(product)];
        }
        sample.push_back(int(std::max_element(perProduct.begin(), perProduct.end()) - perProduct.begin()));
        for (const int code : sample) {
            run(QStringLiteral("Select * From detalhes_produto(:p)"), code);
            if (q.isEmpty() || q.fieldText(QStringLiteral("PRODUTO")) != c.products[size_t(code - 1)].name ||
                q.fieldInt(QStringLiteral("QUANTSAL")) != perProduct[size_t(code)]) {
                fail(QStringLiteral("detalhes_produto(%1)").arg(code));
            }
        }
    }
    const int pathology = c.relatedPathologies.empty() ? 0 : c.relatedPathologies.front().first;
    run(QStringLiteral("Select PAT_CODIGO From PAT_VER_TAMBEM(:p)"), pathology);
    if (pathology != 0 && q.isEmpty()) {
        fail(QStringLiteral("PAT_VER_TAMBEM(%1)").arg(pathology));
    }
    q.close();
    database.close();
}

} // namespace

QStringList DatabaseWriter::splitScript(const QString& script)
{
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = script[i];
        if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype end = i + 1;
            while (end < n && script[end] != c) {
                ++end;
            }
            current += script.mid(i, end + 1 - i);
            i = end + 1;
        } else if (script.mid(i, terminator.size()) == terminator) {
            const QString statement = current.trimmed();
            current.clear();
            i += terminator.size();
            static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = setTerm.match(statement);
            if (m.hasMatch()) {
                terminator = m.captured(1);
            } else if (!statement.isEmpty()) {
                statements << statement;
            }
        } else {
            current += c;
            ++i;
        }
    }
    if (!current.trimmed().isEmpty()) {
        statements << current.trimmed();
    }
    return statements;
}

QString DatabaseWriter::temporaryFile(const QString& folder)
{
    return QDir(QFileInfo(folder).absoluteFilePath())
        .filePath(QStringLiteral(".%1.%2.tmp").arg(databaseFileName()).arg(QCoreApplication::applicationPid()));
}

void DatabaseWriter::removeLeftovers(const QString& folder)
{
    static const QRegularExpression name(
        QStringLiteral("^\\.%1\\.([1-9][0-9]{0,9})\\.tmp$").arg(QRegularExpression::escape(databaseFileName())));
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList({QStringLiteral(".%1.*.tmp").arg(databaseFileName())}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // A process of another user that still runs answers EPERM, and its file stays.
        if (pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
            (pid == QCoreApplication::applicationPid() || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))) {
            QFile::remove(dir.filePath(entry));
        }
    }
}

void DatabaseWriter::write(const Catalogue& catalogue, const QString& folder, const Progress& progress)
{
    const QFileInfo dir(folder);
    if (!dir.isDir()) {
        throw ImportError(QStringLiteral("a pasta de dados %1 não existe").arg(folder));
    }
    const QString target = QDir(dir.absoluteFilePath()).filePath(databaseFileName());
    const QString temporary = temporaryFile(folder);
    removeLeftovers(dir.absoluteFilePath());
    try {
        load(catalogue, temporary, progress);
        check(catalogue, temporary);
        // Set, never copied from the old file: the database is in read-only mode, so nobody may write it,
        // whoever runs the import (root's own access would otherwise come back as the owner's write bit).
        if (!QFile::setPermissions(temporary, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)) {
            throw ImportError(QStringLiteral("não foi possível tirar a permissão de escrita de %1").arg(temporary));
        }
        syncPath(temporary, false);
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
            throw ImportError(QStringLiteral("não foi possível pôr o banco novo no lugar de %1: %2")
                                  .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        }
        syncPath(dir.absoluteFilePath(), true);
    } catch (const DatabaseError& e) {
        QFile::remove(temporary);
        throw ImportError(QStringLiteral("erro do Firebird ao gravar o banco de dados: %1").arg(e.message()));
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}
