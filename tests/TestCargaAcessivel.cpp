#include "DataModule.h"
#include "DBGrid.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestApp.h"
#include "TestDatabase.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QtTest>
#include <unistd.h>

// The product list's background load for a screen reader's user: the accessibility bridge on, and a client that
// reads the grid's cells as the grid tells of changes.

namespace {

// Twenty blocks of products named in list order.
constexpr int kProdutos = 20 * Query::kBufferChunks;

QString fixture()
{
    return TestDatabase::numberedProducts(kProdutos);
}

QString nome(int row)
{
    return TestDatabase::productName(row);
}

DBGrid* grade()
{
    return frmProdutos->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
}

// A screen reader in the process: at every change the grid announces to the accessibility layer, it reads the
// name of every cell of the grid, as a client walking the whole tree does; the toolkit then keeps an accessible
// object for each of them.
struct Leitor
{
    static inline Leitor* current = nullptr;
    int insercoes = 0; // rows-inserted changes the grid announced
    int leituras = 0;
    bool lendo = false;

    Leitor()
    {
        current = this;
        QAccessible::installUpdateHandler(&Leitor::update);
    }
    ~Leitor()
    {
        QAccessible::installUpdateHandler(nullptr);
        current = nullptr;
    }
    Leitor(const Leitor&) = delete;
    Leitor& operator=(const Leitor&) = delete;

    static void update(QAccessibleEvent* event)
    {
        if (!current || event->type() != QAccessible::TableModelChanged || event->object() != grade()) {
            return;
        }
        if (static_cast<QAccessibleTableModelChangeEvent*>(event)->modelChangeType() ==
            QAccessibleTableModelChangeEvent::RowsInserted) {
            ++current->insercoes;
        }
        // Read once the grid is done with the change, as a client in another process would.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (current) {
                    current->le();
                }
            },
            Qt::QueuedConnection);
    }

    void le()
    {
        QAccessibleInterface* tabela = QAccessible::queryAccessibleInterface(grade());
        QAccessibleTableInterface* celulas = tabela ? tabela->tableInterface() : nullptr;
        if (!celulas) {
            return;
        }
        for (int row = 0; row < celulas->rowCount(); ++row) {
            for (int column = 0; column < celulas->columnCount(); ++column) {
                if (QAccessibleInterface* celula = celulas->cellAt(row, column)) {
                    (void)celula->text(QAccessible::Name);
                }
            }
        }
        ++leituras;
    }
};

} // namespace

class TestCargaAcessivel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeListForAReader();

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void TestCargaAcessivel::initTestCase()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QSKIP("the offscreen platform has no accessibility bridge");
    }
    // The bridge comes up once the bus has answered it; a bus that never answers ends the test at its time limit.
    while (!QAccessible::isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    m_app = std::make_unique<TestApp>(fixture());
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    m_boxes = std::make_unique<MessageBoxWatcher>();
    QVERIFY(m_app->show());
    if (!frmProdutos) {
        frmPrincipal->Consul_ProdutosExecute();
    }
    QVERIFY(frmProdutos);
}

void TestCargaAcessivel::cleanupTestCase()
{
    m_boxes.reset();
    m_app.reset();
}

// The load brings the whole list while the reader reads, and the grid tells the reader of it in a few batches
// that double, not once per block: each change costs the toolkit time in proportion to the cells the reader had it
// keep, so one per block would make a long list's load grow with the square of its length.
void TestCargaAcessivel::wholeListForAReader()
{
    Query& produtos = DM->qrProdutos;
    const Leitor leitor;
    frmProdutos->SpeedButton1Click();
    QCOMPARE(produtos.fetchedRowCount(), Query::kBufferChunks);
    QCoreApplication::processEvents(); // the load begins
    while (produtos.loadingInBackground() || leitor.leituras == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    QVERIFY(produtos.allFetched());
    QCOMPARE(produtos.fetchedRowCount(), kProdutos);

    // What the reader reads is the whole list, in order.
    QAccessibleInterface* tabela = QAccessible::queryAccessibleInterface(grade());
    QVERIFY(tabela && tabela->tableInterface());
    QAccessibleTableInterface* celulas = tabela->tableInterface();
    QCOMPARE(celulas->rowCount(), kProdutos);
    for (const int row : {0, Query::kBufferChunks, kProdutos / 2 + 7, kProdutos - 1}) {
        QAccessibleInterface* celula = celulas->cellAt(row, 0);
        QVERIFY(celula);
        QCOMPARE(celula->text(QAccessible::Name), nome(row));
    }
    // 1,000 rows on show, then 2,000, 4,000, 8,000, 16,000 and the end: five inserts for nineteen blocks.
    QVERIFY2(leitor.insercoes <= 5, qPrintable(QStringLiteral("%1 inserts announced").arg(leitor.insercoes)));
    QVERIFY(leitor.insercoes >= 1);
}

// As a screen reader's user runs the program: on a session bus of its own with the accessibility bus started on it
// and the toolkit's bridge to it on (with-a11y-bus.sh, beside this file).
int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("ZELQUIMO_A11Y_BUS")) {
        const QByteArray script =
            QFileInfo(QStringLiteral(__FILE__)).absolutePath().toLocal8Bit() + "/with-a11y-bus.sh";
        std::vector<char*> args{const_cast<char*>("bash"), const_cast<char*>(script.constData())};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp("bash", args.data());
        std::perror("with-a11y-bus.sh");
        return 1;
    }
    QApplication app(argc, argv);
    TestCargaAcessivel test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCargaAcessivel.moc"
