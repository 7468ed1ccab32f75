// Writes the seeds of the list-reader fuzz targets from the importer's test lists: DIR/XlsxReader,
// DIR/XlsReader and DIR/CsvReader, each a few small lists in the shapes the tests use.
#include "ListaFixture.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s PASTA\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const char* unit : {"XlsxReader", "XlsReader", "CsvReader"}) {
        dir.mkpath(QLatin1String(unit));
    }
    // The sample cut to its header and first rows keeps the seeds small.
    ListaFixture small = ListaFixture::sample();
    small.rows = small.rows.mid(0, small.headerRow + 4);
    QStringList errors;
    const auto check = [&](const QString& error) {
        if (!error.isEmpty()) {
            errors << error;
        }
    };
    check(small.writeXlsx(dir.filePath(QStringLiteral("XlsxReader/compartilhados.xlsx"))));
    check(small.writeXlsx(dir.filePath(QStringLiteral("XlsxReader/embutidos.xlsx")), true));
    check(ListaFixture::sample(ListaFixture::Header::Older)
              .writeXlsx(dir.filePath(QStringLiteral("XlsxReader/antiga.xlsx"))));
    check(small.writeXls(dir.filePath(QStringLiteral("XlsReader/lista.xls"))));
    check(small.writeXls(dir.filePath(QStringLiteral("XlsReader/notas.xls")), true));
    check(small.writeCsv(dir.filePath(QStringLiteral("CsvReader/utf8.csv")), ListaFixture::Encoding::Utf8));
    check(small.writeCsv(dir.filePath(QStringLiteral("CsvReader/bom.csv")), ListaFixture::Encoding::Utf8Bom));
    check(small.writeCsv(dir.filePath(QStringLiteral("CsvReader/windows.csv")), ListaFixture::Encoding::Windows1252,
                         QLatin1Char(',')));
    for (const QString& error : errors) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    return errors.isEmpty() ? 0 : 1;
}
