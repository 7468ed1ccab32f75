/*
 * Checks how readBoundedFile() answers for real entries in the file system: content for a regular
 * file up to the size limit, an empty optional for a missing path, and a FileReadError for
 * whatever exists but can't be accepted. init() gives each run a new temporary folder, make() puts
 * the wanted kind of entry there, and the test reads it back by path. Tests of refusals also check
 * the Portuguese reason, because its wording and the quoted path are part of what is expected.
 */
#include "BoundedFile.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What make() can put at the test path. The last two create nothing and differ in whether the
// parent folder exists.
enum class Kind { Regular, Folder, Fifo, LinkToDevZero, Device, LinkLoop, Missing, MissingFolder };

} // namespace
// Lets Kind be a column type in the data tables and be fetched with QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestBoundedFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row too, so the fixed name "alvo" never meets an entry
    // left by an earlier row.
    void init();
    void testRead_data();
    void testRead();
    void testRefused_data();
    void testRefused();
    void testMissing_data();
    void testMissing();
    void testBackslashesInFormedPath();
    void testNoPermission();
    void testTooLarge_data();
    void testTooLarge();
    void testReadableByOthers_data();
    void testReadableByOthers();

private:
    // Returns the path of the entry, or an empty string when it could not be created. The content
    // is used for Kind::Regular only.
    QString make(Kind kind, const QByteArray& content = QByteArray());

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBoundedFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The file (or what stands in its place) "alvo" in the test folder.
QString TestBoundedFile::make(Kind kind, const QByteArray& content)
{
    const QString path = m_dir->filePath(QStringLiteral("alvo"));
    const QByteArray local = QFile::encodeName(path);
    switch (kind) {
    case Kind::Regular: {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return QString();
        }
        // The QFile closes on leaving this scope, which flushes the content before the caller
        // reads the path.
        return path;
    }
    case Kind::Folder:
        return QDir(m_dir->path()).mkdir(QStringLiteral("alvo")) ? path : QString();
    case Kind::Fifo:
        return ::mkfifo(local.constData(), 0600) == 0 ? path : QString();
    case Kind::LinkToDevZero:
        return QFile::link(QStringLiteral("/dev/zero"), path) ? path : QString();
    case Kind::Device:
        // The system's own device is used, since creating a device node normally needs root.
        return QStringLiteral("/dev/null");
    case Kind::LinkLoop:
        // The link names itself as its target, so resolving it never reaches a file.
        return QFile::link(path, path) ? path : QString();
    case Kind::Missing:
        return path;
    case Kind::MissingFolder:
        return m_dir->filePath(QStringLiteral("nada/alvo"));
    }
    return QString();
}

void TestBoundedFile::testRead_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("text") << QByteArray("[Skins]\r\nCaminho=C:\\Dados\r\n");
    // The explicit length 3 is needed: without it the QByteArray would end at the NUL and hold
    // only "a".
    QTest::newRow("NUL bytes kept") << QByteArray("a\0b", 3);
    // The limit itself is still accepted; testTooLarge() starts at one byte more.
    QTest::newRow("exactly the limit") << QByteArray(int(kBoundedFileMaxSize), 'x');
}

void TestBoundedFile::testRead()
{
    QFETCH(QByteArray, content);
    const QString path = make(Kind::Regular, content);
    QVERIFY(!path.isEmpty());

    const auto file = readBoundedFile(path);
    QVERIFY(file.has_value());
    QCOMPARE(file->content, content);
}

void TestBoundedFile::testRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason"); // what the Portuguese reason must say, besides the path

    QTest::newRow("folder") << Kind::Folder << "é uma pasta";
    // Opening a FIFO for reading would wait for a writer; the read must return at once.
    QTest::newRow("FIFO") << Kind::Fifo << "não é um arquivo comum";
    // The link is judged by its target, which would supply bytes without end if it were read.
    QTest::newRow("link to /dev/zero") << Kind::LinkToDevZero << "não é um arquivo comum";
    QTest::newRow("device") << Kind::Device << "não é um arquivo comum";
    QTest::newRow("link to itself") << Kind::LinkLoop << "atalho";
}

void TestBoundedFile::testRefused()
{
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    const QString path = make(kind);
    QVERIFY(!path.isEmpty());

    try {
        readBoundedFile(path);
        // QFAIL records the failure and returns from the test; it does not throw, so the handler
        // below sees only errors from the read.
        QFAIL("read without error");
    } catch (const FileReadError& e) {
        QCOMPARE(e.path(), path);
        QVERIFY2(e.reason().contains(reason), qPrintable(e.reason()));
        QVERIFY2(e.reason().contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(e.reason()));
        QCOMPARE(QString::fromStdString(e.what()), e.reason());
    }
}

void TestBoundedFile::testMissing_data()
{
    QTest::addColumn<Kind>("kind");

    QTest::newRow("missing file") << Kind::Missing;
    QTest::newRow("missing folder") << Kind::MissingFolder;
}

void TestBoundedFile::testMissing()
{
    QFETCH(Kind, kind);
    // A missing file is an ordinary result, not an error: an exception here would fail the test.
    // The same holds for an empty path.
    QVERIFY(!readBoundedFile(make(kind)).has_value());
    QVERIFY(!readBoundedFile(QString()).has_value());
}

void TestBoundedFile::testBackslashesInFormedPath()
{
    const QString path = make(Kind::Folder);
    QVERIFY(!path.isEmpty());
    // On this system a backslash is a legal character in a name, so without conversion the path
    // would name a missing file, the read would return an empty optional and the QFAIL below would
    // run.
    const QString formed = m_dir->path() + QStringLiteral("\\alvo");
    try {
        readBoundedFile(formed);
        QFAIL("read a folder");
    } catch (const FileReadError& e) {
        // The reason names the path as the program formed it, not as the system opened it.
        QVERIFY2(e.reason().contains(formed), qPrintable(e.reason()));
    }

    // The folder has to go first, because make() uses the same name for the regular file.
    QVERIFY(QDir(path).rmdir(path));
    QVERIFY(!make(Kind::Regular, "conteúdo").isEmpty());
    const auto file = readBoundedFile(formed);
    QVERIFY(file.has_value());
    QCOMPARE(file->content, QByteArray("conteúdo"));
}

void TestBoundedFile::testNoPermission()
{
    if (::geteuid() == 0) {
        QSKIP("root reads any file");
    }
    const QString path = make(Kind::Regular, "x");
    QVERIFY(!path.isEmpty());
    // Leaves mode 0200: the file exists and its owner may write it but not read it.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    try {
        readBoundedFile(path);
        QFAIL("read without permission");
    } catch (const FileReadError& e) {
        QVERIFY2(e.reason().startsWith(QStringLiteral("Sem permissão")), qPrintable(e.reason()));
    }
}

void TestBoundedFile::testTooLarge_data()
{
    QTest::addColumn<qint64>("size");

    QTest::newRow("one byte over the limit") << kBoundedFileMaxSize + 1;
    // Sparse: takes no room on disk, and nothing of it may be read.
    QTest::newRow("16 GiB") << (qint64(16) << 30);
}

// The size 16 GiB is 2^34, whose low 32 bits are all zero, so a size cut to 32 bits would look
// like an empty file and pass the limit.
void TestBoundedFile::testTooLarge()
{
    QFETCH(qint64, size);
    const QString path = make(Kind::Regular);
    QVERIFY(!path.isEmpty());
    // Growing the empty file sets its size without writing any content.
    QVERIFY(QFile::resize(path, size));

    try {
        readBoundedFile(path);
        QFAIL("read a file over the limit");
    } catch (const FileReadError& e) {
        QVERIFY2(e.reason().contains(QStringLiteral("grande demais")), qPrintable(e.reason()));
        QVERIFY2(e.reason().contains(path), qPrintable(e.reason()));
    }
}

void TestBoundedFile::testReadableByOthers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("others");

    QTest::newRow("owner only") << 0600 << false;
    QTest::newRow("owner read only") << 0400 << false;
    QTest::newRow("group") << 0640 << true;
    QTest::newRow("everybody") << 0644 << true;
    // Group has no bits here and others have 4, so a check of the group bits alone would miss this
    // row.
    QTest::newRow("others but not group") << 0604 << true;
}

void TestBoundedFile::testReadableByOthers()
{
    QFETCH(int, mode);
    QFETCH(bool, others);
    const QString path = make(Kind::Regular, "[Conexao]\n");
    QVERIFY(!path.isEmpty());
    // chmod() sets the exact mode, whatever the umask gave the file when it was created.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    const auto file = readBoundedFile(path);
    QVERIFY(file.has_value());
    QCOMPARE(file->readableByOthers, others);
}

QTEST_GUILESS_MAIN(TestBoundedFile)
#include "TestBoundedFile.moc"
