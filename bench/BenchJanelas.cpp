// Measures what a user waits for in the windows on a large database, offscreen: the products window
// opening with the full list, typing into "Localizar", moving in the list, and a drill-down from the
// active-ingredient window.
//
//   QT_QPA_PLATFORM=offscreen zelquimo-bench-janelas <data folder>

#include "DataModule.h"
#include "DBGrid.h"
#include "Principal.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"

#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

namespace {

// Shared by every measurement: main starts or restarts it just before the work to be timed, and
// report() reads it without stopping it.
QElapsedTimer timer;

void report(const QString& what, const QString& extra = QString())
{
    std::printf("%-44s %10.2f ms  %s\n", qPrintable(what), timer.nsecsElapsed() / 1e6, qPrintable(extra));
}

// Rows of the product query held in memory so far. Printed beside a time, it shows how much of the
// list had to be fetched for that step.
QString buffered()
{
    return QStringLiteral("%1 rows buffered").arg(DM->qrProdutos.fetchedRowCount());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelquimo-bench-janelas <data folder>\n");
        return 2;
    }
    frmPrincipal = new TfrmPrincipal;
    DM = new TDM;
    int result = 0;
    try {
        // The connection must be open before the first window command, as the steps below read
        // through it.
        DM->Conexao.setDatabaseName(QString::fromLocal8Bit(argv[1]) + QStringLiteral("\\mxskin99.skn"));
        DM->Conexao.open();
        frmPrincipal->showMaximized();

        timer.start();
        frmPrincipal->Consul_ProdutosExecute();
        // Events queued by the command are handled inside the measured time, so it covers more
        // than the call itself.
        QCoreApplication::processEvents();
        report(QStringLiteral("open the products window"), buffered());

        // Looked up only now, after the command that opens the products window has run.
        auto* search = frmProdutos->findChild<QLineEdit*>(QStringLiteral("LocProduto"));
        const QString typed = QStringLiteral("ZOZ");
        // Each key is timed alone while the text grows: Z, then ZO, then ZOZ.
        for (const QChar key : typed) {
            timer.restart();
            QTest::keyClicks(search, QString(key));
            QCoreApplication::processEvents();
            report(QStringLiteral("type \"%1\" (list fetched as it goes)").arg(key), buffered());
        }
        // Cleared before the restart, so that emptying the box stays out of the time for "M".
        search->clear();
        timer.restart();
        QTest::keyClicks(search, QStringLiteral("M"));
        QCoreApplication::processEvents();
        report(QStringLiteral("type \"M\" over the whole buffered list"), buffered());

        auto* grid = frmProdutos->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
        grid->setFocus();
        timer.restart();
        // The time is averaged over the moves: 250 ms for the 50 keys is printed as 5.00 ms.
        const int moves = 50;
        for (int i = 0; i < moves; ++i) {
            QTest::keyClick(grid, Qt::Key_Down);
        }
        QCoreApplication::processEvents();
        std::printf("%-44s %10.2f ms  per key, details refreshed on each release\n", "move down in the list",
                    timer.nsecsElapsed() / 1e6 / moves);

        // Opening this window is preparation: the timer restarts only once its grid has the focus.
        frmPrincipal->Consul_PrincipioAtivoExecute();
        auto* ingredients = frmPrincipioAtivo->findChild<DBGrid*>(QStringLiteral("grdPrincipioAtivo"));
        ingredients->setFocus();
        timer.restart();
        QTest::keyClick(ingredients, Qt::Key_Return);
        QCoreApplication::processEvents();
        report(QStringLiteral("drill-down from the first ingredient"), buffered());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        // Kept in a variable instead of returned here, so that the cleanup below also runs after
        // an error.
        result = 1;
    }
    // Taken down in reverse order of creation, the data module before the main window. Each global
    // is cleared once its object is gone.
    delete DM;
    DM = nullptr;
    delete frmPrincipal;
    frmPrincipal = nullptr;
    return result;
}
