// The importer's readers over hostile files: zips that unpack to far more than they weigh, cell references
// past the last column, sheets whose XML is odd or malformed, and .xls files that the parsing library may
// crash or hang on.
#include "ImportError.h"
#include "ListaFixture.h"
#include "SheetReader.h"
#include "XlsReader.h"
#include "XmlScanner.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

namespace {

// One file of the zip to be written: its path inside the archive and its bytes before compression.
// writeZip lends content to libzip without a copy, so a list of parts has to stay unchanged until
// writeZip returns.
struct Part
{
    QString name;
    QByteArray content;
};

// The three templates below take their content at %1. workbook fills them as text through
// QString::arg; workbookOf fills kSheet as raw bytes.
const char* const kRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%1</Relationships>)";
const char* const kBook =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>%1</sheets></workbook>)";
const char* const kSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>%1</sheetData></worksheet>)";

// The parts of a workbook whose sheets hold the given XML inside <sheetData>.
QList<Part> workbook(const QList<QByteArray>& sheets)
{
    QString rels;
    QString names;
    QList<Part> parts;
    for (int i = 1; i <= sheets.size(); ++i) {
        // QString::arg replaces every %1 at once, so the same number goes into the Id and the
        // target. For i = 2 this is rId2 pointing to worksheets/sheet2.xml, the id that the second
        // <sheet> entry below names in r:id.
        rels += QString(R"(<Relationship Id="rId%1" Type="worksheet" Target="worksheets/sheet%1.xml"/>)").arg(i);
        names += QString(R"(<sheet name="Folha%1" sheetId="%1" r:id="rId%1"/>)").arg(i);
        // The sheets are appended before the other parts, and workbookOf relies on that when it
        // replaces parts[0]. The bytes pass through QString here, so content that is not valid
        // UTF-8 would not come out as it went in.
        parts << Part{QString("xl/worksheets/sheet%1.xml").arg(i), QString(kSheet).arg(sheets.at(i - 1)).toUtf8()};
    }
    parts << Part{"xl/_rels/workbook.xml.rels", QString(kRels).arg(rels).toUtf8()}
          << Part{"xl/workbook.xml", QString(kBook).arg(names).toUtf8()};
    return parts;
}

// Writes the parts as a zip, deflated; an empty text on success.
QString writeZip(const QString& path, const QList<Part>& parts)
{
    int error = 0;
    // ZIP_TRUNCATE drops whatever a file already at this path holds, so the archive starts empty.
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return QString("zip_open %1").arg(error);
    }
    for (const Part& part : parts) {
        // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees
        // it, and reads it when zip_close compresses the entry.
        zip_source_t* source =
            zip_source_buffer(archive, part.content.constData(), zip_uint64_t(part.content.size()), 0);
        // A successful zip_file_add takes the source over. When it fails the source is still ours,
        // which is why the branch below frees it; a null source gives -1 and takes the same
        // branch.
        const zip_int64_t index =
            source ? zip_file_add(archive, part.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            // The error text belongs to the archive, so it is copied before zip_discard frees
            // both. Discarding leaves without writing the zip.
            const QString why = QString::fromLocal8Bit(zip_strerror(archive));
            zip_discard(archive);
            return why;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    // Compression and writing happen here, not in the loop, so errors of the disk show up at this
    // point. A failed zip_close leaves the archive open, and it still has to be discarded.
    if (zip_close(archive) != 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        return why;
    }
    return QString();
}

// Makes the zip's directory (and the part's own header) state size bytes as the unpacked size of name.
bool understate(const QString& path, const QString& name, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    const QByteArray entry = name.toUtf8();
    int patched = 0;
    // Overwrites four bytes with size, lowest byte first as zip stores its numbers: 1024 becomes
    // 00 04 00 00. The count of patched places is checked at the end.
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = char((size >> (8 * i)) & 0xFF);
        }
        ++patched;
    };
    // Looks at every "PK" in the file, since compressed data may hold those letters by chance; the
    // signature and the name decide below. The bound of 46, the fixed length of a directory entry,
    // keeps the reads of the fixed fields inside the array.
    for (qsizetype at = 0; (at = bytes.indexOf("PK", at)) >= 0 && at + 46 < bytes.size(); ++at) {
        // Reads a two-byte little-endian number at offset o of the header. The quint8 casts keep
        // bytes above 127 from turning negative.
        const auto u16 = [&](qsizetype o) { return int(quint8(bytes[at + o])) | int(quint8(bytes[at + o + 1])) << 8; };
        // A local header: the name's length is at 26, the name itself at 30 and the unpacked size
        // at 22.
        if (bytes.mid(at, 4) == "PK\x03\x04" && bytes.mid(at + 30, u16(26)) == entry) {
            put(at + 22);
        } else if (bytes.mid(at, 4) == "PK\x01\x02" && bytes.mid(at + 46, u16(28)) == entry) {
            // A directory entry has the same fields further on: the name's length at 28, the name
            // at 46 and the unpacked size at 24.
            put(at + 24);
        }
    }
    // readAll left the position at the end of the file. The patch changes no length, so writing
    // from the start covers the old bytes exactly.
    file.seek(0);
    // One local header and one directory entry are expected to match. Any other count means the
    // zip is not laid out as assumed, and the caller's check fails instead of testing an unpatched
    // file.
    return patched == 2 && file.write(bytes) == bytes.size();
}

// About n bytes of shared strings; texts of one repeated letter compress about a thousand times.
QByteArray sharedStringsOf(qint64 n, int length)
{
    const QByteArray head =
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    // The tags add 16 bytes to each text. With length 4096 a unit is 4112 bytes, and 200 MB hold
    // 51000 of them; with length 1 a unit is 17 bytes, and 15 MB hold 925214 strings.
    const QByteArray unit = "<si><t>" + QByteArray(length, 'x') + "</t></si>";
    QByteArray text = head;
    text.reserve(n);
    text += unit.repeated(n / unit.size());
    return text + "</sst>";
}

// A sheet of n bytes of rows, each a short inline text.
QByteArray sheetRowsOf(qint64 n)
{
    // A unit is 49 bytes, so 12 MB make 256794 rows. Neither the row nor the cell has an r
    // attribute, so the reader has to place them by their order.
    const QByteArray unit = R"(<row><c t="inlineStr"><is><t>x</t></is></c></row>)";
    return unit.repeated(n / unit.size());
}

// Reads every row of every sheet; the ImportError's text if one is raised.
QString readAll(const QString& path, QList<QStringList>* rows = nullptr)
{
    // Opening is inside the try as well, so an error found while opening the file comes back the
    // same way as one found in the middle of a sheet.
    try {
        const auto reader = SheetReader::open(path);
        for (int s = 0; s < reader->sheetCount(); ++s) {
            reader->selectSheet(s);
            SheetRow row;
            // The rows of all the sheets go into one list, without a mark between sheets. Those
            // read before an error stay in it.
            while (reader->next(row)) {
                if (rows) {
                    *rows << row.cells;
                }
            }
        }
    } catch (const ImportError& e) {
        return e.text();
    }
    return QString();
}

constexpr qint64 kMB = qint64(1) << 20;

// The processes this test has started that still run (or wait to be reaped).
QList<pid_t> childProcesses()
{
    QList<pid_t> pids;
    // Linux lists children under the thread that started them, so each thread of this process is
    // asked, not just the main one.
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QString("/proc/self/task/%1/children").arg(task));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& pid : file.readAll().split(' ')) {
                // The kernel ends the list with a blank, as in "123 456 ", and split then gives a
                // last piece that holds no number.
                if (!pid.trimmed().isEmpty()) {
                    pids << pid_t(pid.trimmed().toInt());
                }
            }
        }
    }
    return pids;
}

// The tokens of an XML document fed chunk bytes at a time, as "S:name[v=value]" (the attribute v when
// there is one), "T:text" and "E:name", one a line; or "error: " and the scanner's detail.
QString scanned(const QByteArray& document, qsizetype chunk)
{
    qsizetype at = 0;
    XmlScanner xml([&](char* buffer, qint64 size) {
        // Gives the smallest of what the scanner asks for, the chunk and what remains. With chunk
        // 1 each call brings one byte, so a tag, an entity or a UTF-8 sequence is cut at every
        // possible place. At the end of the document it returns 0.
        const qsizetype n = std::min({qsizetype(size), chunk, document.size() - at});
        std::copy_n(document.constData() + at, n, buffer);
        at += n;
        return qint64(n);
    });
    QStringList tokens;
    try {
        // The token is fetched in the loop's condition, so EndOfDocument ends the loop without
        // being listed. If the scanner throws, the tokens gathered so far are dropped and the
        // result is the error alone.
        for (XmlScanner::Token token; (token = xml.next()) != XmlScanner::Token::EndOfDocument;) {
            std::string_view v;
            if (token == XmlScanner::Token::Start) {
                tokens << "S:" + xml.toString(xml.name()) +
                              (xml.attribute("v", v) ? "[v=" + xml.toString(v) + "]" : "");
            } else if (token == XmlScanner::Token::End) {
                tokens << "E:" + xml.toString(xml.name());
            } else {
                tokens << "T:" + xml.toString(xml.text());
            }
        }
    } catch (const XmlScanner::TooDeep& e) {
        // Excess depth has a prefix of its own, so that the expected texts can tell it from
        // malformed XML.
        return "too deep: " + e.detail;
    } catch (const XmlScanner::Malformed& e) {
        return "error: " + e.detail;
    }
    return tokens.join('\n');
}

// A workbook of one sheet holding the bytes of sheet inside <sheetData>, as they are.
QList<Part> workbookOf(const QByteArray& sheet)
{
    QList<Part> parts = workbook({QByteArray()});
    // The replacement works on bytes, so control characters and broken UTF-8 reach the zip
    // untouched; workbook would pass them through QString. The first part is the sheet, because
    // workbook appends sheets first.
    parts[0].content = QByteArray(kSheet).replace("%1", sheet);
    return parts;
}

// Every row of a sheet.
QList<QStringList> rowsOf(SheetReader& reader, int sheet)
{
    QList<QStringList> rows;
    // Selecting the sheet starts it from its first row, even when the reader has already read it
    // or stopped halfway; testXlsSheetsAgain depends on this.
    reader.selectSheet(sheet);
    SheetRow row;
    while (reader.next(row)) {
        // The row's number goes ahead of its cells, so a comparison also catches rows that are
        // skipped or misnumbered. In such a list, index 0 is the number and index 1 is the first
        // column.
        rows << QStringList(QString::number(row.number)) + row.cells;
    }
    return rows;
}

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the suffix runs once for each row of it, fetching the columns with QFETCH.
class TestImportaEntrada : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // .xlsx: limits on unpacking, cell references.
    void testUnpackLimits_data();
    void testUnpackLimits();
    void testBombThroughProgram();
    void testCellReference_data();
    void testCellReference();
    void testNumberCell_data();
    void testNumberCell();
    void testSheetXml_data();
    void testSheetXml();
    void testSheetXmlRefused_data();
    void testSheetXmlRefused();
    void testXmlScanner_data();
    void testXmlScanner();

    // .xls: the library runs in a child process.
    void testXlsSheetsAgain();
    void testXlsChildEnds_data();
    void testXlsChildEnds();
    void testXlsMemoryLimit();
    void testXlsLibraryCrash();

private:
    // Holds the files of the current test. It is a pointer so that init can put a new directory in
    // its place; destroying a QTemporaryDir removes the directory and what is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test and before each row of a table, so every row starts with an
// empty directory and the same file name can be used again.
void TestImportaEntrada::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestImportaEntrada::testUnpackLimits_data()
{
    // A key, not content: testUnpackLimits builds the parts from it, so that the table does not
    // hold hundreds of megabytes.
    QTest::addColumn<QString>("bomb");
    QTest::addColumn<QString>("message");

    // The limits grow with the file's size; these files are small enough for the floors to rule the total.
    const QString limit = "o arquivo .xlsx se descompacta além do limite: ";
    // The expected text stops before the number. The test compares it as a prefix, so the exact
    // limit for a part is not fixed here.
    QTest::newRow("shared strings of 200 MB") << "shared" << limit + "a parte xl/sharedStrings.xml passa de ";
    QTest::newRow("a sheet of 200 MB") << "sheet" << limit + "a parte xl/worksheets/sheet1.xml passa de ";
    QTest::newRow("200 MB the directory calls 1 KB")
        << "understated" << limit + "a parte xl/sharedStrings.xml passa de ";
    // Each sheet alone is within the limit for one part, so it is the sum that fails: 3 x 12 = 36
    // MB is past 32 MB, while the two sheets of the last row make 24 MB and pass.
    QTest::newRow("three sheets of 12 MB") << "sheets" << limit + "o total das partes lidas passa de 32 MB";
    // Within the limits: the same shapes, small.
    QTest::newRow("shared strings of 15 MB") << "small shared" << QString();
    QTest::newRow("two sheets of 12 MB") << "small sheets" << QString();
}

void TestImportaEntrada::testUnpackLimits()
{
    QFETCH(QString, bomb);
    QFETCH(QString, message);

    QList<Part> parts;
    if (bomb == "sheet") {
        parts = workbook({sheetRowsOf(200 * kMB)});
    } else if (bomb.endsWith("sheets")) {
        // "sheets" and "small sheets" both end in this word; they differ in having three or two
        // copies of the same rows.
        const QByteArray rows = sheetRowsOf(12 * kMB);
        parts = workbook(bomb == "sheets" ? QList<QByteArray>{rows, rows, rows} : QList<QByteArray>{rows, rows});
    } else {
        // The remaining keys share one small sheet whose cell points to string 0. "shared" and
        // "understated" get 200 MB of long texts, "small shared" 15 MB of one-letter ones.
        parts = workbook({R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"});
        parts << Part{"xl/sharedStrings.xml",
                      sharedStringsOf((bomb == "small shared" ? 15 : 200) * kMB, bomb == "small shared" ? 1 : 4096)};
    }
    const QString path = m_dir->filePath("bomba.xlsx");
    QCOMPARE(writeZip(path, parts), QString());
    // Frees the unpacked bytes, which libzip needed until writeZip returned.
    parts.clear();
    if (bomb == "understated") {
        // The zip now declares 1 KB for a part of 200 MB. The expected message is that of the
        // honest file, so the limit has to act on the bytes that really come out and not on the
        // declared size.
        QVERIFY(understate(path, "xl/sharedStrings.xml", 1024));
    }
    const QString error = readAll(path);
    if (message.isEmpty()) {
        QCOMPARE(error, QString());
    } else {
        QVERIFY2(error.startsWith(message), qPrintable(error));
    }
}

void TestImportaEntrada::testBombThroughProgram()
{
    // The program on a zip of about 200 KB whose shared strings unpack to 200 MB: it ends at once with the
    // limit's message, its memory far below what unpacking the part would take.
    QList<Part> parts = workbook({R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"});
    parts << Part{"xl/sharedStrings.xml", sharedStringsOf(200 * kMB, 4096)};
    const QString path = m_dir->filePath("bomba.xlsx");
    QCOMPARE(writeZip(path, parts), QString());
    parts.clear();
    // Makes sure the file really is small, under 400 KB for 200 MB, since the limits depend on the
    // file's size.
    QVERIFY2(QFileInfo(path).size() < 400 * 1024, qPrintable(QString::number(QFileInfo(path).size())));

    // GNU time reports the program's own peak: a child of this test would count the test's memory too,
    // inherited at the fork.
    const QString time = QStringLiteral("/usr/bin/time");
    QVERIFY2(QFileInfo(time).isExecutable(), "GNU time (Debian package time) is needed");
    const QString report = m_dir->filePath("time.txt");
    QProcess program;
    // time runs the importer and writes its peak to a file of its own, which leaves standard error
    // to the importer's message.
    program.start(time,
                  {"-f", "%M", "-o", report, QStringLiteral(ZELQUIMO_IMPORTA_EXE), path, "--saida", m_dir->path()});
    QVERIFY(program.waitForFinished(120000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // GNU time passes on the exit code of the program it ran. An importer ended by a signal would
    // give a code above 128, so 1 means that it reported the error and left by itself.
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(err.startsWith("zelquimo-importa: erro: o arquivo .xlsx se descompacta além do limite: a parte "
                            "xl/sharedStrings.xml passa de"),
             qPrintable(err));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    bool ok = false;
    // When the program's code is not 0, GNU time writes a line saying so before the figure, hence
    // the last line is taken.
    const qint64 peak = file.readAll().trimmed().split('\n').last().toLongLong(&ok) * 1024; // "%M": KiB
    QVERIFY(ok);
    qInfo("peak resident size of the program: %lld MB", peak / kMB);
    // The 200 MB of letters would take 400 MB as UTF-16 text, so a program that kept the whole
    // part that way would go past this bound.
    QVERIFY2(peak < 300 * kMB, qPrintable(QString::number(peak / kMB)));
}

void TestImportaEntrada::testCellReference_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("column"); // where the second cell lands, from 0

    // Letters count in base 26 from A = 1, less one for the index: C is 3 - 1 = 2, and XFD is 24 x
    // 676 + 6 x 26 + 4 - 1 = 16383.
    QTest::newRow("C1") << "C1" << 2;
    QTest::newRow("last column, XFD1") << "XFD1" << 16383;
    // Not a column: the cell follows the one before it.
    QTest::newRow("one past the last, XFE1") << "XFE1" << 1;
    QTest::newRow("four letters") << "AAAA1" << 1;
    QTest::newRow("eight letters") << "ZZZZZZZZ1" << 1;
    // In base 26 these letters make 4294967299, which is 2^32 + 3. A 32-bit sum would be left with
    // 3 and put the cell in column C.
    QTest::newRow("seven letters that wrap to C in 32 bits") << "MWLQKWY1" << 1;
    QTest::newRow("forty letters") << QString(40, 'Z') + "1" << 1;
}

void TestImportaEntrada::testCellReference()
{
    QFETCH(QString, reference);
    QFETCH(int, column);

    const QByteArray sheet = QString(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c>)"
                                     R"(<c r="%1" t="inlineStr"><is><t>b</t></is></c></row>)")
                                 .arg(reference)
                                 .toUtf8();
    const QString path = m_dir->filePath("referencia.xlsx");
    QCOMPARE(writeZip(path, workbook({sheet})), QString());
    QList<QStringList> rows;
    QCOMPARE(readAll(path, &rows), QString());
    QCOMPARE(rows.size(), 1);
    // The reader fills the gap before a cell with empty ones, so the row's length gives the
    // column: C1 makes "a", "", "b", and XFD1 makes 16384 cells.
    QCOMPARE(rows.first().size(), column + 1);
    QCOMPARE(rows.first().first(), QString("a"));
    QCOMPARE(rows.first().last(), QString("b"));
}

void TestImportaEntrada::testNumberCell_data()
{
    QTest::addColumn<QString>("value"); // as the sheet holds it
    QTest::addColumn<QString>("text");  // as the reader gives it

    QTest::newRow("bar code") << "7896016807442"
                              << "7896016807442";
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("zero") << "000"
                          << "0";
    QTest::newRow("blanks around") << " 42 "
                                   << "42";
    // A double could not hold these digits, so the expected text shows that a whole number is kept
    // digit by digit, apart from leading zeros and blanks.
    QTest::newRow("thirty digits") << QString(30, '9') << QString(30, '9');
    QTest::newRow("price") << "1851.53"
                           << "1851.53";
    QTest::newRow("fifteen significant digits") << "1234567890123.45"
                                                << "1234567890123.45";
    QTest::newRow("trailing zero") << "12.30"
                                   << "12.3";
    QTest::newRow("whole with a point") << "12.0"
                                        << "12";
    QTest::newRow("below one") << "0.5"
                               << "0.5";
    // Numbers with a fraction are given with 15 significant digits: 14 before the point leave one
    // after it, and .567 rounds to .6.
    QTest::newRow("seventeen significant digits") << "12345678901234.567"
                                                  << "12345678901234.6";
    QTest::newRow("scientific bar code") << "7.896016807442E12"
                                         << "7896016807442";
    QTest::newRow("negative") << "-3.25"
                              << "-3.25";
}

void TestImportaEntrada::testNumberCell()
{
    QFETCH(QString, value);
    QFETCH(QString, text);

    // The value is put in two cells, one without a type and one with t="n". Both mean a number, so
    // the same text is expected twice.
    const QByteArray sheet =
        QString(R"(<row r="1"><c r="A1"><v>%1</v></c><c r="B1" t="n"><v>%1</v></c></row>)").arg(value).toUtf8();
    const QString path = m_dir->filePath("numero.xlsx");
    QCOMPARE(writeZip(path, workbook({sheet})), QString());
    QList<QStringList> rows;
    QCOMPARE(readAll(path, &rows), QString());
    QCOMPARE(rows, (QList<QStringList>{{text, text}}));
}

void TestImportaEntrada::testSheetXml_data()
{
    QTest::addColumn<QByteArray>("sheet");        // inside <sheetData>
    QTest::addColumn<QByteArray>("shared");       // inside <sst>, or nothing
    QTest::addColumn<QList<QStringList>>("rows"); // each row's number, then its cells

    const auto inlined = [](const QByteArray& text) {
        return R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + text + "</t></is></c></row>";
    };
    // XML turns line ends into LF before anything else, so CR LF counts as one line end and not
    // two.
    QTest::newRow("CRLF and a lone CR become LF")
        << inlined("a\r\nb\rc\nd") << QByteArray() << QList<QStringList>{{"1", "a\nb\nc\nd"}};
    QTest::newRow("entities") << inlined("&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;") << QByteArray()
                              << QList<QStringList>{{"1", "<a> & \"b\" 'c'"}};
    // A CR written as &#13; stays a CR, unlike a literal one. U+1F48A takes two UTF-16 units, and
    // the zeros ahead of 66 do not change the B.
    QTest::newRow("character references")
        << inlined("&#65;&#x42;&#xe7;&#231;&#x1F48A;&#13;&#0000066;") << QByteArray()
        << QList<QStringList>{{"1", QString("ABçç") + QString::fromUcs4(U"\U0001F48A", 1) + "\rB"}};
    QTest::newRow("the OOXML escape of a character")
        << inlined("a_x0009_b") << QByteArray() << QList<QStringList>{{"1", "a\tb"}};
    QTest::newRow("white space kept")
        << inlined("  a  b  ") + R"(<row r="2"><c t="inlineStr"><is><t xml:space="preserve"> </t></is></c></row>)"
        << QByteArray() << QList<QStringList>{{"1", "  a  b  "}, {"2", " "}};
    // Three kinds of empty cell stand between a and e: no content, a shared string without an
    // index, and an empty text. Each has to hold its place, or e would move to the left.
    QTest::newRow("empty cells")
        << QByteArray(
               R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a</t></is></c><c r="B2"/><c r="C2" t="s"></c>)"
               R"(<c r="D2" t="inlineStr"><is><t></t></is></c><c r="E2" t="inlineStr"><is><t>e</t></is></c></row>)")
        << QByteArray() << QList<QStringList>{{"2", "a", "", "", "", "e"}};
    // A row without a number follows the one before it: 1, 2, then 5 as stated, then 6. Cells
    // without a reference follow each other in the same way.
    QTest::newRow("no r attributes")
        << QByteArray(R"(<row><c t="inlineStr"><is><t>a</t></is></c><c t="inlineStr"><is><t>b</t></is></c></row>)"
                      R"(<row><c><v>7</v></c></row><row r="5"><c><v>8</v></c></row><row><c><v>9</v></c></row>)")
        << QByteArray() << QList<QStringList>{{"1", "a", "b"}, {"2", "7"}, {"5", "8"}, {"6", "9"}};
    QTest::newRow("rich-text runs and reading hints of an inline string")
        << QByteArray(R"(<row r="1"><c t="inlineStr"><is><r><t>Dipi</t></r><r><rPr><b/><sz val="11"/></rPr>)"
                      R"(<t>rona</t></r><rPh sb="0" eb="1"><t>x</t></rPh></is></c></row>)")
        << QByteArray() << QList<QStringList>{{"1", "Dipirona"}};
    // The blanks around index 1 are ignored. The empty third <si> still counts as string 2;
    // leaving it out would shift the indexes of the strings after it.
    QTest::newRow("shared strings: runs, hints, blanks, entities")
        << QByteArray(R"(<row r="1"><c t="s"><v>0</v></c><c t="s"><v> 1 </v></c><c t="s"><v>2</v></c></row>)")
        << QByteArray(R"(<si><r><t>Dipi</t></r><r><rPr><i/></rPr><t>rona</t></r><rPh sb="0" eb="1"><t>x</t></rPh></si>)"
                      R"(<si><t xml:space="preserve"> a&amp;b&#13;</t></si><si><t/></si>)")
        << QList<QStringList>{{"1", "Dipirona", " a&b\r", ""}};
    QTest::newRow("namespace prefixes")
        << QByteArray(R"(<x:row xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" r="3">)"
                      R"(<x:c r="B3" t="inlineStr"><x:is><x:t>p</x:t></x:is></x:c></x:row>)")
        << QByteArray() << QList<QStringList>{{"3", "", "p"}};
    // The row inside the comment does not count, and the CDATA joins the text on both sides into
    // one value, with its < and & taken literally.
    QTest::newRow("comments, processing instructions, CDATA")
        << QByteArray(R"(<!-- <row r="9"> --><row r="1"><?pi <x>?><c t="inlineStr"><is><t>a<![CDATA[<b> & ]]>c)"
                      R"(</t></is></c></row>)")
        << QByteArray() << QList<QStringList>{{"1", "a<b> & c"}};
    // &#52; is the digit 4, so references have to be resolved before the row number is read.
    QTest::newRow("single quotes, blanks around =, references in attributes")
        << QByteArray("<row r = '&#52;'\n\t><c r='B4' t = \"inlineStr\"><is><t>q</t></is></c></row>") << QByteArray()
        << QList<QStringList>{{"4", "", "q"}};
    QTest::newRow("a text longer than the scanner's first buffer")
        << inlined(QByteArray(200000, 'x') + "&amp;") << QByteArray()
        << QList<QStringList>{{"1", QString(200000, 'x') + "&"}};
    // The meaning depends on the cell's type and not on its characters alone: "007" stays as text
    // but becomes 7 as a number, and "0" is either itself or the index of "zero".
    QTest::newRow("one value in a column as text, number and shared string")
        << QByteArray(R"(<row r="1"><c t="inlineStr"><is><t>007</t></is></c></row><row r="2"><c><v>007</v></c></row>)"
                      R"(<row r="3"><c t="s"><v>0</v></c></row><row r="4"><c t="inlineStr"><is><t>0</t></is></c></row>)"
                      R"(<row r="5"><c t="s"><v>0</v></c><c t="s"><v>0</v></c></row>)")
        << QByteArray("<si><t>zero</t></si>")
        << QList<QStringList>{{"1", "007"}, {"2", "7"}, {"3", "zero"}, {"4", "0"}, {"5", "zero", "zero"}};
    QTest::newRow("number and boolean cells")
        << QByteArray(R"(<row r="1"><c><v>007</v></c><c t="b"><v>1</v></c></row>)") << QByteArray()
        << QList<QStringList>{{"1", "7", "1"}};
}

void TestImportaEntrada::testSheetXml()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, shared);
    QFETCH(QList<QStringList>, rows);

    QList<Part> parts = workbookOf(sheet);
    // An empty value means that the workbook has no shared strings part at all, not one with an
    // empty list.
    if (!shared.isEmpty()) {
        parts << Part{
            "xl/sharedStrings.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                shared + "</sst>"};
    }
    const QString path = m_dir->filePath("xml.xlsx");
    QCOMPARE(writeZip(path, parts), QString());
    try {
        const auto reader = SheetReader::open(path);
        QCOMPARE(rowsOf(*reader, 0), rows);
    } catch (const ImportError& e) {
        // An exception that left the test would not say what the importer found, so its text is
        // made the failure message.
        QFAIL(qPrintable(e.text()));
    }
}

void TestImportaEntrada::testSheetXmlRefused_data()
{
    QTest::addColumn<QByteArray>("sheet"); // inside <sheetData>
    QTest::addColumn<QString>("detail");   // what the message says after the part's name

    const auto inlined = [](const QByteArray& text) {
        return R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + text + "</t></is></c></row>";
    };
    QTest::newRow("DOCTYPE") << QByteArray("<!DOCTYPE x [<!ENTITY a \"b\">]>") << "declaração não suportada";
    QTest::newRow("unknown entity") << inlined("&nbsp;") << "entidade desconhecida: &nbsp;";
    QTest::newRow("a bare &") << inlined("a & b") << "'&' sem uma entidade";
    QTest::newRow("reference to NUL") << inlined("&#0;") << "referência a caractere inválida: &#0;";
    QTest::newRow("reference to a surrogate") << inlined("&#xD800;") << "referência a caractere inválida";
    QTest::newRow("reference past Unicode") << inlined("&#x110000;") << "referência a caractere inválida";
    // The number is past 2^64, so a sum that wrapped around could land on a valid character and
    // let the reference through.
    QTest::newRow("reference of twenty digits")
        << inlined("&#99999999999999999999;") << "referência a caractere inválida";
    QTest::newRow("reference without digits") << inlined("&#x;") << "referência a caractere inválida";
    QTest::newRow("control byte") << inlined("a\x01") << "caractere de controle 1";
    // C3 opens a sequence of two bytes, but 28 is a plain "(" and cannot continue it. In the next
    // row E2 82 lacks its third byte, and the < of the closing tag comes in its place.
    QTest::newRow("bytes that are not UTF-8") << inlined("a\xC3\x28") << "texto que não é UTF-8 válido";
    QTest::newRow("UTF-8 cut short") << inlined("a\xE2\x82") << "texto que não é UTF-8 válido";
    QTest::newRow("end tag of another element")
        << QByteArray("<row><c></row>") << "</row> não fecha o elemento aberto <c>";
    // The fragment closes nothing, so the next end tag the scanner meets is the template's own
    // </sheetData>, which the message names.
    QTest::newRow("element left open") << QByteArray("<row><c t=\"inlineStr\"><is><t>a")
                                       << "</sheetData> não fecha o elemento aberto <t>";
    QTest::newRow("< in an attribute") << QByteArray("<row r=\"<\"/>") << "'<' no valor de um atributo da marca <row>";
    QTest::newRow("attribute without quotes") << QByteArray("<row r=1/>") << "valor de atributo sem aspas";
    QTest::newRow("attributes run together") << QByteArray("<row r=\"1\"t=\"2\"/>") << "atributos sem espaço";
    QTest::newRow("attribute without a value") << QByteArray("<row r/>") << "atributo malformado";
    QTest::newRow("lone /") << QByteArray("<row / >") << "'/' solto";
    QTest::newRow("< without a name") << QByteArray("< row/>") << "'<' sem um nome de elemento";
    QTest::newRow("prefix without a name") << QByteArray("<x:/>") << "nome de elemento malformado: <x:";
}

void TestImportaEntrada::testSheetXmlRefused()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, detail);

    const QString path = m_dir->filePath("xml.xlsx");
    QCOMPARE(writeZip(path, workbookOf(sheet)), QString());
    const QString error = readAll(path);
    // Compared as a prefix, since the message goes on after the detail. It also has to name the
    // part where the error was found.
    const QString expected = "o arquivo .xlsx está corrompido ou incompleto (xl/worksheets/sheet1.xml: " + detail;
    QVERIFY2(error.startsWith(expected), qPrintable(error));
}

void TestImportaEntrada::testXmlScanner_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("tokens");

    // The byte order mark, the declaration and the blanks outside the root give no tokens. An
    // element closed with /> gives both a start and an end.
    QTest::newRow("byte order mark and declaration")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<a v=\"1\"/>\n")
        << "S:a[v=1]\nE:a";
    QTest::newRow("empty root, blanks and comments around")
        << QByteArray(" <!--x--> <a></a> <!--y--> <?z?> ") << "S:a\nE:a";
    // A literal CR LF, tab or LF becomes one space each, while the same characters written as
    // references are kept.
    QTest::newRow("white space in an attribute becomes spaces, references stay")
        << QByteArray("<a v=\"x\r\ny\tz\n&#10;&#9;&#13;w\"/>") << "S:a[v=x y z \n\t\rw]\nE:a";
    // Attributes are looked up by their name without the prefix: p:v answers to "v", and xmlns:v,
    // which only declares a prefix, does not.
    QTest::newRow("a namespace declaration is no attribute")
        << QByteArray("<p:a xmlns:v=\"u\" p:v=\"2\" xmlns:p=\"q\"/>") << "S:a[v=2]\nE:a";
    QTest::newRow("text and CDATA") << QByteArray("<a>x<![CDATA[&<]]>y<b/>\r\n</a>")
                                    << "S:a\nT:x\nT:&<\nT:y\nS:b\nE:b\nT:\n\nE:a";
    QTest::newRow("a text across many buffers") << "<a>" + QByteArray(300000, 'y') + "</a>"
                                                << "S:a\nT:" + QString(300000, 'y') + "\nE:a";
    QTest::newRow("empty input") << QByteArray() << "error: termina antes do fim";
    QTest::newRow("only a declaration") << QByteArray("<?xml version=\"1.0\"?>") << "error: termina antes do fim";
    QTest::newRow("ends inside a tag") << QByteArray("<a><b v=\"1") << "error: termina antes do fim";
    QTest::newRow("ends inside a comment") << QByteArray("<a><!-- x") << "error: termina antes do fim";
    QTest::newRow("ends with an element open") << QByteArray("<a><b></b>") << "error: termina antes do fim";
    // The length is given because the text holds zero bytes, and without it the array would end at
    // the first one.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0a\0/\0>\0", 10) << "error: codificação UTF-16 não suportada";
    QTest::newRow("declared encoding other than UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>")
        << "error: codificação ISO-8859-1 não suportada";
    QTest::newRow("text outside the root") << QByteArray("<a/>x") << "error: texto fora do elemento raiz: x";
    QTest::newRow("a second root") << QByteArray("<a/><b/>") << "error: um segundo elemento raiz <b>";
    QTest::newRow("CDATA outside the root") << QByteArray("<![CDATA[x]]><a/>") << "error: CDATA fora do elemento raiz";
    QTest::newRow("end tag with nothing open") << QByteArray("</a>") << "error: </a> não fecha o elemento aberto <>";
    // Each open element is kept until it ends: 64 levels at most, far more than a sheet's 5.
    const auto nested = [](int levels, const QByteArray& inside) {
        return QByteArray("<a>").repeated(levels) + inside + QByteArray("</a>").repeated(levels);
    };
    const auto tokens = [](int levels, const QString& inside) {
        return (QStringList(levels, "S:a") + QStringList(inside) + QStringList(levels, "E:a")).join('\n');
    };
    QTest::newRow("64 levels") << nested(63, "<a>x</a>") << tokens(63, "S:a\nT:x\nE:a");
    // At level 65 an element closed with /> is still accepted, because it does not stay open; the
    // next row's <b> does, and is refused.
    QTest::newRow("an empty element below 64 levels") << nested(64, "<b/>") << tokens(64, "S:b\nE:b");
    QTest::newRow("65 levels") << nested(64, "<b>x</b>") << "too deep: <b> no nível 65";
    // The error comes at the 65th tag, so the other 99935 are not needed to refuse the document.
    QTest::newRow("elements never closed") << QByteArray("<c>").repeated(100000) << "too deep: <c> no nível 65";
}

void TestImportaEntrada::testXmlScanner()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, tokens);

    // Whatever the bytes each read brings, even one at a time, the tokens are the same.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(1) << 20}) {
        // Some rows are hundreds of thousands of characters long. Comparing the beginning first
        // keeps the report of an early difference short; the next line covers the rest.
        QCOMPARE(scanned(document, chunk).left(400), tokens.left(400));
        QCOMPARE(scanned(document, chunk), tokens);
    }
}

void TestImportaEntrada::testXlsSheetsAgain()
{
    // Sheets read in any order, one again after another: the same rows each time.
    const ListaFixture f = ListaFixture::sample();
    const QString path = m_dir->filePath("lista.xls");
    QCOMPARE(f.writeXls(path, true), QString());
    XlsReader reader(path);
    QCOMPARE(reader.sheetCount(), 2);
    QCOMPARE(reader.sheetName(1), QString("Lista"));
    const QList<QStringList> notes = rowsOf(reader, 0);
    const QList<QStringList> list = rowsOf(reader, 1);
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes.at(1), (QStringList{"2", "PRODUTO", "APRESENTAÇÃO"}));
    // Counts the fixture rows that have at least one cell with text, which is how many the reader
    // should give.
    qsizetype filled = 0; // rows without text are left out
    for (const ListaFixture::Row& r : f.rows) {
        filled += std::any_of(r.begin(), r.end(), [](const ListaFixture::Cell& c) { return !c.text.isEmpty(); });
    }
    QCOMPARE(list.size(), filled);
    // The fixture counts its rows from 0 and the reader from 1, hence the + 1.
    const auto header = std::find_if(
        list.begin(), list.end(), [&](const QStringList& r) { return r.first() == QString::number(f.headerRow + 1); });
    QVERIFY(header != list.end());
    QCOMPARE(header->at(1), QString("SUBSTÂNCIA"));
    QCOMPARE(rowsOf(reader, 1), list);
    QCOMPARE(rowsOf(reader, 0), notes);
    // A sheet left halfway, then the next.
    reader.selectSheet(0);
    SheetRow row;
    QVERIFY(reader.next(row));
    QCOMPARE(rowsOf(reader, 1), list);
}

void TestImportaEntrada::testXlsChildEnds_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("message");

    const QString end = "; o arquivo está danificado ou não é uma planilha comum";
    // The signals' numbers and names in these messages are those of Linux.
    QTest::newRow("crash") << int(SIGSEGV)
                           << "a leitura do arquivo .xls falhou: a libfreexl, que a faz num processo à parte, terminou "
                              "com o sinal 11 (Segmentation fault)" +
                                  end;
    QTest::newRow("abort") << int(SIGABRT)
                           << "a leitura do arquivo .xls falhou: a libfreexl, que a faz num processo à parte, terminou "
                              "com o sinal 6 (Aborted)" +
                                  end;
    // The system sends SIGXCPU when a process has used up its processor time, so it is reported as
    // a limit and not as a crash.
    QTest::newRow("processor time") << int(SIGXCPU)
                                    << "a leitura do arquivo .xls passou do limite de 60 segundos de processamento" +
                                           end;
}

void TestImportaEntrada::testXlsChildEnds()
{
    QFETCH(int, sig);
    QFETCH(QString, message);

    // A list long enough that the child waits on a full pipe; it is ended as a fault or a limit would end it.
    const QString path = m_dir->filePath("grande.xls");
    QCOMPARE(ListaFixture::large(6000).writeXls(path), QString());
    XlsReader reader(path);
    // The child already runs once the reader is built, before a sheet is selected. Exactly one is
    // expected, so the signal below cannot go to another process.
    const QList<pid_t> pids = childProcesses();
    QCOMPARE(pids.size(), 1);
    QCOMPARE(::kill(pids.first(), sig), 0);
    QString error;
    int rows = 0;
    try {
        reader.selectSheet(0);
        SheetRow row;
        while (reader.next(row)) {
            ++rows;
        }
    } catch (const ImportError& e) {
        error = e.text();
    }
    QCOMPARE(error, message);
    // Rows that arrived before the signal may still be read. What matters is that the loop ends in
    // the error and does not pass a shortened list off as the whole.
    QVERIFY(rows < 6000);
    // The reader still exists here, so the child was reaped when the error was raised and not by
    // the reader's destructor.
    QCOMPARE(childProcesses(), QList<pid_t>()); // reaped
}

void TestImportaEntrada::testXlsMemoryLimit()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // AddressSanitizer reserves a huge range of addresses for its own records, which no useful
    // limit on the address space could hold.
    QSKIP("the address space is not bounded under AddressSanitizer");
#endif
#endif
    // Two cells, in the first and the last row and column a sheet can have: a file of a few kilobytes for
    // which libfreexl sets aside a cell for every place between, about 270 MB.
    ListaFixture f;
    // 65536 rows of 256 columns are 16777216 places; at 16 bytes each they make the 268 MB that
    // the comment above rounds.
    f.rows.resize(65536);
    f.rows.first() << ListaFixture::Cell{"a", false};
    f.rows.last().resize(256);
    f.rows.last().last().text = "b";
    const QString path = m_dir->filePath("dimensoes.xls");
    QCOMPARE(f.writeXls(path), QString());
    QVERIFY(QFileInfo(path).size() < 16 * 1024);
    {
        XlsReader reader(path);
        // The rows between the two cells hold no text and are left out. The last one keeps its 255
        // empty cells, so b is in column 256.
        QCOMPARE(rowsOf(reader, 0),
                 (QList<QStringList>{{"1", "a"}, QStringList{"65536"} + QStringList(255, "") + QStringList{"b"}}));
    }
    // Within 64 MB the library fails, and says so as a damaged file; the importer goes on.
    QString error;
    try {
        // The limits are in bytes and seconds: 64 MB, about a quarter of what the library needs
        // for this file, and 60 seconds of processor time.
        XlsReader reader(path, XlsReader::Limits{64 << 20, 60});
        rowsOf(reader, 0);
    } catch (const ImportError& e) {
        error = e.text();
    }
    // Either message is right: the library may notice that it got no memory and return an error
    // code, or the reader may report the limit itself.
    QVERIFY2(error.startsWith("o arquivo .xls está corrompido ou incompleto (código ") ||
                 error.startsWith("a leitura do arquivo .xls passou do limite de 64 MB de memória"),
             qPrintable(error));
}

void TestImportaEntrada::testXlsLibraryCrash()
{
    // The sample's header and first rows as .xls, with a record two bytes long turned into the sheet's
    // size record (DIMENSIONS, fourteen bytes): libfreexl reads past it and crashes, the fuzzer found.
    ListaFixture f = ListaFixture::sample();
    // Keeps the rows up to the header and the three after it. The offsets in the patch below hold
    // for this content.
    f.rows = f.rows.mid(0, f.headerRow + 4);
    const QString path = m_dir->filePath("quebra.xls");
    QCOMPARE(f.writeXls(path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Each entry is an offset, the byte expected there and the one to put in its place. At 2646
    // the bytes DD 00 become 00 02, which read lowest byte first is 0x0200, the type of a
    // DIMENSIONS record.
    const QList<std::array<int, 3>> patch = {{2617, 0x00, 0x02}, {2646, 0xDD, 0x00}, {2647, 0x00, 0x02}};
    for (const auto& [at, was, now] : patch) {
        // The offset is checked against the size before the byte is read. Should the writer lay
        // the file out differently, the test is skipped; the changes so far are in memory and the
        // file is as it was.
        if (bytes.size() <= at || quint8(bytes[at]) != was) {
            QSKIP("the .xls writer's output is not the one this change was made for");
        }
        bytes[at] = char(now);
    }
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    // Closing flushes the changed bytes, so the reader's child process finds them in the file.
    file.close();
    QString error;
    try {
        XlsReader reader(path);
        rowsOf(reader, 0);
    } catch (const ImportError& e) {
        error = e.text();
    }
    // The text stops before the signal's number, because reading past a record may end the process
    // in more than one way. If nothing is thrown, error stays empty and the check fails.
    QVERIFY2(error.startsWith("a leitura do arquivo .xls falhou: a libfreexl, que a faz num processo à parte, terminou "
                              "com o sinal "),
             qPrintable(error));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImportaEntrada)
#include "TestImportaEntrada.moc"
