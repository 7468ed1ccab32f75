// Measures the data paths a user feels on a large database: opening the product list, scrolling to its
// end, the incremental search, and the details refresh after each product move.
//
//   zelquimo-bench <data folder>      (the folder that holds mxskin99.skn)

#include "DataModule.h"
#include "SkinData.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace {

const QString kAllProducts = QStringLiteral(
    "Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join Laboratorio on "
    "(Laboratorio.lab_codigo = Produto.pro_codigo_lab) Order By Produto.pro_nome");

QString residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return QString::fromLatin1(line.mid(6).trimmed());
            }
        }
    }
    return QStringLiteral("?");
}

void report(const char* what, double ms, const QString& extra = QString())
{
    std::printf("%-48s %10.2f ms  %s\n", what, ms, extra.toUtf8().constData());
}

void reloadProducts(TDM& dm)
{
    dm.qrProdutos.close();
    dm.qrProdutos.clearSql();
    dm.qrProdutos.addSql(kAllProducts);
    dm.qrProdutos.prepare();
    dm.qrProdutos.open();
}

void refreshDetails(TDM& dm)
{
    const qint32 code = dm.qrProdutos.fieldInt(QStringLiteral("PRO_CODIGO"));
    dm.qrDetalhesProd.close();
    dm.qrDetalhesProd.setParamInt(QStringLiteral("pCodProduto"), code);
    dm.qrDetalhesProd.prepare();
    dm.qrDetalhesProd.open();
    dm.qrApresentacao.close();
    dm.qrApresentacao.setParamInt(QStringLiteral("pCodProduto"), code);
    dm.qrApresentacao.prepare();
    dm.qrApresentacao.open();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelquimo-bench <data folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    try {
        TDM dm;
        TSkinData skin;
        QElapsedTimer timer;

        // The bench writes its own configuration next to itself and reads it back as the program does.
        QFile ini(QCoreApplication::applicationDirPath() + QStringLiteral("/Zelquimo.INI"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini.fileName()));
            return 1;
        }
        ini.write(QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(folder).toUtf8());
        ini.close();
        timer.start();
        if (!dm.DataModuleCreate(skin, QCoreApplication::applicationDirPath())) {
            std::fprintf(stderr, "cannot open the database in %s\n", qPrintable(folder));
            return 1;
        }
        report("connect", timer.nsecsElapsed() / 1e6);

        timer.restart();
        reloadProducts(dm);
        report("open product list (first block)", timer.nsecsElapsed() / 1e6,
               QStringLiteral("%1 rows buffered").arg(dm.qrProdutos.fetchedRowCount()));

        timer.restart();
        refreshDetails(dm);
        report("details of the first product", timer.nsecsElapsed() / 1e6);

        const QStringList keys = {QStringLiteral("A"), QStringLiteral("MA"), QStringLiteral("ZO"),
                                  QStringLiteral("ZZZZZ")};
        for (const QString& key : keys) {
            reloadProducts(dm);
            timer.restart();
            const bool found = dm.qrProdutos.locate(QStringLiteral("pro_nome"), key);
            report(qPrintable(QStringLiteral("locate \"%1\" on a fresh list").arg(key)), timer.nsecsElapsed() / 1e6,
                   QStringLiteral("%1, row %2, %3 rows buffered")
                       .arg(found ? "found" : "not found")
                       .arg(dm.qrProdutos.currentRow())
                       .arg(dm.qrProdutos.fetchedRowCount()));
        }

        reloadProducts(dm);
        timer.restart();
        dm.qrProdutos.last();
        report("scroll to the end of the list", timer.nsecsElapsed() / 1e6,
               QStringLiteral("%1 rows, RSS %2").arg(dm.qrProdutos.fetchedRowCount()).arg(residentMemory()));

        // Typing a name letter by letter: each change scans from the top of the whole buffered list.
        const QString name = dm.qrProdutos.fieldText(QStringLiteral("PRO_NOME"));
        timer.restart();
        int typed = 0;
        for (int i = 1; i <= qMin<int>(name.size(), 8); ++i, ++typed) {
            dm.qrProdutos.locate(QStringLiteral("pro_nome"), name.left(i));
        }
        report("locate per keystroke, last name, full buffer", timer.nsecsElapsed() / 1e6 / qMax(typed, 1),
               QStringLiteral("typing \"%1\"").arg(name.left(8)));

        const int moves = 200;
        const int step = qMax(1, dm.qrProdutos.fetchedRowCount() / moves);
        timer.restart();
        for (int i = 0; i < moves; ++i) {
            dm.qrProdutos.moveTo(i * step);
            refreshDetails(dm);
        }
        report("details refresh per product move", timer.nsecsElapsed() / 1e6 / moves,
               QStringLiteral("details compiled %1x, presentations %2x")
                   .arg(dm.qrDetalhesProd.compileCount())
                   .arg(dm.qrApresentacao.compileCount()));
        dm.Conexao.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
