// zelquimo-importa as an ordinary user runs it: where it writes by default, the permissions of what it
// writes, the temporary files of killed runs, the end signals, the name its messages carry, the faults of
// the file system said in Portuguese, one import at a time per folder and the progress line on a terminal.

#include "ListaFixture.h"
#include "Paths.h"
#include "TestDatabase.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kTarget = databaseFileName();

QFile::Permissions fromOctal(int mode)
{
    QFile::Permissions permissions;
    const QFile::Permission bits[3][3] = {{QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner},
                                          {QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup},
                                          {QFile::ReadOther, QFile::WriteOther, QFile::ExeOther}};
    for (int who = 0; who < 3; ++who) {
        const int digit = (mode >> (3 * (2 - who))) & 7;
        for (int bit = 0; bit < 3; ++bit) {
            if (digit & (4 >> bit)) {
                permissions |= bits[who][bit];
            }
        }
    }
    return permissions;
}

QFile::Permissions ownerGroupOther(const QString& path)
{
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// The temporary files the importer builds its database in.
QStringList temporaries(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".mxskin99.skn.*.tmp")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestImportaPrograma : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultFolderIsTheUsers();
    void newDatabaseIsWritableByNobody_data();
    void newDatabaseIsWritableByNobody();
    void leftoversOfKilledRunsAreRemoved();
    void endSignalRemovesItsOwnFile_data();
    void endSignalRemovesItsOwnFile();
    void messagesNameTheImporter();
    void fileSystemFaults_data();
    void fileSystemFaults();
    void fileSizeLimit();
    void oneImportAtATime();
    void progressLineEndsFirst();
    void systemDataOnlyForRoot();
    void serverFolderIsRefused_data();
    void serverFolderIsRefused();
    void commandLineInPortuguese();

private:
    // Runs the importer with the scratch folder's home and XDG folders; gives the exit code.
    int run(const QStringList& arguments, const QString& exe = QStringLiteral(ZELQUIMO_IMPORTA_EXE));
    QProcessEnvironment environment() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_list;
    QString m_out;
    QString m_err;
};

void TestImportaPrograma::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_list = m_dir->filePath(QStringLiteral("lista.csv"));
    const QString error = ListaFixture::sample().writeCsv(m_list, ListaFixture::Encoding::Utf8Bom);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("dados"))));
}

QProcessEnvironment TestImportaPrograma::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir->filePath(QStringLiteral("cache")));
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

int TestImportaPrograma::run(const QStringList& arguments, const QString& exe)
{
    QProcess program;
    program.setProcessEnvironment(environment());
    program.start(exe, arguments);
    if (!program.waitForFinished(120000)) {
        return -1;
    }
    m_out = QString::fromUtf8(program.readAllStandardOutput());
    m_err = QString::fromUtf8(program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// Without --saida the user's data folder gets the database, and the user's Zelquimo.INI is written to point at
// it; once there, that Zelquimo.INI names the folder and is left as it is.
void TestImportaPrograma::defaultFolderIsTheUsers()
{
    const QString data = m_dir->filePath(QStringLiteral("data/zelquimo"));
    const QString ini = m_dir->filePath(QStringLiteral("config/zelquimo/Zelquimo.INI"));
    QCOMPARE(run({m_list}), 0);
    QVERIFY2(QFileInfo(data + QLatin1Char('/') + kTarget).isFile(), qPrintable(m_out + m_err));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    QCOMPARE(written, QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(data).toUtf8());
    QVERIFY2(m_out.contains(ini), qPrintable(m_out));
    // The locks of the user's own folder, not the system's.
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("cache/zelquimo"))));

    const QString other = m_dir->filePath(QStringLiteral("dados"));
    QVERIFY(TestDatabase::writeConfig(QFileInfo(ini).path(), other));
    QCOMPARE(run({m_list}), 0);
    QVERIFY(QFileInfo(other + QLatin1Char('/') + kTarget).isFile());
    QVERIFY2(!m_out.contains(ini), qPrintable(m_out));
}

void TestImportaPrograma::newDatabaseIsWritableByNobody_data()
{
    QTest::addColumn<int>("oldMode"); // -1: no database before
    QTest::newRow("first import") << -1;
    QTest::newRow("over a database nobody may write") << 0444;
    QTest::newRow("over a database its owner may write") << 0644;
    QTest::newRow("over a database only its owner may read and write") << 0600;
}

// Set, never copied from the old file: for root the old file's permissions include the owner's write bit.
void TestImportaPrograma::newDatabaseIsWritableByNobody()
{
    QFETCH(int, oldMode);
    const QString folder = m_dir->filePath(QStringLiteral("dados"));
    const QString target = folder + QLatin1Char('/') + kTarget;
    if (oldMode >= 0) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(QFile::setPermissions(target, fromOctal(oldMode)));
    }
    QCOMPARE(run({m_list, QStringLiteral("--saida"), folder}), 0);
    QCOMPARE(ownerGroupOther(target), fromOctal(0444));
}

// Files of runs that were killed go at the next run; a file whose process still runs stays, and so do files
// that are not the importer's.
void TestImportaPrograma::leftoversOfKilledRunsAreRemoved()
{
    const QString folder = m_dir->filePath(QStringLiteral("dados"));
    // The pid of a process that has ended (and been reaped).
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QString killed = QStringLiteral(".mxskin99.skn.%1.tmp").arg(deadPid);
    const QString running = QStringLiteral(".mxskin99.skn.%1.tmp").arg(::getpid());
    const QString foreign = QStringLiteral(".mxskin99.skn.copia.tmp");
    for (const QString& name : {killed, running, foreign}) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    QCOMPARE(run({m_list, QStringLiteral("--saida"), folder}), 0);
    QStringList left = temporaries(folder);
    left.sort();
    QStringList expected{running, foreign};
    expected.sort();
    QCOMPARE(left, expected);
}

void TestImportaPrograma::endSignalRemovesItsOwnFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (the session ends)") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void TestImportaPrograma::endSignalRemovesItsOwnFile()
{
    QFETCH(int, signal);
    const QString folder = m_dir->filePath(QStringLiteral("dados"));
    const QString list = m_dir->filePath(QStringLiteral("grande.csv"));
    const QString error = ListaFixture::large(60000).writeCsv(list, ListaFixture::Encoding::Utf8);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QProcess program;
    program.setProcessEnvironment(environment());
    program.start(QStringLiteral(ZELQUIMO_IMPORTA_EXE), {list, QStringLiteral("--saida"), folder});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!temporaries(folder).isEmpty() || program.state() == QProcess::NotRunning, 60000);
    QVERIFY2(program.state() == QProcess::Running, "the import ended before the signal");
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signal);
    QCOMPARE(temporaries(folder), QStringList());
    QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') + kTarget));
}

// Every line the importer writes to standard error carries its own name, the engine's errors included.
void TestImportaPrograma::messagesNameTheImporter()
{
    // A lock folder the importer may write, where the engine finds a folder in place of its first lock file.
    const QString locks = m_dir->filePath(QStringLiteral("travas"));
    QVERIFY(QDir().mkpath(locks + QStringLiteral("/fb_init")));
    QProcess program;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZELQUIMO_IMPORTA_EXE),
                  {m_list, QStringLiteral("--saida"), m_dir->filePath(QStringLiteral("dados"))});
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitCode(), 1);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.contains(QLatin1String("zelquimo-importa: erro 3355")), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("Zelquimo:")), qPrintable(err));
}

void TestImportaPrograma::fileSystemFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("ordinaryUser"); // root may write anywhere
    QTest::addColumn<QString>("message");   // %1: the folder at fault

    const QString before = QStringLiteral("zelquimo-importa: erro: %1\n");
    const QString during = QStringLiteral("zelquimo-importa: erro: %1\nO banco de dados não foi alterado.\n");
    const QString unusable = QStringLiteral("a pasta de travas do banco de dados não pode ser usada (%1): %2");
    QTest::newRow("no private lock folder")
        << "cache is a file" << false << before.arg(unusable.arg("não existe e não pôde ser criada", "%1"));
    QTest::newRow("lock folder under a file")
        << "lock under a file" << false << before.arg(unusable.arg("não existe e não pôde ser criada", "%1"));
    QTest::newRow("lock folder not writable")
        << "lock read-only" << true << before.arg(unusable.arg("sem permissão", "%1"));
    QTest::newRow("data folder missing") << "data missing" << false << during.arg("a pasta de dados %1 não existe");
    QTest::newRow("data folder not writable")
        << "data read-only" << true << during.arg("sem permissão para gravar na pasta de dados %1");
}

// A folder the importer cannot use is named, with the cause, in Portuguese, before the engine is asked.
void TestImportaPrograma::fileSystemFaults()
{
    QFETCH(QString, fault);
    QFETCH(bool, ordinaryUser);
    QFETCH(QString, message);
    if (ordinaryUser && ::geteuid() == 0) {
        QSKIP("root may write into any folder: run the suite as an ordinary user");
    }

    QString data = m_dir->filePath(QStringLiteral("dados"));
    QString atFault = data;
    QProcessEnvironment env = environment();
    if (fault == "cache is a file") {
        atFault = m_dir->filePath(QStringLiteral("cache"));
        QFile file(atFault);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (fault == "lock under a file") {
        atFault = m_list + QStringLiteral("/travas");
        env.insert(QStringLiteral("FIREBIRD_LOCK"), atFault);
    } else if (fault == "lock read-only") {
        atFault = m_dir->filePath(QStringLiteral("travas"));
        QVERIFY(QDir().mkpath(atFault));
        QVERIFY(QFile::setPermissions(atFault, QFile::ReadOwner | QFile::ExeOwner));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), atFault);
    } else if (fault == "data missing") {
        data = atFault = m_dir->filePath(QStringLiteral("nenhuma"));
    } else if (fault == "data read-only") {
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    if (fault == "cache is a file") {
        atFault += QStringLiteral("/zelquimo"); // this user's lock folder would be made there
    }
    program.start(QStringLiteral(ZELQUIMO_IMPORTA_EXE), {m_list, QStringLiteral("--saida"), data});
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), message.arg(atFault));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(!QFileInfo::exists(data + QLatin1Char('/') + kTarget));
}

// The engine meets a fault of the file system while it writes (here a file size limit, which an ordinary
// user can set, as a full disk needs a file system of its own): the cause and the folder first, in
// Portuguese, the engine's own text on the lines after, and no temporary file left.
void TestImportaPrograma::fileSizeLimit()
{
    const QString data = m_dir->filePath(QStringLiteral("dados"));
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);                // the write fails with EFBIG instead of ending the process
        const rlimit limit{1100 * 1024, 1100 * 1024}; // above the engine's lock files, below a database
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    program.start(QStringLiteral(ZELQUIMO_IMPORTA_EXE), {m_list, QStringLiteral("--saida"), data});
    QVERIFY(program.waitForFinished(120000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1, qPrintable(err));
    const QString first =
        QStringLiteral("zelquimo-importa: erro: o banco de dados passa do tamanho de arquivo permitido na pasta de "
                       "dados %1\n")
            .arg(data);
    // The engine's log line may come before, as the error happens; the message starts a line of its own.
    const qsizetype at = err.indexOf(first);
    QVERIFY2(at == 0 || (at > 0 && err.at(at - 1) == QLatin1Char('\n')), qPrintable(err));
    const QString message = err.mid(at + first.size());
    QVERIFY2(message.startsWith(QStringLiteral("I/O error during ")), qPrintable(err)); // the engine's text below
    QVERIFY2(message.endsWith(QStringLiteral("\nO banco de dados não foi alterado.\n")), qPrintable(err));
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// On a terminal the progress shows on one line without a line end; the engine's error, which it writes to
// standard error as it happens, and the importer's message each start a line of their own.
void TestImportaPrograma::progressLineEndsFirst()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QByteArray terminal = ::ptsname(master);
    const QString data = m_dir->filePath(QStringLiteral("dados"));
    const QString list = m_dir->filePath(QStringLiteral("grande.csv"));
    const QString error = ListaFixture::large(30000).writeCsv(list, ListaFixture::Encoding::Utf8);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setChildProcessModifier([terminal] {
        const int slave = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
        ::dup2(slave, STDERR_FILENO);
        std::signal(SIGXFSZ, SIG_IGN);
        // A new database is a few MB, a list of 30,000 rows some 30 MB.
        const rlimit limit{16 << 20, 16 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    program.start(QStringLiteral(ZELQUIMO_IMPORTA_EXE), {list, QStringLiteral("--saida"), data});
    QVERIFY(program.waitForStarted());
    // Read as it comes, so that the terminal's buffer never fills.
    QByteArray shown;
    const auto drain = [&] {
        pollfd p{master, POLLIN, 0};
        char buffer[4096];
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            shown.append(buffer, qsizetype(n));
        }
    };
    while (!program.waitForFinished(50)) {
        drain();
    }
    drain();
    ::close(master);
    const QString text = QString::fromUtf8(shown);
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1, qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\r\033[KLendo a lista: ")), qPrintable(text));
    for (const QString& start : {QStringLiteral("zelquimo-importa: erro 335544344"),
                                 QStringLiteral("zelquimo-importa: erro: o banco de dados passa do tamanho")}) {
        const qsizetype at = text.indexOf(start);
        QVERIFY2(at > 0, qPrintable(text));
        QVERIFY2(text.at(at - 1) == QLatin1Char('\n'), qPrintable(text));
        // Nothing of a progress line between that line's start and the message.
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
        QVERIFY2(!text.mid(lineStart, at - lineStart).contains(QStringLiteral("Lendo")), qPrintable(text));
    }
}

// An import holds a lock file in the data folder while it runs: a second one ends at once and says so; a
// lock left by an import that died does not stop the next.
void TestImportaPrograma::oneImportAtATime()
{
    const QString data = m_dir->filePath(QStringLiteral("dados"));
    const QString lockPath = data + QStringLiteral("/.mxskin99.skn.importa.lock");
    {
        QLockFile running(lockPath);
        QVERIFY(running.tryLock(0));
        QCOMPARE(run({m_list, QStringLiteral("--saida"), data}), 1);
        QCOMPARE(m_err, QStringLiteral("zelquimo-importa: erro: já há uma importação em andamento nesta pasta (%1)\n"
                                       "O banco de dados não foi alterado.\n")
                            .arg(data));
        QVERIFY(m_out.isEmpty());
        QVERIFY(!QFileInfo::exists(data + QLatin1Char('/') + kTarget));
    }

    // The lock of a process that has ended, as a killed import leaves it.
    QProcess gone;
    gone.start(QStringLiteral("cat"), QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    gone.closeWriteChannel();
    QVERIFY(gone.waitForFinished());
    QFile stale(lockPath);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(QStringLiteral("%1\nzelquimo-importa\n%2\n").arg(pid).arg(QSysInfo::machineHostName()).toUtf8());
    stale.close();
    QCOMPARE(run({m_list, QStringLiteral("--saida"), data}), 0);
    QVERIFY2(m_out.startsWith(QStringLiteral("Banco de dados gravado em ")), qPrintable(m_out + m_err));
    QVERIFY(!QFileInfo::exists(lockPath));
}

// --sistema replaces the data that the Zelquimo.INI beside the program names, for every user: root only.
void TestImportaPrograma::systemDataOnlyForRoot()
{
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    const QString data = m_dir->filePath(QStringLiteral("dados"));
    QVERIFY(QDir().mkpath(bin));
    const QString exe = bin + QStringLiteral("/zelquimo-importa");
    QVERIFY(QFile::copy(QStringLiteral(ZELQUIMO_IMPORTA_EXE), exe));
    QVERIFY(TestDatabase::writeConfig(bin, data));

    QCOMPARE(run({m_list, QStringLiteral("--sistema"), QStringLiteral("--saida"), data}, exe), 2);
    if (::geteuid() != 0) {
        QCOMPARE(run({m_list, QStringLiteral("--sistema")}, exe), 2);
        QVERIFY2(m_err.contains(QStringLiteral("só root")), qPrintable(m_err));
        QVERIFY(!QFileInfo::exists(data + QLatin1Char('/') + kTarget));
    } else {
        QCOMPARE(run({m_list, QStringLiteral("--sistema")}, exe), 0);
        QCOMPARE(ownerGroupOther(data + QLatin1Char('/') + kTarget), fromOctal(0444));
        // The user's own settings are not touched.
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("config/zelquimo/Zelquimo.INI"))));
    }
}

void TestImportaPrograma::serverFolderIsRefused_data()
{
    QTest::addColumn<QString>("caminho");
    QTest::newRow("host:/path") << "servidor:/srv/zelquimo";
    QTest::newRow("host/port:/path") << "servidor/3050:/srv/zelquimo";
}

// A data folder on a server is written where the server runs, never through this machine's engine.
void TestImportaPrograma::serverFolderIsRefused()
{
    QFETCH(QString, caminho);
    const QString config = m_dir->filePath(QStringLiteral("config/zelquimo"));
    QVERIFY(QDir().mkpath(config));
    QVERIFY(TestDatabase::writeConfig(config, caminho));
    QCOMPARE(run({m_list}), 2);
    QVERIFY2(m_err.contains(QLatin1String("fica num servidor")), qPrintable(m_err));
}

// The help and the command line's errors are in Portuguese, the toolkit's own headings too.
void TestImportaPrograma::commandLineInPortuguese()
{
    QCOMPARE(run({QStringLiteral("--ajuda")}), 0);
    const QStringList headings = {QStringLiteral("Uso: "), QStringLiteral("Opções:"), QStringLiteral("Argumentos:")};
    for (const QString& heading : headings) {
        QVERIFY2(m_out.contains(heading), qPrintable(m_out));
    }
    for (const char* english : {"Usage", "Options", "Arguments"}) {
        QVERIFY2(!m_out.contains(QLatin1String(english)), qPrintable(m_out));
    }
    QCOMPARE(run({QStringLiteral("--nada")}), 2);
    QCOMPARE(m_err, QStringLiteral("zelquimo-importa: Opção desconhecida 'nada'.\n"));
}

QTEST_GUILESS_MAIN(TestImportaPrograma)
#include "TestImportaPrograma.moc"
