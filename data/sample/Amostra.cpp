#include "Amostra.h"

#include "DatabaseBuilder.h"
#include "DatabaseError.h"
#include "Equivalencia.h"
#include "Paths.h"
#include "Query.h"

#include <algorithm>
#include <iterator>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <vector>

// A static library's resources are registered by hand, outside any namespace.
static void initAmostraResources()
{
    Q_INIT_RESOURCE(amostra);
}

namespace {

using Rows = DatabaseBuilder::Rows;

// The strengths a generated product may take beside its formula's own, as twentieths of it: makers sell a
// substance in several strengths, and each strength and form is a group of equivalents of its own, so a
// group holds the makers and packs of one strength (a real list's largest group is some 100 to 200
// presentations) rather than every product of the formula. All below twice the own one, since a formula's
// strengths are often twice each other (6,25, 12,5, 25 MG) and would meet again.
constexpr int kForcas[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36};
constexpr int kNumForcas = int(std::size(kForcas));

// A template with every number of its leading strength ("500 MG", "(50 MG + 12,5 MG)/ML", "1.200.000 UI")
// taken twentieths/20 times, to the hundredth; the same text when it opens with no strength.
QString comForca(const QString& texto, int twentieths)
{
    static const QRegularExpression forca(
        QStringLiteral("^(?:[0-9]+(?:[.,][0-9]+)*|MG|G|MCG|UI|ML|%|[ +()/])+(?=[ A-Z])"));
    static const QRegularExpression numero(QStringLiteral("([0-9]{1,3}(?:\\.[0-9]{3})+|[0-9]+)(?:,([0-9]+))?"));
    const QRegularExpressionMatch m = forca.match(texto);
    if (!m.hasMatch() || !m.captured().contains(numero)) {
        return texto;
    }
    const QString prefixo = m.captured();
    QString out;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = numero.globalMatch(prefixo); it.hasNext();) {
        const QRegularExpressionMatch n = it.next();
        const qint64 milesimos = n.captured(1).remove(QLatin1Char('.')).toLongLong() * 1000 +
                                 n.captured(2).leftJustified(3, QLatin1Char('0')).left(3).toLongLong();
        const qint64 centesimos = (milesimos * twentieths + 100) / 200;
        if (centesimos == 0) {
            return texto;
        }
        QString escrito = QString::number(centesimos / 100);
        if (centesimos % 100 != 0) {
            escrito += QLatin1Char(',') + QString::number(centesimos % 100).rightJustified(2, QLatin1Char('0'));
            if (escrito.endsWith(QLatin1Char('0'))) {
                escrito.chop(1);
            }
        }
        out += QStringView(prefixo).mid(at, n.capturedStart() - at);
        out += escrito;
        at = n.capturedEnd();
    }
    out += QStringView(texto).mid(at);
    return out;
}

// One data line of the sample text. A field the line does not have reads as empty, and as 0
// through number(), so short lines are accepted.
struct Record
{
    QString section; // "LAB", "GRUPO", ...
    QStringList fields;
    QString field(int i) const { return fields.value(i); }
    // A whole number as the record writes it; an empty field is 0.
    qint32 number(int i) const { return fields.value(i).toInt(); }
};

QByteArray resource(const QString& name)
{
    // Must come before the file is opened: until the resource is registered, its path does not
    // exist.
    initAmostraResources();
    QFile file(QStringLiteral(":/amostra/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DatabaseError(QStringLiteral("%1 não está embutido no programa").arg(name));
    }
    return file.readAll();
}

// A line "@LAB" opens a section that holds until the next "@" line, and a line "7|Name|x" below it
// becomes a LAB record with three fields. Empty lines and those starting with "#" are skipped.
// Fields are not trimmed, so blanks around a "|" would end up in the data.
std::vector<Record> records()
{
    std::vector<Record> out;
    QString section;
    for (const QString& line : QString::fromUtf8(resource(QStringLiteral("amostra.txt"))).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('@'))) {
            section = line.mid(1);
            continue;
        }
        out.push_back({section, line.split(QLatin1Char('|'))});
    }
    return out;
}

// A list field split on sep; an empty field is an empty list.
QStringList items(const QString& field, QChar sep)
{
    // Splitting an empty string would give one empty item, which callers would store as a row.
    return field.isEmpty() ? QStringList() : field.split(sep);
}

// The base catalogues and the formulas that drive the generator.
class Base
{
public:
    explicit Base(DatabaseBuilder& db)
        : lab(db.prepare("INSERT INTO laboratorio VALUES (?, ?)")),
          zzLab(db.prepare("INSERT INTO zz_lab VALUES (?, ?)")),
          grupo(db.prepare("INSERT INTO grupo_acao_terapeutica VALUES (?, ?)")),
          sub(db.prepare("INSERT INTO subgrupo_acao_terapeutica VALUES (?, ?, ?)")),
          pat(db.prepare("INSERT INTO patologia VALUES (?, ?)")),
          pvt(db.prepare("INSERT INTO patologia_ver_tambem VALUES (?, ?)")),
          embTipo(db.prepare("INSERT INTO zz_emb_tipo VALUES (?, ?)")),
          emb(db.prepare("INSERT INTO zz_emb VALUES (?, ?, ?)")), sal(db.prepare("INSERT INTO sal VALUES (?, ?)")),
          formula(db.prepare("INSERT INTO zz_formula (frm_codigo, frm_idx, frm_generico, frm_napr, frm_nforcas)"
                             " VALUES (?, ?, ?, ?, ?)")),
          formulaApr(db.prepare("INSERT INTO zz_formula_apr VALUES (?, ?, ?, ?)")),
          formulaSal(db.prepare("INSERT INTO zz_formula_sal VALUES (?, ?)")),
          formulaSub(db.prepare("INSERT INTO zz_formula_sub VALUES (?, ?, ?)")),
          formulaPat(db.prepare("INSERT INTO zz_formula_pat VALUES (?, ?)")),
          similar(db.prepare("INSERT INTO \"SIMILAR\" VALUES (?, ?, ?)")),
          formulaSim(db.prepare("INSERT INTO zz_formula_sim (frm_codigo, sim_codigo) VALUES (?, ?)")),
          equivalencia(db.prepare("INSERT INTO equivalencia (eqg_codigo, eqg_descricao) VALUES (?, ?)")),
          zzEquiv(db.prepare("INSERT INTO zz_equiv VALUES (?, ?, ?, ?, ?)"))
    {
    }

    void add(const Record& r)
    {
        const QString& s = r.section;
        if (s == QLatin1String("LAB")) {
            (lab << r.number(0) << r.field(1)).execute();
            (zzLab << r.number(0) << r.field(2)).execute();
        } else if (s == QLatin1String("GRUPO")) {
            (grupo << r.number(0) << r.field(1)).execute();
        } else if (s == QLatin1String("SUB")) {
            (sub << r.number(0) << r.number(1) << r.field(2)).execute();
        } else if (s == QLatin1String("PAT")) {
            (pat << r.number(0) << r.field(1)).execute();
        } else if (s == QLatin1String("PVT")) {
            (pvt << r.number(0) << r.number(1)).execute();
        } else if (s == QLatin1String("EMB")) {
            const QStringList sizes = items(r.field(1), QLatin1Char(','));
            (embTipo << r.field(0) << qint32(sizes.size())).execute();
            m_embalagens.insert(r.field(0), sizes);
            for (qsizetype i = 0; i < sizes.size(); ++i) {
                (emb << r.field(0) << qint32(i) << sizes.at(i)).execute();
            }
        } else if (s == QLatin1String("SAL")) {
            (sal << r.number(0) << r.field(1)).execute();
            m_sais.insert(r.number(0), r.field(1));
            setFormulaSais(r.number(0), {r.number(0)});
            if (addFormula(r.number(0), r.field(1), r.field(2), r.field(3), r.field(4))) {
                (formulaSal << r.number(0) << r.number(0)).execute();
            }
        } else if (s == QLatin1String("FORMULA")) {
            QList<qint32> sais;
            for (const QString& ingredient : items(r.field(1), QLatin1Char(','))) {
                sais << ingredient.toInt();
            }
            setFormulaSais(r.number(0), sais);
            addFormula(r.number(0), QString(), r.field(2), r.field(3), r.field(4));
            for (const QString& ingredient : items(r.field(1), QLatin1Char(','))) {
                (formulaSal << r.number(0) << ingredient.toInt()).execute();
            }
        } else if (s == QLatin1String("SIM")) {
            (similar << r.number(0) << r.field(1) << r.number(2)).execute();
            (formulaSim << r.number(3) << r.number(0)).execute();
        }
    }

private:
    // A formula with its presentation templates, subgroups and pathologies; none without presentations.
    // The formulas below 300 are numbered in the order written, for the generator to pick from.
    bool addFormula(qint32 code, const QString& generic, const QString& subgroups, const QString& pathologies,
                    const QString& presentations)
    {
        const QStringList templates = items(presentations, QLatin1Char(';'));
        if (templates.isEmpty()) {
            return false;
        }
        formula << code;
        if (code < 300) {
            formula << m_indexed++;
        } else {
            formula << std::nullopt;
        }
        if (generic.isEmpty()) {
            formula << std::nullopt;
        } else {
            formula << generic;
        }
        (formula << qint32(templates.size()) << qint32(kNumForcas)).execute();
        // The formula's own strength first (seq 0 to n - 1: the hand-made products take only these), then each
        // further strength's n templates in turn.
        QSet<QString> feitos;
        for (int f = 0; f < kNumForcas; ++f) {
            for (qsizetype i = 0; i < templates.size(); ++i) {
                const QStringList t = templates.at(i).split(QLatin1Char('@'));
                const QString texto = comForca(t.value(0), kForcas[f]);
                (formulaApr << code << qint32(f * templates.size() + i) << texto << t.value(1)).execute();
                if (!feitos.contains(texto)) {
                    feitos.insert(texto);
                    addEquivalencias(code, texto, t.value(1));
                }
            }
        }
        for (const QString& subgroup : items(subgroups, QLatin1Char(','))) {
            const QStringList gs = subgroup.split(QLatin1Char('.'));
            (formulaSub << code << gs.value(0).toInt() << gs.value(1).toInt()).execute();
        }
        for (const QString& pathology : items(pathologies, QLatin1Char(','))) {
            (formulaPat << code << pathology.toInt()).execute();
        }
        return true;
    }

    // The groups of every text the template makes with the pack sizes of its type, read as the importer reads
    // the list's texts; the generator's presentations take them by their formula and text.
    void addEquivalencias(qint32 formulaCode, const QString& texto, const QString& tipo)
    {
        QStringList ingredientes;
        for (const qint32 code : m_formulaSais.value(formulaCode)) {
            ingredientes << m_sais.value(code);
        }
        for (const QString& tamanho : m_embalagens.value(tipo)) {
            const QString apresentacao = QString(texto).replace(QLatin1Char('#'), tamanho);
            const std::optional<Equivalencia::Leitura> lida = Equivalencia::le(ingredientes, apresentacao);
            if (!lida) {
                continue;
            }
            auto at = m_grupos.constFind(lida->chave);
            if (at == m_grupos.constEnd()) {
                at = m_grupos.insert(lida->chave, qint32(m_grupos.size()) + 1);
                (equivalencia << *at << lida->descricao).execute();
            }
            zzEquiv << formulaCode << apresentacao << *at;
            if (lida->conteudo) {
                zzEquiv << lida->conteudo->centesimos << lida->conteudo->unidade;
            } else {
                zzEquiv << std::nullopt << std::nullopt;
            }
            zzEquiv.execute();
        }
    }

public:
    /// The ingredients of a formula, given before its templates.
    void setFormulaSais(qint32 code, const QList<qint32>& sais) { m_formulaSais.insert(code, sais); }

private:
    Rows lab, zzLab, grupo, sub, pat, pvt, embTipo, emb, sal, formula, formulaApr, formulaSal, formulaSub, formulaPat,
        similar, formulaSim, equivalencia, zzEquiv;
    qint32 m_indexed = 0;
    QHash<qint32, QString> m_sais;
    QHash<QString, QStringList> m_embalagens;
    QHash<qint32, QList<qint32>> m_formulaSais;
    QHash<QString, qint32> m_grupos;
};

} // namespace

// Counts the products written out in the sample text. build() starts the generated ones at the
// next number, so the PRODUTO records should be numbered from 1 without gaps.
int Amostra::fixedProducts()
{
    const std::vector<Record> all = records();
    return int(std::count_if(all.begin(), all.end(), [](const Record& r) { return r.section == "PRODUTO"; }));
}

QString Amostra::build(const QString& folder, int products, bool everyProduct)
{
    const std::vector<Record> all = records();
    const int fixed = fixedProducts();
    // The 40 base laboratories, then generated ones: about one per 275 products beyond the small samples, as a real
    // list has some 400 for 100,000 products.
    const qint32 labs = products <= 1000 ? 40 + products / 500 : 40 + products / 275;
    const qint32 generatedSimilars = products >= 1000 ? products / 25 : 0; // beside the base ones
    const int batch = 10000;

    if (!QDir().mkpath(folder)) {
        throw DatabaseError(QStringLiteral("não foi possível criar a pasta %1").arg(folder));
    }
    DatabaseBuilder db(QDir(folder).filePath(databaseFileName()));
    db.runScript(QString::fromUtf8(resource(QStringLiteral("gerador.sql"))));

    // The price list the data come from: its edition and PMC columns (ICMS 0, 12 and 18 %).
    (db.prepare("INSERT INTO zz_precos VALUES (?)") << qint32(everyProduct ? 100 : 60)).execute();
    (db.prepare("INSERT INTO lista_preco (lis_arquivo, lis_edicao) VALUES (?, ?)")
     << QStringLiteral("exemplo") << QDate(2026, 12, 8))
        .execute();
    {
        Rows rate = db.prepare("INSERT INTO lista_aliquota VALUES (?, ?, ?, ?)");
        for (const qint32 percent : {0, 12, 18}) {
            (rate << qint32(percent == 0    ? 1
                            : percent == 12 ? 2
                                            : 3)
                  << QString::number(percent) << percent * 100 << 0)
                .execute();
        }
    }
    db.commit();
    {
        Base base(db);
        for (const Record& r : all) {
            base.add(r);
        }
    }
    db.commit();
    db.runScript(QString::fromUtf8(resource(QStringLiteral("numera-similares.sql"))));
    if (labs > 40) {
        (db.prepare("EXECUTE PROCEDURE zz_gera_labs(?, ?)") << 41 << labs).execute();
        db.commit();
    }
    if (generatedSimilars > 0) {
        (db.prepare("EXECUTE PROCEDURE zz_gera_similares(?, ?)") << generatedSimilars << labs).execute();
        db.commit();
    }
    {
        Rows product = db.prepare("EXECUTE PROCEDURE zz_gera_produto(?, ?, ?, ?, ?, 0, 0)");
        for (const Record& r : all) {
            if (r.section == QLatin1String("PRODUTO")) {
                (product << r.number(0) << r.field(1) << r.number(2) << r.number(3) << r.number(4)).execute();
            }
        }
    }
    db.commit();
    {
        Rows lote = db.prepare("EXECUTE PROCEDURE zz_gera_lote(?, ?, ?, ?)");
        for (qint32 from = fixed + 1; from <= products; from += batch) {
            (lote << from << std::min(from + batch - 1, products) << labs << generatedSimilars).execute();
            db.commit();
        }
    }
    // Each presentation takes the group of its formula's text: the formula whose ingredients are its product's.
    db.prepare("INSERT INTO apresentacao_equivalencia (eqv_codigo_apr, eqv_codigo_eqg, eqv_conteudo, eqv_unidade)"
               " SELECT a.apr_codigo_dosavia, MIN(z.grupo), MIN(z.conteudo), MIN(z.unidade)"
               " FROM apresentacao a JOIN zz_equiv z ON z.texto = a.apr_descricao"
               " WHERE NOT EXISTS (SELECT 1 FROM produto_sal ps WHERE ps.psa_codigo_pro = a.apr_codigo_pro"
               " AND NOT EXISTS (SELECT 1 FROM zz_formula_sal f WHERE f.frm_codigo = z.frm_codigo"
               " AND f.sal_codigo = ps.psa_codigo_sal))"
               " AND NOT EXISTS (SELECT 1 FROM zz_formula_sal f WHERE f.frm_codigo = z.frm_codigo"
               " AND NOT EXISTS (SELECT 1 FROM produto_sal ps WHERE ps.psa_codigo_pro = a.apr_codigo_pro"
               " AND ps.psa_codigo_sal = f.sal_codigo))"
               " GROUP BY a.apr_codigo_dosavia")
        .execute();
    // Equivalent packs priced as makers price them: a price per unit of the group's own, a little lower in larger
    // packs, the reference drug above the others, each maker a factor of its own.
    db.prepare("UPDATE apresentacao_preco x SET pre_pmc = (SELECT CAST((20 + MOD(zz_h(e.eqv_codigo_eqg, 41), 300))"
               " / 100.00 * POWER(e.eqv_conteudo, 0.9) * (45 + MOD(zz_h(a.apr_codigo_pro, 42), 60)"
               " + IIF(t.pti_tipo = 'Referência', 40, 0)) / 100.00 * 100 / (100 - r.ali_valor) AS NUMERIC(15,2))"
               " FROM apresentacao_equivalencia e JOIN apresentacao a ON a.apr_codigo_dosavia = e.eqv_codigo_apr"
               " JOIN lista_aliquota r ON r.ali_codigo = x.pre_codigo_ali"
               " LEFT JOIN produto_tipo t ON t.pti_codigo_pro = a.apr_codigo_pro"
               " WHERE e.eqv_codigo_apr = x.pre_codigo_apr)"
               " WHERE EXISTS (SELECT 1 FROM apresentacao_equivalencia e WHERE e.eqv_codigo_apr = x.pre_codigo_apr"
               " AND e.eqv_conteudo IS NOT NULL)")
        .execute();
    db.commit();
    db.runScript(QString::fromUtf8(resource(QStringLiteral("limpeza.sql"))));
    // The search by any word's index, over the catalogue as it stays.
    db.runScript(QStringLiteral("EXECUTE PROCEDURE monta_palavras;"));
    db.commit();

    // Each procedure once, and the counts for the summary.
    db.expectResult(
        QStringLiteral("SELECT * FROM detalhes_produto(:p)"), 1, [](Query& q) { return !q.isEmpty(); },
        QStringLiteral("detalhes_produto(1)"));
    db.expectResult(
        QStringLiteral("SELECT * FROM pat_ver_tambem((SELECT MIN(pvt_codigo_pat) FROM patologia_ver_tambem))"),
        std::nullopt, [](Query& q) { return !q.isEmpty(); }, QStringLiteral("pat_ver_tambem"));
    QString summary;
    db.expectResult(
        QStringLiteral("SELECT 'produtos ' || (SELECT COUNT(*) FROM produto)"
                       " || ', apresentacoes ' || (SELECT COUNT(*) FROM apresentacao)"
                       " || ', laboratorios ' || (SELECT COUNT(*) FROM laboratorio)"
                       " || ', principios ativos ' || (SELECT COUNT(*) FROM sal)"
                       " || ', similares ' || (SELECT COUNT(*) FROM \"SIMILAR\")"
                       " || ', patologias ' || (SELECT COUNT(*) FROM patologia)"
                       " || ', grupos ' || (SELECT COUNT(*) FROM grupo_acao_terapeutica)"
                       " || ', subgrupos ' || (SELECT COUNT(*) FROM subgrupo_acao_terapeutica)"
                       " || ', codigos de barras ' || (SELECT COUNT(*) FROM apresentacao_ean)"
                       " || ', precos ' || (SELECT COUNT(*) FROM apresentacao_preco)"
                       " || ', so hospitalares ' || (SELECT COUNT(DISTINCT pf_codigo_apr) FROM apresentacao_pf)"
                       " || ', isentas de ICMS ' || (SELECT COUNT(*) FROM apresentacao_registro"
                       " WHERE reg_isento_icms = 1)"
                       " || ', nao comercializadas ' || (SELECT COUNT(*) FROM apresentacao_registro"
                       " WHERE reg_nao_comerc_ano IS NOT NULL) AS resumo FROM rdb$database"),
        std::nullopt,
        [&summary](Query& q) {
            summary = q.fieldText(QStringLiteral("RESUMO"));
            return !summary.isEmpty();
        },
        QStringLiteral("contagens"));
    db.finish();

    const QString skin = QDir(folder).filePath(QStringLiteral("mxskin49.skn"));
    QFile::remove(skin);
    QFile file(skin);
    const QByteArray bytes = resource(QStringLiteral("mxskin49.skn"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        throw DatabaseError(QStringLiteral("não foi possível gravar %1").arg(skin));
    }
    return summary;
}
