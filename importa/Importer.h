#pragma once

#include <functional>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

/// What an import did, for the summary the program prints.
struct ImportSummary
{
    QString format; // "xlsx", "xls", "csv (UTF-8)", ...
    QString sheet;
    int headerRow = 0;
    int rowsRead = 0; // data rows below the header, blank rows left out
    int laboratories = 0;
    int products = 0;
    int presentations = 0;
    int repeatedPresentations = 0;
    int ingredients = 0;
    int groups = 0;
    int subgroups = 0;
    int references = 0;
    int productIngredientLinks = 0;
    int productSubgroupLinks = 0;
    int productSimilarLinks = 0;
    int pathologies = 0;
    int productPathologyLinks = 0;
    int relatedPathologies = 0;
    int rowsWithoutClass = 0;
    int presentationsWithEan = 0;
    int eans = 0;
    int presentationsWithPrice = 0;
    QStringList rates; // the PMC columns read, as the grid titles them ("18%", "18% ALC")
    QDate edition;
    QMap<QString, int> skipped;            // reason -> rows
    QMap<QString, QList<int>> skippedRows; // reason -> the first rows skipped for it
    QMap<QString, int> dropped;            // kind of value left out of a used row -> how many
    QMap<QString, QList<int>> droppedRows; // kind -> the first rows it was in
    QStringList warnings;                  // from the pathologies file

    int skippedTotal() const;
    /// The summary as the program prints it, in Portuguese.
    QString text() const;
};

/// How far an import has gone, for a progress bar.
struct ImportProgress
{
    enum class Stage { Reading, Writing };
    Stage stage = Stage::Reading;
    qint64 done = 0;  // reading: data rows read; writing: records written
    qint64 total = 0; // writing: records in all; reading: 0, as the list's length is known only at its end
    int permille = 0; // reading: of the list's file read; writing: of the records written
};

/// Reads a price list (and optionally a pathologies file) and writes Zelquimo's database into a folder.
class Importer
{
public:
    struct Options
    {
        QString list;
        QString pathologies; // empty: none
        QString folder;
    };

    /// Called as rows are read and written; a terminal shows it on one line.
    std::function<void(const QString& line)> progress;
    /// Called with the figures as rows are read (every 1,024) and written; a window moves its bar with them.
    /// Either callback may throw to end the import (a cancel): the database is then left as it was.
    std::function<void(const ImportProgress& step)> progressCount;

    /// Raises ImportError when the list cannot be read or the database cannot be written; the database in
    /// the folder is then left as it was. One import at a time writes a folder: while another holds its lock
    /// file (lockFile()), this one ends at once. Running out of memory ends it too, its temporary file removed.
    ImportSummary run(const Options& options);

    /// The lock file an import holds in the data folder while it runs.
    static QString lockFile(const QString& folder);

    /// The shipped table of the classification's second-level names.
    static QHash<QString, QString> groupNames();

private:
    void count(ImportProgress::Stage stage, qint64 done, qint64 total, int permille) const;
    ImportSummary import(const Options& options);
};
