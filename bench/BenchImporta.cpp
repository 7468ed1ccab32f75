// Measures the import of a large price list: writes an .xlsx of N rows in the published layout (inline
// strings, as a large workbook is streamed), imports it into a folder and reports the time of each step,
// then the engine's floor for the same rows (BareImport) and the import's ratio to it.
//
//   zelquimo-bench-importa <data folder> [rows]     (100,000 rows by default)

#include "BareImport.h"
#include "Importer.h"
#include "ImportError.h"
#include "ListaFixture.h"
#include "Paths.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <stdexcept>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zelquimo-bench-importa <data folder> [rows]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rows = argc == 3 ? QByteArray(argv[2]).toInt() : 100000;
    if (rows <= 0 || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }
    const QString list = QDir(folder).filePath(QStringLiteral("lista.xlsx"));
    QElapsedTimer timer;
    timer.start();
    const QString error = ListaFixture::large(rows).writeXlsx(list, true);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%-40s %10.2f s  %lld KB\n", "write the list (.xlsx)", timer.nsecsElapsed() / 1e9,
                QFileInfo(list).size() / 1024);

    Importer importer;
    timer.restart();
    double seconds = 0;
    try {
        const ImportSummary summary = importer.run({list, QString(), folder});
        seconds = timer.nsecsElapsed() / 1e9;
        std::printf("%-40s %10.2f s  %d rows, %d products, %d presentations, %d KB\n", "import into mxskin99.skn",
                    seconds, summary.rowsRead, summary.products, summary.presentations,
                    int(QFileInfo(QDir(folder).filePath(databaseFileName())).size() / 1024));
    } catch (const ImportError& e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.text()));
        return 1;
    }
    try {
        const QString floorFile = QDir(folder).filePath(QStringLiteral("floor.fdb"));
        const BareImport bare(QDir(folder).filePath(databaseFileName()));
        const double floor = bare.build(floorFile);
        std::printf("%-40s %10.2f s  %lld rows, import %.2fx\n", "engine floor (bare client loop)", floor, bare.rows(),
                    seconds / floor);
        QFile::remove(floorFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "floor: %s\n", e.what());
        return 1;
    }
    return 0;
}
