// zelquimo-amostra: builds the sample data folder, the sample database and the skin beside it.
//
//   zelquimo-amostra PASTA [--products N]
//
// Without --products: a few hundred products, price-list data for about 60% of them. With it: N products of
// the same shape (about 3 presentations each), every one with price-list data, for load and speed tests.
// The output is the same on every run; the database is left in the engine's read-only mode.

#include "Amostra.h"
#include "DatabaseBuilder.h"
#include "DatabaseError.h"
#include "EmbeddedEngine.h"
#include "Paths.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelquimo-amostra"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("PASTA"), QStringLiteral("a pasta de dados a criar"));
    const QCommandLineOption productsOption(QStringLiteral("products"), QStringLiteral("produtos gerados"),
                                            QStringLiteral("N"));
    parser.addOption(productsOption);
    parser.process(app);
    const int fixed = Amostra::fixedProducts();
    bool number = true;
    const int products =
        parser.isSet(productsOption) ? parser.value(productsOption).toInt(&number) : Amostra::kProducts;
    if (parser.positionalArguments().size() != 1 || !number) {
        std::fprintf(stderr, "usage: zelquimo-amostra PASTA [--products N]\n");
        return 2;
    }
    if (products < fixed || products > 2000000) {
        std::fprintf(stderr, "zelquimo-amostra: --products must be between %d and 2000000\n", fixed);
        return 1;
    }
    prepareEmbeddedEngine(QCoreApplication::applicationDirPath());
    const QString folder = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath();
    DatabaseBuilder::removeOnEndSignals(DatabaseBuilder::temporaryFile(QDir(folder).filePath(databaseFileName())));

    QElapsedTimer timer;
    timer.start();
    try {
        const QString summary = Amostra::build(folder, products, parser.isSet(productsOption));
        const QString database = QDir(folder).filePath(databaseFileName());
        std::printf("%s: %s (%lld KB, %lld s)\n", qPrintable(databaseFileName()), qPrintable(summary),
                    QFileInfo(database).size() / 1024, timer.elapsed() / 1000);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "zelquimo-amostra: %s; nada foi gravado em %s\n", qPrintable(e.message()),
                     qPrintable(folder));
        return 1;
    }
    return 0;
}
