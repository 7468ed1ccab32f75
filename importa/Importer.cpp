/*
 * Turns a price list into the program's database and reports what was done. run() checks the
 * folder, holds the folder's lock and calls import(), which opens the list, fills a Catalogue from
 * its rows in one thread while the calling thread writes the settled presentations, then completes
 * the catalogue and has DatabaseWriter put the file in place. The counts gathered on the way go
 * into an ImportSummary, whose text() renders them in Portuguese. Failures leave as ImportError,
 * and the summary is returned only once the database is written.
 */
#include "Importer.h"

#include "Ahead.h"
#include "Catalogue.h"
#include "CsvReader.h"
#include "DatabaseWriter.h"
#include "ImportaResources.h"
#include "ImportError.h"
#include "Paths.h"
#include "PriceList.h"
#include "ReadAhead.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <new>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

// import() files a skipped row under a single reason, so the sum over the reasons is a number of
// rows, and rowsRead minus it is what the catalogue took in.
int ImportSummary::skippedTotal() const
{
    int total = 0;
    for (const int n : skipped) {
        total += n;
    }
    return total;
}

namespace {

// "1 linha", "2 linhas", "0 linhas": the plural for every count but one, as Portuguese has it.
QString counted(qint64 n, const QString& singular, const QString& plural)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? singular : plural);
}

} // namespace

// Builds the report line by line from fields that import() has already filled. It computes nothing
// but totals and plurals, so a new figure has to be counted in import() first.
QString ImportSummary::text() const
{
    const QString linha = QStringLiteral("linha");
    const QString linhas = QStringLiteral("linhas");
    const QString apresentacao = QStringLiteral("apresentação");
    const QString apresentacoes = QStringLiteral("apresentações");
    QString t;
    t += QStringLiteral("Lista: %1, folha \"%2\", cabeçalho na linha %3, %4 de dados\n")
             .arg(format, sheet)
             .arg(headerRow)
             .arg(counted(rowsRead, linha, linhas));
    t += QStringLiteral("Laboratórios: %1\n").arg(laboratories);
    t += QStringLiteral("Produtos: %1\n").arg(products);
    t += QStringLiteral("Apresentações: %1 (%2 uma apresentação)\n")
             .arg(presentations)
             .arg(counted(repeatedPresentations, QStringLiteral("linha repetia"), QStringLiteral("linhas repetiam")));
    t += QStringLiteral("Princípios ativos: %1\n").arg(ingredients);
    t += QStringLiteral("Grupos terapêuticos: %1\n").arg(groups);
    t += QStringLiteral("Subgrupos terapêuticos: %1 (%2 sem classe terapêutica reconhecível)\n")
             .arg(subgroups)
             .arg(counted(rowsWithoutClass, linha, linhas));
    t += QStringLiteral("Medicamentos de referência: %1\n").arg(references);
    t += QStringLiteral("Códigos de barras (EAN): %1, em %2\n")
             .arg(eans)
             .arg(counted(presentationsWithEan, apresentacao, apresentacoes));
    // The rate names arrive with their percent sign, so two rates read for example "colunas 17%,
    // 18% ALC"; without a rate column the sentence still reads as a whole.
    QString columns = QStringLiteral("nenhuma coluna");
    if (!rates.isEmpty()) {
        columns = (rates.size() == 1 ? QStringLiteral("coluna ") : QStringLiteral("colunas ")) +
                  rates.join(QStringLiteral(", "));
    }
    t += QStringLiteral("Preços máximos ao consumidor: %1 com preço, %2\n")
             .arg(counted(presentationsWithPrice, apresentacao, apresentacoes), columns);
    t += QStringLiteral("Edição da lista: %1\n")
             .arg(edition.isValid() ? edition.toString(QStringLiteral("dd/MM/yyyy"))
                                    : QStringLiteral("nem as notas da lista nem o nome do arquivo dão a data"));
    t += QStringLiteral("Patologias: %1\n").arg(pathologies);
    t += QStringLiteral("Vínculos: %1 produto-princípio ativo, %2 produto-subgrupo, %3 produto-referência, "
                        "%4 produto-patologia, %5\n")
             .arg(productIngredientLinks)
             .arg(productSubgroupLinks)
             .arg(productSimilarLinks)
             .arg(productPathologyLinks)
             .arg(counted(relatedPathologies, QStringLiteral("patologia relacionada"),
                          QStringLiteral("patologias relacionadas")));
    // Each reason with its count and first rows; one row named is "linha", more (or "...") "linhas".
    auto byKind = [&t](const QMap<QString, int>& counts, const QMap<QString, QList<int>>& firstRows) {
        // The maps are sorted by key, so the reasons come out in a stable order whichever row
        // raised them first.
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
            QStringList rows;
            for (const int row : firstRows.value(it.key())) {
                rows << QString::number(row);
            }
            // The count covers every row while the list of rows is capped when it is gathered.
            // With 12 rows counted and 10 listed, the dots become an eleventh entry that stands
            // for the other two.
            if (it.value() > rows.size()) {
                rows << QStringLiteral("...");
            }
            t += QStringLiteral("  %1: %2 (%3 %4)\n")
                     .arg(it.key())
                     .arg(it.value())
                     .arg(rows.size() == 1 ? QStringLiteral("linha") : QStringLiteral("linhas"),
                          rows.join(QStringLiteral(", ")));
        }
    };
    t += QStringLiteral("Linhas ignoradas: %1\n").arg(skippedTotal());
    byKind(skipped, skippedRows);
    int droppedTotal = 0;
    for (const int n : dropped) {
        droppedTotal += n;
    }
    // Unlike the skipped rows, whose total is printed even when it is 0, dropped values get a
    // heading only when there are some; byKind prints nothing for an empty map.
    if (droppedTotal > 0) {
        t += QStringLiteral("Valores deixados de fora: %1\n").arg(droppedTotal);
    }
    byKind(dropped, droppedRows);
    for (const QString& warning : warnings) {
        t += QStringLiteral("Aviso: %1\n").arg(warning);
    }
    return t;
}

// Reads lines of the form code;name from the compiled-in table. The result is empty if the
// resource cannot be opened, and a code given twice keeps its last name.
QHash<QString, QString> Importer::groupNames()
{
    initImportaResources();
    QHash<QString, QString> names;
    QFile file(QStringLiteral(":/importa/grupos-atc.csv"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            const qsizetype at = text.indexOf(QLatin1Char(';'));
            // Lines starting with # are comments, and a line without a semicolon or with nothing
            // before it is passed over. Only the first semicolon splits, so "X;a;b" gives the code
            // X the name "a;b".
            if (!text.startsWith(QLatin1Char('#')) && at > 0) {
                names.insert(text.left(at), text.mid(at + 1));
            }
        }
    }
    return names;
}

// Reports progress as numbers, beside the sentences that go through progress. The callback is
// optional, and permille runs from 0 to 1000.
void Importer::count(ImportProgress::Stage stage, qint64 done, qint64 total, int permille) const
{
    if (progressCount) {
        progressCount(ImportProgress{stage, done, total, permille});
    }
}

// The lock lies in the data folder itself and carries the database's name, so imports into
// different folders do not block each other.
QString Importer::lockFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(".%1.importa.lock").arg(databaseFileName()));
}

ImportSummary Importer::run(const Options& options)
{
    // Tested before locking, because the lock file is created in this folder and a missing one
    // would otherwise be reported as a fault of the lock.
    if (!QFileInfo(options.folder).isDir()) {
        throw ImportError(QStringLiteral("a pasta de dados %1 não existe").arg(options.folder));
    }
    // Two imports into one folder would each build a database and rename it over the other's: the second
    // ends here instead. A lock left by an import that died is taken over (its process is gone); one held
    // by a running import never goes stale by age, however long that import takes.
    QLockFile lock(lockFile(options.folder));
    lock.setStaleLockTime(0);
    // A timeout of 0 makes a second import fail at once instead of waiting. The lock is a local of
    // run(), so it covers the whole of import() and is released on return and on an exception
    // alike.
    if (!lock.tryLock(0)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            throw ImportError(QStringLiteral("já há uma importação em andamento nesta pasta (%1)").arg(options.folder));
        case QLockFile::PermissionError:
            throw ImportError(QStringLiteral("sem permissão para gravar na pasta de dados %1").arg(options.folder));
        default:
            throw ImportError(QStringLiteral("não foi possível criar o arquivo de trava %1 na pasta de dados")
                                  .arg(lockFile(options.folder)));
        }
    }
    // An ImportError passes through unchanged; only running out of memory is translated, so that
    // the caller gets a message for it too.
    try {
        return import(options);
    } catch (const std::bad_alloc&) {
        // Everything the import made is gone by now, its temporary database too, as the stack unwound.
        throw ImportError(QStringLiteral("memória insuficiente para ler a lista"));
    }
}

ImportSummary Importer::import(const Options& options)
{
    ImportSummary summary;
    auto say = [&](const QString& line) {
        if (progress) {
            progress(line);
        }
    };
    // Both outlive the block below, since they are finished after the reader, the list and the
    // cataloguing thread's object have been destroyed at its end.
    std::optional<Catalogue> catalogue;
    std::optional<DatabaseWriter> writer;
    {
        const std::unique_ptr<SheetReader> reader = SheetReader::open(options.list);
        if (auto* csv = dynamic_cast<CsvReader*>(reader.get())) {
            summary.format = QStringLiteral("csv (%1)").arg(csv->encoding());
        } else {
            // A reader that is neither of the two classes tested is labelled xls, so a further
            // format needs a branch of its own here.
            summary.format = dynamic_cast<XlsxReader*>(reader.get()) ? QStringLiteral("xlsx") : QStringLiteral("xls");
        }
        ReadAhead ahead(*reader);
        PriceList list(ahead);
        // The header has to be found before the catalogue is made, as the catalogue is constructed
        // with the rate columns of the list.
        list.findHeader();
        summary.sheet = list.sheetName();
        summary.headerRow = list.headerRow();
        catalogue.emplace(groupNames(), list.rates(), list.factoryRates());
        catalogue->listFile = QFileInfo(options.list).fileName();
        catalogue->edition = list.edition();
        // The date in the list itself wins; the file name is only the fallback. If neither gives
        // one, the edition stays invalid and text() says so.
        if (!catalogue->edition.isValid()) {
            catalogue->edition = PriceList::editionFromFileName(catalogue->listFile);
        }
        catalogue->salesYear = list.salesYear();
        for (const QString& title : list.unknownRateColumns()) {
            const QString kind = QStringLiteral("coluna de PMC com um nome desconhecido (%1)").arg(title);
            // The title is part of the key, so each unknown column gets its own line in the
            // report, with the header's row as the place to look.
            ++summary.dropped[kind];
            summary.droppedRows[kind] << list.headerRow();
        }
        // The database is built while the rest of the list is read. The records go into the catalogue in a
        // thread of its own, which hands over every 1,024 rows the presentations added meanwhile; until it
        // ends, only it touches the catalogue and the summary.
        struct Added
        {
            std::vector<Catalogue::Presentation> presentations;
            int rowsRead = 0;
            int progress = 0;
        };
        bool listEnded = false;
        size_t handedOver = 0;
        Ahead<Added> cataloguing(4);
        // Fills one batch per call. A list of 2,500 rows gives batches ending at rows 1,024, 2,048
        // and 2,500; the call that meets the end still returns true to hand over its partial
        // batch, and the next one returns false.
        cataloguing.start([&](Added& added) {
            if (listEnded) {
                return false;
            }
            ListRecord record;
            QString reason;
            // The test stands at the end because rowsRead is already a multiple of 1,024 when a
            // batch starts, 0 included; tested first, it would end each batch before its first
            // row.
            do {
                if (!list.next(record, reason)) {
                    listEnded = true;
                    break;
                }
                ++summary.rowsRead;
                // A reason set by the list rejects the row before the catalogue sees it; otherwise
                // add() may give one. Skipped rows count in rowsRead too, so a batch can hold
                // fewer than 1,024 presentations, or none.
                if (reason.isEmpty()) {
                    reason = catalogue->add(record);
                }
                if (!reason.isEmpty()) {
                    ++summary.skipped[reason];
                    QList<int>& rows = summary.skippedRows[reason];
                    if (rows.size() < Catalogue::kRowsListed) {
                        rows << record.row;
                    }
                }
            } while (summary.rowsRead % 1024 != 0);
            const std::vector<Catalogue::Presentation>& all = catalogue->presentations;
            // Copies the presentations, since the catalogue's vector keeps growing in this thread
            // while the other one writes the batch. handedOver is an index into that vector, so
            // until the list ends presentations may only be appended, not removed or reordered.
            added.presentations.assign(all.begin() + ptrdiff_t(handedOver), all.end());
            handedOver = all.size();
            added.rowsRead = summary.rowsRead;
            added.progress = ahead.progress();
            return true;
        });
        // Created after the thread has started, so the list is already being read while the
        // database is set up.
        writer.emplace(options.folder);
        Added added;
        int said = 0;
        while (cataloguing.next(added)) {
            writer->writeSettled(added.presentations);
            // The number of rows is not known before the list ends, so the total is given as 0 and
            // the permille carries the progress.
            count(ImportProgress::Stage::Reading, added.rowsRead, 0, added.progress);
            // Numbers go out with each batch, the sentence with every second one. A list of
            // exactly 2,048 rows ends with an empty batch that still says 2,048, and said keeps
            // the sentence from being repeated.
            if (added.rowsRead % 2048 == 0 && added.rowsRead != said) {
                said = added.rowsRead;
                say(QStringLiteral("Lendo a lista: %1 linhas lidas (%2%)")
                        .arg(added.rowsRead)
                        .arg(added.progress / 10));
            }
        }
        say(QStringLiteral("Lendo a lista: %1 linhas lidas (100%)").arg(summary.rowsRead));
        count(ImportProgress::Stage::Reading, summary.rowsRead, 0, 1000);
    }
    Catalogue& c = *catalogue;
    // Completes the catalogue before anything is judged or added. The pathologies come next and
    // must be in before the writer finishes, or they would be missing from the database.
    c.finish();
    if (c.products.empty()) {
        throw ImportError(QStringLiteral("nenhuma linha da lista pôde ser usada; o banco de dados não foi alterado"));
    }
    if (!options.pathologies.isEmpty()) {
        summary.warnings = c.addPathologies(options.pathologies);
    }
    writer->finish(c, [&](qint64 done, qint64 total) {
        say(QStringLiteral("Gravando o banco de dados: %1 de %2 registros").arg(done).arg(total));
        // Multiplying before dividing keeps the fraction: 250 of 4,000 records give 62. With
        // nothing to write the stage counts as complete, which also avoids dividing by zero.
        count(ImportProgress::Stage::Writing, done, total, total > 0 ? int(done * 1000 / total) : 1000);
    });

    summary.laboratories = int(c.labs.size());
    summary.products = int(c.products.size());
    summary.presentations = int(c.presentations.size());
    summary.repeatedPresentations = c.repeatedPresentations();
    summary.ingredients = int(c.sais.size());
    summary.groups = int(c.groups.size());
    summary.subgroups = int(c.subgroups.size());
    summary.references = int(c.similars.size());
    summary.productIngredientLinks = int(c.productSal.size());
    summary.productSubgroupLinks = int(c.productSubgroup.size());
    summary.productSimilarLinks = int(c.productSimilar.size());
    summary.pathologies = int(c.pathologies.size());
    summary.productPathologyLinks = int(c.productPathology.size());
    summary.relatedPathologies = int(c.relatedPathologies.size());
    summary.rowsWithoutClass = c.rowsWithoutClass();
    for (const Catalogue::Presentation& p : c.presentations) {
        // Counts presentations having at least one bar code or price, and beside them the codes
        // themselves: one presentation with three codes adds 1 and 3.
        summary.presentationsWithEan += p.eans.isEmpty() ? 0 : 1;
        summary.eans += int(p.eans.size());
        summary.presentationsWithPrice += p.prices.empty() ? 0 : 1;
    }
    for (const PmcRate& rate : c.rates) {
        summary.rates << rate.text + (rate.alc ? QStringLiteral("% ALC") : QStringLiteral("%"));
    }
    summary.edition = c.edition;
    for (auto it = c.dropped().constBegin(); it != c.dropped().constEnd(); ++it) {
        // Adds to the entries instead of replacing them, because the unknown rate columns were put
        // into the same maps when the header was read.
        summary.dropped[it.key()] += it.value();
        summary.droppedRows[it.key()] << c.droppedRows().value(it.key());
    }
    return summary;
}
