#include "Aguarde.h"
#include "Database.h"
#include "DataModule.h"
#include "DBGrid.h"
#include "FirebirdServer.h"
#include "Inicio.h"
#include "Laboratorios.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Principal.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"
#include "Similares.h"
#include "SkinData.h"
#include "TestApp.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "WindowProbe.h"

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const int kPort = 3061;
const int kNoServerPort = 3062; // nothing listens there
const int kForeignPort = 3063;  // another service: it answers every connection in its own protocol

// Two laboratories, three products, two active ingredients, two similar drugs, and a selectable procedure that
// never returns a row.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'ZAMBON');
INSERT INTO laboratorio VALUES (2, 'ACHÉ');
INSERT INTO produto VALUES (10, 'AMOXIL', 1);
INSERT INTO produto VALUES (11, 'BENZETACIL', 2);
INSERT INTO produto VALUES (12, 'CEFALEXINA', 1);
INSERT INTO sal VALUES (1, 'Amoxicilina');
INSERT INTO sal VALUES (2, 'Dipirona');
INSERT INTO "SIMILAR" VALUES (1, 'Aspirina', 1);
INSERT INTO "SIMILAR" VALUES (2, 'Novalgina', 2);
INSERT INTO apresentacao VALUES (100, 10, 'AMOXIL 500 MG 21 CAPS');
SET TERM ^ ;
CREATE PROCEDURE laco RETURNS (pro_codigo INTEGER, pro_nome VARCHAR(100), lab_nome VARCHAR(100)) AS
DECLARE VARIABLE i INTEGER = 0;
BEGIN
    WHILE (i >= 0) DO
        i = MOD(i + 1, 1000);
    SUSPEND;
END^
SET TERM ; ^
)sql";

const QStringList kTodos = {"AMOXIL | ZAMBON", "BENZETACIL | ACHÉ", "CEFALEXINA | ZAMBON"};

// What the boxes say when an action finds the server gone (the connection lost under it, or no server to reach),
// and when the user cancels a call.
const QString kConexaoPerdida =
    QStringLiteral("A conexão com o banco de dados foi perdida e a ação não foi concluída; a lista na tela pode "
                   "estar incompleta. O programa conecta de novo na próxima ação.");
const QString kServidorInalcancavel = QStringLiteral(
    "O servidor do banco de dados não pode ser alcançado. Verifique se ele está ligado e acessível pela rede.");
const QString kCancelada = QStringLiteral("A operação foi cancelada.");

// A lookup window, the text typed into its search box and what the user then sees: each column of its grid, top
// to bottom, and the row the search found.
struct Lookup
{
    const char* window;
    void (TfrmPrincipal::*opener)();
    TChildForm* (*reference)();
    const char* searchBox;
    const char* grid;
    QString typed;
    QList<QStringList> columns;
    int located;
};

const Lookup kLookups[] = {
    {"frmLaboratorios",
     &TfrmPrincipal::Consul_LaboratoriosExecute,
     [] { return static_cast<TChildForm*>(frmLaboratorios); },
     "LocLab",
     "grdLaboratorios",
     QStringLiteral("Z"),
     {{QStringLiteral("ACHÉ"), QStringLiteral("ZAMBON")}},
     1},
    {"frmPrincipioAtivo",
     &TfrmPrincipal::Consul_PrincipioAtivoExecute,
     [] { return static_cast<TChildForm*>(frmPrincipioAtivo); },
     "LocPrincipioAtivo",
     "grdPrincipioAtivo",
     QStringLiteral("D"),
     {{QStringLiteral("Amoxicilina"), QStringLiteral("Dipirona")}},
     1},
    {"frmSimilares",
     &TfrmPrincipal::Consul_SimilaresExecute,
     [] { return static_cast<TChildForm*>(frmSimilares); },
     "LocSimilar",
     "grade",
     QStringLiteral("N"),
     {{QStringLiteral("Aspirina"), QStringLiteral("Novalgina")}, {QStringLiteral("ZAMBON"), QStringLiteral("ACHÉ")}},
     1},
};

QList<QStringList> columns(const QAbstractItemView* grid)
{
    QList<QStringList> texts;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        texts << column(grid, c);
    }
    return texts;
}

// Counts the "Aguarde…" boxes and acts in each as the user would, from inside its own event loop.
class AguardeWatcher : public QObject
{
public:
    AguardeWatcher() { qApp->installEventFilter(this); }
    ~AguardeWatcher() override { qApp->removeEventFilter(this); }

    int shown = 0;
    bool cancelEnabled = false;
    std::function<void(TfrmAguarde*)> whileOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<TfrmAguarde*>(watched)) {
                ++shown;
                cancelEnabled = box->btnCancelar()->isEnabled();
                QMetaObject::invokeMethod(
                    box,
                    [this, box] {
                        if (whileOpen) {
                            whileOpen(box);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
};

// A service that is not Firebird on a port of its own: it answers whatever it is sent as a web server would
// and closes the connection, from a thread of its own (the connect under test blocks the test's thread).
class ForeignService
{
public:
    explicit ForeignService(int port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        m_listening = ::inet_pton(AF_INET, testLoopback().toLatin1().constData(), &address.sin_addr) == 1 &&
                      ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_socket, 4) == 0;
        m_thread = std::thread([this] {
            for (;;) {
                const int peer = ::accept(m_socket, nullptr, nullptr);
                if (peer < 0) {
                    return;
                }
                char request[512];
                [[maybe_unused]] const ssize_t got = ::recv(peer, request, sizeof request, 0);
                const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                [[maybe_unused]] const ssize_t sent = ::send(peer, answer, sizeof answer - 1, MSG_NOSIGNAL);
                ::close(peer);
            }
        });
    }
    ~ForeignService()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    bool listening() const { return m_listening; }

private:
    int m_socket;
    bool m_listening = false;
    std::thread m_thread;
};

void cancelar(TfrmAguarde* box)
{
    QTest::mouseClick(box->btnCancelar(), Qt::LeftButton);
}

} // namespace

class TestServidor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void startUpFailureNamesTheCause_data();
    void startUpFailureNamesTheCause();
    void databaseHeldByServerIsInUse();
    void killedServerIsRecoveredAfterRestart();
    void theFirstActionAfterARestartWorks_data();
    void theFirstActionAfterARestartWorks();
    void aListReadsOnAfterARestart();
    void stoppedServerIsCancelledAndRecovered();
    void loopingProcedureIsCancelled_data();
    void loopingProcedureIsCancelled();
    void aRefusedReadNamesTheLogin();
    void typingIntoAFailedLookupLoadsItsList_data();
    void typingIntoAFailedLookupLoadsItsList();
    void theKeyThatClosesABoxOpensNoOther_data();
    void theKeyThatClosesABoxOpensNoOther();

private:
    void writeWorkstation(const QString& caminho, const QString& password, int timeout = 0);
    bool startProgram();
    void endProgram();

    FirebirdServer m_server{kPort};
    QString m_databaseFolder;
    QTemporaryDir m_exe;
    std::optional<Inicio> m_inicio;
};

void TestServidor::initTestCase()
{
    QVERIFY(m_exe.isValid());
    const QString started = m_server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_databaseFolder = m_server.dataFolder();
    const QString built = TestDatabase::create(m_databaseFolder + QLatin1Char('/') + databaseFileName(), kFixture);
    QVERIFY2(built.isEmpty(), qPrintable(built));
}

void TestServidor::cleanupTestCase()
{
    m_server.kill();
    QVERIFY(!m_server.running());
}

void TestServidor::cleanup()
{
    endProgram();
    // Whatever a test did to the server, the next one finds it running.
    m_server.resume();
    if (!m_server.running()) {
        QCOMPARE(m_server.start(), QString());
    }
}

void TestServidor::writeWorkstation(const QString& caminho, const QString& password, int timeout)
{
    QVERIFY(TestDatabase::writeConfig(m_exe.path(), caminho,
                                      timeout > 0 ? QStringLiteral("[Conexao]\r\nTempoConexao=%1\r\n").arg(timeout)
                                                  : QString()));
    QVERIFY(TestDatabase::writeLogin(m_exe.path(), QStringLiteral("SYSDBA"),
                                     password.isNull() ? QStringLiteral("") : password));
}

// The program as it starts, with the wait box installed, reaching the server through Caminho.
bool TestServidor::startProgram()
{
    m_inicio.emplace(*qApp);
    if (!m_inicio->abreBanco(m_exe.path())) {
        return false;
    }
    m_inicio->mostra();
    return QTest::qWaitForWindowActive(frmPrincipal) && frmProdutos;
}

void TestServidor::endProgram()
{
    m_inicio.reset();
}

void TestServidor::startUpFailureNamesTheCause_data()
{
    // %s: the server's folder; %a: the server; %n: a port without server; %f: another service's port;
    // %e: the program's folder
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<bool>("noLoginFile");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("reason"); // "" when the database opens

    QTest::newRow("right password") << "%a:%s" << false << false << false << "";
    QTest::newRow("wrong password") << "%a:%s" << true << false << false
                                    << "O servidor recusou o usuário ou a senha de %e/ZelquimoLogin.INI: %a";
    QTest::newRow("no login file") << "%a:%s" << false << true << false
                                   << "Arquivo de login não encontrado (%e/ZelquimoLogin.INI); o servidor pede "
                                      "usuário e senha: %a";
    QTest::newRow("no server on the port")
        << "%n:%s" << false << false << false << "O servidor não pode ser alcançado: %n";
    QTest::newRow("another service on the port")
        << "%f:%s" << false << false << false << "No endereço responde outro serviço, não um servidor Firebird: %f";
    QTest::newRow("no such file on the server")
        << "%a:%s/ausente" << false << false << false << "Arquivo não encontrado: %a:%s/ausente/mxskin99.skn";
    QTest::newRow("server stopped") << "%a:%s" << false << false << true
                                    << "O servidor não respondeu em 2 segundos: %a";
}

void TestServidor::startUpFailureNamesTheCause()
{
    QFETCH(QString, caminho);
    QFETCH(bool, wrongPassword);
    QFETCH(bool, noLoginFile);
    QFETCH(bool, stopped);
    QFETCH(QString, reason);

    const QString server = QStringLiteral("%1/%2").arg(testLoopback()).arg(kPort);
    const QString noServer = QStringLiteral("%1/%2").arg(testLoopback()).arg(kNoServerPort);
    const QString foreign = QStringLiteral("%1/%2").arg(testLoopback()).arg(kForeignPort);
    const auto expand = [&](QString s) {
        return s.replace("%a", server)
            .replace("%n", noServer)
            .replace("%f", foreign)
            .replace("%s", m_databaseFolder)
            .replace("%e", m_exe.path());
    };
    ForeignService service(kForeignPort);
    QVERIFY(service.listening());
    writeWorkstation(expand(caminho), wrongPassword ? "errada" : m_server.password(), 2);
    if (noLoginFile) {
        QVERIFY(QFile::remove(m_exe.filePath("ZelquimoLogin.INI")));
    }
    if (stopped) {
        m_server.pause();
    }

    TDM dm;
    TSkinData skin;
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);
    const bool opened = dm.DataModuleCreate(skin, m_exe.path());
    m_server.resume();

    QCOMPARE(opened, reason.isEmpty());
    QCOMPARE(dm.openFailureReason(), expand(reason));
    QCOMPARE(failed.count(), reason.isEmpty() ? 0 : 1);
    if (opened) {
        dm.qrLaboratorios.open();
        QCOMPARE(dm.qrLaboratorios.fieldText("LAB_NOME"), QString("ACHÉ"));
    }
}

void TestServidor::databaseHeldByServerIsInUse()
{
    // A workstation attached through the server holds the file.
    Database held;
    held.setDatabaseName(m_server.address(m_databaseFolder + QLatin1Char('/') + databaseFileName()));
    held.setLogin("SYSDBA", m_server.password());
    held.open();

    // Another program opens the same file directly, with the embedded engine.
    writeWorkstation(m_databaseFolder, m_server.password());
    TDM dm;
    TSkinData skin;
    QVERIFY(!dm.DataModuleCreate(skin, m_exe.path()));
    QCOMPARE(dm.openFailureReason(), "O banco de dados está em uso por outro programa: " + m_databaseFolder +
                                         QLatin1Char('/') + databaseFileName());
}

void TestServidor::killedServerIsRecoveredAfterRestart()
{
    writeWorkstation(m_server.address(m_databaseFolder), m_server.password());
    QVERIFY(startProgram());
    QCOMPARE(productRows(), kTodos);
    const quint64 compiled = DM->qrProdutos.compileCount();
    auto* todos = frmProdutos->findChild<QAbstractButton*>("SpeedButton1");
    QVERIFY(todos);

    MessageBoxWatcher boxes;
    QVERIFY(DM->qrApresentacao.isActive() && DM->qrDetalhesProd.isActive());
    m_server.kill();

    // Each action while the server is down: one box that says what is wrong; the program goes on.
    QTest::mouseClick(todos, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    // No product is on show: neither are its details and presentations.
    QVERIFY(!DM->qrApresentacao.isActive());
    QVERIFY(!DM->qrDetalhesProd.isActive());
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QVERIFY2(boxes.boxes[0].text == kServidorInalcancavel || boxes.boxes[0].text == kConexaoPerdida,
             qPrintable(boxes.boxes[0].text));

    // Offscreen nobody gives the focus back after a box: the user's next key goes to the main window.
    QApplication::setActiveWindow(frmPrincipal);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_F3);
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, kServidorInalcancavel);
    QCOMPARE(activeChildName(), QString("frmPrincipioAtivo"));

    // Back up: the next action attaches again and compiles its statements on the new attachment. The
    // ingredients' window, whose list failed, loads it when its key is pressed again.
    QCOMPARE(m_server.start(), QString());
    QVERIFY(!DM->qrPrincipioAtivo.isActive());
    QApplication::setActiveWindow(frmPrincipal);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_F3);
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(activeChildName(), QString("frmPrincipioAtivo"));
    QVERIFY(DM->qrPrincipioAtivo.isActive());
    QCOMPARE(DM->qrPrincipioAtivo.fieldText("SAL_NOME"), QString("Amoxicilina"));
    QApplication::setActiveWindow(frmPrincipal);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_F1);
    QTest::mouseClick(todos, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(productRows(), kTodos);
    QVERIFY(DM->qrApresentacao.isActive());
    QVERIFY(DM->qrProdutos.compileCount() > compiled);
    QVERIFY(DM->Conexao.connected());
}

void TestServidor::theFirstActionAfterARestartWorks_data()
{
    QTest::addColumn<int>("lossKey"); // the action that meets the server gone
    QTest::addColumn<int>("nextKey"); // the first action once it is back
    QTest::addColumn<QString>("window");
    QTest::newRow("F3, then F2") << int(Qt::Key_F3) << int(Qt::Key_F2) << "frmSimilares";
    QTest::newRow("F2, then F3") << int(Qt::Key_F2) << int(Qt::Key_F3) << "frmPrincipioAtivo";
}

// The server goes and comes back between two actions: the loss is shown once, and the action after the restart
// connects again first, so it works without a second box.
void TestServidor::theFirstActionAfterARestartWorks()
{
    QFETCH(int, lossKey);
    QFETCH(int, nextKey);
    QFETCH(QString, window);
    writeWorkstation(m_server.address(m_databaseFolder), m_server.password());
    QVERIFY(startProgram());
    QCOMPARE(productRows(), kTodos);

    MessageBoxWatcher boxes;
    m_server.kill();
    QApplication::setActiveWindow(frmPrincipal);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key(lossKey));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text == kConexaoPerdida || boxes.boxes[0].text == kServidorInalcancavel,
             qPrintable(boxes.boxes[0].text));

    QCOMPARE(m_server.start(), QString());
    QApplication::setActiveWindow(frmPrincipal);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key(nextKey));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(activeChildName(), window);
    QVERIFY(DM->Conexao.connected());
    auto* grid = frmPrincipal->findChild<TChildForm*>(window)->findChild<QAbstractItemView*>();
    QVERIFY(grid);
    QCOMPARE(grid->model()->rowCount(), 2);
}

// A list longer than one block, read as far as the view needs when the server goes: once the loss has been shown,
// the next action in that list asks the dead connection for nothing, so it brings no second box; the action after
// it connects again.
void TestServidor::aListReadsOnAfterARestart()
{
    const QString folder = m_databaseFolder + QStringLiteral("/longa");
    QVERIFY(QDir().mkpath(folder));
    const QString built =
        TestDatabase::create(folder + QLatin1Char('/') + databaseFileName(),
                             QString(kFixture) + "SET TERM ^ ;\n"
                                                 "EXECUTE BLOCK AS DECLARE i INTEGER = 3; BEGIN\n"
                                                 "  WHILE (i <= 1500) DO BEGIN\n"
                                                 "    INSERT INTO sal VALUES (:i, 'Sal ' || LPAD(:i, 4, '0'));\n"
                                                 "    i = i + 1;\n"
                                                 "  END\n"
                                                 "END^\n"
                                                 "SET TERM ; ^\n");
    QVERIFY2(built.isEmpty(), qPrintable(built));
    writeWorkstation(m_server.address(folder), m_server.password());
    QVERIFY(startProgram());
    frmPrincipal->Consul_PrincipioAtivoExecute();
    auto* grid = frmPrincipioAtivo->findChild<DBGrid*>("grdPrincipioAtivo");
    QVERIFY(grid);
    QVERIFY(!DM->qrPrincipioAtivo.allFetched());

    MessageBoxWatcher boxes;
    m_server.kill();
    QTest::mouseClick(frmProdutos->findChild<QAbstractButton*>("SpeedButton1"), Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, kConexaoPerdida);

    QCOMPARE(m_server.start(), QString());
    // Scrolled to its foot, the view asks for the next block.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCOMPARE(boxes.boxes.size(), 1);

    QTest::mouseClick(frmProdutos->findChild<QAbstractButton*>("SpeedButton1"), Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(productRows(), kTodos);
    QVERIFY(DM->Conexao.connected());
}

void TestServidor::stoppedServerIsCancelledAndRecovered()
{
    writeWorkstation(m_server.address(m_databaseFolder), m_server.password(), 2);
    QVERIFY(startProgram());
    QCOMPARE(productRows(), kTodos);
    auto* todos = frmProdutos->findChild<QAbstractButton*>("SpeedButton1");
    QVERIFY(todos);

    MessageBoxWatcher boxes;
    AguardeWatcher aguarde;
    int childrenWhileWaiting = -1;
    aguarde.whileOpen = [&](TfrmAguarde* box) {
        // F3 typed at the main window while the box is up reaches nothing.
        QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_F3);
        QCoreApplication::processEvents();
        childrenWhileWaiting = int(frmPrincipal->findChildren<TChildForm*>().size());
        cancelar(box);
    };
    m_server.pause();

    QTest::mouseClick(todos, Qt::LeftButton);
    QCOMPARE(aguarde.shown, 1);
    QVERIFY(aguarde.cancelEnabled);
    QCOMPARE(childrenWhileWaiting, 1);
    QCOMPARE(boxes.boxes.size(), 1);
    // One language: the engine's "operation was cancelled" is in the log only.
    QCOMPARE(boxes.boxes[0].text, kCancelada);

    // Still stopped: the next action tries to connect again, within its time limit, and says so.
    aguarde.whileOpen = nullptr;
    QTest::mouseClick(todos, Qt::LeftButton);
    QCOMPARE(aguarde.shown, 2);
    QVERIFY(aguarde.cancelEnabled); // a connect's Cancelar ends it when its attach returns
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, QStringLiteral("O servidor do banco de dados não respondeu a tempo."));

    m_server.resume();
    QTest::mouseClick(todos, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(productRows(), kTodos);
}

void TestServidor::loopingProcedureIsCancelled_data()
{
    QTest::addColumn<bool>("escape"); // else Cancelar is clicked
    QTest::newRow("Cancelar") << false;
    QTest::newRow("Esc") << true;
}

void TestServidor::loopingProcedureIsCancelled()
{
    QFETCH(bool, escape);
    writeWorkstation(m_server.address(m_databaseFolder), m_server.password());
    QVERIFY(startProgram());
    MessageBoxWatcher boxes;
    AguardeWatcher aguarde;
    QString afterwards;
    aguarde.whileOpen = [&](TfrmAguarde* box) {
        if (escape) {
            // Where the box's keys go: its button, which leaves Esc to the box.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Escape);
        } else {
            cancelar(box);
        }
        // The box stays until the call has ended, and says it is cancelling.
        afterwards = QStringLiteral("%1, %2, Cancelar %3")
                         .arg(box->isVisible() ? "open" : "closed",
                              box->findChild<QLabel*>(QStringLiteral("lblAguarde"))->text(),
                              box->btnCancelar()->isEnabled() ? "enabled" : "disabled");
        if (!box->isVisible()) {
            // Closed without a cancel, the call would run on unseen: cut it as the program's end does, so that
            // the test fails, not hangs.
            DM->Conexao.close();
        }
    };

    // A list whose text runs the procedure that never returns a row, as a drill-down would set it.
    frmProdutos->SqlProdutos = "Select pro_codigo, pro_nome, lab_nome From laco Order By pro_nome";
    guarded(frmProdutos, &TfrmProdutos::AtualizaProdutos)();
    QCOMPARE(aguarde.shown, 1);
    QCOMPARE(afterwards, QStringLiteral("open, Cancelando…, Cancelar disabled"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, kCancelada);

    // The next action works (on this server the cancel may have had to cut the connection: then it attaches
    // again).
    QTest::mouseClick(frmProdutos->findChild<QAbstractButton*>("SpeedButton1"), Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(productRows(), kTodos);
}

// An ordinary user, named in the login file, whom the database does not let read: the box says who the program
// logged in as and from which file, in Portuguese; the engine's text is in the log.
void TestServidor::aRefusedReadNamesTheLogin()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString built = TestDatabase::create(data.filePath(databaseFileName()), kFixture);
    QVERIFY2(built.isEmpty(), qPrintable(built));
    writeWorkstation(data.path(), QString());
    QVERIFY(TestDatabase::writeLogin(m_exe.path(), QStringLiteral("JOAO")));

    m_inicio.emplace(*qApp);
    QVERIFY(m_inicio->abreBanco(m_exe.path()));
    MessageBoxWatcher boxes;
    guarded(&DM->qrLaboratorios, &Query::open)();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text,
             "O banco de dados recusou a leitura: o usuário não tem permissão. Usuário: JOAO, de " +
                 m_exe.filePath("ZelquimoLogin.INI") + ".");
    QCOMPARE(boxes.boxes[0].details, QString());
}

void TestServidor::typingIntoAFailedLookupLoadsItsList_data()
{
    QTest::addColumn<int>("kind");
    for (int i = 0; i < int(std::size(kLookups)); ++i) {
        QTest::newRow(kLookups[i].window) << i;
    }
}

// A lookup window opened while the server is down stays, with an empty list; once the server is back, what the
// user types into its search box loads the list first, then finds the row.
void TestServidor::typingIntoAFailedLookupLoadsItsList()
{
    QFETCH(int, kind);
    const Lookup& k = kLookups[kind];
    writeWorkstation(m_server.address(m_databaseFolder), m_server.password());
    QVERIFY(startProgram());
    MessageBoxWatcher boxes;
    m_server.kill();

    (frmPrincipal->*k.opener)();
    TChildForm* window = k.reference();
    QVERIFY(window);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text == kConexaoPerdida || boxes.boxes[0].text == kServidorInalcancavel,
             qPrintable(boxes.boxes[0].text));
    auto* search = window->findChild<QLineEdit*>(QLatin1String(k.searchBox));
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));
    QVERIFY(search && grid);
    QCOMPARE(grid->model()->rowCount(), 0);

    QCOMPARE(m_server.start(), QString());
    QTest::keyClicks(search, k.typed);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(search->text(), k.typed);
    QCOMPARE(columns(grid), k.columns);
    QCOMPARE(grid->currentIndex().row(), k.located);
    QCOMPARE(activeChildName(), QLatin1String(k.window));
}

void TestServidor::theKeyThatClosesABoxOpensNoOther_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

// With the server gone, each key let go in the product list reloads the details and says so in a box. The key
// that closes the box is pressed in the box and let go in the list under it, where the window system sends its
// release once the box has gone: that release opens no second box.
void TestServidor::theKeyThatClosesABoxOpensNoOther()
{
    QFETCH(int, key);
    writeWorkstation(m_server.address(m_databaseFolder), m_server.password());
    QVERIFY(startProgram());
    auto* lista = frmProdutos->findChild<DBGrid*>("DBGrid1");
    auto* localizar = frmProdutos->findChild<QWidget*>("LocProduto");
    QVERIFY(lista && localizar);
    lista->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), lista);

    MessageBoxWatcher boxes;
    boxes.whileOpen = [&](QMessageBox* box) {
        if (boxes.boxes.size() == 1) {
            QTest::keyPress(box->windowHandle(), Qt::Key(key));
            QVERIFY(!box->isVisible());
            QTest::keyRelease(frmPrincipal->windowHandle(), Qt::Key(key));
        }
    };
    m_server.kill();

    QWindow* janela = frmPrincipal->windowHandle();
    QTest::keyClick(janela, Qt::Key_Down);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    // A release still held back is reported when the list loses the focus.
    TestApp::refocusMainWindow();
    QTRY_COMPARE(QApplication::activeWindow(), frmPrincipal);
    localizar->setFocus();
    QCOMPARE(QApplication::focusWidget(), localizar);
    QCOMPARE(boxes.boxes.size(), 1);

    // A key pressed in the list is still heard: the next one says again what is wrong.
    lista->setFocus();
    QTest::keyClick(janela, Qt::Key_Up);
    QTRY_COMPARE(boxes.boxes.size(), 2);
}

QTEST_MAIN(TestServidor)
#include "TestServidor.moc"
