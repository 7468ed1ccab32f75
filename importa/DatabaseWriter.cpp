/*
 * Writes a catalogue into a new Firebird database file beside the data folder's database and
 * checks the result. While the list is still being read, writeSettled() stores new presentations
 * with their bar codes, prices and prescription class; finish() then adds what older presentations
 * gained, fills the other tables, builds the word index, compares the database with the catalogue
 * and closes the file. Settled remembers per presentation what is already stored, so both phases
 * can share one routine without writing a row twice. Engine and file system errors leave the
 * public calls as ImportError.
 */
#include "DatabaseWriter.h"

#include "DatabaseBuilder.h"
#include "DatabaseError.h"
#include "Equivalencia.h"
#include "ImportError.h"
#include "Palavras.h"
#include "Paths.h"
#include "Query.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unordered_map>

namespace {

// Rows of the price-list tables beyond the catalogue.
struct Counts
{
    qint64 eans = 0;
    qint64 prices = 0;
    qint64 tarjas = 0;
    qint64 tipos = 0;
    qint64 registros = 0;
    qint64 factoryPrices = 0;
};

// Whether the list tells anything of a presentation that apresentacao_registro keeps.
bool hasRegistro(const Catalogue::Presentation& r)
{
    return !r.registro.isEmpty() || !r.ggrem.isEmpty() || r.isentoIcms || r.naoComercializado;
}

// Counts with the same conditions that the writing code uses to decide whether a row exists.
// load() takes its progress total from here and expect() its row counts, so a condition changed in
// one place must be changed in all of them.
Counts countsOf(const Catalogue& c)
{
    Counts n;
    for (const auto& r : c.presentations) {
        n.eans += r.eans.size();
        n.prices += qint64(r.prices.size());
        n.tarjas += !r.tarja.isEmpty() || r.hospitalar ? 1 : 0;
        n.registros += hasRegistro(r) ? 1 : 0;
        n.factoryPrices += qint64(r.factoryPrices.size());
    }
    for (const auto& r : c.products) {
        n.tipos += r.tipo.isEmpty() ? 0 : 1;
    }
    return n;
}

const char* const kInsertPresentation =
    "INSERT INTO apresentacao (apr_codigo_dosavia, apr_codigo_pro, apr_descricao) VALUES (?, ?, ?)";
// The EAN does not fit the presentation's integer code: it is kept beside it, also as a number so that one
// GTIN written with 12, 13 or 14 digits is one key.
const char* const kInsertEan =
    "INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto) VALUES (?, ?, ?, ?)";
// pre_codigo_ali is the index in rates plus one, the same number that load() gives the column as
// ali_codigo in lista_aliquota.
const char* const kInsertPrice =
    "INSERT INTO apresentacao_preco (pre_codigo_apr, pre_codigo_ali, pre_pmc) VALUES (?, ?, ?)";
const char* const kInsertTarja =
    "INSERT INTO apresentacao_tarja (tar_codigo_apr, tar_tarja, tar_hospitalar) VALUES (?, ?, ?)";
// The key comes last here but first in the insert, so the two statements take their values in
// different orders.
const char* const kUpdateTarja =
    "UPDATE apresentacao_tarja SET tar_tarja = ?, tar_hospitalar = ? WHERE tar_codigo_apr = ?";

// The equivalents of every presentation, read from its product's ingredients and its text: a group per key,
// numbered in the order first met.
struct Equivalencias
{
    std::vector<std::pair<int, QString>> grupos; // code, description
    struct Linha
    {
        int apresentacao;
        int grupo;
        // Empty when no content was read from the text; both content columns are then stored as
        // null.
        std::optional<Equivalencia::Conteudo> conteudo;
    };
    std::vector<Linha> linhas;
};

// Works in two passes: first the ingredient names of each product are gathered through productSal,
// then every presentation's ingredients and text go to Equivalencia::le(), and those that give the
// same key share a group. A presentation that gives no reading gets no line at all, so linhas may
// be shorter than the list of presentations.
Equivalencias equivalenciasOf(const Catalogue& c)
{
    // Maps that grow with the list, as std::unordered_map (see Catalogue's indexes).
    std::unordered_map<int, QString> nomes;
    for (const auto& sal : c.sais) {
        nomes.emplace(sal.code, sal.name);
    }
    std::unordered_map<int, QStringList> ingredientes;
    for (const auto& [product, sal] : c.productSal) {
        const auto nome = nomes.find(sal);
        ingredientes[product] << (nome != nomes.end() ? nome->second : QString());
    }
    Equivalencias e;
    std::unordered_map<QString, int> grupos;
    for (const auto& r : c.presentations) {
        // The row's own order pairs each ingredient with its amount ("50 MG + 12,5 MG").
        QStringList substances = r.substances;
        // Only a presentation without ingredients of its own falls back on its product's, whose
        // order is that of productSal and need not be the order of the amounts in the text.
        if (substances.isEmpty()) {
            const auto own = ingredientes.find(r.product);
            if (own != ingredientes.end()) {
                substances = own->second;
            }
        }
        const std::optional<Equivalencia::Leitura> lida = Equivalencia::le(substances, r.text);
        if (!lida) {
            continue;
        }
        auto at = grupos.find(lida->chave);
        if (at == grupos.end()) {
            // The number is taken before the group is appended: with two groups present the new
            // one becomes 3. Codes therefore run from 1 without gaps, in step with the positions
            // in e.grupos.
            at = grupos.emplace(lida->chave, int(e.grupos.size()) + 1).first;
            // The description comes from the first presentation that has the key and is cut to
            // 1000 characters; the key itself is compared uncut.
            e.grupos.emplace_back(at->second, lida->descricao.left(1000));
        }
        e.linhas.push_back({r.code, at->second, lida->conteudo});
    }
    return e;
}

} // namespace

namespace {
// Declared ahead because load(), a member and so outside the unnamed namespace, calls it before
// its definition.
void writeEquivalencias(const Equivalencias& e, DatabaseBuilder& db, const std::function<void()>& step);
} // namespace

// The tables written while the list is read: a presentation, its bar codes and its prices only grow; its
// prescription class, rarely filled in by a repeated record, is then written again.
struct DatabaseWriter::Settled
{
    explicit Settled(DatabaseBuilder& db)
        : presentations(db.prepare(kInsertPresentation)), eans(db.prepare(kInsertEan)),
          prices(db.prepare(kInsertPrice)), tarjaInsert(db.prepare(kInsertTarja)), tarjaUpdate(db.prepare(kUpdateTarja))
    {
    }
    // The presentations of list not written yet, then the bar codes and prices gained by the new ones, or by
    // all (a repeated record adds to an older one) when all is set. list[i] is presentation first + i; all
    // needs the whole list.
    void write(const std::vector<Catalogue::Presentation>& list, size_t first, bool all,
               const std::function<void()>& step)
    {
        // Taken before the loop below moves written on. With 3 presentations written, first = 3
        // and a list of 2, from stays 3 and the loops below visit presentations 3 and 4, which are
        // list[0] and list[1]. With all set they start at 0 and visit the older ones too.
        const size_t from = all ? 0 : written;
        for (; written < first + list.size(); ++written) {
            const Catalogue::Presentation& r = list[written - first];
            (presentations << r.code << r.product << r.text).execute();
            step();
        }
        // New entries start at zero and older ones keep their value, so the counters have one
        // entry per written presentation before the loops index them.
        eansWritten.resize(written);
        pricesWritten.resize(written);
        for (size_t p = from; p < written; ++p) {
            const Catalogue::Presentation& r = list[p - first];
            // i refers to the stored counter itself, so the loop goes on where the last call
            // stopped: with two codes written and a third gained, it starts at 2 and stores the
            // new one with ean_ordem 3. This relies on r.eans growing only at its end.
            for (qsizetype& i = eansWritten[p]; i < r.eans.size(); ++i) {
                (eans << r.code << qint32(i + 1) << r.eans.at(i).toLongLong() << r.eans.at(i)).execute();
                step();
            }
        }
        for (size_t p = from; p < written; ++p) {
            const Catalogue::Presentation& r = list[p - first];
            // The same resuming counter as for the bar codes: prices already stored must keep
            // their places in r.prices.
            for (size_t& i = pricesWritten[p]; i < r.prices.size(); ++i) {
                (prices << r.code << qint32(r.prices[i].rate + 1) << r.prices[i].cents).execute();
                step();
            }
        }
        tarjas.resize(written);
        for (size_t p = from; p < written; ++p) {
            const Catalogue::Presentation& r = list[p - first];
            Tarja& t = tarjas[p];
            // No class and no hospital flag means no row, the same test that countsOf() applies.
            if (r.tarja.isEmpty() && !r.hospitalar) {
                continue;
            }
            // The first time there is something to store a row is inserted; later calls update
            // that row, and only when the class or the flag differs from what was stored.
            if (!t.written) {
                (tarjaInsert << r.code << r.tarja << qint32(r.hospitalar ? 1 : 0)).execute();
                step();
            } else if (t.text != r.tarja || t.hospitalar != r.hospitalar) {
                (tarjaUpdate << r.tarja << qint32(r.hospitalar ? 1 : 0) << r.code).execute();
            } else {
                continue;
            }
            // Keeps what the database now holds, which the next call compares against.
            t = {r.tarja, r.hospitalar, true};
        }
    }

    // The statements belong to the builder given to the constructor, so this object must be
    // destroyed before the builder finishes its work.
    DatabaseBuilder::Rows presentations;
    DatabaseBuilder::Rows eans;
    DatabaseBuilder::Rows prices;
    DatabaseBuilder::Rows tarjaInsert;
    DatabaseBuilder::Rows tarjaUpdate;
    struct Tarja
    {
        QString text;
        bool hospitalar = false;
        bool written = false;
    };
    std::vector<Tarja> tarjas;          // per presentation, as written
    // Also the index of the next presentation to write, which is why writeSettled() passes it as
    // first.
    size_t written = 0;                 // presentations
    std::vector<qsizetype> eansWritten; // per presentation
    std::vector<size_t> pricesWritten;  // per presentation
    // Counted by the step that writeSettled() passes in; load() starts its own count from it.
    qint64 rows = 0;
};

// The catalogue's rows, in one transaction, each table through one prepared statement; settled holds what
// was written while the list was read.
void DatabaseWriter::load(const Catalogue& c, DatabaseBuilder& db, Settled& settled, const Progress& progress)
{
    const Counts extra = countsOf(c);
    const Equivalencias equivalencias = equivalenciasOf(c);
    // Must equal the number of step() calls of both phases together, or the last report below is
    // not made. The few rows of lista_aliquota and lista_preco call no step() and are left out
    // here.
    const qint64 total = qint64(equivalencias.grupos.size() + equivalencias.linhas.size()) +
                         qint64(c.labs.size() + c.products.size() + c.presentations.size() + c.sais.size() +
                                c.groups.size() + c.subgroups.size() + c.similars.size() + c.pathologies.size() +
                                c.productSal.size() + c.productSubgroup.size() + c.productSimilar.size() +
                                c.productPathology.size() + c.relatedPathologies.size()) +
                         extra.eans + extra.prices + extra.tarjas + extra.tipos + extra.registros + extra.factoryPrices;
    // Rows written during the reading are part of the total, so the count starts with them.
    qint64 done = settled.rows;
    auto step = [&] {
        // Reports at multiples of 4096 and at the end: a total of 10000 is reported at 4096, 8192
        // and 10000, or at 8192 and 10000 when 5000 rows were already written.
        if (progress && (++done % 4096 == 0 || done == total)) {
            progress(done, total);
        }
    };
    {
        DatabaseBuilder::Rows ins = db.prepare("INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (?, ?)");
        for (const auto& r : c.labs) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    {
        DatabaseBuilder::Rows ins =
            db.prepare("INSERT INTO produto (pro_codigo, pro_nome, pro_codigo_lab) VALUES (?, ?, ?)");
        for (const auto& r : c.products) {
            (ins << r.code << r.name << r.lab).execute();
            step();
        }
    }
    // The whole list with all set: presentations already stored are skipped, but their later bar
    // codes, prices and class changes are written now. Without this pass whatever a repeated
    // record added to an older presentation would be lost.
    settled.write(c.presentations, 0, true, step);
    {
        DatabaseBuilder::Rows ins =
            db.prepare("INSERT INTO apresentacao_registro (reg_codigo_apr, reg_registro, reg_ggrem, reg_isento_icms, "
                       "reg_nao_comerc_ano) VALUES (?, ?, ?, ?, ?)");
        DatabaseBuilder::Rows pf =
            db.prepare("INSERT INTO apresentacao_pf (pf_codigo_apr, pf_codigo_ali, pf_valor) VALUES (?, ?, ?)");
        for (const auto& r : c.presentations) {
            if (hasRegistro(r)) {
                ins << r.code;
                // The two codes are bound in the column order of the statement, an empty one as
                // null and not as an empty text.
                for (const QString* code : {&r.registro, &r.ggrem}) {
                    if (code->isEmpty()) {
                        ins << std::nullopt;
                    } else {
                        ins << *code;
                    }
                }
                // Values are bound one after another, so each branch below must bind exactly one
                // to keep the five columns in place.
                ins << qint32(r.isentoIcms ? 1 : 0);
                // Not sold: the year that the list's column names.
                if (r.naoComercializado) {
                    ins << qint32(c.salesYear);
                } else {
                    ins << std::nullopt;
                }
                ins.execute();
                step();
            }
            // Outside the test above: a presentation with no registration row can still have
            // factory prices.
            for (const Catalogue::Price& price : r.factoryPrices) {
                (pf << r.code << qint32(price.rate + 1) << price.cents).execute();
                step();
            }
        }
    }
    {
        DatabaseBuilder::Rows ins = db.prepare("INSERT INTO produto_tipo (pti_codigo_pro, pti_tipo) VALUES (?, ?)");
        for (const auto& r : c.products) {
            if (!r.tipo.isEmpty()) {
                (ins << r.code << r.tipo).execute();
                step();
            }
        }
    }
    {
        DatabaseBuilder::Rows ins =
            db.prepare("INSERT INTO lista_aliquota (ali_codigo, ali_texto, ali_valor, ali_alc) VALUES (?, ?, ?, ?)");
        // The code is the index plus one, which is what ties the price rows to their column: a
        // price with rate 0 points to ali_codigo 1. The order of c.rates must therefore not change
        // between writing the prices and this loop.
        for (qsizetype i = 0; i < c.rates.size(); ++i) {
            const PmcRate& rate = c.rates.at(i);
            (ins << qint32(i + 1) << rate.text << qint32(rate.hundredths) << qint32(rate.alc ? 1 : 0)).execute();
        }
        DatabaseBuilder::Rows list = db.prepare("INSERT INTO lista_preco (lis_arquivo, lis_edicao) VALUES (?, ?)");
        (list << c.listFile.left(255) << c.edition).execute();
    }
    {
        DatabaseBuilder::Rows ins = db.prepare("INSERT INTO sal (sal_codigo, sal_nome) VALUES (?, ?)");
        for (const auto& r : c.sais) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    {
        DatabaseBuilder::Rows ins =
            db.prepare("INSERT INTO grupo_acao_terapeutica (gat_codigo, gat_nome) VALUES (?, ?)");
        for (const auto& r : c.groups) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    {
        DatabaseBuilder::Rows ins =
            db.prepare("INSERT INTO subgrupo_acao_terapeutica (sat_codigo_gat, sat_codigo, sat_nome) VALUES (?, ?, ?)");
        for (const auto& r : c.subgroups) {
            (ins << r.group << r.code << r.name).execute();
            step();
        }
    }
    {
        // SIMILAR is a reserved word in Firebird and must be quoted; a quoted name keeps its case,
        // so it has to be written in capitals here.
        DatabaseBuilder::Rows ins =
            db.prepare("INSERT INTO \"SIMILAR\" (sim_codigo, sim_nome, sim_codigo_lab) VALUES (?, ?, ?)");
        for (const auto& r : c.similars) {
            (ins << r.code << r.name << r.lab).execute();
            step();
        }
    }
    {
        DatabaseBuilder::Rows ins = db.prepare("INSERT INTO patologia (pat_codigo, pat_descricao) VALUES (?, ?)");
        for (const auto& r : c.pathologies) {
            (ins << r.code << r.name).execute();
            step();
        }
    }
    // Fills a table of two codes; the columns in sql must stand in the same order as the members
    // of the pair, as nothing else tells the two integers apart.
    auto pairs = [&](const char* sql, const std::vector<std::pair<int, int>>& rows) {
        DatabaseBuilder::Rows ins = db.prepare(sql);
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
        DatabaseBuilder::Rows ins = db.prepare(
            "INSERT INTO produto_subgrupo (psu_codigo_pro, psu_codigo_gat, psu_codigo_sat) VALUES (?, ?, ?)");
        for (const auto& r : c.productSubgroup) {
            (ins << r.product << r.group << r.subgroup).execute();
            step();
        }
    }
    writeEquivalencias(equivalencias, db, step);
}

namespace {

// Writes the groups before the lines that refer to them by code, and checks both row counts
// itself, because expect() receives only the catalogue and not these lists.
void writeEquivalencias(const Equivalencias& e, DatabaseBuilder& db, const std::function<void()>& step)
{
    {
        DatabaseBuilder::Rows ins = db.prepare("INSERT INTO equivalencia (eqg_codigo, eqg_descricao) VALUES (?, ?)");
        for (const auto& [code, descricao] : e.grupos) {
            (ins << code << descricao).execute();
            step();
        }
    }
    DatabaseBuilder::Rows ins = db.prepare("INSERT INTO apresentacao_equivalencia (eqv_codigo_apr, eqv_codigo_eqg, "
                                           "eqv_conteudo, eqv_unidade) VALUES (?, ?, ?, ?)");
    for (const auto& linha : e.linhas) {
        ins << linha.apresentacao << linha.grupo;
        // Amount and unit go together: both are set or both are null, and either way two values
        // are bound after the two codes.
        if (linha.conteudo) {
            ins << linha.conteudo->centesimos << linha.conteudo->unidade;
        } else {
            ins << std::nullopt << std::nullopt;
        }
        ins.execute();
        step();
    }
    db.expectRows(QStringLiteral("equivalencia"), qint64(e.grupos.size()));
    db.expectRows(QStringLiteral("apresentacao_equivalencia"), qint64(e.linhas.size()));
}

} // namespace

namespace {

// What the finished file must hold: every table's rows, and the procedures' answers for a few products.
void expect(const Catalogue& c, DatabaseBuilder& db)
{
    // Counted afresh from the catalogue and not from the steps made while writing, so a row
    // skipped by mistake shows as a difference.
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
        {"apresentacao_registro", size_t(extra.registros)},
        {"apresentacao_pf", size_t(extra.factoryPrices)},
        {"produto_tipo", size_t(extra.tipos)},
        {"lista_aliquota", size_t(c.rates.size())},
        {"lista_preco", 1},
    };
    for (const auto& [table, expected] : counts) {
        db.expectRows(QLatin1String(table), qint64(expected));
    }
    // The details of the first product, the last, and the one with most ingredients.
    if (!c.products.empty()) {
        // Indexed by product code, which starts at 1, hence one slot more than there are products;
        // slot 0 stays unused. This and the code - 1 below need the codes to run from 1 in the
        // order of c.products.
        std::vector<int> perProduct(c.products.size() + 1);
        for (const auto& [product, sal] : c.productSal) {
            ++perProduct[size_t(product)];
        }
        // The first of the products that share the highest count. For ingredient counts of 2, 5
        // and 5 the slots hold 0, 2, 5, 5 and the code is 2.
        const int most = int(std::max_element(perProduct.begin(), perProduct.end()) - perProduct.begin());
        for (const int code : {c.products.front().code, c.products.back().code, most}) {
            // The procedure must return the product's name and as many ingredients as productSal
            // links to it, which tests the stored links and the procedure together. The lambda
            // holds its own copies of both values.
            db.expectResult(
                QStringLiteral("Select * From detalhes_produto(:p)"), code,
                [name = c.products[size_t(code - 1)].name, sais = perProduct[size_t(code)]](Query& q) {
                    return !q.isEmpty() && q.fieldText(QStringLiteral("PRODUTO")) == name &&
                           q.fieldInt(QStringLiteral("QUANTSAL")) == sais;
                },
                QStringLiteral("detalhes_produto(%1)").arg(code));
        }
    }
    // Without related pathologies the procedure is asked for 0 and any answer is accepted, so the
    // call then shows only that it runs.
    const int pathology = c.relatedPathologies.empty() ? 0 : c.relatedPathologies.front().first;
    db.expectResult(
        QStringLiteral("Select PAT_CODIGO From PAT_VER_TAMBEM(:p)"), pathology,
        [pathology](Query& q) { return pathology == 0 || !q.isEmpty(); },
        QStringLiteral("PAT_VER_TAMBEM(%1)").arg(pathology));
}

// The search by any word's index, from the rows as loaded; the first product must be found by its first word.
void writeWordIndex(const Catalogue& c, DatabaseBuilder& db)
{
    // The procedure reads the product rows in the database, so load() must have written them
    // before.
    db.runScript(QStringLiteral("EXECUTE PROCEDURE monta_palavras;"));
    if (c.products.empty()) {
        return;
    }
    // The words are split here by Palavras and in the database by the procedure; finding the first
    // one stored shows that the two agree on it. A name that yields no words leaves nothing to
    // look for.
    const QStringList words = Palavras::palavras(c.products.front().name);
    if (words.isEmpty()) {
        return;
    }
    db.expectResult(
        QStringLiteral("Select ppa_palavra From produto_palavra Where ppa_codigo_pro = :p"), c.products.front().code,
        [word = words.front()](Query& q) {
            // The rows have no stated order, so all are searched until the word is met or moveTo()
            // finds no more.
            for (int row = 0; q.moveTo(row); ++row) {
                if (q.fieldText(QStringLiteral("PPA_PALAVRA")) == word) {
                    return true;
                }
            }
            return false;
        },
        QStringLiteral("produto_palavra(%1)").arg(c.products.front().code));
}

} // namespace

QString DatabaseWriter::temporaryFile(const QString& folder)
{
    // Made absolute first, so that the name does not depend on the working directory; the builder
    // derives the temporary name from that of the final file.
    return DatabaseBuilder::temporaryFile(QDir(QFileInfo(folder).absoluteFilePath()).filePath(databaseFileName()));
}

void DatabaseWriter::removeLeftovers(const QString& folder)
{
    // The captured number is a process id: one to ten digits with no leading zero, so
    // ".NAME.123.tmp" gives 123 and ".NAME.0.tmp" does not match.
    static const QRegularExpression name(
        QStringLiteral("^\\.%1\\.([1-9][0-9]{0,9})\\.tmp$").arg(QRegularExpression::escape(databaseFileName())));
    const QDir dir(folder);
    // The names begin with a dot, which makes the files hidden, so they are listed only with
    // QDir::Hidden. The wildcard is wider than the expression above, which decides in the loop.
    const QStringList entries =
        dir.entryList({QStringLiteral(".%1.*.tmp").arg(databaseFileName())}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        // Ten digits can exceed a 32-bit pid_t, so the number is read as 64 bits and compared with
        // the limit before the cast. Zero stands for no match and must not reach kill(), where it
        // means the whole process group; signal 0 only asks whether the process exists.
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // A process of another user that still runs answers EPERM, and its file stays.
        if (pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
            (pid == QCoreApplication::applicationPid() || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))) {
            // Also reached for a file with this process's own number, so the constructor must call
            // this before it creates its builder.
            QFile::remove(dir.filePath(entry));
        }
    }
}

namespace {

// Runs f, its engine errors and the builder's own as ImportError. A fault of the file system is said first
// in Portuguese, naming the folder; the engine's English goes on a line of its own below.
template <typename F> void translated(const QString& folder, F f)
{
    // The system's error is looked at first, then code 0, and what remains is reported as an
    // engine error. Exceptions of other types pass through unchanged.
    try {
        f();
    } catch (const DatabaseError& e) {
        const QString fault = DatabaseWriter::fileSystemFault(folder, e.osError());
        if (!fault.isEmpty()) {
            throw ImportError(fault + QLatin1Char('\n') + e.message());
        }
        if (e.code() == 0) { // the builder's own: a check, a refused text
            throw ImportError(e.message());
        }
        throw ImportError(QStringLiteral("erro do Firebird ao gravar o banco de dados: %1").arg(e.message()));
    }
}

} // namespace

// Turns an errno value into a sentence that names the folder. An empty text means that the value
// is not one of these faults, and translated() then falls back on the database's own message.
QString DatabaseWriter::fileSystemFault(const QString& folder, int osError)
{
    switch (osError) {
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão para gravar na pasta de dados %1").arg(folder);
    case EROFS:
        return QStringLiteral("a pasta de dados %1 fica num disco que só pode ser lido").arg(folder);
    case ENOSPC:
        return QStringLiteral("o disco da pasta de dados %1 está cheio").arg(folder);
    case EDQUOT:
        return QStringLiteral("acabou a cota de disco deste usuário na pasta de dados %1").arg(folder);
    case EFBIG:
        return QStringLiteral("o banco de dados passa do tamanho de arquivo permitido na pasta de dados %1")
            .arg(folder);
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("a pasta de dados %1 não existe").arg(folder);
    case EIO:
        return QStringLiteral("erro de leitura ou gravação no disco da pasta de dados %1").arg(folder);
    default:
        return QString();
    }
}

DatabaseWriter::DatabaseWriter(const QString& folder) : m_folder(folder)
{
    const QFileInfo dir(folder);
    // Tested first so that a missing folder is reported as such and not as a failure to create the
    // database.
    if (!dir.isDir()) {
        throw ImportError(QStringLiteral("a pasta de dados %1 não existe").arg(folder));
    }
    removeLeftovers(dir.absoluteFilePath());
    // Messages name the folder as the caller gave it, while the files are opened by absolute path.
    translated(m_folder, [&] {
        m_builder = std::make_unique<DatabaseBuilder>(QDir(dir.absoluteFilePath()).filePath(databaseFileName()));
        // Its constructor prepares statements on the builder, which must therefore exist already.
        m_settled = std::make_unique<Settled>(*m_builder);
    });
}

// Defined here and not in the class, since destroying the pointer to Settled needs the complete
// type, which only this file has.
DatabaseWriter::~DatabaseWriter() = default;

void DatabaseWriter::writeSettled(const std::vector<Catalogue::Presentation>& added)
{
    // added must begin with the presentation that follows the last one written. Its index is
    // passed by value, so it stays fixed while written moves on during the call. Bar codes and
    // prices gained by older presentations wait for finish().
    translated(m_folder, [&] { m_settled->write(added, m_settled->written, false, [this] { ++m_settled->rows; }); });
}

void DatabaseWriter::finish(const Catalogue& catalogue, const Progress& progress)
{
    // The order matters: the index and the checks read what load() wrote, and both come before the
    // builder finishes the file. m_settled is empty afterwards, so writeSettled() must not be
    // called again.
    translated(m_folder, [&] {
        load(catalogue, *m_builder, *m_settled, progress);
        m_settled.reset(); // its statements end before the builder's transaction
        writeWordIndex(catalogue, *m_builder);
        expect(catalogue, *m_builder);
        // Set, never copied from the old file: the database is in read-only mode, so nobody may write it,
        // whoever runs the import (root's own access would otherwise come back as the owner's write bit).
        m_builder->finish({true, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther});
    });
}
