/*
 * Checks the way from a price list file to the catalogue's rows, and the small parsers used along
 * it. The file tests alter a sample list, write it to a temporary folder as .csv, .xlsx or .xls,
 * and read it back through SheetReader and PriceList, most of them on into a Catalogue. The header
 * must be found before rows are asked for, and the catalogue finished before its settled names are
 * read. A bad row is skipped with a reason while the reading goes on; a bad file ends it with an
 * ImportError. The parser tests call static functions directly with tables of cases.
 */
#include "Catalogue.h"
#include "Importer.h"
#include "ImportError.h"
#include "ListaFixture.h"
#include "ListText.h"
#include "PriceList.h"
#include "SheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Fixture = ListaFixture;

// What one reading gave. It is filled as the reading goes, so after an error it still holds the
// rows counted before it.
struct Outcome
{
    // Rows that neither the list nor the catalogue refused.
    int used = 0;
    QList<QPair<int, QString>> skipped; // row, reason
    QString error;                      // the ImportError's text, if one was raised
    // Counted from 1; stays 0 when no header was accepted.
    int headerRow = 0;
};

// Reads a list file as the importer does, up to the mapping; into kept when given.
Outcome readList(const QString& path, Catalogue* kept = nullptr)
{
    Outcome out;
    try {
        const auto reader = SheetReader::open(path);
        PriceList list(*reader);
        list.findHeader();
        out.headerRow = list.headerRow();
        // Stands in when the caller does not want to look at the catalogue afterwards; it is
        // dropped on return.
        Catalogue own(Importer::groupNames());
        Catalogue& catalogue = kept ? *kept : own;
        ListRecord record;
        QString reason;
        // The loop never empties reason itself, so it relies on next() to do so for a good row: a
        // text left from a skipped row would make the next one count as skipped too.
        while (list.next(record, reason)) {
            // The catalogue sees a row only when the list found nothing wrong with it; its own
            // refusal then takes the same path to skipped.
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
        // Only the importer's own error is turned into a result; another exception would leave
        // this function and fail the test.
        out.error = e.text();
    }
    return out;
}

// False also when fewer bytes were written than given. Truncating matters because testNotText
// writes the same path several times.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample list has ten usable rows and three that are skipped.
constexpr int kSampleUsed = 10;

} // namespace

// Each test with a _data function runs once per row of its table, the columns fetched by name with
// QFETCH.
class TestImportaLista : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and again before each row of its table.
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
    void testCheckEan_data();
    void testCheckEan();
    void testParsePrice_data();
    void testParsePrice();
    void testParseRate_data();
    void testParseRate();
    void testEdition_data();
    void testEdition();
    void testEditionFromFileName_data();
    void testEditionFromFileName();
    void testNumericEanCells_data();
    void testNumericEanCells();
    void testOtherBlanks_data();
    void testOtherBlanks();
    void testMostFrequentSpelling_data();
    void testMostFrequentSpelling();

private:
    // Owns the folder of the current run; replacing it deletes the one before with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A new folder each time lets the tests reuse names such as lista.csv without finding a file of an
// earlier run. If the folder cannot be made, the failed check here keeps the test from running.
void TestImportaLista::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The title must be written exactly as the sample's header cell has it, line break included, or
// the test finds nothing to rename.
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

// Changes one title of the sample's header and expects the result of the unchanged sample: the
// header in the same row and as many rows used.
void TestImportaLista::testHeaderSpellings()
{
    QFETCH(QString, title);
    QFETCH(QString, spelling);

    Fixture f = Fixture::sample();
    // Guards against a title that is not in the sample: without it the unchanged list would be
    // read and the test would pass having checked nothing.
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
    // Seven rows of notes come before the header, hence 8 counted from 1.
    QCOMPARE(out.headerRow, 8);
    QCOMPARE(out.used, kSampleUsed);
}

// The messages are written out in full up to "cabeçalho", so the singular and plural wordings are
// both held fixed.
void TestImportaLista::testMissingColumn_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("message");

    for (const char* title : {"SUBSTÂNCIA", "CNPJ", "LABORATÓRIO", "PRODUTO", "APRESENTAÇÃO", "CLASSE TERAPÊUTICA"}) {
        QTest::newRow(title) << QStringList{title} << QString("linha 8: falta a coluna %1 no cabeçalho").arg(title);
    }
    // The title holds a line break in the cell, but the message shows a blank there, to stay on
    // one line.
    QTest::newRow("TIPO DE PRODUTO") << QStringList{"TIPO DE PRODUTO\n(STATUS DO PRODUTO)"}
                                     << "linha 8: falta a coluna TIPO DE PRODUTO (STATUS DO PRODUTO) no cabeçalho";
    // EAN 2 and EAN 3 are still in the header here: they do not make up for a missing EAN 1.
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
        // Only the beginning is compared; what the error may say after it is left open.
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

// With no header anywhere the whole file is refused, and the message names no line, unlike the one
// for a header that lacks a column.
void TestImportaLista::testNoHeader()
{
    QFETCH(QString, format);

    // A sheet of notes only: the wrong sheet, or another spreadsheet altogether.
    Fixture f = Fixture::sample();
    // Keeps the rows above the header, so the file is well formed but holds no list.
    f.rows = f.rows.mid(0, f.headerRow);
    // The old index would now point one past the last row.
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

// An empty reason means that the row must be accepted. The pairs of 100 and 101 characters hold
// the limit from both sides.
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
    // The reason gives the real length and not the text itself, so the message stays short however
    // long the cell is.
    QTest::newRow("absurdly long presentation")
        << "LONGO"
        << "PARACETAMOL" << QString(20000, 'X')
        << "texto longo demais na coluna APRESENTAÇÃO (20000 caracteres, máximo 200)";
    // The limit applies to each substance and not to the cell: the field has 113 characters, yet
    // the reason counts the 101 of the second name.
    QTest::newRow("substance of 101 characters")
        << "LONGO"
        << "PARACETAMOL;" + QString(101, 'S') << fine
        << "texto longo demais na coluna SUBSTÂNCIA (101 caracteres, máximo 100)";
    // The literal is split because a hex escape takes all the hex digits that follow: written in
    // one piece, the C would become part of the escape.
    QTest::newRow("control character") << QString("AB\x01"
                                                  "C")
                                       << "PARACETAMOL" << fine
                                       << "caracteres que não são texto do Windows-1252 na coluna PRODUTO";
    // The Greek alpha has no place in Windows-1252, while the accented letters of the other rows
    // do.
    QTest::newRow("outside Windows-1252")
        << "ALFAPRO"
        << "INTERFERON α-2A" << fine << "caracteres que não são texto do Windows-1252 na coluna SUBSTÂNCIA";
    QTest::newRow("blanks only in PRODUTO") << "   "
                                            << "PARACETAMOL" << fine << "PRODUTO vazio";
}

// Adds one row to the sample and checks that only its own fate changes: 11 rows used when it is
// good, still 10 when it is not.
void TestImportaLista::testRowProblems()
{
    QFETCH(QString, product);
    QFETCH(QString, substance);
    QFETCH(QString, presentation);
    QFETCH(QString, reason);

    Fixture f = Fixture::sample();
    // The cells go in the order substance, CNPJ, laboratory, three EANs, product, presentation,
    // class, type.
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

// Three kinds of damage in one text file, with different reach: an undefined byte or a short row
// costs that row, a NUL byte the whole file.
void TestImportaLista::testNotText()
{
    Fixture f = Fixture::sample();
    const QString path = m_dir->filePath("lista.csv");
    QCOMPARE(f.writeCsv(path, Fixture::Encoding::Windows1252), QString());
    // Each case starts again from these bytes, so the damage of one does not reach the next.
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
    // The length is given because the array would otherwise end at the NUL and hold just FEB.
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
    // The reason is the row's own, not an ImportError: the rows before it are still read.
    QVERIFY(out.skipped.contains(qMakePair(24, QString("linha com menos células que o cabeçalho"))));
}

void TestImportaLista::testSplitSubstances_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("one") << "DIPIRONA MONOIDRATADA" << QStringList{"DIPIRONA MONOIDRATADA"};
    QTest::newRow("semicolons") << "A;B;C" << QStringList{"A", "B", "C"};
    // Runs of blanks inside a name shrink to one, and those around it go: " A  X " becomes "A X".
    QTest::newRow("plus signs and blanks") << " A  X +B+   C " << QStringList{"A X", "B", "C"};
    // Cut at both separators this gives A, blank, B, empty, A, empty; the blank and empty parts
    // and the second A are dropped, leaving A and B in the order first seen.
    QTest::newRow("both, empty parts, a repeat") << "A; ;B+;A;" << QStringList{"A", "B"};
    // A blank field gives an empty list, not a list holding one empty name.
    QTest::newRow("empty") << "  " << QStringList();
}

void TestImportaLista::testSplitSubstances()
{
    QFETCH(QString, field);
    QFETCH(QStringList, names);
    QCOMPARE(Catalogue::splitSubstances(field), names);
}

// The answer is the first cell that holds a code, whatever its column; placeholders before it are
// passed over.
void TestImportaLista::testFirstEan_data()
{
    QTest::addColumn<QStringList>("eans");
    QTest::addColumn<QString>("ean");

    QTest::newRow("first") << QStringList{"7891234567895", "7890000000017", "-"} << "7891234567895";
    QTest::newRow("dash, then a code") << QStringList{"-", "7890000000017", ""} << "7890000000017";
    QTest::newRow("zeros, blanks, then a code")
        << QStringList{"0000000000000", "    -     ", "7890000000024"} << "7890000000024";
    QTest::newRow("placeholders only") << QStringList{"-", "0", ""} << QString();
    // The exponent form has lost the last digits of the code, so nothing can be recovered from it.
    QTest::newRow("scientific notation is no code") << QStringList{"7,89123E+12", "-"} << QString();
    QTest::newRow("none") << QStringList() << QString();
}

void TestImportaLista::testFirstEan()
{
    QFETCH(QStringList, eans);
    QFETCH(QString, ean);
    QCOMPARE(Catalogue::firstEan(eans), ean);
}

void TestImportaLista::testCheckEan_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("kind");

    using Ean = Catalogue::Ean;
    // The check digit: weights 1 and 3 in turn over 789601680744 sum to 128, and 2 is missing to
    // the next ten. The same number ending in 3 is the wrong case below.
    QTest::newRow("GTIN-13") << "7896016807442" << int(Ean::Valid);
    QTest::newRow("GTIN-8") << "12345670" << int(Ean::Valid);
    QTest::newRow("GTIN-12") << "036000291452" << int(Ean::Valid);
    // The code above with a 1 in front. The weights now begin with 3, the sum is 131, and the
    // check digit becomes 9.
    QTest::newRow("GTIN-14") << "17896016807449" << int(Ean::Valid);
    QTest::newRow("blanks around") << "  7896016807442 " << int(Ean::Valid);
    QTest::newRow("dash") << "-" << int(Ean::Placeholder);
    // Zeros would pass the check digit, their sum being 0, so they have to be recognised as a
    // placeholder first.
    QTest::newRow("zeros") << "0000000000000" << int(Ean::Placeholder);
    QTest::newRow("blank") << "   " << int(Ean::Placeholder);
    QTest::newRow("wrong check digit, 13") << "7896016807443" << int(Ean::WrongCheckDigit);
    QTest::newRow("wrong check digit, 8") << "12345679" << int(Ean::WrongCheckDigit);
    QTest::newRow("wrong check digit, 14") << "17896016807440" << int(Ean::WrongCheckDigit);
    QTest::newRow("text") << "SEM EAN" << int(Ean::NotDigits);
    QTest::newRow("scientific notation") << "7,89602E+12" << int(Ean::NotDigits);
    // Longer than 14 digits is told apart from a wrong length within the range, as the 10 digits
    // of the next row.
    QTest::newRow("15 digits") << "789601680744201" << int(Ean::TooLong);
    QTest::newRow("10 digits") << "7896016807" << int(Ean::WrongLength);
}

void TestImportaLista::testCheckEan()
{
    QFETCH(QString, field);
    QFETCH(int, kind);
    QCOMPARE(int(Catalogue::checkEan(field)), kind);
}

// An absent price and a bad one both give no value; only the bad one has a reason.
void TestImportaLista::testParsePrice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents"); // -1: none
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("exempt");

    QTest::newRow("number cell") << "1851.53" << qint64(185153) << QString() << false;
    QTest::newRow("one decimal") << "12.5" << qint64(1250) << QString() << false;
    QTest::newRow("whole") << "40" << qint64(4000) << QString() << false;
    // With a comma present the points separate thousands: 1.851,53 is 185153 cents.
    QTest::newRow("Brazilian") << "1.851,53" << qint64(185153) << QString() << false;
    QTest::newRow("Brazilian, millions") << "1.234.567,89" << qint64(123456789) << QString() << false;
    QTest::newRow("comma only") << "1851,5" << qint64(185150) << QString() << false;
    // Zeros at the end do not count as decimals: 3.4500 is 3.45, or 345 cents. Compare 1.851 at
    // the end of the table, whose third decimal is not zero.
    QTest::newRow("trailing zeros") << "3.4500" << qint64(345) << QString() << false;
    QTest::newRow("blank") << "" << qint64(-1) << QString() << false;
    QTest::newRow("dash") << "-" << qint64(-1) << QString() << false;
    QTest::newRow("not a number") << "N/D" << qint64(-1) << "PMC que não é um número" << false;
    QTest::newRow("two commas") << "1,851,53" << qint64(-1) << "PMC que não é um número" << false;
    QTest::newRow("negative") << "-12.50" << qint64(-1) << "PMC negativo" << false;
    // As the list writes them since late 2023: the asterisk of an ICMS-exempt price, and no-value marks.
    QTest::newRow("exempt") << "54,23*" << qint64(5423) << QString() << true;
    QTest::newRow("exempt, thousands") << "7.663,54*" << qint64(766354) << QString() << true;
    QTest::newRow("exempt, a blank before the mark") << "8,99 *" << qint64(899) << QString() << true;
    QTest::newRow("point decimal") << "2504.84" << qint64(250484) << QString() << false;
    QTest::newRow("blanks around") << "  8,99 " << qint64(899) << QString() << false;
    QTest::newRow("em dash") << "\u2014" << qint64(-1) << QString() << false;
    QTest::newRow("en dash") << "\u2013" << qint64(-1) << QString() << false;
    QTest::newRow("two dashes") << "--" << qint64(-1) << QString() << false;
    // The asterisk here belongs to a no-value mark, so the price is absent and not marked exempt.
    QTest::newRow("dash of the records") << "- (*)" << qint64(-1) << QString() << false;
    QTest::newRow("an asterisk alone") << "*" << qint64(-1) << "PMC que não é um número" << false;
    // Could be 1851 with a thousands point or 1.851 with decimals; it is refused rather than read
    // either way.
    QTest::newRow("three decimals") << "1.851" << qint64(-1) << "PMC com mais de duas casas decimais" << false;
}

void TestImportaLista::testParsePrice()
{
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QFETCH(QString, reason);
    QFETCH(bool, exempt);
    // Both start as a good, unmarked price would leave them, so a value set without cause shows up
    // below.
    QString why;
    bool marked = false;
    const std::optional<qint64> price = Catalogue::parsePrice(text, &why, &marked);
    // -1 cannot hide a real result, since negative prices are refused.
    QCOMPARE(price.value_or(-1), cents);
    QCOMPARE(why, reason);
    QCOMPARE(marked, exempt);
}

void TestImportaLista::testParseRate_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // empty: no rate
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<bool>("alc");

    QTest::newRow("no blank") << "PMC 18%"
                              << "18" << 1800 << false;
    QTest::newRow("blank before %") << "PMC 18 %"
                                    << "18" << 1800 << false;
    QTest::newRow("decimal rate, ALC") << "PMC 17,5 % ALC"
                                       << "17,5" << 1750 << true;
    // Zero is a real rate: it must come back as a value, distinct from no rate at all.
    QTest::newRow("zero") << "PMC 0%"
                          << "0" << 0 << false;
    QTest::newRow("accented and mixed case") << "pmc 20,5% alc"
                                             << "20,5" << 2050 << true;
    QTest::newRow("a published typo") << "PMC 22 %  ALLC"
                                      << "22" << 2200 << true;
    QTest::newRow("two blanks before ALC") << "PMC 18 %  ALC"
                                           << "18" << 1800 << true;
    // A digit after the percent sign is neither part of the rate nor a reason to refuse the title.
    QTest::newRow("a footnote's digit") << "PMC 20,5%2"
                                        << "20,5" << 2050 << false;
    QTest::newRow("no rate") << "PMC SEM IMPOSTOS" << QString() << 0 << false;
    // A suffix that is not understood refuses the whole title, so the column is not taken for the
    // plain 18% one.
    QTest::newRow("unknown suffix") << "PMC 18% ST" << QString() << 0 << false;
}

void TestImportaLista::testParseRate()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, hundredths);
    QFETCH(bool, alc);
    // The title is folded before it is parsed, which is why the lower case row of the table can
    // match.
    const std::optional<PmcRate> rate = PriceList::parseRate(ListText::fold(title));
    QCOMPARE(rate.has_value(), !text.isEmpty());
    if (rate) {
        QCOMPARE(rate->text, text);
        QCOMPARE(rate->hundredths, hundredths);
        QCOMPARE(rate->alc, alc);
    }
}

// An invalid QDate stands for no edition found.
void TestImportaLista::testEdition_data()
{
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QDate>("edition");

    QTest::newRow("updated beats published")
        << QStringList{"Lista", "Publicada em 05/12/2026, atualizada em 08/12/2026"} << QDate(2026, 12, 8);
    // The day comes first and may have one digit: 9/1/2027 is 9 January. The update wins from a
    // later line as well.
    QTest::newRow("updated on a later line")
        << QStringList{"Publicada em 05/12/2026", "ATUALIZADA EM: 9/1/2027"} << QDate(2027, 1, 9);
    QTest::newRow("published only") << QStringList{"Data de publicação: 05/12/2026"} << QDate(2026, 12, 5);
    // A spreadsheet keeps a date as days counted from 30 December 1899: 46023 is 1 January 2026,
    // and 341 days more make 8 December.
    QTest::newRow("day number in the next cell") << QStringList{"Atualizada em 46364"} << QDate(2026, 12, 8);
    // A day that does not exist gives no date instead of rolling over into March.
    QTest::newRow("impossible date") << QStringList{"Atualizada em 31/02/2026"} << QDate();
    QTest::newRow("none") << QStringList{"Preços em reais"} << QDate();
}

void TestImportaLista::testEdition()
{
    QFETCH(QStringList, notes);
    QFETCH(QDate, edition);
    QCOMPARE(PriceList::editionFrom(notes), edition);
}

void TestImportaLista::testEditionFromFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("edition");

    // The eight digits between the underscores are year, month and day; the nine after them are
    // not a date, as the last row of the table checks alone.
    QTest::newRow("consumer list") << "lista_pmc_20261109_111901662.xlsx" << QDate(2026, 11, 9);
    QTest::newRow("conformity list") << "xls_conformidade_site_20261109_111901662.xls" << QDate(2026, 11, 9);
    QTest::newRow("the date last") << "lista_pmc_20261109.xlsx" << QDate(2026, 11, 9);
    QTest::newRow("open data") << "TA_PRECO_MEDICAMENTO.csv" << QDate();
    QTest::newRow("no such day") << "lista_pmc_20261131_111901662.xlsx" << QDate();
    QTest::newRow("digits of a time only") << "lista_111901662.xlsx" << QDate();
}

void TestImportaLista::testEditionFromFileName()
{
    QFETCH(QString, name);
    QFETCH(QDate, edition);
    QCOMPARE(PriceList::editionFromFileName(name), edition);
}

void TestImportaLista::testNumericEanCells_data()
{
    QTest::addColumn<QString>("written"); // the <v> text another writer puts in the file
    QTest::addColumn<QString>("ean");

    QTest::newRow("digits") << "7896016807442"
                            << "7896016807442";
    // The point moves twelve places and gives back all 13 digits, none of them lost in this form.
    QTest::newRow("scientific") << "7.896016807442E12"
                                << "7896016807442";
    QTest::newRow("scientific, lower case, plus") << "7.896016807442e+12"
                                                  << "7896016807442";
    QTest::newRow("14 digits") << "1.7896016807449E13"
                               << "17896016807449";
    // A double holds whole numbers exactly only up to about 16 digits, and this one would change
    // if it passed through one. The digits must come from the text as written.
    QTest::newRow("17 digits, never rounded") << "78960168074421234"
                                              << "78960168074421234";
}

void TestImportaLista::testNumericEanCells()
{
    QFETCH(QString, written);
    QFETCH(QString, ean);

    Fixture f = Fixture::sample();
    // Index from 0 of the first row under the header; the record's number counts from 1, hence row
    // + 1 below.
    const int row = f.headerRow + 1;
    f.rows[row][5] = Fixture::Cell{"1234567890123", true}; // EAN 1 as a number cell, replaced below
    const QString path = m_dir->filePath("lista.xlsx");
    QCOMPARE(f.writeXlsx(path), QString());
    // The cell is changed inside the finished file to get a spelling that another program would
    // write. The number put in above serves as the mark to find it by.
    QCOMPARE(Fixture::replaceInXlsx(path, "<v>1234567890123</v>", "<v>" + written + "</v>"), QString());

    const auto reader = SheetReader::open(path);
    PriceList list(*reader);
    list.findHeader();
    ListRecord record;
    QString reason;
    QVERIFY(list.next(record, reason));
    QCOMPARE(record.row, row + 1);
    QCOMPARE(record.eans.value(0), ean);
}

void TestImportaLista::testOtherBlanks_data()
{
    QTest::addColumn<QString>("blank");

    QTest::newRow("no-break space") << QStringLiteral("\u00A0");
    QTest::newRow("figure space") << QStringLiteral("\u2007");
    QTest::newRow("narrow no-break space") << QStringLiteral("\u202F");
}

// Blanks that a list copied from a web page holds are blanks like any other: the row is the same as one
// written with spaces, and its bar code is a bar code.
void TestImportaLista::testOtherBlanks()
{
    QFETCH(QString, blank);

    Fixture f = Fixture::sample();
    const QString b = blank;
    // substancia, cnpj, laboratorio, ean1, ean2, ean3, produto, apresentacao, classe, tipo
    f.appendData({"DIPIRONA SODICA", "44.444.444/0001-44", "DELTA LTDA", "7896016807442", "-", "-", "ANALGEX FORTE",
                  "500 MG COM X 10", "N2B - ANALGÉSICOS NÃO NARCÓTICOS", "Genérico"});
    // The row above again, with the blank inside names, around them, after the bar code and as the
    // whole of the second EAN cell. Only the bar code differs, so that both can be found in the
    // merged presentation.
    f.appendData({"DIPIRONA" + b + "SODICA" + b, "44.444.444/0001-44", b + "DELTA" + b + " LTDA", "7890000000123" + b,
                  b, "-", "ANALGEX" + b + b + "FORTE", "500" + b + "MG COM X" + b + "10",
                  "N2B" + b + "-" + b + "ANALGÉSICOS NÃO NARCÓTICOS", "Genérico" + b});
    const QString path = m_dir->filePath("lista.csv");
    // UTF-8, because the figure space and the narrow no-break space do not exist in Windows-1252.
    QCOMPARE(f.writeCsv(path, Fixture::Encoding::Utf8), QString());
    Catalogue catalogue(Importer::groupNames());
    const Outcome out = readList(path, &catalogue);
    QCOMPARE(out.error, QString());
    QCOMPARE(out.used, kSampleUsed + 2);
    // Nothing may be dropped: a blank left on the bar code would have made it no code.
    QCOMPARE(catalogue.dropped(), (QMap<QString, int>()));
    QCOMPARE(catalogue.repeatedPresentations(), 2); // the sample's own repetition, and this one
    catalogue.finish();

    QStringList products;
    for (const Catalogue::Product& p : catalogue.products) {
        if (p.name.startsWith("ANALGEX")) {
            // A product refers to its laboratory by a number from 1, so the index is one less.
            products << p.name + '|' + catalogue.labs[size_t(p.lab - 1)].name + '|' + p.tipo;
        }
    }
    QCOMPARE(products, QStringList{"ANALGEX FORTE|DELTA LTDA|Genérico"});
    QStringList sais;
    for (const Catalogue::Named& sal : catalogue.sais) {
        // The prefix leaves out the sample's other substances and would still catch a second
        // spelling of this one.
        if (sal.name.startsWith("DIPIRONA S")) {
            sais << sal.name;
        }
    }
    QCOMPARE(sais, QStringList{"DIPIRONA SODICA"});
    // The two rows were added last and became one presentation, which holds the bar codes of both
    // in the order of the rows.
    const Catalogue::Presentation& last = catalogue.presentations.back();
    QCOMPARE(last.text, QString("500 MG COM X 10"));
    QCOMPARE(last.eans, (QStringList{"7896016807442", "7890000000123"}));
}

void TestImportaLista::testMostFrequentSpelling_data()
{
    QTest::addColumn<QStringList>("spellings"); // of the laboratory and of the product's type, row by row
    QTest::addColumn<QString>("name");

    QTest::newRow("one spelling") << QStringList{"ALFA LTDA", "ALFA LTDA"} << "ALFA LTDA";
    QTest::newRow("the most frequent, not the first")
        << QStringList{"ALFA LTDA", "ALFA LTDA.", "ALFA LTDA."} << "ALFA LTDA.";
    // Two rows each, and the spelling without the point reaches two first, in the third row. The
    // winner is still the one seen first, so counts must be compared at the end and not as they
    // grow.
    QTest::newRow("a tie goes to the first seen")
        << QStringList{"ALFA LTDA.", "ALFA LTDA", "ALFA LTDA", "ALFA LTDA."} << "ALFA LTDA.";
    // One row each, in reverse alphabetical order: choosing from a sorted container would give A.
    QTest::newRow("a tie of three, not in alphabetical order") << QStringList{"C", "B", "A"} << "C";
}

// A laboratory is named by the spelling of its name that most rows use, and a product's type so too; of
// spellings used alike, the first in the list, so that every import of a list names them alike.
void TestImportaLista::testMostFrequentSpelling()
{
    QFETCH(QStringList, spellings);
    QFETCH(QString, name);

    Catalogue catalogue(Importer::groupNames());
    for (int i = 0; i < spellings.size(); ++i) {
        ListRecord r;
        r.row = i + 2;
        // The same CNPJ in all rows makes them one laboratory, however its name is spelled.
        r.cnpj = "11.111.111/0001-11";
        r.laboratorio = spellings.at(i);
        r.produto = "ANALGIFLEX";
        // Different in each row, so that no row is a repetition of another.
        r.apresentacao = QString("COM X %1").arg(i + 1);
        r.tipo = spellings.at(i);
        QCOMPARE(catalogue.add(r), QString());
    }
    // The names are settled here, once all the rows have been counted.
    catalogue.finish();
    QCOMPARE(catalogue.labs.size(), size_t(1));
    QCOMPARE(catalogue.labs.front().name, name);
    QCOMPARE(catalogue.products.size(), size_t(1));
    QCOMPARE(catalogue.products.front().tipo, name);
}

QTEST_GUILESS_MAIN(TestImportaLista)
#include "TestImportaLista.moc"
