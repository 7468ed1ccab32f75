// The importer's pipeline between the readers and the database: the rows read ahead in a thread of their
// own (ReadAhead), and the database written while the list is read and put in place at the end
// (DatabaseWriter).
#include "Catalogue.h"
#include "Database.h"
#include "DatabaseReader.h"
#include "DatabaseWriter.h"
#include "Importer.h"
#include "ImportError.h"
#include "Paths.h"
#include "Query.h"
#include "ReadAhead.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <atomic>
#include <cerrno>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sheets of numbered rows; a sheet may end in an error after its rows. Notes whether two threads ever used
// it at once.
class Sheets : public SheetReader
{
public:
    struct Sheet
    {
        int rows = 0;
        bool fails = false; // raises after its rows instead of ending
    };
    explicit Sheets(QList<Sheet> sheets) : m_sheets(std::move(sheets)) {}

    int sheetCount() const override { return int(m_sheets.size()); }
    QString sheetName(int index) const override { return QStringLiteral("Folha%1").arg(index + 1); }
    void selectSheet(int index) override
    {
        const InUse use(*this);
        m_sheet = index;
        m_at = 0;
    }
    bool next(SheetRow& row) override
    {
        const InUse use(*this);
        const Sheet& sheet = m_sheets.at(m_sheet);
        if (m_at == sheet.rows) {
            if (sheet.fails) {
                throw ImportError(QStringLiteral("o arquivo .xlsx está corrompido ou incompleto"), rowNumber(m_at));
            }
            return false;
        }
        row.number = rowNumber(m_at);
        row.cells = QStringList{sheetName(m_sheet), QString::number(m_at)};
        ++m_at;
        return true;
    }

    /// The number of a sheet's row i (from 0), with gaps as blank rows leave them.
    static int rowNumber(int i) { return 3 + 2 * i; }
    bool usedByTwoThreads() const { return m_overlap; }

private:
    struct InUse
    {
        explicit InUse(Sheets& s) : sheets(s)
        {
            if (sheets.m_users.fetch_add(1) != 0) {
                sheets.m_overlap = true;
            }
        }
        ~InUse() { sheets.m_users.fetch_sub(1); }
        Sheets& sheets;
    };

    QList<Sheet> m_sheets;
    int m_sheet = 0;
    int m_at = 0;
    std::atomic<int> m_users{0};
    std::atomic<bool> m_overlap{false};
};

// Reads up to count rows (all when negative) and checks each is the next of sheet, from row first on.
// Returns how many came, -1 when a row was not the one expected; a reader's error ends the reading, its
// text in error.
int readRows(SheetReader& reader, int sheet, int first, int count = -1, QString* error = nullptr)
{
    SheetRow row;
    int read = 0;
    try {
        while ((count < 0 || read < count) && reader.next(row)) {
            const int i = first + read;
            if (row.number != Sheets::rowNumber(i) ||
                row.cells != QStringList{QStringLiteral("Folha%1").arg(sheet + 1), QString::number(i)}) {
                qWarning("row %d of sheet %d came as %d: %s", i, sheet, row.number, qPrintable(row.cells.join('|')));
                return -1;
            }
            ++read;
        }
    } catch (const ImportError& e) {
        if (!error) {
            throw;
        }
        *error = e.text();
    }
    return read;
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// A GTIN-13 of the number n, its check digit computed.
QString gtin(int n)
{
    const QString body = QStringLiteral("789%1").arg(n, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < body.size(); ++i) {
        sum += (body.at(i).unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    }
    return body + QString::number((10 - sum % 10) % 10);
}

// A used row of the list: product number p of laboratory p % 7, one presentation, a bar code and a price.
ListRecord record(int row, int p, const QStringList& eans, const QString& tarja = QStringLiteral("Tarja Vermelha"))
{
    ListRecord r;
    r.row = row;
    r.substancia = QStringLiteral("SUBSTANCIA %1").arg(p % 40);
    r.cnpj = QStringLiteral("%1.111.111/0001-11").arg(10 + p % 7);
    r.laboratorio = QStringLiteral("LABORATORIO %1").arg(p % 7);
    r.produto = QStringLiteral("PRODUTO %1").arg(p);
    r.apresentacao = QStringLiteral("%1 MG COM CT BL AL PLAS INC X 20").arg(p);
    r.classe = QStringLiteral("N2B - ANALGÉSICOS NÃO NARCÓTICOS");
    r.tipo = p % 5 == 0 ? QStringLiteral("Referência") : QStringLiteral("Similar");
    r.eans = eans;
    r.tarja = tarja;
    r.restricaoHospitalar = QStringLiteral("Não");
    r.pmcs = QStringList{QStringLiteral("%1.25").arg(10 + p % 90)};
    return r;
}

} // namespace

class TestImportaEscrita : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void testRowsBeforeTheError_data();
    void testRowsBeforeTheError();
    void testSelectSheetStartsOver();
    void testWriteFailureKeepsTheDatabase_data();
    void testWriteFailureKeepsTheDatabase();
    void testProgressEndsAtTheTotal();
    void testFileSystemFaults_data();
    void testFileSystemFaults();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestImportaEscrita::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestImportaEscrita::testRowsBeforeTheError_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fails");

    // The thread reads in batches of 256 rows, at most 16 batches ahead.
    QTest::newRow("error at once") << 0 << true;
    QTest::newRow("error after one row") << 1 << true;
    QTest::newRow("error at the end of a batch") << 255 << true;
    QTest::newRow("error at the start of a batch") << 256 << true;
    QTest::newRow("error one row into a batch") << 257 << true;
    QTest::newRow("error past the batches ahead") << 5000 << true;
    QTest::newRow("no rows") << 0 << false;
    QTest::newRow("past the batches ahead, then the end") << 5000 << false;
}

// Every row the reader gave before its error reaches the caller, in order, and then the error itself, as
// without the thread.
void TestImportaEscrita::testRowsBeforeTheError()
{
    QFETCH(int, rows);
    QFETCH(bool, fails);

    Sheets sheets({{rows, fails}});
    ReadAhead ahead(sheets);
    ahead.selectSheet(0);
    QString error;
    QCOMPARE(readRows(ahead, 0, 0, -1, &error), rows);
    QCOMPARE(
        error,
        fails ? QStringLiteral("linha %1: o arquivo .xlsx está corrompido ou incompleto").arg(Sheets::rowNumber(rows))
              : QString());
    if (!fails) {
        SheetRow row;
        QVERIFY(!ahead.next(row)); // the end stays the end
    }
    QVERIFY(!sheets.usedByTwoThreads());
}

// A sheet selected anew is read from its first row, none of the sheet before mixed in; the reader under it
// is never used by two threads at once.
void TestImportaEscrita::testSelectSheetStartsOver()
{
    Sheets sheets({{3000, false}, {2000, false}});
    {
        ReadAhead ahead(sheets);
        ahead.selectSheet(0);
        QCOMPARE(readRows(ahead, 0, 0, 10), 10);
        ahead.selectSheet(1);
        QCOMPARE(readRows(ahead, 1, 0, 300), 300);
        ahead.selectSheet(0);
        QCOMPARE(readRows(ahead, 0, 0), 3000);
        ahead.selectSheet(1);
        QCOMPARE(readRows(ahead, 1, 0), 2000);
        ahead.selectSheet(0);
        QCOMPARE(readRows(ahead, 0, 0, 1), 1);
        // Dropped while its thread is ahead: the reader is the caller's again.
    }
    sheets.selectSheet(1);
    QCOMPARE(readRows(sheets, 1, 0, 5), 5);
    QVERIFY(!sheets.usedByTwoThreads());
}

void TestImportaEscrita::testWriteFailureKeepsTheDatabase_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message"); // how the ImportError's text begins
    QTest::addColumn<QString>("reason");  // and what it says further on

    const QString engine = QStringLiteral("erro do Firebird ao gravar o banco de dados: ");
    QTest::newRow("the engine refuses a presentation while the list is read")
        << "long presentation" << engine << "string right truncation";
    QTest::newRow("the engine refuses a laboratory at the end") << "repeated laboratory" << engine << "PK_LABORATORIO";
    QTest::newRow("the builder refuses a text at the end") << "huge name"
                                                           << "texto longo demais para o banco de dados: "
                                                           << "LLLLLLLLLL";
}

// A write that fails, while the list is read or at the end, ends as the importer's own error with the
// reason, and leaves the database that was there and no file of its own behind.
void TestImportaEscrita::testWriteFailureKeepsTheDatabase()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    const QString folder = m_dir->path();
    const QString target = QDir(folder).filePath(databaseFileName());
    Catalogue good(Importer::groupNames(), {PmcRate{QStringLiteral("18"), 1800, false}});
    for (int p = 0; p < 20; ++p) {
        QCOMPARE(good.add(record(p + 2, p, {gtin(p)})), QString());
    }
    good.finish();
    {
        DatabaseWriter writer(folder);
        writer.finish(good);
    }
    const QByteArray before = digest(target);
    QVERIFY(!before.isEmpty());

    Catalogue c(Importer::groupNames(), {PmcRate{QStringLiteral("18"), 1800, false}});
    for (int p = 0; p < 20; ++p) {
        QCOMPARE(c.add(record(p + 2, 100 + p, {gtin(100 + p)})), QString());
    }
    try {
        auto writer = std::make_unique<DatabaseWriter>(folder);
        if (damage == "long presentation") {
            c.presentations.back().text = QString(300, QLatin1Char('X')); // the column holds 200
            writer->writeSettled(c.presentations);
        } else {
            writer->writeSettled(c.presentations);
            c.finish();
            if (damage == "repeated laboratory") {
                c.labs.push_back(c.labs.front());
            } else {
                c.labs.front().name = QString(1000, QLatin1Char('L'));
            }
            writer->finish(c);
        }
        QFAIL("the write did not fail");
    } catch (const ImportError& e) {
        QVERIFY2(e.text().startsWith(message), qPrintable(e.text().left(300)));
        QVERIFY2(e.text().indexOf(reason) > 0, qPrintable(e.text().left(300)));
    }
    QCOMPARE(digest(target), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{databaseFileName()});
}

// The progress of the end counts on from the rows written while the list was read, and its last report is
// every row of the catalogue written (the list's own file and PMC columns are not counted).
void TestImportaEscrita::testProgressEndsAtTheTotal()
{
    const QString folder = m_dir->path();
    Catalogue c(Importer::groupNames(), {PmcRate{QStringLiteral("18"), 1800, false}});
    DatabaseWriter writer(folder);
    size_t handedOver = 0;
    auto handOver = [&] {
        writer.writeSettled(std::vector<Catalogue::Presentation>(c.presentations.begin() + ptrdiff_t(handedOver),
                                                                 c.presentations.end()));
        handedOver = c.presentations.size();
    };
    int row = 2;
    for (int p = 0; p < 1500; ++p) {
        QCOMPARE(c.add(record(row++, p, {gtin(p)})), QString());
    }
    handOver();
    // Presentations written already gain a bar code and a prescription class; new ones come.
    for (int p = 0; p < 1500; p += 100) {
        QCOMPARE(c.add(record(row++, p, {gtin(p), gtin(5000 + p)}, QStringLiteral("Tarja Preta"))), QString());
    }
    for (int p = 1500; p < 1800; ++p) {
        QCOMPARE(c.add(record(row++, p, {gtin(p)})), QString());
    }
    handOver();
    c.finish();
    QList<QPair<qint64, qint64>> reports;
    writer.finish(c, [&](qint64 done, qint64 total) { reports << qMakePair(done, total); });

    DatabaseReader reader(QDir(folder).filePath(databaseFileName()));
    // The word index is the engine's own work from the rows written, not rows the writer counts.
    const QStringList tables =
        reader.rows(QStringLiteral("Select Trim(rdb$relation_name) As nome From rdb$relations Where "
                                   "rdb$system_flag = 0 And rdb$view_blr Is Null And rdb$relation_name Not In "
                                   "('LISTA_PRECO', 'LISTA_ALIQUOTA', 'PRODUTO_PALAVRA')"),
                    {QStringLiteral("NOME")});
    QVERIFY(tables.size() > 10);
    qint64 rows = 0;
    for (const QString& table : tables) {
        rows += reader.rows(QStringLiteral("Select Count(*) As n From \"%1\"").arg(table), {QStringLiteral("N")})
                    .value(0)
                    .toLongLong();
    }
    QVERIFY(rows > 2 * 4096); // enough for reports on the way
    QVERIFY(reports.size() >= 2);
    QCOMPARE(reports.last(), qMakePair(rows, rows));
    for (int i = 1; i < reports.size(); ++i) {
        QVERIFY(reports[i - 1].first < reports[i].first);
        QCOMPARE(reports[i - 1].second, rows);
    }
}

void TestImportaEscrita::testFileSystemFaults_data()
{
    QTest::addColumn<int>("osError");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("full disk") << ENOSPC << "o disco da pasta de dados /srv/dados está cheio";
    QTest::newRow("quota") << EDQUOT << "acabou a cota de disco deste usuário na pasta de dados /srv/dados";
    QTest::newRow("permission") << EACCES << "sem permissão para gravar na pasta de dados /srv/dados";
    QTest::newRow("not permitted") << EPERM << "sem permissão para gravar na pasta de dados /srv/dados";
    QTest::newRow("read-only disk") << EROFS << "a pasta de dados /srv/dados fica num disco que só pode ser lido";
    QTest::newRow("missing folder") << ENOENT << "a pasta de dados /srv/dados não existe";
    QTest::newRow("a file on the way") << ENOTDIR << "a pasta de dados /srv/dados não existe";
    QTest::newRow("file size limit") << EFBIG
                                     << "o banco de dados passa do tamanho de arquivo permitido na pasta de dados "
                                        "/srv/dados";
    QTest::newRow("disk error") << EIO << "erro de leitura ou gravação no disco da pasta de dados /srv/dados";
    QTest::newRow("no system error") << 0 << "";
    QTest::newRow("some other error") << EINVAL << "";
}

// The sentence that goes before the engine's text when the file system refused a write. A full disk cannot
// be made without root here: its errno stands for it.
void TestImportaEscrita::testFileSystemFaults()
{
    QFETCH(int, osError);
    QFETCH(QString, sentence);
    QCOMPARE(DatabaseWriter::fileSystemFault(QStringLiteral("/srv/dados"), osError), sentence);
}

QTEST_GUILESS_MAIN(TestImportaEscrita)
#include "TestImportaEscrita.moc"
