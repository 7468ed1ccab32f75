/*
 * Puts a folder, a FIFO, an endless device or a huge file where the program expects its settings,
 * login or skin file, and checks how the data module starts. A bad settings or login file keeps
 * the database closed and leaves a reason to ask for, while a bad skin raises one error and the
 * start goes on. The last test covers the warning about a login file that others can read. One
 * database serves the whole run, but each row gets a new program folder, and a data module and
 * skin of its own.
 */
#include "DataModule.h"
#include "Paths.h"
#include "SkinData.h"
#include "TestDatabase.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// What stands where a file is expected: missing, a regular file, or something that must not be read.
enum class Stand { Missing, Regular, Folder, Fifo, LinkToDevZero, Huge };

// Puts the given kind of object at path and returns whether that worked. Nothing may be there yet,
// or making the folder, FIFO or link fails. The content matters only for the two kinds of real
// file.
bool place(const QString& path, Stand stand, const QByteArray& content = QByteArray())
{
    switch (stand) {
    case Stand::Missing:
        return true;
    case Stand::Regular: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    case Stand::Folder:
        return QDir().mkdir(path);
    case Stand::Fifo:
        // Opening a FIFO to read normally blocks until a writer comes, and none ever does here:
        // code that opened it without checking would hang.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Stand::LinkToDevZero:
        // Reading this to its end would never finish.
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Stand::Huge: {
        QFile file(path);
        // The size is 4,294,967,296 bytes, so the shift needs a 64-bit operand. The file begins
        // with valid content, which leaves its size as the only ground for refusing it.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.resize(qint64(4) << 30);
    }
    }
    return false;
}

} // namespace
// Lets QVariant hold a Stand, which addColumn and QFETCH need. The macro has to be used outside
// the namespace.
Q_DECLARE_METATYPE(Stand)

class TestConfigFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void testConfigFile_data();
    void testConfigFile();
    void testLoginFile_data();
    void testLoginFile();
    void testSkinFile_data();
    void testSkinFile();
    void testLoginReadableByOthers_data();
    void testLoginReadableByOthers();

private:
    void addStands();

    QTemporaryDir m_dataDir;
    std::unique_ptr<QTemporaryDir> m_exeDir;
};

void TestConfigFiles::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    const QString error = TestDatabase::create(m_dataDir.filePath(databaseFileName()),
                                               QStringLiteral("INSERT INTO laboratorio VALUES (1, 'ZAMBON');"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestConfigFiles::init()
{
    // Runs before every row. Replacing the old folder also deletes it, so no FIFO or link from one
    // row is in the way of the next.
    m_exeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_exeDir->isValid());
}

// The rows shared by three tests. The reason is only a fragment, looked for inside the longer
// message.
void TestConfigFiles::addStands()
{
    QTest::addColumn<Stand>("stand");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder") << Stand::Folder << "é uma pasta";
    QTest::newRow("FIFO") << Stand::Fifo << "não é um arquivo comum";
    QTest::newRow("link to /dev/zero") << Stand::LinkToDevZero << "não é um arquivo comum";
    QTest::newRow("4 GiB file") << Stand::Huge << "grande demais";
}

void TestConfigFiles::testConfigFile_data()
{
    addStands();
}

void TestConfigFiles::testConfigFile()
{
    QFETCH(Stand, stand);
    QFETCH(QString, reason);
    const QString ini = m_exeDir->filePath(QStringLiteral("Zelquimo.INI"));
    QVERIFY(place(ini, stand, QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(m_dataDir.path()).toUtf8()));

    TDM dm;
    TSkinData skin;
    // The spies must be connected before DataModuleCreate, which emits the signals while it runs.
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);
    QSignalSpy errors(&dm, &TDM::errorRaised);

    QVERIFY(!dm.DataModuleCreate(skin, m_exeDir->path()));

    QVERIFY(!dm.Conexao.connected());
    // The failure is reported through one signal only, so the user does not get two messages for
    // it.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(failed.count(), 1);
    // The box keeps its text; the reason goes below it.
    QCOMPARE(failed.first(), (QVariantList{"Erro!", "Erro ao abrir banco de dados"}));
    const QString why = dm.openFailureReason();
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY2(why.contains(QLatin1Char('"') + ini + QLatin1Char('"')), qPrintable(why));
}

void TestConfigFiles::testLoginFile_data()
{
    addStands();
}

void TestConfigFiles::testLoginFile()
{
    QFETCH(Stand, stand);
    QFETCH(QString, reason);
    // The settings file is valid here, so the start gets as far as the login file.
    TestDatabase::writeConfig(m_exeDir->path(), m_dataDir.path());
    const QString login = m_exeDir->filePath(QStringLiteral("ZelquimoLogin.INI"));
    QVERIFY(place(login, stand, "[Conexao]\r\nUsuario=SYSDBA\r\nSenha=masterkey\r\n"));

    TDM dm;
    TSkinData skin;
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);

    QVERIFY(!dm.DataModuleCreate(skin, m_exeDir->path()));

    QVERIFY(!dm.Conexao.connected());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first(), (QVariantList{"Erro!", "Erro ao abrir banco de dados"}));
    const QString why = dm.openFailureReason();
    QVERIFY2(why.startsWith(QStringLiteral("Não foi possível ler o arquivo de login.")), qPrintable(why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY2(why.contains(login), qPrintable(why));
}

void TestConfigFiles::testSkinFile_data()
{
    addStands();
}

// A skin that cannot be read is shown with its reason; the program goes on and opens the database.
void TestConfigFiles::testSkinFile()
{
    QFETCH(Stand, stand);
    QFETCH(QString, reason);
    QTemporaryDir data;
    QVERIFY(data.isValid());
    // The skin belongs in the data folder, so the row works on a copy and leaves the shared folder
    // without a bad skin for the other tests.
    QVERIFY(QFile::copy(m_dataDir.filePath(databaseFileName()), data.filePath(databaseFileName())));
    QVERIFY(place(data.filePath(skinFileName()), stand, "QWidget { color: red; }"));
    TestDatabase::writeConfig(m_exeDir->path(), data.path());

    TDM dm;
    TSkinData skin;
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);
    QSignalSpy errors(&dm, &TDM::errorRaised);

    QVERIFY(dm.DataModuleCreate(skin, m_exeDir->path()));

    QCOMPARE(failed.count(), 0);
    QCOMPARE(errors.count(), 1);
    const QString message = errors.first().first().toString();
    QVERIFY2(message.contains(reason), qPrintable(message));
    // Named as the configured folder writes it.
    QVERIFY2(message.contains(data.path() + QLatin1Char('/') + skinFileName()), qPrintable(message));
    // Not even the valid rule at the start of the 4 GiB file may be applied.
    QCOMPARE(skin.styleSheet(), QString());
    // Reads the row that initTestCase inserted, which shows that the database is usable and not
    // merely reported as open.
    dm.qrLaboratorios.open();
    QCOMPARE(dm.qrLaboratorios.fieldText(QStringLiteral("LAB_NOME")), QStringLiteral("ZAMBON"));
}

void TestConfigFiles::testLoginReadableByOthers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("warned");

    const QByteArray withSecret = "[Conexao]\r\nUsuario=SYSDBA\r\nSenha=masterkey\r\n";
    // Modes are octal: 0640 adds reading for the group, 0644 for everybody.
    QTest::newRow("owner only") << 0600 << withSecret << false;
    QTest::newRow("group") << 0640 << withSecret << true;
    QTest::newRow("everybody") << 0644 << withSecret << true;
    // The embedded engine's login needs no password: such a file has nothing to hide.
    QTest::newRow("everybody, no password") << 0644 << QByteArray("[Conexao]\r\nUsuario=SYSDBA\r\n") << false;
}

// The program still runs with a login file whose password others can read, and says so on standard error.
void TestConfigFiles::testLoginReadableByOthers()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, content);
    QFETCH(bool, warned);
    TestDatabase::writeConfig(m_exeDir->path(), m_dataDir.path());
    const QString login = m_exeDir->filePath(QStringLiteral("ZelquimoLogin.INI"));
    QVERIFY(place(login, Stand::Regular, content));
    // Set explicitly, because the mode of a newly created file depends on the umask of whoever
    // runs the test.
    QCOMPARE(::chmod(QFile::encodeName(login).constData(), mode_t(mode)), 0);

    // The path is escaped so that its dots match only dots.
    const QRegularExpression warning(QStringLiteral("login \"%1\" pode ser lido por outros usuários.*chmod 600")
                                         .arg(QRegularExpression::escape(login)));
    // Both calls must come before the start. ignoreMessage fails the test if the warning does not
    // arrive, and failOnWarning fails it if it does.
    if (warned) {
        QTest::ignoreMessage(QtWarningMsg, warning);
    } else {
        QTest::failOnWarning(warning);
    }

    TDM dm;
    TSkinData skin;
    QVERIFY(dm.DataModuleCreate(skin, m_exeDir->path()));
    QVERIFY(dm.Conexao.connected());
}

// Runs under a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestConfigFiles)
#include "TestConfigFiles.moc"
