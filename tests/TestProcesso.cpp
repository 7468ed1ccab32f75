#include "Paths.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"

#include <csignal>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'EMS');
INSERT INTO produto VALUES (1, 'AMOXIL', 1);
)sql";

// Runs xdotool on the test's X server; returns what it printed, trimmed.
QString xdotool(const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace

// The program as a process of its own on a real X server: how the session's end and a second start
// reach it.
class TestProcesso : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sessionEndEndsTheProgram_data();
    void sessionEndEndsTheProgram();
    void aSecondStartBringsTheFirstForward();
    void aFailedStartEndsWithAnError();
    void sessionEndBeforeTheMainWindow_data();
    void sessionEndBeforeTheMainWindow();

private:
    /// Starts a copy of the program beside its configuration; with wait, until its main window shows,
    /// returning that window's id.
    QString start(QProcess& process, bool wait);
    /// A copy of the program in a folder of its own whose Zelquimo.INI reads config; started, and the id of
    /// the first visible window whose title matches title once it shows.
    QString startBroken(QTemporaryDir& folder, const QByteArray& config, const QString& title);

    QTemporaryDir m_dir;
    QProcess m_first;
};

void TestProcesso::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The program reads its configuration beside the executable: a copy of its own.
    const QString exe = m_dir.filePath(QStringLiteral("Zelquimo"));
    QVERIFY(QFile::copy(QStringLiteral(ZELQUIMO_EXE), exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("dados")));
    const QString error = TestDatabase::create(m_dir.filePath(QStringLiteral("dados/") + databaseFileName()),
                                               QString::fromUtf8(kFixture));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    TestDatabase::writeConfig(m_dir.path(), m_dir.filePath(QStringLiteral("dados")));
    QVERIFY(TestDatabase::writeLogin(m_dir.path(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")));
}

void TestProcesso::cleanup()
{
    if (m_first.state() != QProcess::NotRunning) {
        m_first.kill();
        m_first.waitForFinished();
    }
}

QString TestProcesso::start(QProcess& process, bool wait)
{
    process.setProgram(m_dir.filePath(QStringLiteral("Zelquimo")));
    process.setWorkingDirectory(m_dir.path());
    process.start();
    if (!process.waitForStarted() || !wait) {
        return QString();
    }
    return xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(process.processId()), QStringLiteral("--name"),
                    QStringLiteral("^Dosavia Zelquimo")})
        .section(QLatin1Char('\n'), 0, 0);
}

void TestProcesso::sessionEndEndsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (logout, shutdown)") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
}

void TestProcesso::sessionEndEndsTheProgram()
{
    QFETCH(int, signal);
    QVERIFY(!start(m_first, true).isEmpty());
    QCOMPARE(::kill(pid_t(m_first.processId()), signal), 0);
    // As Alt+F4 ends it: the connection closed, the process gone by itself with exit code 0.
    QTRY_VERIFY_WITH_TIMEOUT(m_first.state() == QProcess::NotRunning, 30000);
    QCOMPARE(m_first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_first.exitCode(), 0);
}

void TestProcesso::aSecondStartBringsTheFirstForward()
{
    const QString first = start(m_first, true);
    QVERIFY(!first.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), first, 30000);
    // The user leaves it: minimised to the task bar.
    xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), first});
    // The window manager hands the focus on after the window is unmapped, not with it.
    QTRY_VERIFY_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}) != first, 30000);

    // The second copy ends quietly with 0 (an error box would keep it running) ...
    QProcess second;
    start(second, false);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // ... and the first comes to the front, still running.
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), first, 30000);
    QCOMPARE(m_first.state(), QProcess::Running);
}

QString TestProcesso::startBroken(QTemporaryDir& folder, const QByteArray& config, const QString& title)
{
    const QString exe = folder.filePath(QStringLiteral("Zelquimo"));
    if (!QFile::copy(QStringLiteral(ZELQUIMO_EXE), exe) ||
        !QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner)) {
        return QString();
    }
    QFile ini(folder.filePath(QStringLiteral("Zelquimo.INI")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write(config) != config.size()) {
        return QString();
    }
    ini.close();
    m_first.setProgram(exe);
    m_first.setWorkingDirectory(folder.path());
    m_first.setStandardErrorFile(folder.filePath(QStringLiteral("stderr.txt")));
    m_first.start();
    if (!m_first.waitForStarted()) {
        return QString();
    }
    const QString window =
        xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(m_first.processId()), QStringLiteral("--name"), title},
                30000)
            .section(QLatin1Char('\n'), 0, 0);
    if (window.isEmpty()) {
        QFile log(folder.filePath(QStringLiteral("stderr.txt")));
        log.open(QIODevice::ReadOnly);
        qWarning("no window %s; the program wrote: %s", qPrintable(title), log.readAll().constData());
    }
    return window;
}

void TestProcesso::aFailedStartEndsWithAnError()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString box = startBroken(folder, "[Skins]\r\nCaminho=" + folder.filePath("ausente").toUtf8() + "\r\n",
                                    QStringLiteral("^Erro!$"));
    QVERIFY(!box.isEmpty());
    // The user closes the start-up box: the program ends, and says to whoever started it that it failed.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box, QStringLiteral("key"),
             QStringLiteral("Return")});
    QVERIFY(m_first.waitForFinished(30000));
    QCOMPARE(m_first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_first.exitCode(), 1);
}

void TestProcesso::sessionEndBeforeTheMainWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("connecting"); // else at the start-up box
    for (const bool connecting : {false, true}) {
        const char* const state = connecting ? "while connecting" : "at the start-up box";
        QTest::addRow("SIGTERM %s", state) << int(SIGTERM) << connecting;
        QTest::addRow("SIGINT %s", state) << int(SIGINT) << connecting;
        QTest::addRow("SIGHUP %s", state) << int(SIGHUP) << connecting;
    }
}

void TestProcesso::sessionEndBeforeTheMainWindow()
{
    QFETCH(int, signal);
    QFETCH(bool, connecting);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // While connecting: a "server" that takes the network connection and never answers, so that the connect
    // waits for its time limit, two minutes here, under "Aguarde…".
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress(testLoopback())));
    const QByteArray config = connecting ? "[Skins]\r\nCaminho=" + testLoopback().toLatin1() + "/" +
                                               QByteArray::number(silent.serverPort()) +
                                               ":/srv/zelquimo\r\n[Conexao]\r\nTempoConexao=120\r\n"
                                         : "[Skins]\r\nCaminho=" + folder.filePath("ausente").toUtf8() + "\r\n";
    QVERIFY(
        !startBroken(folder, config, connecting ? QStringLiteral("^Zelquimo$") : QStringLiteral("^Erro!$")).isEmpty());
    QCOMPARE(::kill(pid_t(m_first.processId()), signal), 0);
    // The box goes, and well before the time limit the program has ended by itself, without another box:
    // the start failed.
    QVERIFY(m_first.waitForFinished(60000));
    QCOMPARE(m_first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_first.exitCode(), 1);
}

QTEST_MAIN(TestProcesso)
#include "TestProcesso.moc"
