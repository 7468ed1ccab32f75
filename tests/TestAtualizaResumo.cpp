// The import's summary as the command line and the window print it: counts in the singular for one and in the
// plural for any other number, the rows that a reason names as "linha 42" or "linhas 42, 43".

#include "Importer.h"
#include "ListaFixture.h"

#include <functional>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Fill = std::function<void(ImportSummary&)>;
// Lets a Fill travel in a QVariant, as addColumn and QFETCH need for a column of this type. It
// must stand at global scope, before the first use.
Q_DECLARE_METATYPE(Fill)

class TestAtualizaResumo : public QObject
{
    Q_OBJECT

private slots:
    void countsAgreeWithTheirNumber_data();
    void countsAgreeWithTheirNumber();
    void commandLinePrintsTheSameWording();
};

// Each row pairs a function that sets a few fields of the summary with the piece of text that must
// then appear. Fields a row leaves alone keep the values countsAgreeWithTheirNumber() gives them
// or their defaults, hence the 7 presentations and the zeros in the expected lines.
void TestAtualizaResumo::countsAgreeWithTheirNumber_data()
{
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<QString>("line");

    // n is captured by value: the Fill runs later, in the test function, when this call's argument
    // is long gone.
    auto rows = [](int n) { return Fill([n](ImportSummary& s) { s.rowsRead = n; }); };
    // Zero takes the plural, as the rows for prices without a column also expect.
    QTest::newRow("no data row") << rows(0) << "cabeçalho na linha 3, 0 linhas de dados\n";
    QTest::newRow("one data row") << rows(1) << "cabeçalho na linha 3, 1 linha de dados\n";
    QTest::newRow("two data rows") << rows(2) << "cabeçalho na linha 3, 2 linhas de dados\n";
    QTest::newRow("one repeated row") << Fill([](ImportSummary& s) { s.repeatedPresentations = 1; })
                                      << "Apresentações: 7 (1 linha repetia uma apresentação)\n";
    QTest::newRow("repeated rows") << Fill([](ImportSummary& s) { s.repeatedPresentations = 3; })
                                   << "Apresentações: 7 (3 linhas repetiam uma apresentação)\n";
    QTest::newRow("one row without class")
        << Fill([](ImportSummary& s) { s.rowsWithoutClass = 1; }) << "(1 linha sem classe terapêutica reconhecível)\n";
    QTest::newRow("rows without class") << Fill([](ImportSummary& s) { s.rowsWithoutClass = 12; })
                                        << "(12 linhas sem classe terapêutica reconhecível)\n";
    // Two codes in both rows: the noun has to follow the number of presentations, 1 or 2, and not
    // the number of codes.
    QTest::newRow("bar codes in one presentation")
        << Fill([](ImportSummary& s) { s.eans = 2, s.presentationsWithEan = 1; })
        << "Códigos de barras (EAN): 2, em 1 apresentação\n";
    QTest::newRow("bar codes in two presentations")
        << Fill([](ImportSummary& s) { s.eans = 2, s.presentationsWithEan = 2; })
        << "Códigos de barras (EAN): 2, em 2 apresentações\n";
    QTest::newRow("one price, one column")
        << Fill([](ImportSummary& s) { s.presentationsWithPrice = 1, s.rates = QStringList{"18%"}; })
        << "Preços máximos ao consumidor: 1 apresentação com preço, coluna 18%\n";
    // Two nouns in one line agree separately: "apresentações" with the 5, "colunas" with the two
    // entries in rates.
    QTest::newRow("prices, two columns") << Fill([](ImportSummary& s) {
        s.presentationsWithPrice = 5, s.rates = QStringList{"18%", "18% ALC"};
    }) << "Preços máximos ao consumidor: 5 apresentações com preço, colunas 18%, 18% ALC\n";
    QTest::newRow("no price column") << Fill([](ImportSummary&) {})
                                     << "Preços máximos ao consumidor: 0 apresentações com preço, nenhuma coluna\n";
    QTest::newRow("one related pathology")
        << Fill([](ImportSummary& s) { s.relatedPathologies = 1; }) << "0 produto-patologia, 1 patologia relacionada\n";
    QTest::newRow("related pathologies") << Fill([](ImportSummary& s) { s.relatedPathologies = 4; })
                                         << "0 produto-patologia, 4 patologias relacionadas\n";
    // `skipped` holds the count for each reason and `skippedRows` the row numbers to name. The
    // heading gives the total, the indented line the single reason.
    QTest::newRow("one row skipped") << Fill([](ImportSummary& s) {
        s.skipped["sem produto"] = 1;
        s.skippedRows["sem produto"] = {42};
    }) << "Linhas ignoradas: 1\n  sem produto: 1 (linha 42)\n";
    QTest::newRow("two rows skipped") << Fill([](ImportSummary& s) {
        s.skipped["sem produto"] = 2;
        s.skippedRows["sem produto"] = {42, 43};
    }) << "Linhas ignoradas: 2\n  sem produto: 2 (linhas 42, 43)\n";
    // Only one row is named for a count of 5: the plural "linhas" follows the count, not the
    // length of the list, and ", ..." shows that more rows exist than are named.
    QTest::newRow("more skipped than listed") << Fill([](ImportSummary& s) {
        s.skipped["sem produto"] = 5;
        s.skippedRows["sem produto"] = {42};
    }) << "  sem produto: 5 (linhas 42, ...)\n";
    // Values left out follow the same pattern as skipped rows, from their own pair of maps and
    // under their own heading.
    QTest::newRow("one value left out") << Fill([](ImportSummary& s) {
        s.dropped["EAN inválido"] = 1;
        s.droppedRows["EAN inválido"] = {7};
    }) << "Valores deixados de fora: 1\n  EAN inválido: 1 (linha 7)\n";
    QTest::newRow("values left out") << Fill([](ImportSummary& s) {
        s.dropped["EAN inválido"] = 3;
        s.droppedRows["EAN inválido"] = {7, 9, 11};
    }) << "Valores deixados de fora: 3\n  EAN inválido: 3 (linhas 7, 9, 11)\n";
}

void TestAtualizaResumo::countsAgreeWithTheirNumber()
{
    QFETCH(Fill, fill);
    QFETCH(QString, line);
    ImportSummary summary;
    summary.format = QStringLiteral("xlsx");
    summary.sheet = QStringLiteral("Planilha1");
    // Printed as it stands, "linha 3": the summary counts rows from 1, whereas the fixture's
    // headerRow is an index.
    summary.headerRow = 3;
    summary.presentations = 7;
    // Runs last, so that a row may override any value set above.
    fill(summary);
    const QString text = summary.text();
    // Only a piece of the text is compared. The \n that ends each expected piece makes sure
    // nothing follows it on its line.
    QVERIFY2(text.contains(line), qPrintable(text));
}

// The command line's summary of a list of one row, as a terminal shows it.
void TestAtualizaResumo::commandLinePrintsTheSameWording()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ListaFixture list = ListaFixture::sample();
    // Keeps everything down to the header and drops the sample's data rows, so that the row added
    // next is the only one.
    list.rows = list.rows.mid(0, list.headerRow + 1);
    list.appendData({"AMOXICILINA TRI-HIDRATADA", "11.111.111/0001-11", "LABORATÓRIO ALFA LTDA", "7890000000062", "-",
                     "-", "AMOXALFA", "500 MG CAP GEL DURA CT BL AL PLAS INC X 21",
                     "J1C - PENICILINAS DE AMPLO ESPECTRO", "Novo"});
    // Taking out these two price columns leaves 18% as the only one, which the singular "coluna
    // 18%" below depends on.
    list.removeColumn(QStringLiteral("PMC 0 %"));
    list.removeColumn(QStringLiteral("PMC 18 % ALC"));
    const QString path = dir.filePath(QStringLiteral("lista.xlsx"));
    QCOMPARE(list.writeXlsx(path), QString());
    QProcess program;
    // Runs the real program in a process of its own, with the temporary folder as its output, so
    // the database it writes goes when `dir` does.
    program.start(QStringLiteral(ZELQUIMO_IMPORTA_EXE), {path, QStringLiteral("--saida"), dir.path()});
    // False as well when the program could not be started, so a wrong path fails here and not at
    // the text checks.
    QVERIFY(program.waitForFinished(120000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(out.contains(QStringLiteral(", 1 linha de dados\n")), qPrintable(out));
    // The row has one bar code; the "-" in the other two code columns must not be counted.
    QVERIFY2(out.contains(QStringLiteral("Códigos de barras (EAN): 1, em 1 apresentação\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Preços máximos ao consumidor: 1 apresentação com preço, coluna 18%\n")),
             qPrintable(out));
}

// No window is shown, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestAtualizaResumo)
#include "TestAtualizaResumo.moc"
