/*
 * Checks the import of a medicine price list end to end: a ListaFixture list is written as a
 * spreadsheet or CSV, Importer turns it into a database in the data folder, and the result is read
 * back through the data module's queries. Before a test runs, init() gives it a new temporary
 * folder, held in m_dir, with the data folder m_data inside it. In the tests of good lists the
 * order is write(), then the import, then openModule(), then the queries. The failure tests first
 * import a good list, then run an import that must fail, and compare the database's digest and the
 * folder's contents with what they were.
 */
#include "Database.h"
#include "DataModule.h"
#include "Importer.h"
#include "ImportError.h"
#include "ListaFixture.h"
#include "ListaPrecos.h"
#include "Paths.h"
#include "Query.h"
#include "SkinData.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Fixture = ListaFixture;

// Ends in a blank because the callers append a join, a Where or an Order By straight after it. The
// table names stay unaliased, so the appended text can refer to Produto and Laboratorio by name.
const QString kProductHead =
    QStringLiteral("Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join "
                   "Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) ");
// Also the name of a product in the sample, not just a list of substances: it stands among the
// product names, between BETAMOX and FEBRINA in name order.
const QString kGenerico = QStringLiteral("DIPIRONA MONOIDRATADA + CITRATO DE ORFENADRINA + CAFEÍNA ANIDRA");
const QString kAlfa = QStringLiteral("LABORATÓRIO ALFA LTDA");
const QString kBeta = QStringLiteral("BETA FARMA S/A");
const QString kGama = QStringLiteral("GAMA GENÉRICOS LTDA");

using TestDatabase::rowsOf;

// Runs a query again, with new text or with the text it already has. A null sql, the default,
// keeps the present statement, so a caller can reuse what an earlier call set; the test is
// isNull() and not isEmpty(), so an empty but non-null string would wipe the statement. Parameters
// are set by the callers after a close() of their own and before this call.
void reopen(Query& q, const QString& sql = QString())
{
    q.close();
    if (!sql.isNull()) {
        q.clearSql();
        q.addSql(sql);
    }
    q.prepare();
    q.open();
}

// The code of the row whose name field is exactly name, found as the search box finds it.
qint32 codeOf(Query& q, const QString& nameField, const QString& name, const QString& codeField)
{
    // locate() accepts the beginning of a value: checkSample() reaches the group "N2 -
    // ANALGÉSICOS" with "N2". The second condition therefore rejects a longer name that merely
    // starts with the one wanted. The result is then -1, which the callers can tell from a real
    // code because those are above zero.
    if (!q.locate(nameField, name) || q.fieldText(nameField) != name) {
        return -1;
    }
    // Reads from the row that locate() has just moved to, so q stays positioned there after the
    // return.
    return q.fieldInt(codeField);
}

// Names of the products that a join and condition let through, in name order. The join text goes
// between the fixed head and the Order By, so it may hold a Where but no ordering of its own.
// qrProdutos keeps the statement afterwards, and a later reopen() without text runs it again.
QStringList productNames(TDM& dm, const QString& join)
{
    reopen(dm.qrProdutos, kProductHead + join + QStringLiteral(" Order By Produto.pro_nome"));
    return rowsOf(dm.qrProdutos, {"PRO_NOME"});
}

// A file that cannot be opened gives an empty array instead of an error. Callers that compare two
// digests must first check that the earlier one is not empty, or two unreadable files would count
// as an unchanged database.
QByteArray digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

class TestImportaBanco : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this slot before each test function and, for a test with a data table, before
    // each of its rows, so no row sees the database that another one wrote.
    void init();

    void testFormats_data();
    void testFormats();
    void testPriceData_data();
    void testPriceData();
    void testRepeatedPresentation_data();
    void testRepeatedPresentation();
    void testEanTwiceInOneRow_data();
    void testEanTwiceInOneRow();
    void testPathologies();
    void testFailureKeepsOldDatabase_data();
    void testFailureKeepsOldDatabase();
    void testOutOfMemory_data();
    void testOutOfMemory();
    void testSecondImportWhileOneRuns();
    void testProgram_data();
    void testProgram();
    void testPublishedShapes_data();
    void testPublishedShapes();
    void testWrongListRefused_data();
    void testWrongListRefused();
    void testCodes_data();
    void testCodes();

private:
    // Returns the path of the written file or, on failure, an exclamation mark followed by the
    // error. The path starts with the temporary folder's own path, so a leading '!' is enough for
    // the callers to tell the two apart; each must check it before using the result as a path.
    QString write(const Fixture& f, const QString& format, const QString& name);
    // Opens the data module on the data folder as Zelquimo does.
    bool openModule(TDM& dm, TSkinData& skin);
    /// Imports list into the data folder; false, with the importer's message as the failure, when it fails.
    bool importa(const QString& list, ImportSummary& summary);
    // Everything the windows show of the sample list.
    void checkSample(TDM& dm);

    // Held by pointer so that init() can replace it: assigning a new folder destroys the old
    // QTemporaryDir, which deletes its files from the disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept apart from the lists, which are written directly into m_dir. The tests can thus demand
    // that the data folder holds the database and nothing else.
    QString m_data;
};

void TestImportaBanco::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_data = m_dir->filePath(QStringLiteral("dados"));
    QVERIFY(QDir().mkpath(m_data));
}

// The format is a keyword from the data tables that picks the writer and its options, and the name
// is used as given. testFormats() passes "lista" with no extension for all its formats, so there
// the importer has only the contents to tell them by.
QString TestImportaBanco::write(const Fixture& f, const QString& format, const QString& name)
{
    const QString path = m_dir->filePath(name);
    QString error;
    if (format == "xlsx") {
        error = f.writeXlsx(path);
    } else if (format == "xlsx inline") {
        error = f.writeXlsx(path, true);
    } else if (format == "xls") {
        error = f.writeXls(path);
    } else if (format == "xls two sheets") {
        error = f.writeXls(path, true);
    } else if (format == "csv utf-8 bom") {
        error = f.writeCsv(path, Fixture::Encoding::Utf8Bom);
    } else if (format == "csv utf-8 comma") {
        error = f.writeCsv(path, Fixture::Encoding::Utf8, QLatin1Char(','));
    } else if (format == "csv windows-1252") {
        error = f.writeCsv(path, Fixture::Encoding::Windows1252);
    } else {
        // A misspelt keyword in a data table ends up here and fails the test, rather than quietly
        // testing some other format.
        error = QStringLiteral("unknown format ") + format;
    }
    return error.isEmpty() ? path : QStringLiteral("!") + error;
}

// The braces hold the list, the pathologies file and the data folder, in that order; the null
// string in the middle stands for no pathologies file. When run() throws, the assignment is not
// reached and summary keeps the caller's value. Exceptions other than ImportError are not caught
// and pass on to the caller.
bool TestImportaBanco::importa(const QString& list, ImportSummary& summary)
{
    try {
        summary = Importer().run({list, QString(), m_data});
    } catch (const ImportError& e) {
        qWarning("%s", qPrintable(e.text()));
        return false;
    }
    return true;
}

// The configuration goes into m_dir and names m_data, and the module is then created on that same
// m_dir. Creating the module is not enough for success: the connection must be open too, so the
// tests call this after an import has written a database.
bool TestImportaBanco::openModule(TDM& dm, TSkinData& skin)
{
    TestDatabase::writeConfig(m_dir->path(), m_data);
    return dm.DataModuleCreate(skin, m_dir->path()) && dm.Conexao.connected();
}

// A failing QCOMPARE returns from this helper alone and not from the test that called it, so a
// caller should do nothing afterwards that relies on it having passed. It also replaces the
// statement of qrProdutos several times; each block below sets the text it needs or deliberately
// reuses the one before.
void TestImportaBanco::checkSample(TDM& dm)
{
    const QStringList all = productNames(dm, QString());
    QCOMPARE(all, (QStringList{"AMOXALFA", "ANALGIFLEX", "BETAMOX", kGenerico, "FEBRINA", "MIORRELAX", "NEUTROGEL",
                               "ZETAVIT"}));
    // No text is given, so this runs again the statement that productNames() left. The
    // laboratories come in the order of the product names above: AMOXALFA and ANALGIFLEX belong to
    // the first two entries, BETAMOX to the third, and so on.
    reopen(dm.qrProdutos);
    QCOMPARE(rowsOf(dm.qrProdutos, {"LAB_NOME"}),
             (QStringList{kAlfa, kAlfa, kBeta, kGama, kBeta, kBeta, kGama, kGama}));

    // One laboratory per CNPJ, under its most frequent spelling.
    reopen(dm.qrLaboratorios);
    QCOMPARE(rowsOf(dm.qrLaboratorios, {"LAB_NOME"}), (QStringList{kBeta, kGama, kAlfa}));
    reopen(dm.qrPrincipioAtivo);
    QCOMPARE(rowsOf(dm.qrPrincipioAtivo, {"SAL_NOME"}),
             (QStringList{"AMOXICILINA TRI-HIDRATADA", "CAFEÍNA ANIDRA", "CARBÔMER", "CITRATO DE ORFENADRINA",
                          "COLECALCIFEROL", "DIPIRONA MONOIDRATADA"}));
    reopen(dm.qrSimilares);
    QCOMPARE(rowsOf(dm.qrSimilares, {"SIM_NOME"}), (QStringList{"ANALGIFLEX", "BETAMOX"}));
    // Groups named from the shipped table; a code it lacks is named by the code.
    reopen(dm.qrClassTera);
    QCOMPARE(rowsOf(dm.qrClassTera, {"GAT_NOME"}),
             (QStringList{"J1 - ANTIBACTERIANOS SISTÊMICOS", "N2 - ANALGÉSICOS", "Z9"}));
    // The subgroup query follows the current row of the group query, so locate() has to come
    // before rowsOf(). Without it the subgroups read would be those of whatever group happened to
    // be current.
    QVERIFY(dm.qrClassTera.locate("GAT_NOME", "N2"));
    QCOMPARE(rowsOf(dm.qrSubClassTera, {"SAT_NOME"}), QStringList{"N2B - ANALGÉSICOS NÃO NARCÓTICOS"});
    // Both codes are taken while N2 is still the current group; the locate() for Z9 below moves
    // the cursor, and the same expressions then give the codes of the other pair.
    const qint32 n2 = dm.qrClassTera.fieldInt("GAT_CODIGO");
    const qint32 n2b = dm.qrSubClassTera.fieldInt("SAT_CODIGO");
    QVERIFY(dm.qrClassTera.locate("GAT_NOME", "Z9"));
    QCOMPARE(rowsOf(dm.qrSubClassTera, {"SAT_NOME"}), QStringList{"Z9Z - CLASSE SEM GRUPO CONHECIDO"});
    const qint32 z9 = dm.qrClassTera.fieldInt("GAT_CODIGO");
    const qint32 z9z = dm.qrSubClassTera.fieldInt("SAT_CODIGO");

    // The combination of three: its details list them all and count 3 (a red name).
    reopen(dm.qrProdutos, kProductHead + "Order By Produto.pro_nome");
    const qint32 analgiflex = codeOf(dm.qrProdutos, "PRO_NOME", "ANALGIFLEX", "PRO_CODIGO");
    // codeOf() gives -1 when the name is not found. Stopping here keeps the detail queries from
    // running for a product that does not exist.
    QVERIFY(analgiflex > 0);
    dm.qrDetalhesProd.close();
    // The parameter is set between close() and reopen(), and reopen() gets no text, so the data
    // module's own statement is tested rather than one written here.
    dm.qrDetalhesProd.setParamInt("pCodProduto", analgiflex);
    reopen(dm.qrDetalhesProd);
    QCOMPARE(dm.qrDetalhesProd.fieldText("PRODUTO"), QString("ANALGIFLEX"));
    QCOMPARE(dm.qrDetalhesProd.fieldText("LABORATORIO"), kAlfa);
    QCOMPARE(dm.qrDetalhesProd.fieldText("SUBGRUPOS"), QString("N2B - ANALGÉSICOS NÃO NARCÓTICOS"));
    // The ingredients come joined in name order, each of the three also being an entry of its own
    // in the list of six checked above.
    QCOMPARE(dm.qrDetalhesProd.fieldText("SAL"),
             QString("CAFEÍNA ANIDRA + CITRATO DE ORFENADRINA + DIPIRONA MONOIDRATADA"));
    QCOMPARE(dm.qrDetalhesProd.fieldInt("QUANTSAL"), 3);
    // The repeated presentation is there once.
    dm.qrApresentacao.close();
    dm.qrApresentacao.setParamInt("pCodProduto", analgiflex);
    reopen(dm.qrApresentacao);
    QCOMPARE(rowsOf(dm.qrApresentacao, {"APR_DESCRICAO"}),
             (QStringList{"300 MG + 35 MG + 50 MG COM CT BL AL PLAS TRANS X 10",
                          "300 MG + 35 MG + 50 MG COM CT BL AL PLAS TRANS X 30"}));
    // NEUTROGEL is the opposite case: a product with one ingredient and no therapeutic class, the
    // one that testFormats() finds in rowsWithoutClass. It must still have a details row, with the
    // subgroup text empty; a null and an empty QString compare equal here.
    const qint32 neutrogel = codeOf(dm.qrProdutos, "PRO_NOME", "NEUTROGEL", "PRO_CODIGO");
    dm.qrDetalhesProd.close();
    dm.qrDetalhesProd.setParamInt("pCodProduto", neutrogel);
    reopen(dm.qrDetalhesProd);
    QCOMPARE(dm.qrDetalhesProd.fieldText("SUBGRUPOS"), QString());
    QCOMPARE(dm.qrDetalhesProd.fieldInt("QUANTSAL"), 1);

    // The EANs: the first real one of each presentation; placeholders give none.
    reopen(dm.qrProdutos, QStringLiteral("Select a.apr_descricao || ' ' || p.pro_nome As pro_nome, e.ean_texto As "
                                         "lab_nome, a.apr_codigo_dosavia As pro_codigo From apresentacao a Join "
                                         "produto p On p.pro_codigo = a.apr_codigo_pro Left Join apresentacao_ean e "
                                         "On e.ean_codigo_apr = a.apr_codigo_dosavia And e.ean_ordem = 1 Order By 1"));
    QStringList eans = rowsOf(dm.qrProdutos, {"PRO_NOME", "LAB_NOME"});
    // Nine is the number of presentations in the import summary. The condition ean_ordem = 1
    // stands in the join, so a presentation with several bar codes gives one row, and the Left
    // Join keeps those that have none.
    QCOMPARE(eans.size(), 9);
    QVERIFY2(eans.contains("300 MG + 35 MG + 50 MG COM CT BL AL PLAS TRANS X 10 ANALGIFLEX|7890000000017"),
             qPrintable(eans.join('\n')));
    QVERIFY(eans.contains("300 MG + 35 MG + 50 MG COM CT BL AL PLAS TRANS X 30 ANALGIFLEX|7890000000024"));
    QVERIFY(eans.contains("300 MG + 35 MG + 50 MG COM CT BL AL PLAS TRANS X 10 " + kGenerico + "|7890000000048"));
    QVERIFY(eans.contains("500 MG COM CT BL AL PLAS TRANS X 10 FEBRINA|7890000000055"));
    // Nothing follows the bar: this presentation has no stored bar code, and the outer join gives
    // it an empty field instead of leaving the row out.
    QVERIFY(eans.contains("COM CT BL AL PLAS TRANS X 20 MIORRELAX|"));

    // Drill-downs as the lookup windows build them.
    reopen(dm.qrSimilares);
    // The codes are looked up by name rather than written as constants, so the test does not
    // depend on the order in which the importer numbers its rows.
    const qint32 refAnalgiflex = codeOf(dm.qrSimilares, "SIM_NOME", "ANALGIFLEX", "SIM_CODIGO");
    const qint32 refBetamox = codeOf(dm.qrSimilares, "SIM_NOME", "BETAMOX", "SIM_CODIGO");
    reopen(dm.qrPrincipioAtivo);
    const qint32 dipirona = codeOf(dm.qrPrincipioAtivo, "SAL_NOME", "DIPIRONA MONOIDRATADA", "SAL_CODIGO");
    reopen(dm.qrLaboratorios);
    const qint32 beta = codeOf(dm.qrLaboratorios, "LAB_NOME", kBeta, "LAB_CODIGO");
    const QString bySimilar = "Inner Join produto_similar on (produto_similar.psi_codigo_pro = produto.pro_codigo) "
                              "Where (produto_similar.psi_codigo_sim = %1)";
    // The two lists hold three and two products, which together are the five productSimilarLinks
    // that testFormats() expects.
    QCOMPARE(productNames(dm, bySimilar.arg(refAnalgiflex)), (QStringList{"ANALGIFLEX", kGenerico, "MIORRELAX"}));
    QCOMPARE(productNames(dm, bySimilar.arg(refBetamox)), (QStringList{"AMOXALFA", "BETAMOX"}));
    QCOMPARE(productNames(dm, QString("Inner Join Produto_Sal on (Produto_Sal.psa_codigo_pro = produto.pro_codigo) "
                                      "Where (produto_sal.psa_codigo_sal = %1)")
                                  .arg(dipirona)),
             (QStringList{"ANALGIFLEX", kGenerico, "FEBRINA", "MIORRELAX"}));
    const QString bySubgroup =
        "Inner Join produto_subgrupo on (produto_subgrupo.psu_codigo_pro = produto.pro_codigo) "
        "Where (produto_subgrupo.psu_codigo_sat = %1) and (produto_subgrupo.psu_codigo_gat = %2)";
    // arg() fills the lowest placeholder first, so the subgroup's code goes to %1 and the group's
    // to %2. Swapping the two calls would ask for a pair of codes that do not belong together.
    QCOMPARE(productNames(dm, bySubgroup.arg(n2b).arg(n2)),
             (QStringList{"ANALGIFLEX", kGenerico, "FEBRINA", "MIORRELAX"}));
    QCOMPARE(productNames(dm, bySubgroup.arg(z9z).arg(z9)), QStringList{"ZETAVIT"});
    QCOMPARE(productNames(dm, QString("Where (Produto.pro_codigo_lab = %1)").arg(beta)),
             (QStringList{"BETAMOX", "FEBRINA", "MIORRELAX"}));

    // Without a pathologies file the pathology lists are empty and still work.
    reopen(dm.qrPatologias, "Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Order BY "
                            "Patologia.pat_descricao");
    QVERIFY(dm.qrPatologias.isEmpty());

    // Firebird's MON$DATABASE describes the connected database, and 1 in MON$READ_ONLY means that
    // it is read-only. The value is aliased to pro_codigo so that it can be read through the
    // product query's field name.
    reopen(dm.qrProdutos, "Select MON$READ_ONLY As pro_codigo From MON$DATABASE");
    QCOMPARE(dm.qrProdutos.fieldInt("PRO_CODIGO"), 1);
}

void TestImportaBanco::testFormats_data()
{
    // The header kind travels as an int because a QTest column needs a type known to Qt's
    // meta-type system; testFormats() casts it back to the enumeration.
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("header");

    QTest::newRow("xlsx, shared strings") << "xlsx" << int(Fixture::Header::Current);
    QTest::newRow("xlsx, inline strings") << "xlsx inline" << int(Fixture::Header::Current);
    QTest::newRow("xls") << "xls" << int(Fixture::Header::Older);
    QTest::newRow("xls, list on the second sheet") << "xls two sheets" << int(Fixture::Header::Current);
    QTest::newRow("csv, UTF-8 with BOM") << "csv utf-8 bom" << int(Fixture::Header::Current);
    QTest::newRow("csv, UTF-8, commas") << "csv utf-8 comma" << int(Fixture::Header::Older);
    QTest::newRow("csv, Windows-1252") << "csv windows-1252" << int(Fixture::Header::Unaccented);
}

void TestImportaBanco::testFormats()
{
    QFETCH(QString, format);
    QFETCH(int, header);

    Fixture f = Fixture::sample(Fixture::Header(header));
    // One EAN stored as a number cell, as some editions have them.
    f.rows[f.headerRow + 6][5].number = true;
    const QString list = write(f, format, QStringLiteral("lista"));
    QVERIFY2(!list.startsWith('!'), qPrintable(list));

    ImportSummary s;
    QVERIFY(importa(list, s));
    // The totals fit together: the 9 presentations leave out the 1 repeated row, and the 3 skipped
    // rows are the 2 without a product name plus the 1 without a usable CNPJ.
    QCOMPARE(s.laboratories, 3);
    QCOMPARE(s.products, 8);
    QCOMPARE(s.presentations, 9);
    QCOMPARE(s.repeatedPresentations, 1);
    QCOMPARE(s.ingredients, 6);
    QCOMPARE(s.groups, 3);
    QCOMPARE(s.subgroups, 3);
    QCOMPARE(s.references, 2);
    QCOMPARE(s.productSimilarLinks, 5);
    QCOMPARE(s.rowsWithoutClass, 1);
    QCOMPARE(s.skipped.value("PRODUTO vazio"), 2);
    QCOMPARE(s.skipped.value("CNPJ vazio ou inválido"), 1);
    QCOMPARE(s.skippedTotal(), 3);
    // The prefix covers "xlsx", "xlsx inline", "xls" and "xls two sheets". For the CSV formats the
    // row numbers are not compared here, just the counts.
    if (format.startsWith("xls")) {
        // Rows numbered as the spreadsheet shows them: the header is the eighth.
        QCOMPARE(s.headerRow, 8);
        QCOMPARE(s.skippedRows.value("PRODUTO vazio"), (QList<int>{19, 22}));
        QCOMPARE(s.skippedRows.value("CNPJ vazio ou inválido"), QList<int>{20});
    }

    TDM dm;
    TSkinData skin;
    QVERIFY(openModule(dm, skin));
    checkSample(dm);
}

void TestImportaBanco::testPriceData_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("header");
    QTest::addColumn<QString>("numericEan"); // how the file writes the number cell of an EAN

    // Both .xlsx rows hold the same number: 7.896016807442E12 is 7896016807442, thirteen digits
    // that must survive the reading without rounding. An empty numericEan leaves the written file
    // as it is.
    QTest::newRow("xlsx, EAN as digits") << "xlsx" << int(Fixture::Header::Current) << "7896016807442";
    QTest::newRow("xlsx, EAN in scientific notation") << "xlsx" << int(Fixture::Header::Current) << "7.896016807442E12";
    QTest::newRow("xls") << "xls" << int(Fixture::Header::Older) << QString();
    QTest::newRow("csv, Windows-1252") << "csv windows-1252" << int(Fixture::Header::Unaccented) << QString();
}

void TestImportaBanco::testPriceData()
{
    QFETCH(QString, format);
    QFETCH(int, header);
    QFETCH(QString, numericEan);

    Fixture f = Fixture::sample(Fixture::Header(header));
    // A PMC column named in a way never seen: its values are not read, and the summary says so.
    for (Fixture::Cell& cell : f.rows[f.headerRow]) {
        // With this column's title made unknown, two known PMC rates remain, which is why s.rates
        // is expected to hold "18%" and "18% ALC" and nothing for zero.
        if (cell.text.startsWith("PMC 0")) {
            cell.text = "PMC ISENTO";
        }
    }
    // Row numbers in the summary start at 1 and indexes at 0. If the fixture had 22 rows, the next
    // one appended would get index 22 and be row 23, which is size() + 1.
    const int first = int(f.rows.size()) + 1; // the row number of the first row appended
    const QString alfa = "11.111.111/0001-11";
    const QString gama = "33.333.333/0001-33";
    // substancia, cnpj, laboratorio, ean1, ean2, ean3, produto, apresentacao, classe, tipo, tarja, hospitalar, pmc18
    f.appendData({"AMOXICILINA", alfa, kAlfa, "7896016807442", "-", "", "AMOXIBETA",
                  "875 MG COM REV CT BL AL PLAS INC X 14", "J01C1 - PENICILINAS ORAIS DE AMPLO ESPECTRO", "Referência",
                  "Tarja Vermelha", "Não", "1851.53"});
    // Index 5 is the EAN 1 column of the sheet, although the value is the fourth one given to
    // appendData(): the two orders differ. Stored as a number, the cell is written as the <v>
    // element that replaceInXlsx() looks for below.
    f.rows.last()[5].number = true;
    // Three faults in one row. For 789000000012 the check digit comes from 7 + 3·8 + 9 + 1 + 3·2 =
    // 47, which needs 3 to reach 50: 7890000000123 is good and 7890000000120 is not. "SEM CODIGO"
    // is text that is no code, and "N/D" is no price. The row is still imported, with its one good
    // bar code.
    f.appendData({"IBUPROFENO", alfa, kAlfa, "7890000000123", "7890000000120", "SEM CODIGO", "IBUFLEX",
                  "600 MG COM REV CT BL AL PLAS INC X 20", "M01C0 - AGENTES ANTI-REUMATICOS ESPECIFICOS", "Similar",
                  "Venda Livre", "Não", "N/D"});
    // The second bar code has 17 digits, over the limit of 14, and the price is below zero. Both
    // are counted for this row, while its first bar code and its prescription class are kept.
    f.appendData({"SULFATO DE MORFINA", gama, kGama, "7890000000130", "78900000001301234", "-", "DIMORF",
                  "10 MG/ML SOL INJ CT 50 AMP VD INC X 1 ML", "N02A0 - ANALGESICOS NARCOTICOS", "Novo", "Tarja Preta",
                  "Sim", "-12.50"});
    // A price with a point for thousands and a comma for decimals must come out as 1234.56, just
    // as 1851.53 with a decimal point keeps its value. Nothing in this row is dropped.
    f.appendData({"CLORIDRATO DE AMBROXOL", gama, kGama, "7890000000147", "-", "-", "XAROPAX",
                  "3 MG/ML XPE CT FR VD AMB X 120 ML", "R05C0 - EXPECTORANTES", "Genérico", "Venda Livre", "Não",
                  "1.234,56"});
    QString list = write(f, format, QStringLiteral("lista"));
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    // Rewrites the cell inside the finished file, since the fixture itself writes the number in
    // one way. replaceInXlsx() returns an error text, so an empty string means success.
    if (!numericEan.isEmpty()) {
        QCOMPARE(Fixture::replaceInXlsx(list, "<v>7896016807442</v>", "<v>" + numericEan + "</v>"), QString());
    }

    ImportSummary s;
    QVERIFY(importa(list, s));
    QCOMPARE(s.products, 12);
    QCOMPARE(s.edition, QDate(2026, 12, 8));
    QCOMPARE(s.rates, (QStringList{"18%", "18% ALC"}));
    const QString unknown = QStringLiteral("coluna de PMC com um nome desconhecido (PMC ISENTO)");
    QCOMPARE(s.dropped.value(unknown), 1);
    // The fault lies in the title, so it is counted once for the column and not once per row, and
    // the row given is the header's: its index plus 1.
    QCOMPARE(s.droppedRows.value(unknown), QList<int>{f.headerRow + 1});
    const int shift = 0; // no title of these headers holds a line break: rows are numbered alike
    const QList<QPair<QString, QList<int>>> dropped = {
        {"EAN com dígito verificador errado", {first + 1 + shift}},
        {"EAN com texto que não é um código", {first + 1 + shift}},
        {"EAN com mais de 14 dígitos", {first + 2 + shift}},
        {"PMC que não é um número", {first + 1 + shift}},
        {"PMC negativo", {first + 2 + shift}},
    };
    for (const auto& [kind, rows] : dropped) {
        QCOMPARE(s.dropped.value(kind), int(rows.size()));
        QCOMPARE(s.droppedRows.value(kind), rows);
    }
    // The extra 1 is the unknown PMC column checked above. Comparing the number of kinds makes the
    // test fail if the importer reports a kind that is not listed here.
    QCOMPARE(s.dropped.size(), dropped.size() + 1);
    QVERIFY2(s.text().contains("  EAN com dígito verificador errado: 1 (linha " + QString::number(first + 1 + shift) +
                               ")\n"),
             qPrintable(s.text()));

    TDM dm;
    TSkinData skin;
    QVERIFY(openModule(dm, skin));
    Query& q = dm.qrProdutos;
    // Runs a select over five chosen products and returns "name|value" texts. The select
    // expression and the join vary, while the product filter and the aliases A and B stay the
    // same, so each call below differs in just the table it looks at.
    auto presentationRows = [&](const QString& select, const QString& join) {
        reopen(q, "Select p.pro_nome As A, " + select +
                      " As B From apresentacao a Join produto p On p.pro_codigo = "
                      "a.apr_codigo_pro " +
                      join +
                      " Where p.pro_nome In ('AMOXIBETA', 'IBUFLEX', 'DIMORF', "
                      "'XAROPAX', 'ANALGIFLEX') Order By 1, 2");
        QStringList rows = rowsOf(q, {"A", "B"});
        // Sorted again here because the database's collation and QString's comparison may order
        // texts differently, and the expected lists are in QString order.
        rows.sort();
        return rows;
    };
    // Used for the expectation that contains prices taken from the fixture, whose order cannot be
    // written down beforehand.
    auto sorted = [](QStringList rows) {
        rows.sort();
        return rows;
    };
    // Every real EAN, the placeholders and the faulty ones left out; a number cell read digit for digit.
    QCOMPARE(presentationRows("e.ean_texto || ' ' || e.ean_codigo",
                              "Join apresentacao_ean e On e.ean_codigo_apr = a.apr_codigo_dosavia"),
             (QStringList{"AMOXIBETA|7896016807442 7896016807442", "ANALGIFLEX|7890000000017 7890000000017",
                          "ANALGIFLEX|7890000000024 7890000000024", "ANALGIFLEX|7890000000031 7890000000031",
                          "DIMORF|7890000000130 7890000000130", "IBUFLEX|7890000000123 7890000000123",
                          "XAROPAX|7890000000147 7890000000147"}));
    // The PMC at 18 %, exact to the cent; the bad ones absent.
    QCOMPARE(presentationRows("r.ali_texto || ' ' || x.pre_pmc",
                              "Join apresentacao_preco x On x.pre_codigo_apr = a.apr_codigo_dosavia Join "
                              "lista_aliquota r On r.ali_codigo = x.pre_codigo_ali And r.ali_valor = 18 And "
                              "r.ali_alc = 0"),
             sorted({"AMOXIBETA|18 1851.53", "ANALGIFLEX|18 " + f.rows[f.headerRow + 1][17].text,
                     "ANALGIFLEX|18 " + f.rows[f.headerRow + 2][17].text, "XAROPAX|18 1234.56"}));
    QCOMPARE(presentationRows("t.tar_tarja || ' ' || t.tar_hospitalar",
                              "Join apresentacao_tarja t On t.tar_codigo_apr = a.apr_codigo_dosavia"),
             (QStringList{"AMOXIBETA|Tarja Vermelha 0", "ANALGIFLEX|Tarja Vermelha 0", "ANALGIFLEX|Tarja Vermelha 0",
                          "DIMORF|Tarja Preta 1", "IBUFLEX|Venda Livre 0", "XAROPAX|Venda Livre 0"}));
    reopen(q, "Select p.pro_nome As A, t.pti_tipo As B From produto p Join produto_tipo t On t.pti_codigo_pro = "
              "p.pro_codigo Where p.pro_nome In ('AMOXIBETA', 'DIMORF', 'XAROPAX') Order By 1");
    QCOMPARE(rowsOf(q, {"A", "B"}), (QStringList{"AMOXIBETA|Referência", "DIMORF|Novo", "XAROPAX|Genérico"}));
    // lista_preco holds a single row: the list's file name without its folder, and the edition.
    reopen(q, "Select lis_arquivo As A, lis_edicao As B From lista_preco");
    QCOMPARE(rowsOf(q, {"A", "B"}), QStringList{"lista|2026-12-08"});
    // Five-character class codes join the groups of the short ones and are named from the table.
    reopen(dm.qrClassTera);
    QCOMPARE(rowsOf(dm.qrClassTera, {"GAT_NOME"}),
             (QStringList{"J1 - ANTIBACTERIANOS SISTÊMICOS", "M01 - ANTI-INFLAMATÓRIOS E ANTIRREUMÁTICOS",
                          "N2 - ANALGÉSICOS", "R05 - PREPARAÇÕES PARA TOSSE E RESFRIADO", "Z9"}));
    // The blank after J1 belongs to the search: it asks for the code J1 as a whole and not for a
    // longer code that starts the same way.
    QVERIFY(dm.qrClassTera.locate("GAT_NOME", "J1 "));
    // J01C1 and J1C are now in the same group, which shows that the five-character code was
    // matched with the short J1. N02A0 likewise adds no group of its own to the list above, as N2
    // was already there.
    QCOMPARE(rowsOf(dm.qrSubClassTera, {"SAT_NOME"}),
             (QStringList{"J01C1 - PENICILINAS ORAIS DE AMPLO ESPECTRO", "J1C - PENICILINAS DE AMPLO ESPECTRO"}));
}

void TestImportaBanco::testRepeatedPresentation_data()
{
    QTest::addColumn<int>("between"); // list rows between the presentation and its repetition
    QTest::addColumn<QString>("firstTarja");
    QTest::addColumn<QString>("firstHospital");
    QTest::addColumn<QString>("laterTarja");
    QTest::addColumn<QString>("laterHospital");
    QTest::addColumn<QString>("tarja"); // tar_tarja|tar_hospitalar

    QTest::newRow("next row") << 0 << ""
                              << "Não"
                              << "Venda Livre"
                              << "Não"
                              << "Venda Livre|0";
    // Far enough that the presentation is in the database before the repetition is read.
    QTest::newRow("thousands of rows later") << 3000 << ""
                                             << "Não"
                                             << "Venda Livre"
                                             << "Não"
                                             << "Venda Livre|0";
    // The later row has no prescription class but is marked as hospital-only. The class of the
    // first row must stay while the flag goes from 0 to 1, so the two values are completed
    // independently.
    QTest::newRow("thousands of rows later, hospital only") << 3000 << "Venda Livre"
                                                            << "Não"
                                                            << ""
                                                            << "Sim"
                                                            << "Venda Livre|1";
}

// A repeated row adds the bar code, the price and the prescription class that the first one lacked.
void TestImportaBanco::testRepeatedPresentation()
{
    QFETCH(int, between);
    QFETCH(QString, firstTarja);
    QFETCH(QString, firstHospital);
    QFETCH(QString, laterTarja);
    QFETCH(QString, laterHospital);
    QFETCH(QString, tarja);

    // Supplies the rows that will lie between the two under test, so the distance between them is
    // set by the data table.
    Fixture f = Fixture::large(between);
    const QString alfa = "11.111.111/0001-11";
    const QString presentation = "500 MG COM CT BL AL PLAS INC X 20";
    // substancia, cnpj, laboratorio, ean1, ean2, ean3, produto, apresentacao, classe, tipo, tarja, hospitalar, pmc18
    f.appendData({"PARACETAMOL", alfa, kAlfa, "7896016807442", "-", "-", "REPETIDO", presentation,
                  "N2B - ANALGÉSICOS NÃO NARCÓTICOS", "Similar", firstTarja, firstHospital, "-"});
    // Moves the row just appended to directly below the header. The repetition is appended after
    // this and stays last, so exactly the fixture's own rows lie between the two.
    f.rows.move(f.rows.size() - 1, f.headerRow + 1);
    // Here the known bar code is in EAN 2 and a new one in EAN 1. The known one must not be stored
    // again, and the new one must come after it despite being in an earlier column.
    f.appendData({"PARACETAMOL", alfa, kAlfa, "7890000000123", "7896016807442", "-", "REPETIDO", presentation,
                  "N2B - ANALGÉSICOS NÃO NARCÓTICOS", "Similar", laterTarja, laterHospital, "10.00"});
    const QString list = write(f, "xlsx", "lista.xlsx");
    QVERIFY2(!list.startsWith('!'), qPrintable(list));

    ImportSummary s;
    QVERIFY(importa(list, s));
    // The filler rows plus the two under test: 3000 between them gives 3002.
    QCOMPARE(s.rowsRead, between + 2);
    QCOMPARE(s.repeatedPresentations, 1);

    TDM dm;
    TSkinData skin;
    QVERIFY(openModule(dm, skin));
    Query& q = dm.qrProdutos;
    const QString join = "From apresentacao a Join produto p On p.pro_codigo = a.apr_codigo_pro ";
    // Ends with the ordering, so it has to be the last piece of a statement. The counting query
    // further down, which has no use for an ordering, spells out its own condition.
    const QString where = " Where p.pro_nome = 'REPETIDO' Order By 1, 2";
    reopen(q, "Select e.ean_ordem As A, e.ean_texto As B " + join +
                  "Join apresentacao_ean e On e.ean_codigo_apr = a.apr_codigo_dosavia" + where);
    // The first row's bar code keeps order 1, and the one that only the repetition brought gets 2.
    QCOMPARE(rowsOf(q, {"A", "B"}), (QStringList{"1|7896016807442", "2|7890000000123"}));
    // The 18 % column was "-" in the first row; the list's other PMC columns were there from the first.
    reopen(q, "Select r.ali_texto As A, x.pre_pmc As B " + join +
                  "Join apresentacao_preco x On x.pre_codigo_apr = a.apr_codigo_dosavia Join lista_aliquota r On "
                  "r.ali_codigo = x.pre_codigo_ali And r.ali_valor = 18 And r.ali_alc = 0" +
                  where);
    QCOMPARE(rowsOf(q, {"A", "B"}), QStringList{"18|10.00"});
    // Comparing the plain count with the count of distinct rates shows a price stored twice for
    // one rate: a duplicate would give "4|3" instead of "3|3".
    reopen(q, "Select Count(*) As A, Count(Distinct x.pre_codigo_ali) As B " + join +
                  "Join apresentacao_preco x On x.pre_codigo_apr = a.apr_codigo_dosavia Where p.pro_nome = "
                  "'REPETIDO'");
    QCOMPARE(rowsOf(q, {"A", "B"}), QStringList{"3|3"});
    reopen(q, "Select t.tar_tarja As A, t.tar_hospitalar As B " + join +
                  "Join apresentacao_tarja t On t.tar_codigo_apr = a.apr_codigo_dosavia" + where);
    QCOMPARE(rowsOf(q, {"A", "B"}), QStringList{tarja});
}

void TestImportaBanco::testEanTwiceInOneRow_data()
{
    QTest::addColumn<QString>("ean1");
    QTest::addColumn<QString>("ean2");
    QTest::addColumn<QString>("ean3");
    QTest::addColumn<QStringList>("stored"); // ean_ordem|ean_texto

    const QString x = "7896016807442";
    const QString y = "7890000000123";
    QTest::newRow("EAN 1 again in EAN 2") << x << x << "-" << QStringList{"1|" + x};
    // The third column repeats the first and is passed over, so the stored orders run 1, 2 without
    // a gap.
    QTest::newRow("EAN 1 again in EAN 3, another between") << x << y << x << QStringList{"1|" + x, "2|" + y};
    QTest::newRow("the same in all three") << x << x << x << QStringList{"1|" + x};
    // The copies differ only in the blanks around them, so the comparison has to be made on the
    // trimmed code.
    QTest::newRow("again with blanks around") << x << "  " + x + " "
                                              << "" << QStringList{"1|" + x};
    // The order counts stored bar codes, not columns: the placeholder in EAN 1 takes no number,
    // and the code from EAN 2 gets order 1.
    QTest::newRow("EAN 2 again in EAN 3, a placeholder first") << "-" << y << y << QStringList{"1|" + y};
}

// A row that names one bar code in two of its EAN columns stores it once, and the bar code finds the
// presentation once.
void TestImportaBanco::testEanTwiceInOneRow()
{
    QFETCH(QString, ean1);
    QFETCH(QString, ean2);
    QFETCH(QString, ean3);
    QFETCH(QStringList, stored);

    Fixture f = Fixture::sample();
    // substancia, cnpj, laboratorio, ean1, ean2, ean3, produto, apresentacao, classe, tipo
    f.appendData({"PARACETAMOL", "11.111.111/0001-11", kAlfa, ean1, ean2, ean3, "DUPLICADO",
                  "750 MG COM CT BL AL PLAS INC X 20", "N2B - ANALGÉSICOS NÃO NARCÓTICOS", "Similar"});
    const QString list = write(f, "xlsx", "lista.xlsx");
    QVERIFY2(!list.startsWith('!'), qPrintable(list));

    ImportSummary s;
    QVERIFY(importa(list, s));
    // A repeated bar code is not a faulty value, so leaving out the second copy must not show up
    // among the dropped ones.
    QCOMPARE(s.dropped, (QMap<QString, int>()));

    TDM dm;
    TSkinData skin;
    QVERIFY(openModule(dm, skin));
    Query& q = dm.qrProdutos;
    reopen(q, "Select e.ean_ordem As A, e.ean_texto As B From apresentacao a Join produto p On p.pro_codigo = "
              "a.apr_codigo_pro Join apresentacao_ean e On e.ean_codigo_apr = a.apr_codigo_dosavia Where "
              "p.pro_nome = 'DUPLICADO' Order By 1");
    QCOMPARE(rowsOf(q, {"A", "B"}), stored);
    reopen(q, "Select a.apr_codigo_pro As A, a.apr_codigo_dosavia As B From apresentacao a Join produto p On "
              "p.pro_codigo = a.apr_codigo_pro Where p.pro_nome = 'DUPLICADO'");
    // One text, "product|presentation". The search result is joined with the same bar further down
    // so that the two can be compared directly.
    const QStringList presentation = rowsOf(q, {"A", "B"});
    QCOMPARE(presentation.size(), 1);

    dm.Precos.carrega(QStringLiteral("18"));
    for (const QString& row : stored) {
        // Takes all that follows the first bar: "1|7896016807442" gives "7896016807442".
        const QString ean = row.section('|', 1);
        // Every row that the bar-code search looks at, not only its first.
        reopen(q, "Select Count(*) As A From apresentacao_ean e Where e.ean_codigo = " + ean);
        QCOMPARE(rowsOf(q, {"A"}), QStringList{"1"});
        // The result is optional, so it is checked before being dereferenced; the failure message
        // names the bar code that was not found.
        const std::optional<ListaPrecos::Achado> found = dm.Precos.localizaEan(ean);
        QVERIFY2(found, qPrintable(ean));
        QCOMPARE(QString::number(found->produto) + '|' + QString::number(found->apresentacao), presentation.first());
    }
    // The summary counts them so too; the sample's own presentations hold nine.
    QCOMPARE(s.eans, 9 + int(stored.size()));
}

void TestImportaBanco::testPathologies()
{
    const QString list = write(Fixture::sample(), "xlsx", "lista.xlsx");
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    const QString file = m_dir->filePath("patologias.csv");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("patologia;substância\r\n"
              "Dor;dipirona monoidratada\r\n"
              "Febre;DIPIRONA MONOIDRATADA\r\n"
              "Dor;ver também;Febre\r\n"
              "DOR;ver tambem;Cefaleia\r\n"
              "Infecção bacteriana;Amoxicilina tri-hidratada\r\n"
              "Infecção bacteriana;SUBSTÂNCIA QUE NÃO EXISTE\r\n"
              "só um campo\r\n");
    // Closed before the import, so that the text is on the disk and not still in the file's buffer
    // when the importer reads it.
    out.close();

    Importer importer;
    ImportSummary s;
    // importa() passes no pathologies file, so this test calls run() itself.
    try {
        s = importer.run({list, file, m_data});
    } catch (const ImportError& e) {
        QFAIL(qPrintable(e.text()));
    }
    // The four are Dor, Febre, Infecção bacteriana and Cefaleia. Cefaleia is named only in a "ver
    // tambem" line and still becomes a pathology. The two relations are Dor with Febre and Dor
    // with Cefaleia.
    QCOMPARE(s.pathologies, 4);
    QCOMPARE(s.relatedPathologies, 2);
    QCOMPARE(s.warnings.size(), 2);
    QVERIFY2(s.warnings.at(0).contains("linha 7") && s.warnings.at(0).contains("SUBSTÂNCIA QUE NÃO EXISTE"),
             qPrintable(s.warnings.join('\n')));
    QVERIFY(s.warnings.at(1).contains("linha 8"));

    TDM dm;
    TSkinData skin;
    QVERIFY(openModule(dm, skin));
    reopen(dm.qrPatologias, "Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Order BY "
                            "Patologia.pat_descricao");
    QCOMPARE(rowsOf(dm.qrPatologias, {"PAT_DESCRICAO"}),
             (QStringList{"Cefaleia", "Dor", "Febre", "Infecção bacteriana"}));
    const qint32 dor = codeOf(dm.qrPatologias, "PAT_DESCRICAO", "Dor", "PAT_CODIGO");
    // The file links Dor to a substance, not to products. The products found are the four that
    // contain dipirona, the same ones that checkSample() finds through the ingredient.
    QCOMPARE(productNames(dm, QString("Inner Join produto_patologia on (produto_patologia.prp_codigo_pro = "
                                      "Produto.pro_codigo) Where (produto_patologia.prp_codigo_pat = %1)")
                                  .arg(dor)),
             (QStringList{"ANALGIFLEX", kGenerico, "FEBRINA", "MIORRELAX"}));
    // PAT_VER_TAMBEM is a stored procedure that returns the codes related to the one given. The
    // statement has no Order By, so the names are sorted before they are compared.
    reopen(dm.qrPatologias, QString("Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Where "
                                    "(Patologia.pat_codigo = Any ( Select PAT_CODIGO From PAT_VER_TAMBEM(%1)))")
                                .arg(dor));
    QStringList related = rowsOf(dm.qrPatologias, {"PAT_DESCRICAO"});
    related.sort();
    QCOMPARE(related, (QStringList{"Cefaleia", "Febre"}));
}

void TestImportaBanco::testFailureKeepsOldDatabase_data()
{
    // The damage column is a keyword that testFailureKeepsOldDatabase() turns into a change of the
    // fixture or of the written bytes. The message need only be part of the importer's text, and a
    // %1 in it is replaced by the number of the damaged row.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");

    // Damage where a download went wrong: said as such, so that the user fetches the file again.
    QTest::newRow("xlsx cut short") << "xlsx"
                                    << "cut"
                                    << "o arquivo .xlsx está incompleto: baixe de novo";
    QTest::newRow("xlsx cut inside its directory") << "xlsx"
                                                   << "cut directory"
                                                   << "o arquivo .xlsx está incompleto: baixe de novo";
    QTest::newRow("web page saved as .xlsx") << "xlsx"
                                             << "web page"
                                             << "o arquivo é uma página da web, não a planilha: baixe de novo";
    QTest::newRow("web page after a comment") << "csv utf-8 bom"
                                              << "web page, comment first"
                                              << "o arquivo é uma página da web, não a planilha: baixe de novo";
    QTest::newRow("csv in UTF-16 with its mark") << "csv windows-1252"
                                                 << "utf-16le bom"
                                                 << "salve o arquivo como UTF-8 ou Windows-1252";
    QTest::newRow("csv in UTF-16 without a mark") << "csv windows-1252"
                                                  << "utf-16le"
                                                  << "salve o arquivo como UTF-8 ou Windows-1252";
    QTest::newRow("csv in big-endian UTF-16 without a mark") << "csv windows-1252"
                                                             << "utf-16be"
                                                             << "salve o arquivo como UTF-8 ou Windows-1252";
    // Bounds on what one row may make the reader keep; %1 is the row the damage is in.
    QTest::newRow("csv line without end") << "csv utf-8 bom"
                                          << "long line"
                                          << "linha %1: a linha passa de 65536 caracteres, o limite de uma linha";
    QTest::newRow("csv field without end") << "csv windows-1252"
                                           << "long field"
                                           << "linha %1: o campo 3 passa de 32768 caracteres, o limite de um campo";
    QTest::newRow("csv quoted field without end") << "csv utf-8 bom"
                                                  << "long quoted field"
                                                  << "linha %1: o campo 1 passa de 32768 caracteres, o limite de um "
                                                     "campo";
    QTest::newRow("xlsx nested too deep") << "xlsx inline"
                                          << "deep"
                                          << "linha %1: o arquivo .xlsx tem elementos aninhados em mais de 64 "
                                             "níveis, o limite, na parte xl/worksheets/sheet1.xml";
    // The sheet's compressed bytes garbled two thirds in: the error comes while the rows are read.
    QTest::newRow("xlsx damaged inside the sheet") << "xlsx"
                                                   << "garble sheet"
                                                   << "o arquivo .xlsx está corrompido ou incompleto";
    QTest::newRow("xls cut short") << "xls"
                                   << "cut"
                                   << "o arquivo .xls está corrompido ou incompleto";
    QTest::newRow("csv ending inside quotes") << "csv utf-8 bom"
                                              << "cut inside header"
                                              << "está truncado";
    QTest::newRow("csv ending inside a row") << "csv windows-1252"
                                             << "cut"
                                             << "está truncado";
    QTest::newRow("missing column") << "xlsx"
                                    << "no CNPJ"
                                    << "linha 8: falta a coluna CNPJ no cabeçalho da lista";
    QTest::newRow("not a spreadsheet") << "xlsx"
                                       << "binary"
                                       << "o arquivo não é uma planilha";
    QTest::newRow("no usable row") << "csv utf-8 bom"
                                   << "no products"
                                   << "nenhuma linha da lista pôde ser usada";
}

void TestImportaBanco::testFailureKeepsOldDatabase()
{
    QFETCH(QString, format);
    QFETCH(QString, damage);
    QFETCH(QString, message);

    // An earlier import.
    const QString good = write(Fixture::sample(), "csv utf-8 bom", "anterior.csv");
    QVERIFY2(!good.startsWith('!'), qPrintable(good));
    Importer importer;
    QVERIFY_THROWS_NO_EXCEPTION(importer.run({good, QString(), m_data}));
    const QString target = QDir(m_data).filePath(databaseFileName());
    const QByteArray before = digest(target);
    // Without this check, a database that was never written would give an empty digest both before
    // and after, and the comparison at the end would pass for nothing.
    QVERIFY(!before.isEmpty());

    // Damage comes in three stages: some kinds change the fixture's cells before it is written,
    // one edits a part inside the .xlsx, and the others alter the bytes of the finished file. A
    // keyword matching no branch would leave the list good and make the test fail at QFAIL.
    Fixture f = Fixture::sample();
    if (damage == "no CNPJ") {
        f.removeColumn("CNPJ");
    } else if (damage == "no products") {
        for (int r = f.headerRow + 1; r < f.rows.size(); ++r) {
            // Rows above the header or below the list can be shorter, so the size is checked
            // before the product column, index 8, is touched. With that column empty in all rows,
            // none of them can be imported.
            if (f.rows[r].size() > 8) {
                f.rows[r][8].text.clear();
            }
        }
    }
    QString list = write(f, format, "lista");
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    int at = 0; // the row the damage is in
    if (damage == "deep") {
        // 65 elements open inside a cell of the first row naming the laboratory.
        for (int r = 0; r < f.rows.size() && at == 0; ++r) {
            for (const Fixture::Cell& cell : f.rows.at(r)) {
                if (cell.text == kAlfa) {
                    at = r + 1;
                    break;
                }
            }
        }
        // The header's own row number is headerRow + 1, so the damage must lie below it. That also
        // fails when the laboratory was not found and at is still 0.
        QVERIFY(at > f.headerRow + 1);
        const QString error =
            Fixture::replaceInXlsx(list, "<t>" + kAlfa + "</t>", "<t>" + QString("<a>").repeated(65) + "</t>");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    if (damage == "cut") {
        // Keeps the first two thirds: 9000 bytes would become 6000. For a zip this removes the
        // directory at its end, and for the CSV it breaks off in the middle of a row.
        bytes.truncate(bytes.size() * 2 / 3);
    } else if (damage == "cut directory") {
        // The zip's directory comes last: cut in it, after every part's data.
        const qsizetype directory = bytes.lastIndexOf("PK\x01\x02");
        QVERIFY(directory > 0);
        // lastIndexOf() finds the last entry of the directory, and ten bytes reach past its
        // four-byte signature but not to the end of its fixed fields. The end record, which
        // follows the directory, is lost as well.
        bytes.truncate(directory + 10);
    } else if (damage == "web page") {
        bytes = "\r\n<!DOCTYPE html>\r\n<html lang=\"pt-BR\"><head><title>Erro 404</title></head>\r\n<body>Página "
                "não encontrada</body></html>\r\n";
    } else if (damage == "web page, comment first") {
        bytes = "\xEF\xBB\xBF<!-- gerado pelo portal -->\n<HTML>\n<BODY>Sessão expirada</BODY></HTML>\n";
    } else if (damage.startsWith("utf-16")) {
        // fromLatin1() gives one character per byte, so the high half is 0 throughout. The letter
        // A becomes 41 00 in little-endian order and 00 41 in big-endian order, a pattern that can
        // be recognised even without a byte order mark.
        const QString text = QString::fromLatin1(bytes); // the list's Windows-1252 bytes, accents aside
        QByteArray wide;
        if (damage == "utf-16le bom") {
            wide = "\xFF\xFE";
        }
        for (const QChar c : text) {
            const char low = char(c.unicode() & 0xFF);
            const char high = char(c.unicode() >> 8);
            if (damage == "utf-16be") {
                wide.append(high).append(low);
            } else {
                wide.append(low).append(high);
            }
        }
        bytes = wide;
    } else if (damage == "long line" || damage == "long field" || damage == "long quoted field") {
        // One more row below the list's: a line of many short fields, a field of 40,000 characters, or a
        // quote never closed inside the limit.
        if (!bytes.endsWith('\n')) {
            // Ends the last line if it is still open, so that the damaged row starts on a line of
            // its own and the count below is right.
            bytes += "\r\n";
        }
        // With the previous lines all ended, the number of line feeds is the number of rows before
        // this one: after 22 of them comes row 23.
        at = int(bytes.count('\n')) + 1;
        if (damage == "long line") {
            // 80,000 characters exceed the line limit of 65536, while each field holds a single
            // character, so the field limit cannot be what stops the reader.
            bytes += QByteArray("x;").repeated(40000) + "\r\n";
        } else if (damage == "long field") {
            // 40,000 characters are above the field limit of 32768, but the line up to that point
            // is still below 65536, so the field's message comes first. Two short fields precede
            // it, hence "campo 3".
            bytes += "a;b;" + QByteArray(40000, 'c') + ";d\r\n";
        } else {
            // The quote never closes, so the line breaks belong to the field: 12000 times 3
            // characters make 36000, over the limit of 32768, all in field 1 of the row where the
            // quote opened.
            bytes += "\"" + QByteArray("e\r\n").repeated(12000);
        }
    } else if (damage == "cut inside header") {
        bytes.truncate(bytes.indexOf("(STATUS DO PRODUTO)"));
    } else if (damage == "garble sheet") {
        // The local header of the sheet's part, then its data up to the next part's header.
        const qsizetype name = bytes.indexOf("xl/worksheets/sheet1.xml");
        // A zip's local header has 30 fixed bytes followed by the part's name, so its signature
        // must stand exactly 30 bytes before the name found.
        QVERIFY(name >= 30 && bytes.mid(name - 30, 4) == "PK\x03\x04");
        const auto le16 = [&](qsizetype at) {
            return qsizetype(uchar(bytes[at])) | qsizetype(uchar(bytes[at + 1])) << 8;
        };
        // The two lengths at the end of the fixed header, of the name and of the extra field, are
        // little-endian 16-bit values 4 and 2 bytes before the name. The compressed data begins
        // after both.
        const qsizetype begin = name + le16(name - 4) + le16(name - 2);
        const qsizetype end = bytes.indexOf("PK", begin);
        QVERIFY(end > begin + 16);
        const qsizetype at = begin + (end - begin) * 2 / 3;
        // Eight bytes replace eight, so the file keeps its length and the directory's offsets stay
        // right. The zip still opens, and the damage appears only when the sheet is unpacked.
        bytes.replace(at, 8, QByteArray(8, '\xff'));
    } else if (damage == "binary") {
        bytes = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") + QByteArray(64, '\0');
    }
    // Emptied before writing, because several kinds of damage make the content shorter and the old
    // tail would otherwise remain. Closing it then puts the bytes on the disk before the importer
    // opens the file.
    file.resize(0);
    file.write(bytes);
    file.close();

    // QString::arg() prints a warning when the text has no placeholder, so it is called just for
    // the messages that have one.
    if (message.contains("%1")) {
        message = message.arg(at);
    }
    try {
        importer.run({list, QString(), m_data});
        QFAIL("the import did not fail");
    } catch (const ImportError& e) {
        QVERIFY2(e.text().contains(message), qPrintable(e.text()));
    }
    QCOMPARE(digest(target), before);
    // Hidden entries are listed because the temporary database has a name that starts with a dot;
    // without the flag a leftover one would go unnoticed.
    QCOMPARE(QDir(m_data).entryList(QDir::Files | QDir::Hidden), QStringList{"mxskin99.skn"});
}

void TestImportaBanco::testOutOfMemory_data()
{
    QTest::addColumn<QString>("when"); // the progress line at which memory runs out

    QTest::newRow("at the end of the list") << "Lendo a lista";
    QTest::newRow("while the database is written") << "Gravando o banco de dados";
}

// Memory that runs out during an import (here the progress report's, while the temporary database exists)
// ends it with its own sentence; the database that was there stays, and the temporary file and the lock go.
void TestImportaBanco::testOutOfMemory()
{
    QFETCH(QString, when);

    const QString good = write(Fixture::sample(), "xlsx", "anterior.xlsx");
    QVERIFY2(!good.startsWith('!'), qPrintable(good));
    QVERIFY_THROWS_NO_EXCEPTION(Importer().run({good, QString(), m_data}));
    const QString target = QDir(m_data).filePath(databaseFileName());
    const QByteArray before = digest(target);
    QVERIFY(!before.isEmpty());

    Importer importer;
    bool temporaryExisted = false;
    // The importer calls progress from within run(), so an exception thrown here rises through the
    // importer as if its own code had run out of memory. The text is compared by its beginning, as
    // the line may go on.
    importer.progress = [&](const QString& line) {
        if (line.startsWith(when)) {
            temporaryExisted = !QDir(m_data).entryList({".mxskin99.skn.*.tmp"}, QDir::Files | QDir::Hidden).isEmpty();
            throw std::bad_alloc();
        }
    };
    try {
        importer.run({good, QString(), m_data});
        QFAIL("the import did not fail");
    } catch (const ImportError& e) {
        QCOMPARE(e.text(), QStringLiteral("memória insuficiente para ler a lista"));
    }
    // Proves that the failure came at a moment when there was a temporary file to remove;
    // otherwise the check of the folder below would show nothing about the clean-up. It also fails
    // when no progress line began with the expected words.
    QVERIFY(temporaryExisted);
    QCOMPARE(digest(target), before);
    QCOMPARE(QDir(m_data).entryList(QDir::Files | QDir::Hidden), QStringList{"mxskin99.skn"});
}

// A second import into the folder while the first is under way (here started from the first's progress
// report) ends at once and says so; the first goes on and writes its database.
void TestImportaBanco::testSecondImportWhileOneRuns()
{
    const QString list = write(Fixture::sample(), "csv utf-8 bom", "lista.csv");
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    Importer first;
    QString second;
    int reports = 0;
    first.progress = [&](const QString&) {
        // Only the first report starts the second import. It runs inside the callback, on the same
        // thread, so the first import is certainly still under way when the second one tries.
        if (reports++ == 0) {
            try {
                Importer().run({list, QString(), m_data});
                second = "gravado";
            } catch (const ImportError& e) {
                // Caught here, inside the callback: an ImportError that escaped would pass through
                // the first import's run() and end that one too.
                second = e.text();
            }
        }
    };
    ImportSummary summary;
    QVERIFY_THROWS_NO_EXCEPTION(summary = first.run({list, QString(), m_data}));
    // If progress were never called, no second import would have been tried. This makes that case
    // visible before the message is compared.
    QVERIFY(reports > 0);
    QCOMPARE(second, QStringLiteral("já há uma importação em andamento nesta pasta (%1)").arg(m_data));
    QCOMPARE(summary.products, 8);
    QCOMPARE(QDir(m_data).entryList(QDir::Files | QDir::Hidden), QStringList{"mxskin99.skn"});
    // The lock went with the first: the next import runs.
    QVERIFY_THROWS_NO_EXCEPTION(Importer().run({list, QString(), m_data}));
}

void TestImportaBanco::testProgram_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("fromConfig");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    // The first two rows have the same outcome and differ in how the program learns the folder:
    // from --saida or from the user's configuration. The expected text is looked for on standard
    // output when the exit code is 0 and on standard error otherwise.
    QTest::newRow("a good list") << false << false << 0 << "Produtos: 8\n";
    QTest::newRow("the folder that the user's Zelquimo.INI names") << false << true << 0 << "Produtos: 8\n";
    QTest::newRow("a missing column") << true << false << 1
                                      << "linha 8: falta a coluna APRESENTAÇÃO no cabeçalho da lista\nO banco de "
                                         "dados não foi alterado.";
}

void TestImportaBanco::testProgram()
{
    QFETCH(bool, damaged);
    QFETCH(bool, fromConfig);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    Fixture f = Fixture::sample();
    if (damaged) {
        f.removeColumn("APRESENTAÇÃO");
    }
    const QString list = write(f, "xlsx", "lista.xlsx");
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    QStringList arguments{list, "--saida", m_data};
    QProcess program;
    if (fromConfig) {
        // The user's own Zelquimo.INI, naming the folder Windows style.
        const QString config = m_dir->filePath("config");
        QVERIFY(QDir().mkpath(config + "/zelquimo"));
        QString caminho = m_data;
        // replace() changes caminho, a copy, and returns it, so m_data keeps its slashes for the
        // checks below. "/tmp/x/dados" is written as "\\tmp\\x\\dados", and the program has to
        // turn it back into a path that exists here.
        TestDatabase::writeConfig(config + "/zelquimo", caminho.replace('/', '\\'));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set in the child's environment alone, so neither this process nor the real user's
        // configuration is touched.
        environment.insert("XDG_CONFIG_HOME", config);
        program.setProcessEnvironment(environment);
        // Without --saida, the configuration is the only source of the folder.
        arguments = QStringList{list};
    }
    program.start(QStringLiteral(ZELQUIMO_IMPORTA_EXE), arguments);
    // Waits up to two minutes. It also gives false when the program could not be started, so a
    // wrong path fails here and not at the exit code.
    QVERIFY(program.waitForFinished(120000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    // The data folder starts empty, so the database must be there exactly when the program reports
    // success; a refused list leaves none behind.
    QCOMPARE(QFile::exists(QDir(m_data).filePath(databaseFileName())), exitCode == 0);
}

void TestImportaBanco::testPublishedShapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("edition");
    QTest::addColumn<bool>("notesLast"); // the notes' sheet after the list's

    const QDate november9(2026, 11, 9);
    // The file name carries a day later than the notes' sheet does, and the edition expected is
    // the one in the notes: the name is not preferred when the list states its own date.
    QTest::newRow("two sheets, the date on the notes' sheet")
        << int(Fixture::Published::TwoSheets) << "xlsx"
        << "lista_pmc_20261110_111901662.xlsx" << november9 << false;
    QTest::newRow("two sheets, .xls") << int(Fixture::Published::TwoSheets) << "xls"
                                      << "lista.xls" << november9 << false;
    QTest::newRow("one sheet, notes above the header") << int(Fixture::Published::NotesAbove) << "xlsx"
                                                       << "lista.xlsx" << november9 << false;
    QTest::newRow("two sheets, the notes' sheet last") << int(Fixture::Published::TwoSheets) << "xlsx"
                                                       << "lista.xlsx" << november9 << true;
    QTest::newRow("two sheets, the notes' sheet last, .xls") << int(Fixture::Published::TwoSheets) << "xls"
                                                             << "lista.xls" << november9 << true;
    // An invalid QDate is the expected edition: a list with no date in its contents or its name is
    // imported all the same.
    QTest::newRow("open data, no date anywhere") << int(Fixture::Published::OpenData) << "csv utf-8 bom"
                                                 << "TA_PRECO_MEDICAMENTO.csv" << QDate() << false;
    QTest::newRow("open data, the date of the file name")
        << int(Fixture::Published::OpenData) << "csv utf-8 bom"
        << "xls_conformidade_site_20261109_101512345.csv" << november9 << false;
}

// Every price kept, exact, with its exemption; the hospital-only row without a PMC and with its factory price;
// the codes and the year not sold stored; only the one value that is no price counted.
void TestImportaBanco::testPublishedShapes()
{
    QFETCH(int, shape);
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QDate, edition);
    QFETCH(bool, notesLast);

    Fixture f = Fixture::published(Fixture::Published(shape));
    // Moves the notes' sheets behind the list's. The copy has to be made before sheetsBefore is
    // cleared.
    if (notesLast) {
        f.sheetsAfter = f.sheetsBefore;
        f.sheetsBefore.clear();
    }
    const QString list = write(f, format, name);
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    ImportSummary s;
    QVERIFY(importa(list, s));
    QCOMPARE(s.products, 8);
    QCOMPARE(s.presentations, 8);
    QCOMPARE(s.skipped, (QMap<QString, int>{{"PRODUTO vazio", 1}})); // the source's line below the list
    QCOMPARE(s.edition, edition);
    QCOMPARE(s.rates, (QStringList{"0%", "18%", "18% ALC", "20,5%", "22% ALC"}));
    // The one cell that is neither a price nor a placeholder, with its row.
    const int morfex = f.headerRow + 1 + 6 + 1;
    // The fixture's one bad price belongs to MORFEX, the seventh row below the header. With the
    // values below, this shows that a bad price is dropped alone and the rest of its row is
    // stored.
    QCOMPARE(s.dropped, (QMap<QString, int>{{"PMC que não é um número", 1}}));
    QCOMPARE(s.droppedRows.value("PMC que não é um número"), QList<int>{morfex});
    // Seven of the eight: HOSPITALIX has no consumer price. MORFEX counts, as it lost one price
    // and kept the others.
    QCOMPARE(s.presentationsWithPrice, 7);

    TDM dm;
    TSkinData skin;
    QVERIFY(openModule(dm, skin));
    Query& q = dm.qrProdutos;
    // Each value that may be missing is wrapped in Coalesce, since in SQL a single null would make
    // the whole concatenated text null. Appending '' turns the numbers into text first. The join
    // on lista_aliquota fixes the plain 18 % rate, so both price joins look at that one rate and a
    // product without a price still gives its row.
    reopen(q,
           "Select p.pro_nome As A, Coalesce(x.pre_pmc || '', '') || '|' || "
           "Coalesce(f.pf_valor || '', '') || '|' || Coalesce(r.reg_isento_icms, '') || '|' || "
           "Coalesce(r.reg_nao_comerc_ano, '') || '|' || Coalesce(r.reg_registro, '') || '|' || "
           "Coalesce(r.reg_ggrem, '') || '|' || Coalesce(t.tar_tarja, '') || '|' || t.tar_hospitalar As B "
           "From apresentacao a Join produto p On p.pro_codigo = a.apr_codigo_pro "
           "Join lista_aliquota l On l.ali_valor = 18 And l.ali_alc = 0 "
           "Left Join apresentacao_preco x On x.pre_codigo_apr = a.apr_codigo_dosavia And "
           "x.pre_codigo_ali = l.ali_codigo "
           "Left Join apresentacao_pf f On f.pf_codigo_apr = a.apr_codigo_dosavia And f.pf_codigo_ali = l.ali_codigo "
           "Left Join apresentacao_registro r On r.reg_codigo_apr = a.apr_codigo_dosavia "
           "Left Join apresentacao_tarja t On t.tar_codigo_apr = a.apr_codigo_dosavia Order By 1");
    QCOMPARE(rowsOf(q, {"A", "B"}),
             (QStringList{
                 "HOSPITALIX||812.40|0||1000000000202|500000000000102|Tarja Vermelha sob restrição|1",
                 "INCOGNIL|7663.54|6000.00|1||1000000000204|500000000000104|- (*)|0",
                 "ISENTOL|54.23|40.00|1||1000000000200|500000000000100|Tarja Vermelha(*)|0",
                 "LIVREX|13.45|10.00|0||1000000000205|500000000000105|Venda Livre|0",
                 "MILHAREX|1234.56|2504.84|0||1000000000201|500000000000101|Tarja Vermelha|0",
                 "MORFEX||20.00|0||1000000000206|500000000000106|Tarja Preta|0",
                 "PARADOX|8.99|6.10|0|2025|1000000000203|500000000000103|Tarja Sem Tarja|0",
                 "SEMTARJA|4.50|3.00|0||1000000000207|500000000000107|Sem informações de tarja (*)|0",
             }));
    // The hospital-only row has no PMC in any column; the exempt one has all five.
    reopen(q, "Select p.pro_nome As A, Count(x.pre_pmc) As B From apresentacao a Join produto p On p.pro_codigo = "
              "a.apr_codigo_pro Left Join apresentacao_preco x On x.pre_codigo_apr = a.apr_codigo_dosavia "
              "Where p.pro_nome In ('HOSPITALIX', 'ISENTOL', 'MORFEX') Group By 1 Order By 1");
    // Count() over a column skips nulls, so the outer join's empty row counts as 0 for HOSPITALIX,
    // where Count(*) would give 1. MORFEX has 4 of the 5 rates because of its one bad price.
    QCOMPARE(rowsOf(q, {"A", "B"}), (QStringList{"HOSPITALIX|0", "ISENTOL|5", "MORFEX|4"}));
    // The substance list with ';' inside one cell.
    reopen(dm.qrPrincipioAtivo);
    QVERIFY(rowsOf(dm.qrPrincipioAtivo, {"SAL_NOME"}).contains("CLORIDRATO DE ISENTOL"));
}

void TestImportaBanco::testWrongListRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");

    const QString pmvg = "este arquivo é a lista de preços ao governo (PMVG); baixe a lista de preços ao consumidor "
                         "(PMC)";
    QTest::newRow("the government's list, .xlsx") << "xlsx"
                                                  << "PMVG" << pmvg;
    QTest::newRow("the government's list, .csv") << "csv utf-8 bom"
                                                 << "PMVG" << pmvg;
    QTest::newRow("factory prices only")
        << "xlsx"
        << "no PMC"
        << "este arquivo não tem os preços máximos ao consumidor (nenhuma coluna PMC); baixe a lista de preços ao "
           "consumidor (PMC)";
}

void TestImportaBanco::testWrongListRefused()
{
    QFETCH(QString, format);
    QFETCH(QString, damage);
    QFETCH(QString, message);

    const QString good = write(Fixture::published(Fixture::Published::TwoSheets), "xlsx", "anterior.xlsx");
    QVERIFY2(!good.startsWith('!'), qPrintable(good));
    ImportSummary s;
    QVERIFY(importa(good, s));
    const QString target = QDir(m_data).filePath(databaseFileName());
    const QByteArray before = digest(target);
    QVERIFY(!before.isEmpty());

    Fixture f = Fixture::published(Fixture::Published::Government);
    // Removing the four government price columns leaves the factory prices, so the importer has to
    // give its other message, about having no PMC column at all.
    if (damage == "no PMC") {
        for (const char* title : {"PMVG Sem Impostos", "PMVG 0%", "PMVG 18%", "PMVG 20,5%"}) {
            f.removeColumn(title);
        }
    }
    // Derives the extension from the format: "csv utf-8 bom" gives "csv". For "xlsx" there is no
    // blank, indexOf() is -1, and left() with a negative count returns the whole string. The name
    // says pmvg in both kinds of damage although the messages differ, so the name alone cannot
    // decide the answer.
    const QString list = write(f, format, "lista_pmvg_20261109_111901662." + format.left(format.indexOf(' ')).left(4));
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    try {
        Importer().run({list, QString(), m_data});
        QFAIL("the import did not fail");
    } catch (const ImportError& e) {
        QCOMPARE(e.text(), message);
    }
    QCOMPARE(digest(target), before);
    QCOMPARE(QDir(m_data).entryList(QDir::Files | QDir::Hidden), QStringList{"mxskin99.skn"});
}

void TestImportaBanco::testCodes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("stored");  // "null" for none
    QTest::addColumn<QString>("dropped"); // the kind counted, or empty

    QTest::newRow("registration, blanks around") << "REGISTRO"
                                                 << " 1000000000200 "
                                                 << "1000000000200" << QString();
    QTest::newRow("registration, a dash") << "REGISTRO"
                                          << "-"
                                          << "null" << QString();
    QTest::newRow("registration, too short") << "REGISTRO"
                                             << "123"
                                             << "null"
                                             << "REGISTRO que não tem 13 dígitos";
    // The blank at the end of the title is part of it: testCodes() finds the column by exact
    // comparison with the fixture's header.
    QTest::newRow("GGREM, empty") << "CÓDIGO GGREM "
                                  << ""
                                  << "null" << QString();
    // The value has the right length but ends in the letter O instead of a zero, so a check of the
    // length alone would let it through.
    QTest::newRow("GGREM, a letter") << "CÓDIGO GGREM "
                                     << "50000000000010O"
                                     << "null"
                                     << "CÓDIGO GGREM que não tem 15 dígitos";
}

void TestImportaBanco::testCodes()
{
    QFETCH(QString, column);
    QFETCH(QString, written);
    QFETCH(QString, stored);
    QFETCH(QString, dropped);

    Fixture f = Fixture::published(Fixture::Published::TwoSheets);
    const qsizetype at = std::find_if(f.rows[f.headerRow].begin(), f.rows[f.headerRow].end(),
                                      [&](const Fixture::Cell& c) { return c.text == column; }) -
                         f.rows[f.headerRow].begin();
    // When no title matches, find_if() returns the end and the distance equals the row's size;
    // stopping here avoids writing past the row.
    QVERIFY(at < f.rows[f.headerRow].size());
    f.rows[f.headerRow + 1][at].text = written; // ISENTOL
    const QString list = write(f, "xlsx", "lista.xlsx");
    QVERIFY2(!list.startsWith('!'), qPrintable(list));
    ImportSummary s;
    QVERIFY(importa(list, s));
    // With nothing expected, the lookup uses an empty key, which gives the default 0. The whole
    // map cannot be compared with an empty one, because this fixture always brings one bad price
    // of its own.
    QCOMPARE(s.dropped.value(dropped), dropped.isEmpty() ? 0 : 1);
    if (!dropped.isEmpty()) {
        // The changed cell is in the row with index headerRow + 1, which is number headerRow + 2
        // when counted from 1.
        QCOMPARE(s.droppedRows.value(dropped), QList<int>{f.headerRow + 2});
    }

    TDM dm;
    TSkinData skin;
    QVERIFY(openModule(dm, skin));
    const QString field = column == "REGISTRO" ? "r.reg_registro" : "r.reg_ggrem";
    // A missing code is replaced by the word "null", so that the test can tell a stored null from
    // a stored empty text; both would otherwise read back as empty.
    reopen(dm.qrProdutos, "Select Coalesce(" + field +
                              ", 'null') As A From apresentacao a Join produto p On p.pro_codigo = a.apr_codigo_pro "
                              "Join apresentacao_registro r On r.reg_codigo_apr = a.apr_codigo_dosavia "
                              "Where p.pro_nome = 'ISENTOL'");
    QCOMPARE(rowsOf(dm.qrProdutos, {"A"}), QStringList{stored});
}

QTEST_GUILESS_MAIN(TestImportaBanco)
#include "TestImportaBanco.moc"
