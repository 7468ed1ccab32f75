#include "Aguarde.h"
#include "DataModule.h"
#include "DBGrid.h"
#include "EndSignals.h"
#include "FirebirdServer.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Principal.h"
#include "Produtos.h"
#include "Programa.h"
#include "TestDatabase.h"

#include <csignal>
#include <functional>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const int kPort = 3071;

const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'ZAMBON');
INSERT INTO laboratorio VALUES (2, 'ACHÉ');
INSERT INTO produto VALUES (10, 'AMOXIL', 1);
INSERT INTO produto VALUES (11, 'BENZETACIL', 2);
INSERT INTO produto VALUES (12, 'CEFALEXINA', 1);
INSERT INTO apresentacao VALUES (100, 10, 'AMOXIL 500 MG 21 CAPS');
INSERT INTO apresentacao VALUES (110, 11, 'BENZETACIL 1.200.000 UI');
)sql";

// A limit only for a program that never ends by itself; a clean end takes a few seconds.
const int kEndLimitMs = 60000;

// Runs xdotool on the test's X server; returns what it printed, trimmed.
QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The first visible window of the process whose title matches title, once it shows.
QString windowOf(const QProcess& process, const QString& title)
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--sync"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(process.processId()),
                    QStringLiteral("--name"), title})
        .section(QLatin1Char('\n'), 0, 0);
}

// Runs whileOpen from inside the event loop of the first "Aguarde…" box that shows.
class AguardeWatcher : public QObject
{
public:
    explicit AguardeWatcher(std::function<void()> whileOpen) : m_whileOpen(std::move(whileOpen))
    {
        qApp->installEventFilter(this);
    }
    ~AguardeWatcher() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TfrmAguarde*>(watched) && ++shown == 1) {
            QMetaObject::invokeMethod(this, m_whileOpen, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_whileOpen;
};

} // namespace

// The end of the program while a database call waits for a server that does not answer (stopped with SIGSTOP):
// the call is cut, the connection's thread returns from it, and the program ends by itself with 0.
class TestEspera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void endDuringAWait_data();
    void endDuringAWait();
    void keyReleaseDuringAWaitWaitsForTheCall();
    void endDuringTheFirstShowsWait();
    // Last: the signal it raises stays on record in this process.
    void sessionEndDuringAWaitInTheProgram();

private:
    FirebirdServer m_server{kPort};
    QTemporaryDir m_exe;
    QProcess m_program;
};

void TestEspera::initTestCase()
{
    QVERIFY(m_exe.isValid());
    const QString started = m_server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString folder = m_server.dataFolder();
    const QString built = TestDatabase::create(folder + QLatin1Char('/') + databaseFileName(), kFixture);
    QVERIFY2(built.isEmpty(), qPrintable(built));
    QVERIFY(TestDatabase::writeConfig(m_exe.path(), m_server.address(folder)));
    QVERIFY(TestDatabase::writeLogin(m_exe.path(), QStringLiteral("SYSDBA"), m_server.password()));
    // The program reads its configuration beside the executable: a copy of its own.
    const QString exe = m_exe.filePath(QStringLiteral("Zelquimo"));
    QVERIFY(QFile::copy(QStringLiteral(ZELQUIMO_EXE), exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner));
    // As main does: the end signals reach the program's own handlers.
    EndSignals::install();
}

void TestEspera::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    m_server.resume();
}

void TestEspera::cleanupTestCase()
{
    m_server.kill();
}

void TestEspera::endDuringAWait_data()
{
    QTest::addColumn<int>("signal");   // 0: Alt+F4
    QTest::addColumn<bool>("waiting"); // else the program sits idle, with the list on show
    QTest::addColumn<bool>("serverGoesOn");
    QTest::newRow("SIGTERM, the server left stopped") << int(SIGTERM) << true << false;
    QTest::newRow("SIGHUP, the server left stopped") << int(SIGHUP) << true << false;
    QTest::newRow("SIGTERM, then the server goes on") << int(SIGTERM) << true << true;
    QTest::newRow("Alt+F4, the server left stopped") << 0 << true << false;
    // Closing the connection asks the server too: a server that stopped meanwhile must not hold the end.
    QTest::newRow("SIGTERM while idle, the server stopped") << int(SIGTERM) << false << false;
}

void TestEspera::endDuringAWait()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("types into the program and presses Alt+F4 through a window manager: X only");
    }
    QFETCH(int, signal);
    QFETCH(bool, waiting);
    QFETCH(bool, serverGoesOn);

    m_program.setProgram(m_exe.filePath(QStringLiteral("Zelquimo")));
    m_program.setWorkingDirectory(m_exe.path());
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start();
    QVERIFY(m_program.waitForStarted());
    const QString main = windowOf(m_program, QStringLiteral("^Dosavia Zelquimo"));
    QVERIFY(!main.isEmpty());

    // The list comes with the main window's activation, with the first product's details. The server stops;
    // "B" in the search box finds another product, whose details wait for the server, under "Aguarde…" (titled
    // with the program's name).
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), main, kEndLimitMs);
    m_server.pause();
    if (waiting) {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main, QStringLiteral("type"),
                 QStringLiteral("B")});
        const QString box = windowOf(m_program, QStringLiteral("^Zelquimo$"));
        QVERIFY(!box.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getactivewindow")}), box, kEndLimitMs);
    }

    if (signal != 0) {
        QCOMPARE(::kill(pid_t(m_program.processId()), signal), 0);
    } else {
        // The box is the active window: the window manager closes it, as it closes any window on Alt+F4.
        xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    }
    if (serverGoesOn) {
        m_server.resume();
    }
    QVERIFY2(m_program.waitForFinished(kEndLimitMs), "the program did not end");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

// A key pressed in the list before a call waits and let go inside the wait: the details its release reloads
// are read once the call has returned, not inside it.
void TestEspera::keyReleaseDuringAWaitWaitsForTheCall()
{
    MessageBoxWatcher boxes;
    QString fault = QStringLiteral("the wait box never showed");
    DBGrid* grid = nullptr;
    QString noFocus;
    AguardeWatcher aguarde([&] {
        fault.clear();
        QTest::keyRelease(grid, Qt::Key_Down);
        m_server.resume();
    });
    QString produto;
    QString detalhe;
    QTimer::singleShot(0, qApp, [&] {
        if (!frmProdutos) {
            frmPrincipal->Consul_ProdutosExecute(); // as the main window's activation does, which may come later
        }
        grid = frmProdutos->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
        grid->setFocus();
        // The focus arriving later would forget the press.
        if (!QTest::qWaitFor([&] { return grid->hasFocus(); }, 30000)) {
            noFocus = QStringLiteral("the list never had the focus");
        }
        QTest::keyPress(grid, Qt::Key_Down);
        m_server.pause();
        // The search finds the product, whose details wait for the server.
        frmProdutos->findChild<QLineEdit*>(QStringLiteral("LocProduto"))->setText(QStringLiteral("C"));
        // After what the call's end let run.
        QTimer::singleShot(0, qApp, [&] {
            produto = DM->qrProdutos.fieldText(QStringLiteral("PRO_NOME"));
            detalhe = DM->qrDetalhesProd.fieldText(QStringLiteral("PRODUTO"));
            frmPrincipal->Util_SairExecute();
        });
    });
    QCOMPARE(runProgram(*qApp, m_exe.path()), 0);
    QVERIFY2(noFocus.isEmpty(), qPrintable(noFocus));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QStringList texts;
    for (const MessageBoxWatcher::Box& box : boxes.boxes) {
        texts << box.text + QLatin1Char(' ') + box.details;
    }
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
    QCOMPARE(produto, QStringLiteral("CEFALEXINA"));
    QCOMPARE(detalhe, QStringLiteral("CEFALEXINA"));
}

// The end asked for while the list that the first show opens waits for the server: the program ends by itself.
void TestEspera::endDuringTheFirstShowsWait()
{
    QString fault = QStringLiteral("the wait box never showed");
    AguardeWatcher aguarde([&] {
        fault.clear();
        frmPrincipal->Util_SairExecute(); // what the session's end and Alt+F4 run
        m_server.resume();
    });
    // Connected by now: the server stops as the main window shows, before the products window reads its list.
    struct : QObject
    {
        FirebirdServer* server = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched == frmPrincipal) {
                server->pause();
            }
            return false;
        }
    } pauseOnShow;
    pauseOnShow.server = &m_server;
    qApp->installEventFilter(&pauseOnShow);
    // Only for a program that never ends by itself.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    limit.start(kEndLimitMs);
    const int exitCode = runProgram(*qApp, m_exe.path());
    qApp->removeEventFilter(&pauseOnShow);
    QCOMPARE(exitCode, 0);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The same in this process, on any platform (the sanitizer run's too): SIGTERM arrives while the wait box is up,
// the server goes on afterwards, and the program's own start routine returns 0.
void TestEspera::sessionEndDuringAWaitInTheProgram()
{
    QString fault = QStringLiteral("the wait box never showed");
    AguardeWatcher aguarde([&] {
        fault.clear();
        ::raise(SIGTERM);
        // The end-of-session notifier fires in the box's event loop; the server answers only afterwards.
        QCoreApplication::processEvents();
        m_server.resume();
    });
    // Once the program's event loop runs: the server stops, and the full list is asked for again.
    QTimer::singleShot(0, qApp, [&] {
        if (!frmProdutos) {
            frmPrincipal->Consul_ProdutosExecute(); // as the main window's activation does, which may come later
        }
        m_server.pause();
        frmProdutos->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))->click();
    });
    QCOMPARE(runProgram(*qApp, m_exe.path()), 0);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(aguarde.shown, 1);
}

QTEST_MAIN(TestEspera)
#include "TestEspera.moc"
