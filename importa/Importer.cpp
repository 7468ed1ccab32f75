#include "Importer.h"

#include "Catalogue.h"
#include "CsvReader.h"
#include "DatabaseWriter.h"
#include "ImportaResources.h"
#include "ImportError.h"
#include "PriceList.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <QFile>

namespace {

constexpr int kRowsListed = 10; // rows named per reason in the summary

} // namespace

int ImportSummary::skippedTotal() const
{
    int total = 0;
    for (const int n : skipped) {
        total += n;
    }
    return total;
}

QString ImportSummary::text() const
{
    QString t;
    t += QStringLiteral("Lista: %1, folha \"%2\", cabeçalho na linha %3, %4 linhas de dados\n")
             .arg(format, sheet)
             .arg(headerRow)
             .arg(rowsRead);
    t += QStringLiteral("Laboratórios: %1\n").arg(laboratories);
    t += QStringLiteral("Produtos: %1\n").arg(products);
    t += QStringLiteral("Apresentações: %1 (%2 linhas repetiam uma apresentação)\n")
             .arg(presentations)
             .arg(repeatedPresentations);
    t += QStringLiteral("Princípios ativos: %1\n").arg(ingredients);
    t += QStringLiteral("Grupos terapêuticos: %1\n").arg(groups);
    t += QStringLiteral("Subgrupos terapêuticos: %1 (%2 linhas sem classe terapêutica reconhecível)\n")
             .arg(subgroups)
             .arg(rowsWithoutClass);
    t += QStringLiteral("Medicamentos de referência: %1\n").arg(references);
    t += QStringLiteral("Patologias: %1\n").arg(pathologies);
    t += QStringLiteral("Vínculos: %1 produto-princípio ativo, %2 produto-subgrupo, %3 produto-referência, "
                        "%4 produto-patologia, %5 patologias relacionadas\n")
             .arg(productIngredientLinks)
             .arg(productSubgroupLinks)
             .arg(productSimilarLinks)
             .arg(productPathologyLinks)
             .arg(relatedPathologies);
    t += QStringLiteral("Linhas ignoradas: %1\n").arg(skippedTotal());
    for (auto it = skipped.constBegin(); it != skipped.constEnd(); ++it) {
        QStringList rows;
        for (const int row : skippedRows.value(it.key())) {
            rows << QString::number(row);
        }
        if (it.value() > rows.size()) {
            rows << QStringLiteral("...");
        }
        t +=
            QStringLiteral("  %1: %2 (linhas %3)\n").arg(it.key()).arg(it.value()).arg(rows.join(QStringLiteral(", ")));
    }
    for (const QString& warning : warnings) {
        t += QStringLiteral("Aviso: %1\n").arg(warning);
    }
    return t;
}

QHash<QString, QString> Importer::groupNames()
{
    initImportaResources();
    QHash<QString, QString> names;
    QFile file(QStringLiteral(":/importa/grupos-atc.csv"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            const qsizetype at = text.indexOf(QLatin1Char(';'));
            if (!text.startsWith(QLatin1Char('#')) && at > 0) {
                names.insert(text.left(at), text.mid(at + 1));
            }
        }
    }
    return names;
}

ImportSummary Importer::run(const Options& options)
{
    ImportSummary summary;
    auto say = [&](const QString& line) {
        if (progress) {
            progress(line);
        }
    };
    Catalogue catalogue(groupNames());
    {
        const std::unique_ptr<SheetReader> reader = SheetReader::open(options.list);
        if (auto* csv = dynamic_cast<CsvReader*>(reader.get())) {
            summary.format = QStringLiteral("csv (%1)").arg(csv->encoding());
        } else {
            summary.format = dynamic_cast<XlsxReader*>(reader.get()) ? QStringLiteral("xlsx") : QStringLiteral("xls");
        }
        PriceList list(*reader);
        list.findHeader();
        summary.sheet = list.sheetName();
        summary.headerRow = list.headerRow();
        ListRecord record;
        QString reason;
        while (list.next(record, reason)) {
            ++summary.rowsRead;
            if (reason.isEmpty()) {
                reason = catalogue.add(record);
            }
            if (!reason.isEmpty()) {
                ++summary.skipped[reason];
                QList<int>& rows = summary.skippedRows[reason];
                if (rows.size() < kRowsListed) {
                    rows << record.row;
                }
            }
            if (summary.rowsRead % 2048 == 0) {
                say(QStringLiteral("Lendo a lista: %1 linhas lidas (%2%)")
                        .arg(summary.rowsRead)
                        .arg(reader->progress() / 10));
            }
        }
        say(QStringLiteral("Lendo a lista: %1 linhas lidas (100%)").arg(summary.rowsRead));
    }
    catalogue.finish();
    if (catalogue.products.empty()) {
        throw ImportError(QStringLiteral("nenhuma linha da lista pôde ser usada; o banco de dados não foi alterado"));
    }
    if (!options.pathologies.isEmpty()) {
        summary.warnings = catalogue.addPathologies(options.pathologies);
    }
    DatabaseWriter::write(catalogue, options.folder, [&](qint64 done, qint64 total) {
        say(QStringLiteral("Gravando o banco de dados: %1 de %2 registros").arg(done).arg(total));
    });

    summary.laboratories = int(catalogue.labs.size());
    summary.products = int(catalogue.products.size());
    summary.presentations = int(catalogue.presentations.size());
    summary.repeatedPresentations = catalogue.repeatedPresentations();
    summary.ingredients = int(catalogue.sais.size());
    summary.groups = int(catalogue.groups.size());
    summary.subgroups = int(catalogue.subgroups.size());
    summary.references = int(catalogue.similars.size());
    summary.productIngredientLinks = int(catalogue.productSal.size());
    summary.productSubgroupLinks = int(catalogue.productSubgroup.size());
    summary.productSimilarLinks = int(catalogue.productSimilar.size());
    summary.pathologies = int(catalogue.pathologies.size());
    summary.productPathologyLinks = int(catalogue.productPathology.size());
    summary.relatedPathologies = int(catalogue.relatedPathologies.size());
    summary.rowsWithoutClass = catalogue.rowsWithoutClass();
    return summary;
}
