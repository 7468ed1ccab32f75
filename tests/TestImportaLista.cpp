#include "Catalogue.h"
#include "Importer.h"
#include "ImportError.h"
#include "ListaFixture.h"
#include "PriceList.h"
#include "SheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Fixture = ListaFixture;

struct Outcome
{
    int used = 0;
    QList<QPair<int, QString>> skipped; // row, reason
    QString error;                      // the ImportError's text, if one was raised
    int headerRow = 0;
};

// Reads a list file as the importer does, up to the mapping.
Outcome readList(const QString& path)
{
    Outcome out;
    try {
        const auto reader = SheetReader::open(path);
        PriceList list(*reader);
        list.findHeader();
        out.headerRow = list.headerRow();
        Catalogue catalogue(Importer::groupNames());
        ListRecord record;
        QString reason;
        while (list.next(record, reason)) {
            if (reason.isEmpty()) {
                reason = catalogue.add(record);
            }
            if (reason.isEmpty()) {
                ++out.used;
            } else {
                out.skipped << qMakePair(record.row, reason);
            }
        }
    } catch (const ImportError& e) {
        out.error = e.text();
    }
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample list has ten usable rows and three that are skipped.
constexpr int kSampleUsed = 10;

} // namespace

class TestImportaLista : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void testHeaderSpellings_data();
    void testHeaderSpellings();
    void testMissingColumn_data();
    void testMissingColumn();
    void testNoHeader_data();
    void testNoHeader();
    void testRowProblems_data();
    void testRowProblems();
    void testNotText();
    void testSplitSubstances_data();
    void testSplitSubstances();
    void testFirstEan_data();
    void testFirstEan();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestImportaLista::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestImportaLista::testHeaderSpellings_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("spelling");

    QTest::newRow("PRINCÍPIO ATIVO") << "SUBSTÂNCIA"
                                     << "PRINCÍPIO ATIVO";
    QTest::newRow("lower case, accents") << "SUBSTÂNCIA"
                                         << "Substância";
    QTest::newRow("no accents") << "LABORATÓRIO"
                                << "LABORATORIO";
    QTest::newRow("TIPO DE PRODUTO") << "TIPO DE PRODUTO\n(STATUS DO PRODUTO)"
                                     << "TIPO DE PRODUTO";
    QTest::newRow("blanks around") << "CLASSE TERAPÊUTICA"
                                   << "  CLASSE   TERAPÊUTICA ";
    QTest::newRow("one EAN column") << "EAN 1"
                                    << "EAN";
}

void TestImportaLista::testHeaderSpellings()
{
    QFETCH(QString, title);
    QFETCH(QString, spelling);

    Fixture f = Fixture::sample();
    bool renamed = false;
    for (Fixture::Cell& cell : f.rows[f.headerRow]) {
        if (cell.text == title) {
            cell.text = spelling;
            renamed = true;
        }
    }
    QVERIFY(renamed);
    if (spelling == "EAN") { // the editions with one EAN column have no others
        f.removeColumn("EAN 2");
        f.removeColumn("EAN 3");
    }
    const QString path = m_dir->filePath("lista.csv");
    QCOMPARE(f.writeCsv(path, Fixture::Encoding::Utf8Bom), QString());
    const Outcome out = readList(path);
    QCOMPARE(out.error, QString());
    QCOMPARE(out.headerRow, 8);
    QCOMPARE(out.used, kSampleUsed);
}

void TestImportaLista::testMissingColumn_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("message");

    for (const char* title : {"SUBSTÂNCIA", "CNPJ", "LABORATÓRIO", "PRODUTO", "APRESENTAÇÃO", "CLASSE TERAPÊUTICA"}) {
        QTest::newRow(title) << QStringList{title} << QString("linha 8: falta a coluna %1 no cabeçalho").arg(title);
    }
    QTest::newRow("TIPO DE PRODUTO") << QStringList{"TIPO DE PRODUTO\n(STATUS DO PRODUTO)"}
                                     << "linha 8: falta a coluna TIPO DE PRODUTO (STATUS DO PRODUTO) no cabeçalho";
    QTest::newRow("EAN 1") << QStringList{"EAN 1"} << "linha 8: falta a coluna EAN 1 no cabeçalho";
    QTest::newRow("two columns") << QStringList{"CNPJ", "PRODUTO"}
                                 << "linha 8: faltam as colunas CNPJ, PRODUTO no cabeçalho";
}

void TestImportaLista::testMissingColumn()
{
    QFETCH(QStringList, removed);
    QFETCH(QString, message);

    Fixture f = Fixture::sample();
    for (const QString& title : removed) {
        f.removeColumn(title);
    }
    for (const bool xlsx : {false, true}) {
        const QString path = m_dir->filePath(xlsx ? "lista.xlsx" : "lista.csv");
        QCOMPARE(xlsx ? f.writeXlsx(path) : f.writeCsv(path, Fixture::Encoding::Utf8), QString());
        const Outcome out = readList(path);
        QVERIFY2(out.error.startsWith(message), qPrintable(out.error));
    }
}

void TestImportaLista::testNoHeader_data()
{
    QTest::addColumn<QString>("format");

    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("xls") << "xls";
    QTest::newRow("csv") << "csv";
}

void TestImportaLista::testNoHeader()
{
    QFETCH(QString, format);

    // A sheet of notes only: the wrong sheet, or another spreadsheet altogether.
    Fixture f = Fixture::sample();
    f.rows = f.rows.mid(0, f.headerRow);
    f.headerRow = 0;
    const QString path = m_dir->filePath("notas." + format);
    QCOMPARE(format == "xlsx"  ? f.writeXlsx(path)
             : format == "xls" ? f.writeXls(path)
                               : f.writeCsv(path, Fixture::Encoding::Utf8),
             QString());
    const Outcome out = readList(path);
    QVERIFY2(out.error.startsWith("o arquivo não tem o cabeçalho da lista de preços de medicamentos: nenhuma linha "
                                  "tem as colunas SUBSTÂNCIA, CNPJ, LABORATÓRIO, PRODUTO, APRESENTAÇÃO"),
             qPrintable(out.error));
}

void TestImportaLista::testRowProblems_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("substance");
    QTest::addColumn<QString>("presentation");
    QTest::addColumn<QString>("reason");

    const QString fine = "COM X 10";
    QTest::newRow("name of 100 characters") << QString(100, 'P') << "PARACETAMOL" << fine << QString();
    QTest::newRow("name of 101 characters") << QString(101, 'P') << "PARACETAMOL" << fine
                                            << "texto longo demais na coluna PRODUTO (101 caracteres, máximo 100)";
    QTest::newRow("absurdly long presentation")
        << "LONGO"
        << "PARACETAMOL" << QString(20000, 'X')
        << "texto longo demais na coluna APRESENTAÇÃO (20000 caracteres, máximo 200)";
    QTest::newRow("substance of 101 characters")
        << "LONGO"
        << "PARACETAMOL;" + QString(101, 'S') << fine
        << "texto longo demais na coluna SUBSTÂNCIA (101 caracteres, máximo 100)";
    QTest::newRow("control character") << QString("AB\x01"
                                                  "C")
                                       << "PARACETAMOL" << fine
                                       << "caracteres que não são texto do Windows-1252 na coluna PRODUTO";
    QTest::newRow("outside Windows-1252")
        << "ALFAPRO"
        << "INTERFERON α-2A" << fine << "caracteres que não são texto do Windows-1252 na coluna SUBSTÂNCIA";
    QTest::newRow("blanks only in PRODUTO") << "   "
                                            << "PARACETAMOL" << fine << "PRODUTO vazio";
}

void TestImportaLista::testRowProblems()
{
    QFETCH(QString, product);
    QFETCH(QString, substance);
    QFETCH(QString, presentation);
    QFETCH(QString, reason);

    Fixture f = Fixture::sample();
    f.appendData({substance, "44.444.444/0001-44", "DELTA LTDA", "-", "-", "-", product, presentation,
                  "N2B - ANALGÉSICOS", "Similar"});
    const int row = int(f.rows.size()); // the appended row, numbered from 1
    for (const bool xlsx : {false, true}) {
        const QString path = m_dir->filePath(xlsx ? "lista.xlsx" : "lista.csv");
        QCOMPARE(xlsx ? f.writeXlsx(path) : f.writeCsv(path, Fixture::Encoding::Utf8), QString());
        const Outcome out = readList(path);
        QCOMPARE(out.error, QString());
        QCOMPARE(out.used, kSampleUsed + (reason.isEmpty() ? 1 : 0));
        if (!reason.isEmpty()) {
            QVERIFY(out.skipped.contains(qMakePair(xlsx ? row : row + 1, reason))); // the csv header takes 2 lines
        }
    }
}

void TestImportaLista::testNotText()
{
    Fixture f = Fixture::sample();
    const QString path = m_dir->filePath("lista.csv");
    QCOMPARE(f.writeCsv(path, Fixture::Encoding::Windows1252), QString());
    const QByteArray good = readBytes(path);

    // Lines: seven of notes, the header on two (a title holds a line break), then the rows.
    // A byte that Windows-1252 leaves undefined: that row is skipped.
    QByteArray bytes = good;
    bytes.replace("MIORRELAX", "MIORR\x81LAX");
    QVERIFY(writeBytes(path, bytes));
    Outcome out = readList(path);
    QCOMPARE(out.error, QString());
    QCOMPARE(out.used, kSampleUsed - 1);
    QVERIFY(
        out.skipped.contains(qMakePair(14, QString("caracteres que não são texto do Windows-1252 na coluna PRODUTO"))));

    // A NUL byte: not a text file at all; the message names its line.
    bytes = good;
    bytes.replace("FEBRINA", QByteArray("FEB\0INA", 7));
    QVERIFY(writeBytes(path, bytes));
    out = readList(path);
    QCOMPARE(out.error, QString("linha 15: o arquivo não é uma planilha (.xlsx, .xls) nem um texto separado por ';' "
                                "ou ','"));

    // A row with fewer cells than the needed columns, and one with all of them.
    bytes = good + "PARACETAMOL;55.555.555/0001-55;EPSILON LTDA\r\n";
    QVERIFY(writeBytes(path, bytes));
    out = readList(path);
    QCOMPARE(out.error, QString());
    QVERIFY(out.skipped.contains(qMakePair(24, QString("linha com menos células que o cabeçalho"))));
}

void TestImportaLista::testSplitSubstances_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("one") << "DIPIRONA MONOIDRATADA" << QStringList{"DIPIRONA MONOIDRATADA"};
    QTest::newRow("semicolons") << "A;B;C" << QStringList{"A", "B", "C"};
    QTest::newRow("plus signs and blanks") << " A  X +B+   C " << QStringList{"A X", "B", "C"};
    QTest::newRow("both, empty parts, a repeat") << "A; ;B+;A;" << QStringList{"A", "B"};
    QTest::newRow("empty") << "  " << QStringList();
}

void TestImportaLista::testSplitSubstances()
{
    QFETCH(QString, field);
    QFETCH(QStringList, names);
    QCOMPARE(Catalogue::splitSubstances(field), names);
}

void TestImportaLista::testFirstEan_data()
{
    QTest::addColumn<QStringList>("eans");
    QTest::addColumn<QString>("ean");

    QTest::newRow("first") << QStringList{"7891234567895", "7890000000017", "-"} << "7891234567895";
    QTest::newRow("dash, then a code") << QStringList{"-", "7890000000017", ""} << "7890000000017";
    QTest::newRow("zeros, blanks, then a code")
        << QStringList{"0000000000000", "    -     ", "7890000000024"} << "7890000000024";
    QTest::newRow("placeholders only") << QStringList{"-", "0", ""} << QString();
    QTest::newRow("scientific notation is no code") << QStringList{"7,89123E+12", "-"} << QString();
    QTest::newRow("none") << QStringList() << QString();
}

void TestImportaLista::testFirstEan()
{
    QFETCH(QStringList, eans);
    QFETCH(QString, ean);
    QCOMPARE(Catalogue::firstEan(eans), ean);
}

QTEST_GUILESS_MAIN(TestImportaLista)
#include "TestImportaLista.moc"
