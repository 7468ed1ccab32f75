/*
 * Builds the sample database at two sizes and checks both what the builder reports and what it
 * leaves on disk. Each data row carries the arguments for Amostra::build, the summary it must
 * return, a probe query and the rows that query must give. The test builds into a fresh temporary
 * folder, compares the summary and the files, then opens the database and reads it back through
 * one reused query. A failed check ends that data row, so the later checks run only on a build
 * that passed the earlier ones.
 */
#include "Amostra.h"
#include "Database.h"
#include "DatabaseError.h"
#include "Paths.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The sample database: its rows are those the shell builder that came before made (counts and generated
// names below were read from its output), so the program's lists do not change.
class TestAmostra : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two slots by the _data suffix: this one runs first, then buildsTheSample()
    // runs once for each row it adds.
    void buildsTheSample_data();
    void buildsTheSample();
};

void TestAmostra::buildsTheSample_data()
{
    // The values streamed into each row must follow this order and these types, and QFETCH looks
    // the columns up by these names.
    QTest::addColumn<int>("products");
    QTest::addColumn<bool>("everyProduct");
    // Compared as one whole string, so a change in the wording or order of the builder's summary
    // fails both rows, even with the same counts.
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("probe"); // one text column A
    QTest::addColumn<QStringList>("expected");

    // Starts with UNION ALL because it is appended to a probe that already has a SELECT giving a
    // single text column.
    const QString links = QStringLiteral(" UNION ALL SELECT 'tipos ' || COUNT(*) FROM produto_tipo"
                                         " UNION ALL SELECT 'similares ' || COUNT(*) FROM produto_similar");
    QTest::newRow("shipped sample")
        << Amostra::kProducts << false
        << "produtos 300, apresentacoes 918, laboratorios 40, principios ativos 109, similares 62, patologias 49, "
           "grupos 16, subgrupos 51, codigos de barras 611, precos 1497, so hospitalares 29, isentas de ICMS 45, "
           "nao comercializadas 23"
        << "SELECT pro_codigo || '|' || pro_nome AS A FROM produto WHERE pro_codigo IN (1, 12, 300)" + links
        << QStringList{"1|Dorlaxin", "12|ACIDOVIT", "300|RODIDODIN", "similares 124", "tipos 197"};
    // Goes past the shipped size, so the probe can look at products numbered above 300 and at
    // laboratory 42. The values hang together: product 777 has packs 7770 to 7772, and pack 7770
    // costs 15.16 at rate 3 for 10 units, which is 1.516 each and 1.52 after the cast. "grupo 7 2
    // 2" means seven packs from two products of two makers.
    QTest::newRow("generated products, every one priced")
        << 1000 << true
        << "produtos 1000, apresentacoes 3100, laboratorios 42, principios ativos 109, similares 102, patologias 49, "
           "grupos 16, subgrupos 51, codigos de barras 3527, precos 8862, so hospitalares 146, isentas de ICMS 311, "
           "nao comercializadas 124"
        << "SELECT pro_codigo || '|' || pro_nome AS A FROM produto WHERE pro_codigo IN (301, 777, 1000)"
           " UNION ALL SELECT lab_codigo || '|' || lab_nome FROM laboratorio WHERE lab_codigo = 42"
           " UNION ALL SELECT apr_codigo_dosavia || '|' || apr_descricao FROM apresentacao WHERE apr_codigo_pro = 777"
           " UNION ALL SELECT 'pmc ' || pre_codigo_ali || '|' || pre_pmc FROM apresentacao_preco"
           " WHERE pre_codigo_apr = 7770"
           // Equivalent packs: the group read from the text (a strength of the formula's own five-fourths, one
           // of those a generated product takes), the pack's count, the price per unit lower in a larger pack;
           // the group's makers and products.
           " UNION ALL SELECT 'eqv ' || e.eqv_codigo_apr || '|' || g.eqg_descricao || '|' || e.eqv_conteudo || ' ' ||"
           " e.eqv_unidade || '|' || CAST(x.pre_pmc / e.eqv_conteudo AS NUMERIC(15,2)) FROM apresentacao_equivalencia e"
           " JOIN equivalencia g ON g.eqg_codigo = e.eqv_codigo_eqg JOIN apresentacao_preco x"
           " ON x.pre_codigo_apr = e.eqv_codigo_apr AND x.pre_codigo_ali = 3 WHERE e.eqv_codigo_apr BETWEEN 7770 AND "
           "7772"
           " UNION ALL SELECT 'grupo ' || COUNT(*) || ' ' || COUNT(DISTINCT a.apr_codigo_pro) || ' ' ||"
           " COUNT(DISTINCT p.pro_codigo_lab) FROM apresentacao_equivalencia e JOIN apresentacao a"
           " ON a.apr_codigo_dosavia = e.eqv_codigo_apr JOIN produto p ON p.pro_codigo = a.apr_codigo_pro"
           " WHERE e.eqv_codigo_eqg = (SELECT eqv_codigo_eqg FROM apresentacao_equivalencia WHERE eqv_codigo_apr = "
           "7770)"
           // Every number of a generated product's strength taken alike, in combinations, a concentration's
           // parentheses and thousands written with dots.
           " UNION ALL SELECT a.apr_codigo_dosavia || '|' || a.apr_descricao || '|' || g.eqg_descricao FROM "
           "apresentacao a"
           " JOIN apresentacao_equivalencia e ON e.eqv_codigo_apr = a.apr_codigo_dosavia JOIN equivalencia g"
           " ON g.eqg_codigo = e.eqv_codigo_eqg WHERE a.apr_codigo_dosavia IN (3330, 3830, 4040)" +
               links
        << QStringList{"1000|SATIDIN",
                       "301|MIFEBORAX",
                       "42|HIPIXIMIN MEDICAMENTOS LTDA",
                       "7770|6,25 MG COM CT BL AL PLAS INC X 10",
                       "7771|6,25 MG COM CT BL AL PLAS INC X 20",
                       "7772|6,25 MG COM CT BL AL PLAS INC X 60",
                       "777|VAROTEDAL PLUS",
                       "pmc 1|12.43",
                       "pmc 2|14.13",
                       "pmc 3|15.16",
                       "eqv 7770|GLIBENCLAMIDA 6,25 MG, COM|10.00 un|1.52",
                       "eqv 7771|GLIBENCLAMIDA 6,25 MG, COM|20.00 un|1.41",
                       "eqv 7772|GLIBENCLAMIDA 6,25 MG, COM|60.00 un|1.27",
                       "grupo 7 2 2",
                       "3330|1980000 UI PÓ SUS INJ CT 1 FA VD INC + DIL X 4 ML|BENZILPENICILINA BENZATINA 1980000 UI, "
                       "PO SUS INJ",
                       "3830|(35,6 MG + 37 MG)/ML SUS OR CT FR PLAS OPC X 200 ML|HIDRÓXIDO DE ALUMÍNIO 35,6 MG/ML + "
                       "HIDRÓXIDO DE MAGNÉSIO 37 MG/ML, SUS OR",
                       "4040|495 MG/ML + 82,5 MG/ML + 49,5 MG/ML SOL OR CT FR VD AMB GOT X 15 ML|DIPIRONA SÓDICA 495 "
                       "MG/ML + MUCATO DE ISOMETEPTENO 82,5 MG/ML + CAFEÍNA 49,5 MG/ML, SOL OR",
                       "similares 573",
                       "tipos 1000"};
}

void TestAmostra::buildsTheSample()
{
    QFETCH(int, products);
    QFETCH(bool, everyProduct);
    QFETCH(QString, summary);
    QFETCH(QString, probe);
    QFETCH(QStringList, expected);

    // Declared before the database objects so that it is destroyed after them: the folder is
    // removed once they are gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only the path is made here; the folder does not exist yet when build() receives it.
    const QString folder = dir.filePath(QStringLiteral("dados"));
    try {
        QCOMPARE(Amostra::build(folder, products, everyProduct), summary);
    } catch (const DatabaseError& e) {
        // Turns a database error into a failure of this row that shows the message; QFAIL also
        // leaves the function, so nothing below runs on a half-built folder.
        QFAIL(qPrintable(e.message()));
    }
    // Hidden files are listed too, so a leftover working file fails the comparison even if its
    // name starts with a dot.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"mxskin49.skn", "mxskin99.skn"}));
    QFile skin(QDir(folder).filePath(QStringLiteral("mxskin49.skn")));
    QFile shipped(QFINDTESTDATA("../data/sample/mxskin49.skn"));
    // Both files must be open before they are compared: two unopened files would each read as
    // empty and count as equal.
    QVERIFY(skin.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
    QCOMPARE(skin.readAll(), shipped.readAll());

    Database database;
    database.setDatabaseName(QDir(folder).filePath(databaseFileName()));
    database.setLogin(QStringLiteral("SYSDBA"), QString());
    Transaction transaction(database, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                       QStringLiteral("rec_version"), QStringLiteral("nowait")});
    Query q(database, transaction);
    // Runs one statement on the shared query and returns its column A, so the first SELECT of a
    // union has to name its column A. The result is sorted because UNION ALL promises no row
    // order; duplicates stay and count in the comparison.
    auto rows = [&](const QString& sql) {
        q.close();
        q.clearSql();
        q.addSql(sql);
        q.prepare();
        q.open();
        QStringList found = TestDatabase::rowsOf(q, {"A"});
        found.sort();
        return found;
    };
    // MON$READ_ONLY is 1 when the database itself is in read-only mode, whatever the transaction's
    // own options are.
    QCOMPARE(rows(QStringLiteral("SELECT MON$READ_ONLY AS A FROM MON$DATABASE")), QStringList{"1"});
    // The generator's scratch tables, procedures and functions are gone.
    QCOMPARE(rows(QStringLiteral("SELECT RDB$RELATION_NAME AS A FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                                 "STARTING 'ZZ' UNION ALL SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE "
                                 "RDB$PROCEDURE_NAME STARTING 'ZZ' UNION ALL SELECT RDB$FUNCTION_NAME FROM "
                                 "RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME STARTING 'ZZ'")),
             QStringList());
    // The expected rows are written in reading order, so they get the same string sort as the
    // found ones. By that sort "7770|..." comes before "777|...", since '0' sorts before '|'.
    expected.sort();
    QCOMPARE(rows(probe), expected);
}

// No widgets are used here, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestAmostra)
#include "TestAmostra.moc"
