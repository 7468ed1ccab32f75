/*
 * Checks the data module against two small databases built once: one filled from the fixture, one
 * with tables but no rows. Most tests write a configuration file into a fresh executable folder,
 * let DataModuleCreate read it and connect, and then close, prepare and open the module's queries
 * to compare fields and rows. Others follow the link from therapeutic groups to their subgroups,
 * the refusal of writes, and start-up with missing or odd folders, skins and settings. Data rows
 * name their query as text, and result rows are compared as field values joined by a bar.
 */
#include "DatabaseError.h"
#include "DataModule.h"
#include "Paths.h"
#include "SkinData.h"
#include "TestDatabase.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

namespace {

// Laboratory 99 does not exist: product 13 (DIPIRONA) is in no product list. Subgroup codes repeat across
// groups; product 12 sits in subgroup 3 of group 2, not of group 1.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'ZAMBON');
INSERT INTO laboratorio VALUES (2, 'ÁGUIA');
INSERT INTO laboratorio VALUES (3, 'bayer');
INSERT INTO laboratorio VALUES (4, 'ACHÉ');
INSERT INTO laboratorio VALUES (5, 'ABBOTT');

INSERT INTO produto VALUES (10, 'ÁCIDO ACETILSALICÍLICO', 1);
INSERT INTO produto VALUES (11, 'AMOXIL', 2);
INSERT INTO produto VALUES (12, 'benzetacil', 3);
INSERT INTO produto VALUES (13, 'DIPIRONA', 99);
INSERT INTO produto VALUES (14, 'ZINCO', 1);
INSERT INTO produto VALUES (15, 'ANADOR', 4);

INSERT INTO apresentacao VALUES (100, 10, 'Comprimido 500 mg');
INSERT INTO apresentacao VALUES (101, 10, 'Comprimido 100 mg');
INSERT INTO apresentacao VALUES (102, 11, 'Cápsula 500 mg');
INSERT INTO apresentacao VALUES (103, 10, 'Ampola');
INSERT INTO apresentacao VALUES (104, 10, 'Cápsula 250 mg');

INSERT INTO sal VALUES (1, 'Paracetamol');
INSERT INTO sal VALUES (2, 'ÁCIDO ACETILSALICÍLICO');
INSERT INTO sal VALUES (3, 'amoxicilina');
INSERT INTO sal VALUES (4, 'Cafeína');
INSERT INTO produto_sal VALUES (10, 2);
INSERT INTO produto_sal VALUES (10, 4);
INSERT INTO produto_sal VALUES (11, 3);
INSERT INTO produto_sal VALUES (13, 1);
INSERT INTO produto_sal VALUES (15, 1);

INSERT INTO patologia VALUES (1, 'Cefaleia');
INSERT INTO patologia VALUES (2, 'Febre');
INSERT INTO patologia VALUES (3, 'Dor');
INSERT INTO patologia VALUES (4, 'Artrite');
INSERT INTO patologia VALUES (5, 'Úlcera');
INSERT INTO patologia VALUES (6, 'Vômito');
INSERT INTO patologia_ver_tambem VALUES (1, 2);
INSERT INTO patologia_ver_tambem VALUES (3, 1);
INSERT INTO produto_patologia VALUES (10, 1);
INSERT INTO produto_patologia VALUES (11, 2);
INSERT INTO produto_patologia VALUES (13, 1);
INSERT INTO produto_patologia VALUES (15, 1);

INSERT INTO grupo_acao_terapeutica VALUES (1, 'Analgésicos');
INSERT INTO grupo_acao_terapeutica VALUES (2, 'Antibióticos');
INSERT INTO grupo_acao_terapeutica VALUES (3, 'Vitaminas');
INSERT INTO grupo_acao_terapeutica VALUES (4, 'Ácidos');
INSERT INTO subgrupo_acao_terapeutica VALUES (1, 1, 'Opioides');
INSERT INTO subgrupo_acao_terapeutica VALUES (1, 2, 'Não opioides');
INSERT INTO subgrupo_acao_terapeutica VALUES (1, 3, 'Antipiréticos');
INSERT INTO subgrupo_acao_terapeutica VALUES (2, 1, 'Penicilinas');
INSERT INTO subgrupo_acao_terapeutica VALUES (2, 2, 'Cefalosporinas');
INSERT INTO subgrupo_acao_terapeutica VALUES (2, 3, 'Macrolídeos');
INSERT INTO subgrupo_acao_terapeutica VALUES (4, 1, 'Zinco');
INSERT INTO subgrupo_acao_terapeutica VALUES (4, 2, 'Ácido fólico');
INSERT INTO produto_subgrupo VALUES (10, 1, 3);
INSERT INTO produto_subgrupo VALUES (10, 1, 2);
INSERT INTO produto_subgrupo VALUES (11, 2, 1);
INSERT INTO produto_subgrupo VALUES (12, 2, 3);
INSERT INTO produto_subgrupo VALUES (13, 1, 3);
INSERT INTO produto_subgrupo VALUES (15, 1, 3);

INSERT INTO "SIMILAR" VALUES (1, 'Novalgina', 1);
INSERT INTO "SIMILAR" VALUES (2, 'Aspirina', 0);
INSERT INTO "SIMILAR" VALUES (3, 'Éter', 99);
INSERT INTO produto_similar VALUES (10, 2);
INSERT INTO produto_similar VALUES (11, 1);
INSERT INTO produto_similar VALUES (13, 2);
INSERT INTO produto_similar VALUES (15, 2);
)sql";

// The product-list texts that the windows put into qrProdutos.
const QString kProductHead = TDM::sqlProdutosCabecalho();
// Begins with the parenthesis that closes the condition opened by the caller: head + "Where
// (Produto.pro_codigo_lab = 1" + tail. Texts without such an open parenthesis must not use it.
const QString kProductTail = QStringLiteral(") Order By Produto.pro_nome");

// Upper case matters: the names are compared exactly with those the query reports, and they also
// select the columns for rowsOf.
const QStringList kProductFields = {"PRO_CODIGO", "PRO_NOME", "LAB_NOME"};
const QStringList kPathologyFields = {"PAT_CODIGO", "PAT_DESCRICAO"};
// In name order with case and accents ignored: ÁCIDO comes before AMOXIL, and benzetacil before
// ZINCO. A plain comparison of character codes would put both elsewhere.
const QStringList kAllProducts = {"10|ÁCIDO ACETILSALICÍLICO|ZAMBON", "11|AMOXIL|ÁGUIA", "15|ANADOR|ACHÉ",
                                  "12|benzetacil|bayer", "14|ZINCO|ZAMBON"};
// Úlcera sorts as if it began with a plain U, so it stands before Vômito.
const QStringList kAllPathologies = {"4|Artrite", "1|Cefaleia", "3|Dor", "2|Febre", "5|Úlcera", "6|Vômito"};

// Lets a data row carry the query's name as text. It compares object names, so a query has to be
// listed here and bear the matching name; a wrong name aborts the whole run through qFatal, which
// is why nothing is returned after the loop.
Query& queryNamed(TDM& dm, const QString& name)
{
    Query* const queries[] = {&dm.qrProdutos,     &dm.qrDetalhesProd,   &dm.qrApresentacao,
                              &dm.qrLaboratorios, &dm.qrPrincipioAtivo, &dm.qrPatologias,
                              &dm.qrClassTera,    &dm.qrSubClassTera,   &dm.qrSimilares};
    for (Query* q : queries) {
        if (q->objectName() == name) {
            return *q;
        }
    }
    qFatal("no query named %s", qPrintable(name));
}

using TestDatabase::rowsOf;

// Names come in the order of the select list, so a comparison also catches swapped columns.
QStringList fieldNames(const Query& q)
{
    QStringList names;
    for (int i = 0; i < q.fieldCount(); ++i) {
        names << q.fieldName(i);
    }
    return names;
}

// False when the file can't be opened or when fewer bytes than given were accepted. An existing
// file is replaced.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

class TestDataModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void testCatalogue_data();
    void testCatalogue();
    void testReplacedTexts_data();
    void testReplacedTexts();
    void testDetalhesProduto_data();
    void testDetalhesProduto();
    void testClassTeraAfterScroll();
    void testClassTeraWithoutGroups();
    void testTransactionIsReadOnly();

    void testStartUp_data();
    void testStartUp();
    void testSkin_data();
    void testSkin();
    void testCreateDisconnectsFirst();
    void testAliquotaPmc_data();
    void testAliquotaPmc();

private:
    // Writes Zelquimo.INI into the executable folder, runs DataModuleCreate and checks that it connected.
    bool createOn(TDM& dm, TSkinData& skin, const QString& caminho);

    QTemporaryDir m_dataDir;  // mxskin99.skn with the fixture
    QTemporaryDir m_emptyDir; // mxskin99.skn with the tables but no rows
    // Renewed by init(), while the two database folders last for the whole run.
    std::unique_ptr<QTemporaryDir> m_exeDir;
};

// Both databases are made once, since the tests only read them; the one attempt to write is
// expected to fail. If a creation fails here, Qt Test skips the test functions.
void TestDataModule::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QVERIFY(m_emptyDir.isValid());
    QString error = TestDatabase::create(m_dataDir.filePath(databaseFileName()), QString::fromUtf8(kFixture));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = TestDatabase::create(m_emptyDir.filePath(databaseFileName()), QString());
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestDataModule::init()
{
    // Replacing the pointer deletes the previous folder with its configuration file. The start-up
    // row that expects no configuration depends on this.
    m_exeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_exeDir->isValid());
}

// The configuration must be on disk before DataModuleCreate, which takes its data folder from
// there. Both the return value and the connection state have to agree, so callers can go straight
// on to open queries.
bool TestDataModule::createOn(TDM& dm, TSkinData& skin, const QString& caminho)
{
    TestDatabase::writeConfig(m_exeDir->path(), caminho);
    return dm.DataModuleCreate(skin, m_exeDir->path()) && dm.Conexao.connected();
}

void TestDataModule::testCatalogue_data()
{
    QTest::addColumn<QString>("query");
    // A null name means that the query takes no parameter, and the value beside it is then
    // ignored.
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("qrProdutos") << "qrProdutos" << QString() << 0 << kProductFields << kAllProducts;
    // Product 11 has one ingredient, so the last column, their count, is 1.
    QTest::newRow("qrDetalhesProd") << "qrDetalhesProd"
                                    << "pCodProduto" << 11
                                    << QStringList{"PRODUTO", "LABORATORIO", "SUBGRUPOS", "SAL", "QUANTSAL"}
                                    << QStringList{"AMOXIL|ÁGUIA|Penicilinas|amoxicilina|1"};
    // Ordered by description, not by code: 103, 104, 101, 100. The presentation of product 11 must
    // not show up.
    QTest::newRow("qrApresentacao") << "qrApresentacao"
                                    << "pCodProduto" << 10 << QStringList{"APR_CODIGO_DOSAVIA", "APR_DESCRICAO"}
                                    << QStringList{"103|Ampola", "104|Cápsula 250 mg", "101|Comprimido 100 mg",
                                                   "100|Comprimido 500 mg"};
    QTest::newRow("qrLaboratorios") << "qrLaboratorios" << QString() << 0 << QStringList{"LAB_CODIGO", "LAB_NOME"}
                                    << QStringList{"5|ABBOTT", "4|ACHÉ", "2|ÁGUIA", "3|bayer", "1|ZAMBON"};
    QTest::newRow("qrPrincipioAtivo") << "qrPrincipioAtivo" << QString() << 0 << QStringList{"SAL_CODIGO", "SAL_NOME"}
                                      << QStringList{"2|ÁCIDO ACETILSALICÍLICO", "3|amoxicilina", "4|Cafeína",
                                                     "1|Paracetamol"};
    QTest::newRow("qrPatologias") << "qrPatologias" << QString() << 0 << kPathologyFields << kAllPathologies;
    QTest::newRow("qrClassTera") << "qrClassTera" << QString() << 0 << QStringList{"GAT_CODIGO", "GAT_NOME"}
                                 << QStringList{"4|Ácidos", "1|Analgésicos", "2|Antibióticos", "3|Vitaminas"};
    // Group 1 has the subgroup codes 1 to 3, and so does group 2; names from group 2 here would
    // mean that the group was not filtered.
    QTest::newRow("qrSubClassTera") << "qrSubClassTera"
                                    << "xCodAcao" << 1 << QStringList{"SAT_CODIGO", "SAT_NOME"}
                                    << QStringList{"3|Antipiréticos", "2|Não opioides", "1|Opioides"};
    // The laboratory's name, empty where the similar drug's laboratory row is missing.
    QTest::newRow("qrSimilares") << "qrSimilares" << QString() << 0 << QStringList{"SIM_CODIGO", "SIM_NOME", "LAB_NOME"}
                                 << QStringList{"2|Aspirina|", "3|Éter|", "1|Novalgina|ZAMBON"};
}

// Runs each query with the text the module gives it. Connecting must leave the query closed; after
// that come close, parameter, prepare and open, with the close harmless on a query that isn't
// open.
void TestDataModule::testCatalogue()
{
    QFETCH(QString, query);
    QFETCH(QString, param);
    QFETCH(int, value);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, rows);

    TDM dm;
    TSkinData skin;
    QVERIFY(createOn(dm, skin, m_dataDir.path()));
    Query& q = queryNamed(dm, query);
    QVERIFY(!q.isActive());

    q.close();
    // Tests for null, not for empty, to match the QString() in the data rows.
    if (!param.isNull()) {
        q.setParamInt(param, value);
    }
    q.prepare();
    q.open();

    QCOMPARE(fieldNames(q), fields);
    QCOMPARE(rowsOf(q, fields), rows);
}

void TestDataModule::testReplacedTexts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("ordered");

    // No condition, so the order clause is written out instead of taken from the tail.
    QTest::newRow("all products") << "qrProdutos" << kProductHead + "Order By Produto.pro_nome" << kProductFields
                                  << kAllProducts << true;
    QTest::newRow("products of a laboratory")
        << "qrProdutos" << kProductHead + "Where (Produto.pro_codigo_lab = 1" + kProductTail << kProductFields
        << QStringList{"10|ÁCIDO ACETILSALICÍLICO|ZAMBON", "14|ZINCO|ZAMBON"} << true;
    // Product 13 does carry laboratory code 99, but with no such laboratory row the list must be
    // empty.
    QTest::newRow("product without a laboratory row")
        << "qrProdutos" << kProductHead + "Where (Produto.pro_codigo_lab = 99" + kProductTail << kProductFields
        << QStringList() << true;
    // Ingredient 1 is linked to products 13 and 15; 13 drops out for want of a laboratory, leaving
    // 15.
    QTest::newRow("products of an ingredient")
        << "qrProdutos"
        << kProductHead +
               "Inner Join Produto_Sal on (Produto_Sal.psa_codigo_pro = produto.pro_codigo) Where "
               "(produto_sal.psa_codigo_sal = 1" +
               kProductTail
        << kProductFields << QStringList{"15|ANADOR|ACHÉ"} << true;
    // Similar drug 2 is linked to products 10, 13 and 15, and again 13 is left out.
    QTest::newRow("products of a similar drug")
        << "qrProdutos"
        << kProductHead +
               "Inner Join produto_similar on (produto_similar.psi_codigo_pro = produto.pro_codigo) Where "
               "(produto_similar.psi_codigo_sim = 2" +
               kProductTail
        << kProductFields << QStringList{"10|ÁCIDO ACETILSALICÍLICO|ZAMBON", "15|ANADOR|ACHÉ"} << true;
    QTest::newRow("products of a pathology")
        << "qrProdutos"
        << kProductHead +
               "Inner Join produto_patologia on (produto_patologia.prp_codigo_pro = Produto.pro_codigo) Where "
               "(produto_patologia.prp_codigo_pat = 1" +
               kProductTail
        << kProductFields << QStringList{"10|ÁCIDO ACETILSALICÍLICO|ZAMBON", "15|ANADOR|ACHÉ"} << true;
    // Both codes are needed. Subgroup code 3 alone would also bring in product 12, which has code
    // 3 under group 2. This text closes its own parentheses and therefore doesn't use the tail.
    QTest::newRow("products of a subgroup")
        << "qrProdutos"
        << kProductHead + "Inner Join produto_subgrupo on (produto_subgrupo.psu_codigo_pro = produto.pro_codigo) Where "
                          "(produto_subgrupo.psu_codigo_sat = 3) and (produto_subgrupo.psu_codigo_gat = 1) Order By "
                          "Produto.pro_nome"
        << kProductFields << QStringList{"10|ÁCIDO ACETILSALICÍLICO|ZAMBON", "15|ANADOR|ACHÉ"} << true;
    QTest::newRow("all pathologies") << "qrPatologias"
                                     << "Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Order BY "
                                        "Patologia.pat_descricao"
                                     << kPathologyFields << kAllPathologies << true;
    // Pairs are stored one way and read both ways.
    QTest::newRow("related pathologies")
        << "qrPatologias"
        << "Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Where (Patologia.pat_codigo = Any ( "
           "Select PAT_CODIGO From PAT_VER_TAMBEM(1)))"
        << kPathologyFields << QStringList{"2|Febre", "3|Dor"} << false;
    // Pathology 4 stands on neither side of a stored pair.
    QTest::newRow("no related pathologies")
        << "qrPatologias"
        << "Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Where (Patologia.pat_codigo = Any ( "
           "Select PAT_CODIGO From PAT_VER_TAMBEM(4)))"
        << kPathologyFields << QStringList() << false;
}

// Does what the windows do when they swap a query's text: close, clear, add, prepare, open. The
// field names are checked as well, since the new text must keep the columns that the grids show.
void TestDataModule::testReplacedTexts()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, rows);
    QFETCH(bool, ordered);

    TDM dm;
    TSkinData skin;
    QVERIFY(createOn(dm, skin, m_dataDir.path()));
    Query& q = queryNamed(dm, query);

    q.close();
    // Without this the new text would be added after the module's own.
    q.clearSql();
    q.addSql(text);
    q.prepare();
    q.open();

    QCOMPARE(fieldNames(q), fields);
    QStringList actual = rowsOf(q, fields);
    // The related-pathologies texts have no Order By. For pathology 1 the stored pairs (1, 2) and
    // (3, 1) give codes 2 and 3 in whatever order the server picks, so both sides are sorted
    // before the comparison.
    if (!ordered) {
        actual.sort();
        rows.sort();
    }
    QCOMPARE(actual, rows);
}

void TestDataModule::testDetalhesProduto_data()
{
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("produto");
    QTest::addColumn<QString>("laboratorio");
    QTest::addColumn<QStringList>("subgrupos");
    QTest::addColumn<QStringList>("sais");

    // Product 10 has two subgroups and two ingredients, which a plain join would turn into four
    // rows; the test demands one.
    QTest::newRow("two ingredients") << 10 << "ÁCIDO ACETILSALICÍLICO"
                                     << "ZAMBON" << QStringList{"Antipiréticos", "Não opioides"}
                                     << QStringList{"ÁCIDO ACETILSALICÍLICO", "Cafeína"};
    QTest::newRow("one ingredient") << 11 << "AMOXIL"
                                    << "ÁGUIA" << QStringList{"Penicilinas"} << QStringList{"amoxicilina"};
    // A product with no links still has a details row, with empty lists and a count of 0.
    QTest::newRow("no ingredient, no subgroup") << 14 << "ZINCO"
                                                << "ZAMBON" << QStringList() << QStringList();
    // Unlike the product lists, the details keep a product whose laboratory is missing and leave
    // the name empty.
    QTest::newRow("no laboratory row") << 13 << "DIPIRONA"
                                       << "" << QStringList{"Antipiréticos"} << QStringList{"Paracetamol"};
}

void TestDataModule::testDetalhesProduto()
{
    QFETCH(int, codigo);
    QFETCH(QString, produto);
    QFETCH(QString, laboratorio);
    QFETCH(QStringList, subgrupos);
    QFETCH(QStringList, sais);

    TDM dm;
    TSkinData skin;
    QVERIFY(createOn(dm, skin, m_dataDir.path()));
    Query& q = dm.qrDetalhesProd;

    // The products window reloads the details with a new code after an unknown one.
    for (const int code : {999, codigo}) {
        // The first pass uses 999, which no product has; the second uses the code under test. An
        // empty result must not hinder the next load.
        q.close();
        q.setParamInt("pCodProduto", code);
        q.prepare();
        q.open();
    }
    // Two prepares but one compilation: a new parameter value doesn't make the statement compile
    // again.
    QCOMPARE(q.compileCount(), quint64(1));
    QVERIFY(!q.isEmpty());
    // The failed step forward proves that there is no second row, and the count after it confirms
    // a single fetch.
    QVERIFY(!q.next());
    QCOMPARE(q.fetchedRowCount(), 1);

    QCOMPARE(q.fieldText("Produto"), produto);
    QCOMPARE(q.fieldText("Laboratorio"), laboratorio);
    QCOMPARE(q.fieldInt("QuantSal"), int(sais.size()));
    // The names arrive joined in one text field. Their order and separator are left open: it is
    // enough that each expected name occurs in the text.
    for (const auto& [field, names] : {std::pair{QString("SUBGRUPOS"), subgrupos}, std::pair{QString("SAL"), sais}}) {
        const QString text = q.fieldText(field);
        // QCOMPARE takes a null and an empty string as equal, so either passes.
        if (names.isEmpty()) {
            QCOMPARE(text, QString());
        }
        for (const QString& name : names) {
            QVERIFY2(text.contains(name), qPrintable(field + ": " + text));
        }
    }

    q.close();
    // The lower-case name must reach the same parameter as "pCodProduto" above; otherwise the
    // previous code would stay and the result would not be empty.
    q.setParamInt("pcodproduto", 999);
    q.prepare();
    q.open();
    QVERIFY(q.isActive());
    QVERIFY(q.isEmpty());
    // Reading a field of an empty result gives 0 or an empty text and doesn't throw.
    QCOMPARE(q.fieldInt("QuantSal"), 0);
    QCOMPARE(q.fieldText("PRODUTO"), QString());
}

// Follows the link between the two queries: whenever the current group changes, the subgroups are
// reloaded for it without the test touching qrSubClassTera. The visits go through groups 4, 1, 3
// and 2, by opening, next, moveTo and locate in turn.
void TestDataModule::testClassTeraAfterScroll()
{
    TDM dm;
    TSkinData skin;
    QVERIFY(createOn(dm, skin, m_dataDir.path()));
    const QStringList fields = {"SAT_CODIGO", "SAT_NOME"};
    QVERIFY(!dm.qrSubClassTera.isActive());

    dm.qrClassTera.open();
    // Ácidos, code 4, is first by name, and merely opening the groups already loads its two
    // subgroups.
    QCOMPARE(dm.qrClassTera.fieldInt("gat_codigo"), 4);
    QVERIFY(dm.qrSubClassTera.isActive());
    QCOMPARE(rowsOf(dm.qrSubClassTera, fields), (QStringList{"2|Ácido fólico", "1|Zinco"}));

    QVERIFY(dm.qrClassTera.next());
    // rowsOf had walked the earlier subgroups to their end; the reload starts again at the first
    // row.
    QCOMPARE(dm.qrSubClassTera.currentRow(), 0);
    QCOMPARE(rowsOf(dm.qrSubClassTera, fields), (QStringList{"3|Antipiréticos", "2|Não opioides", "1|Opioides"}));

    // Row 3 is Vitaminas, which has no subgroups: the query must be open and empty, not left
    // showing those of group 1.
    QVERIFY(dm.qrClassTera.moveTo(3));
    QVERIFY(dm.qrSubClassTera.isActive());
    QVERIFY(dm.qrSubClassTera.isEmpty());

    // Part of the name in another case is enough to find Antibióticos, and the jump back from row
    // 3 to row 2 also reloads the subgroups.
    QVERIFY(dm.qrClassTera.locate("GAT_NOME", "antib"));
    QCOMPARE(rowsOf(dm.qrSubClassTera, fields), (QStringList{"2|Cefalosporinas", "3|Macrolídeos", "1|Penicilinas"}));
    // Four groups were loaded with one compilation, since just the parameter changed.
    QCOMPARE(dm.qrSubClassTera.compileCount(), quint64(1));

    // The window closes the groups; the subgroups stay as they were.
    dm.qrClassTera.close();
    QVERIFY(dm.qrSubClassTera.isActive());
    // rowsOf stopped on the last of the three subgroups, and closing the groups did not move that
    // position.
    QCOMPARE(dm.qrSubClassTera.fieldText("SAT_NOME"), QString("Penicilinas"));
}

// With no group row there is nothing to load subgroups for. They stay closed if they were closed,
// and keep their rows and position if they were open.
void TestDataModule::testClassTeraWithoutGroups()
{
    {
        // The inner block ends this module and its connection before the second one is made.
        TDM dm;
        TSkinData skin;
        QVERIFY(createOn(dm, skin, m_emptyDir.path()));
        dm.qrClassTera.open();
        QVERIFY(dm.qrClassTera.isActive());
        QVERIFY(dm.qrClassTera.isEmpty());
        QVERIFY(!dm.qrSubClassTera.isActive());
    }

    // Subgroups open on an earlier group, then the groups reopen with no rows.
    TDM dm;
    TSkinData skin;
    QVERIFY(createOn(dm, skin, m_dataDir.path()));
    dm.qrClassTera.open();
    // Group 4 is current, so row 1 is Zinco. Leaving the first row makes an unwanted reload
    // visible, because that would return to row 0.
    QVERIFY(dm.qrSubClassTera.moveTo(1));
    dm.qrClassTera.close();
    dm.qrClassTera.clearSql();
    // No group code is negative, so the text is valid but finds nothing.
    dm.qrClassTera.addSql("Select gat_codigo, gat_nome From grupo_acao_terapeutica Where gat_codigo < 0");
    dm.qrClassTera.prepare();
    dm.qrClassTera.open();
    QVERIFY(dm.qrClassTera.isEmpty());
    QVERIFY(dm.qrSubClassTera.isActive());
    QCOMPARE(dm.qrSubClassTera.currentRow(), 1);
    QCOMPARE(dm.qrSubClassTera.fieldText("SAT_NOME"), QString("Zinco"));
}

// Tries to write through one of the module's own queries. The server must refuse, and a second
// query then confirms that nothing was stored.
void TestDataModule::testTransactionIsReadOnly()
{
    TDM dm;
    TSkinData skin;
    QVERIFY(createOn(dm, skin, m_dataDir.path()));
    Query& q = dm.qrProdutos;
    q.close();
    q.clearSql();
    // A plain INSERT returns no rows. The block wraps it in something that can be opened like a
    // select: SUSPEND hands out one row after the insert has run.
    q.addSql("EXECUTE BLOCK RETURNS (n INTEGER) AS BEGIN INSERT INTO sal VALUES (99, 'Gravado'); n = 1; SUSPEND; END");
    q.prepare();
    // The text itself prepares without error; the refusal comes when it is run.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open());
    QVERIFY(!q.isActive());

    dm.qrPrincipioAtivo.open();
    QVERIFY(!dm.qrPrincipioAtivo.locate("SAL_NOME", "Gravado"));
    // The vain search had to read to the end, so the count covers the whole table: the four rows
    // of the fixture.
    QCOMPARE(dm.qrPrincipioAtivo.fetchedRowCount(), 4);
}

void TestDataModule::testStartUp_data()
{
    // In caminho and the expected names "%1" is the data folder; "%2" is the same folder written with
    // backslashes. A null caminho writes no configuration file.
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("skinFile");
    QTest::addColumn<QString>("databaseName");
    // Also the expected return value of DataModuleCreate.
    QTest::addColumn<bool>("connected");

    // The file names are the folder, a backslash and the name, with the folder kept just as it was
    // configured.
    QTest::newRow("configured folder") << "%1"
                                       << "%1\\mxskin49.skn"
                                       << "%1\\mxskin99.skn" << true;
    QTest::newRow("folder written with backslashes") << "%2"
                                                     << "%2\\mxskin49.skn"
                                                     << "%2\\mxskin99.skn" << true;
    // The backslash is added even when the folder ends with one, so the names hold two in a row,
    // and the database must still open.
    QTest::newRow("folder ending with a backslash") << "%1\\"
                                                    << "%1\\\\mxskin49.skn"
                                                    << "%1\\\\mxskin99.skn" << true;
    QTest::newRow("folder without a database") << "%1/vazio"
                                               << "%1/vazio\\mxskin49.skn"
                                               << "%1/vazio\\mxskin99.skn" << false;
    // Without a configuration the folder is empty and the names are reduced to the backslash and
    // the file name.
    QTest::newRow("no configuration file") << QString() << "\\mxskin49.skn"
                                           << "\\mxskin99.skn" << false;
}

// Runs DataModuleCreate for a given folder text and checks what it leaves behind: the folder, both
// file names, the connection and the signals. A database that can't be opened is reported once
// through databaseOpenFailed and not through errorRaised.
void TestDataModule::testStartUp()
{
    QFETCH(QString, caminho);
    QFETCH(QString, skinFile);
    QFETCH(QString, databaseName);
    QFETCH(bool, connected);

    // The row without a configuration ends up with a name at the root; a database lying there
    // could be opened and spoil the expected failure.
    QVERIFY(!QFile::exists("/mxskin99.skn"));
    // mkpath succeeds when the folder is already there, which matters because this line runs for
    // each data row.
    QVERIFY(QDir(m_dataDir.path()).mkpath("vazio"));
    const QString folder = m_dataDir.path();
    const QString backslashed = QString(folder).replace('/', '\\');
    // Takes its argument by value, since replace changes the string in place and the fetched
    // expectations are used again.
    const auto expand = [&](QString s) { return s.replace("%1", folder).replace("%2", backslashed); };
    // Null means that no file is written; an empty text would write one.
    if (!caminho.isNull()) {
        TestDatabase::writeConfig(m_exeDir->path(), expand(caminho));
    }

    TDM dm;
    TSkinData skin;
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);
    QSignalSpy errors(&dm, &TDM::errorRaised);

    QCOMPARE(dm.DataModuleCreate(skin, m_exeDir->path()), connected);

    QCOMPARE(dm.Conexao.connected(), connected);
    QCOMPARE(dm.dataFolder(), expand(caminho));
    QCOMPARE(skin.skinFile(), expand(skinFile));
    QCOMPARE(dm.Conexao.databaseName(), expand(databaseName));
    // The skin is active even though these folders hold no skin file, and also when the database
    // failed to open.
    QVERIFY(skin.active());
    QCOMPARE(errors.count(), 0);
    if (connected) {
        QCOMPARE(failed.count(), 0);
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first(), (QVariantList{"Erro!", "Erro ao abrir banco de dados"}));
    }
    // Creation neither starts the transaction nor opens a query.
    QVERIFY(!dm.Transacao1.inTransaction());
    // Queries are opened later, by whoever needs them.
    QVERIFY(!dm.qrProdutos.isActive());
}

void TestDataModule::testSkin_data()
{
    QTest::addColumn<bool>("skinIsFolder");
    QTest::addColumn<QByteArray>("content"); // null: no skin file
    QTest::addColumn<int>("errorCount");

    QTest::newRow("no skin file") << false << QByteArray() << 0;
    // The accented letters in the style comment make sure that the file is read as UTF-8.
    QTest::newRow("skin file") << false << QByteArray("QWidget { background: #e0e8f0; } /* Ação */\n") << 0;
    // Running as root, permissions would not stop the read: a folder in its place cannot be read.
    QTest::newRow("unreadable skin file") << true << QByteArray() << 1;
}

// The skin file lies beside the database, so the test builds a folder of its own with a copy of
// the database. The shared folder stays without a skin for the other tests.
void TestDataModule::testSkin()
{
    QFETCH(bool, skinIsFolder);
    QFETCH(QByteArray, content);
    QFETCH(int, errorCount);

    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(QFile::copy(m_dataDir.filePath(databaseFileName()), data.filePath(databaseFileName())));
    if (skinIsFolder) {
        QVERIFY(QDir(data.path()).mkdir("mxskin49.skn"));
    } else if (!content.isNull()) {
        QVERIFY(writeFile(data.filePath(skinFileName()), content));
    }
    TestDatabase::writeConfig(m_exeDir->path(), data.path());

    TDM dm;
    TSkinData skin;
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);
    QSignalSpy errors(&dm, &TDM::errorRaised);
    // Connected before the creation, because the style sheet is loaded during that call.
    QSignalSpy changed(&skin, &TSkinData::styleSheetChanged);

    QVERIFY(dm.DataModuleCreate(skin, m_exeDir->path()));

    QCOMPARE(errors.count(), errorCount);
    if (errorCount > 0) {
        // The message has to name the file, so that the user can tell which one failed.
        QVERIFY(errors.first().first().toString().contains("mxskin49.skn"));
    }
    QCOMPARE(skin.styleSheet(), QString::fromUtf8(content));
    // One signal for a loaded sheet and none when there is nothing to apply, whether the file is
    // missing or unreadable.
    QCOMPARE(changed.count(), content.isEmpty() ? 0 : 1);
    if (!content.isEmpty()) {
        QCOMPARE(changed.first().first().toString(), QString::fromUtf8(content));
    }
    // The state after a failed read is left open here.
    if (errorCount == 0) {
        QVERIFY(skin.active());
    }
    // The configured database is connected whatever happened to the skin.
    QCOMPARE(failed.count(), 0);
    QVERIFY(dm.Conexao.connected());
    QCOMPARE(dm.Conexao.databaseName(), data.path() + "\\mxskin99.skn");
    // A real read shows that the connection works: ABBOTT is the first laboratory by name.
    dm.qrLaboratorios.open();
    QCOMPARE(dm.qrLaboratorios.fieldText("LAB_NOME"), QString("ABBOTT"));
}

void TestDataModule::testAliquotaPmc_data()
{
    QTest::addColumn<QByteArray>("section"); // appended to the configuration
    QTest::addColumn<QString>("aliquota");

    // The value stays text, decimal comma included; no conversion to a number takes place.
    QTest::newRow("configured") << QByteArray("[Preco]\r\nAliquota=17,5\r\n") << "17,5";
    // Section and key match whatever their case, and blanks around key and value are dropped.
    QTest::newRow("names in another case, blanks") << QByteArray("[PRECO]\r\n aliquota = 12 \r\n") << "12";
    QTest::newRow("absent") << QByteArray() << QString();
}

void TestDataModule::testAliquotaPmc()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, aliquota);

    // The section goes after the folder setting in the same file, so the database connects as
    // usual.
    QVERIFY(TestDatabase::writeConfig(m_exeDir->path(), m_dataDir.path(), QString::fromUtf8(section)));
    TDM dm;
    TSkinData skin;
    QVERIFY(dm.DataModuleCreate(skin, m_exeDir->path()));
    QCOMPARE(dm.aliquotaPmc(), aliquota);
}

// Starts from a module that is already connected elsewhere, with a query open. DataModuleCreate
// must close that query, end the transaction and drop the connection before it moves to the
// configured database.
void TestDataModule::testCreateDisconnectsFirst()
{
    TDM dm;
    TSkinData skin;
    dm.Conexao.setDatabaseName(m_emptyDir.filePath(databaseFileName()));
    // Opening a query is enough to connect and to start the transaction, as the checks below show.
    dm.qrLaboratorios.open();
    // No rows proves that this is the empty database, so the ABBOTT read at the end can come only
    // from the other one.
    QVERIFY(dm.qrLaboratorios.isEmpty());
    QVERIFY(dm.Transacao1.inTransaction());

    QVERIFY(createOn(dm, skin, m_dataDir.path()));

    QVERIFY(!dm.qrLaboratorios.isActive());
    QVERIFY(!dm.Transacao1.inTransaction());
    dm.qrLaboratorios.open();
    QCOMPARE(dm.qrLaboratorios.fieldText("LAB_NOME"), QString("ABBOTT"));
}

// No widget is created here, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestDataModule)
#include "TestDataModule.moc"
