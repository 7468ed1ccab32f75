#include "Aguarde.h"
#include "DataModule.h"
#include "DBGrid.h"
#include "DBText.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestApp.h"
#include "TestDatabase.h"

#include <atomic>
#include <future>
#include <optional>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <thread>

// The product list past its first block comes in the background while the products window is in use.

namespace {

// Four blocks of products named in list order: row i holds "PRODUTO " followed by i + 1 in five digits.
constexpr int kProdutos = 3500;

QString fixture()
{
    return TestDatabase::numberedProducts(kProdutos);
}

QString nome(int row)
{
    return TestDatabase::productName(row);
}

// Runs the events until no block is on its way; the posted start of the load runs first.
void esperaCarga()
{
    QCoreApplication::processEvents();
    while (DM->qrProdutos.loadingInBackground()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The whole list is in the query, in order, once each.
bool listaCompleta(QString& falha)
{
    Query& produtos = DM->qrProdutos;
    if (!produtos.allFetched() || produtos.fetchedRowCount() != kProdutos) {
        falha = QStringLiteral("%1 linhas, todas lidas: %2").arg(produtos.fetchedRowCount()).arg(produtos.allFetched());
        return false;
    }
    const int coluna = produtos.fieldIndex(QStringLiteral("PRO_NOME"));
    for (int row = 0; row < kProdutos; ++row) {
        if (produtos.text(row, coluna) != nome(row)) {
            falha = QStringLiteral("linha %1: %2").arg(row).arg(produtos.text(row, coluna));
            return false;
        }
    }
    return true;
}

// Holds the connection's thread with a background call of its own until the user's first call is queued (the
// waiter lets it go then) or until it goes: the blocks the load queues meanwhile wait, not started.
class Retencao : public CallWaiter
{
public:
    Retencao()
    {
        const quint64 antes = DM->Conexao.backgroundCallsStarted();
        const std::shared_future<void> solto = m_portao.get_future().share();
        m_call = DM->Conexao.runInBackground([solto] { solto.wait(); }, {}, qApp, [] {});
        while (m_call && DM->Conexao.backgroundCallsStarted() == antes) {
            // The thread takes the holding call once a user's last call has been answered (the connection's
            // posted release), not before.
            QCoreApplication::sendPostedEvents(&DM->Conexao);
            std::this_thread::yield();
        }
        m_inicio = DM->Conexao.backgroundCallsStarted();
    }
    ~Retencao() override { solta(); }
    Retencao(const Retencao&) = delete;
    Retencao& operator=(const Retencao&) = delete;

    bool retendo() const { return bool(m_call); }
    /// Background calls started since the hold began, the holding one excluded.
    quint64 iniciadas() const { return DM->Conexao.backgroundCallsStarted() - m_inicio; }

    void wait(PendingCall& call) override
    {
        solta();
        call.waitFinished(-1);
    }

private:
    void solta()
    {
        if (!m_solto) {
            m_solto = true;
            m_portao.set_value();
        }
    }

    std::promise<void> m_portao;
    bool m_solto = false;
    std::shared_ptr<ConnectionCall> m_call;
    quint64 m_inicio = 0;
};

// Holds the connection's thread as Retencao does, with the connection waiting through it, for one scope.
class Retido
{
public:
    Retido() : m_retencao(std::make_shared<Retencao>()) { DM->Conexao.setWaiter(m_retencao); }
    ~Retido() { DM->Conexao.setWaiter(std::make_shared<AguardeWaiter>()); }
    Retido(const Retido&) = delete;
    Retido& operator=(const Retido&) = delete;
    Retencao* operator->() const { return m_retencao.get(); }

private:
    std::shared_ptr<Retencao> m_retencao;
};

// The products window's parts the cases use.
struct Partes
{
    DBGrid* grade = frmProdutos->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    QLineEdit* caixa = frmProdutos->findChild<QLineEdit*>(QStringLiteral("LocProduto"));
    DBText* descricao = frmProdutos->findChild<DBText*>(QStringLiteral("DescProduto"));
};

// Notes, at each paint of a widget, whether the load was held and whether a block was on its way.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<bool> held;
    std::vector<bool> loading;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            held.push_back(DM->Conexao.backgroundHeld());
            loading.push_back(DM->qrProdutos.loadingInBackground());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestCargaFundo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void userCallGoesFirst();
    void wholeListArrives_data();
    void wholeListArrives();
    void answerPaintedFirst_data();
    void answerPaintedFirst();
    void reopenedListPaintedFirst();
    void rowsToldInBatches_data();
    void rowsToldInBatches();
    void stepYields_data();
    void stepYields();
    void loadDroppedCleanly_data();
    void loadDroppedCleanly();

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void TestCargaFundo::initTestCase()
{
    m_app = std::make_unique<TestApp>(fixture());
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    m_boxes = std::make_unique<MessageBoxWatcher>();
    QVERIFY(m_app->show());
}

void TestCargaFundo::cleanupTestCase()
{
    m_boxes.reset();
    m_app.reset();
}

// Every case starts on the products window, its list just reopened: the first block on show, the load not begun.
void TestCargaFundo::init()
{
    if (!frmProdutos) {
        frmPrincipal->Consul_ProdutosExecute();
    }
    QVERIFY(frmProdutos);
    frmProdutos->SpeedButton1Click();
    QCOMPARE(DM->qrProdutos.fetchedRowCount(), Query::kBufferChunks);
    QVERIFY(!DM->qrProdutos.loadingInBackground());
}

// A call of the user's made while the load's next block is queued runs before it: the thread is held by a
// background call until the user's call is queued, and no other background call has started when it runs.
void TestCargaFundo::userCallGoesFirst()
{
    quint64 vistos = 1;
    {
        const Retido retido;
        QVERIFY(retido->retendo());
        QCoreApplication::processEvents(); // the load begins: its first block queues behind the holding call
        QVERIFY(DM->qrProdutos.loadingInBackground());
        DM->Conexao.run([&] { vistos = retido->iniciadas(); });
    }
    QCOMPARE(vistos, quint64(0));

    esperaCarga();
    QString falha;
    QVERIFY2(listaCompleta(falha), qPrintable(falha));
}

void TestCargaFundo::wholeListArrives_data()
{
    QTest::addColumn<QString>("busca");
    QTest::addColumn<int>("linha");

    QTest::newRow("no search") << QString() << 0;
    QTest::newRow("search in a later block") << QStringLiteral("PRODUTO 034") << 3399;
}

// The rest of the list arrives a block at a time, appended: the current row, the grid's current index and the
// details stay. A search typed while blocks are on their way finds a row the load has not reached yet.
void TestCargaFundo::wholeListArrives()
{
    QFETCH(QString, busca);
    QFETCH(int, linha);

    const auto [grade, caixa, descricao] = Partes();
    QVERIFY(grade && caixa && descricao);
    QAbstractItemModel* modelo = grade->model();
    QSignalSpy reinicios(modelo, &QAbstractItemModel::modelReset);
    QSignalSpy insercoes(modelo, &QAbstractItemModel::rowsInserted);

    caixa->clear();
    {
        // The first block of the load is queued, not started, when the search needs rows past the first block.
        const Retido retido;
        QVERIFY(retido->retendo());
        QCoreApplication::processEvents();
        QVERIFY(DM->qrProdutos.loadingInBackground());
        if (!busca.isEmpty()) {
            QTest::keyClicks(caixa, busca);
        }
        QCOMPARE(DM->qrProdutos.currentRow(), linha);
        QCOMPARE(descricao->text(), nome(linha));
    }

    esperaCarga();
    QString falha;
    QVERIFY2(listaCompleta(falha), qPrintable(falha));
    QCOMPARE(modelo->rowCount(), kProdutos);
    QCOMPARE(reinicios.count(), 0);
    QVERIFY(!insercoes.isEmpty());
    QCOMPARE(DM->qrProdutos.currentRow(), linha);
    QCOMPARE(grade->currentIndex().row(), linha);
    QCOMPARE(descricao->text(), nome(linha));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestCargaFundo::answerPaintedFirst_data()
{
    QTest::addColumn<bool>("tecla");
    QTest::addColumn<int>("linha");

    QTest::newRow("keystroke") << true << 10;
    QTest::newRow("move down") << false << 1;
}

// What the user asked for is painted before the load reads on: a keystroke's calls and a move of the list's row
// hold the background until the events posted by then, the repaints among them, have been delivered. The load
// then goes on and brings the whole list.
void TestCargaFundo::answerPaintedFirst()
{
    QFETCH(bool, tecla);
    QFETCH(int, linha);

    const auto [grade, caixa, descricao] = Partes();
    QVERIFY(grade && caixa && descricao);
    caixa->clear();
    // The load's block stays queued behind a call of the thread's own until the user's first call: the background
    // has work whatever the machine's speed.
    std::optional<Retido> retido(std::in_place);
    QCoreApplication::processEvents(); // the load begins
    QVERIFY(DM->qrProdutos.loadingInBackground());
    QVERIFY(!DM->Conexao.backgroundHeld());

    PaintWatch pinturas(tecla ? static_cast<QWidget*>(descricao) : grade->viewport());
    if (tecla) {
        QTest::keyClicks(caixa, nome(linha));
        QCOMPARE(descricao->text(), nome(linha));
    } else {
        grade->setFocus();
        QTest::keyClick(grade, Qt::Key_Down);
    }
    QCOMPARE(DM->qrProdutos.currentRow(), linha);
    QVERIFY(DM->Conexao.backgroundHeld());
    retido.reset();
    QCoreApplication::processEvents();
    QVERIFY(!pinturas.held.empty());
    QCOMPARE(pinturas.held.front(), true);
    QVERIFY(!DM->Conexao.backgroundHeld());

    esperaCarga();
    QString falha;
    QVERIFY2(listaCompleta(falha), qPrintable(falha));
    QCOMPARE(grade->currentIndex().row(), linha);
}

// A reopened list is painted before its load begins: nothing of the user's is left to hold the load by then, so
// the load's start itself waits for the repaints asked for until it was posted and after.
void TestCargaFundo::reopenedListPaintedFirst()
{
    const auto [grade, caixa, descricao] = Partes();
    QVERIFY(grade && caixa && descricao);
    PaintWatch pinturas(grade->viewport());
    QCoreApplication::processEvents();
    QVERIFY(!pinturas.loading.empty());
    QCOMPARE(pinturas.loading.front(), false);
    // Then, in the same round of events, the load began.
    QVERIFY(DM->qrProdutos.loadingInBackground() || DM->qrProdutos.fetchedRowCount() > Query::kBufferChunks);

    esperaCarga();
    QString falha;
    QVERIFY2(listaCompleta(falha), qPrintable(falha));
}

void TestCargaFundo::rowsToldInBatches_data()
{
    QTest::addColumn<bool>("rolagem"); // else the current row moves to a row not told yet

    QTest::newRow("view scrolls to the bottom") << true;
    QTest::newRow("current row moves past the rows told") << false;
}

// The grid hears of the load's blocks as the rows it knows of double: 1,000 rows, then 2,000, then the rest at the
// end, not one insert per block. Rows that came and were not told yet are told, without a fetch, to a view that
// scrolls to the bottom, and before the current row moves to one of them (a search), so that the grid follows.
void TestCargaFundo::rowsToldInBatches()
{
    QFETCH(bool, rolagem);

    const auto [partesGrade, caixa, descricao] = Partes();
    QVERIFY(partesGrade && caixa && descricao);
    auto* const grade = partesGrade; // clang before 16 captures no structured binding
    QAbstractItemModel* modelo = grade->model();
    QSignalSpy insercoes(modelo, &QAbstractItemModel::rowsInserted);
    std::vector<std::pair<int, int>> aoTerceiro; // the grid's rows and the buffer's, when the third block came
    const QMetaObject::Connection bloco =
        connect(&DM->qrProdutos, &Query::rowsFetched, modelo, [&aoTerceiro, modelo, rolagem, grade](int, int last) {
            if (last + 1 == 3 * Query::kBufferChunks) {
                aoTerceiro.emplace_back(modelo->rowCount(), DM->qrProdutos.fetchedRowCount());
                if (rolagem) {
                    QVERIFY(modelo->canFetchMore(QModelIndex()));
                    modelo->fetchMore(QModelIndex());
                } else {
                    QVERIFY(DM->qrProdutos.moveTo(2500));
                    QCOMPARE(grade->currentIndex().row(), 2500);
                }
                aoTerceiro.emplace_back(modelo->rowCount(), DM->qrProdutos.fetchedRowCount());
            }
        });
    esperaCarga();
    disconnect(bloco);
    QString falha;
    QVERIFY2(listaCompleta(falha), qPrintable(falha));
    QCOMPARE(modelo->rowCount(), kProdutos);

    QCOMPARE(aoTerceiro.size(), size_t(2));
    QCOMPARE(aoTerceiro[0], std::make_pair(2 * Query::kBufferChunks, 3 * Query::kBufferChunks));
    QCOMPARE(aoTerceiro[1], std::make_pair(3 * Query::kBufferChunks, 3 * Query::kBufferChunks));
    // The second block; the third, told to the view that asked or the row that moved; the fourth, told at the end.
    QCOMPARE(insercoes.count(), 3);
    QCOMPARE(insercoes[0].at(1).toInt(), Query::kBufferChunks);
    QCOMPARE(insercoes[0].at(2).toInt(), 2 * Query::kBufferChunks - 1);
    QCOMPARE(insercoes[2].at(2).toInt(), kProdutos - 1);
}

void TestCargaFundo::stepYields_data()
{
    QTest::addColumn<bool>("chamada");

    QTest::newRow("user's call") << true;
    QTest::newRow("hold") << false;
}

// A background step that is running when a user's call comes, or when the background is held, is told to end
// between its rows: here a step that reads until told so, which would otherwise hold the thread for ever.
void TestCargaFundo::stepYields()
{
    QFETCH(bool, chamada);

    std::atomic<bool> lendo{false};
    const auto passo = DM->Conexao.runInBackground(
        [&lendo] {
            lendo = true;
            while (!DM->Conexao.backgroundShouldYield()) {
                std::this_thread::yield();
            }
        },
        {}, qApp, [] {});
    QVERIFY(passo);
    while (!lendo) {
        QCoreApplication::sendPostedEvents(&DM->Conexao); // a hold left by init()'s calls
        std::this_thread::yield();
    }
    if (chamada) {
        bool correu = false;
        DM->Conexao.run([&correu] { correu = true; });
        QVERIFY(correu);
    } else {
        DM->Conexao.holdBackground();
    }
    DM->Conexao.await(passo);
    QCoreApplication::sendPostedEvents(&DM->Conexao);
    QVERIFY(!DM->Conexao.backgroundShouldYield());
    esperaCarga();
}

void TestCargaFundo::loadDroppedCleanly_data()
{
    QTest::addColumn<int>("como");
    QTest::addColumn<bool>("retido");

    for (const bool retido : {false, true}) {
        const char* bloco = retido ? "block queued" : "block read";
        QTest::addRow("%s, list reopened", bloco) << 0 << retido;
        QTest::addRow("%s, window closed", bloco) << 1 << retido;
        QTest::addRow("%s, connection closed", bloco) << 2 << retido;
    }
}

// A block on its way (queued behind a held thread, or read and not yet appended) when the list goes is never appended
// to what replaces it, and no call is left to run on freed handles: the list opened next arrives whole, once.
void TestCargaFundo::loadDroppedCleanly()
{
    QFETCH(int, como);
    QFETCH(bool, retido);

    std::optional<Retido> retencao;
    if (retido) {
        retencao.emplace();
    }
    QCoreApplication::processEvents();
    QVERIFY(DM->qrProdutos.loadingInBackground());
    switch (como) {
    case 0:
        frmProdutos->SpeedButton1Click();
        break;
    case 1:
        frmProdutos->SpeedButton2Click();
        TestApp::processPostedEvents();
        QVERIFY(!frmProdutos);
        QVERIFY(!DM->qrProdutos.loadingInBackground());
        frmPrincipal->Consul_ProdutosExecute();
        break;
    case 2:
        DM->Conexao.close();
        QVERIFY(!DM->qrProdutos.isActive());
        QVERIFY(!DM->qrProdutos.loadingInBackground());
        TestApp::processPostedEvents();
        frmProdutos->SpeedButton1Click();
        break;
    }
    QVERIFY(frmProdutos);
    QCOMPARE(DM->qrProdutos.fetchedRowCount(), Query::kBufferChunks);
    retencao.reset();

    esperaCarga();
    QString falha;
    QVERIFY2(listaCompleta(falha), qPrintable(falha));
    QCOMPARE(frmProdutos->findChild<DBGrid*>(QStringLiteral("DBGrid1"))->model()->rowCount(), kProdutos);
    QVERIFY(m_boxes->boxes.isEmpty());
}

QTEST_MAIN(TestCargaFundo)
#include "TestCargaFundo.moc"
