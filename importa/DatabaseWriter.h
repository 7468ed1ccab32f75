#pragma once

#include "Catalogue.h"

#include <functional>
#include <memory>
#include <QString>

class DatabaseBuilder;

/// Writes a catalogue as Zelquimo's database: maps it to the tables' rows and hands them to DatabaseBuilder,
/// which builds the file beside the target, checks it (row counts, each stored procedure run through the
/// data module's own query class), sets the engine's read-only mode and only then renames it over the
/// target, so a running Zelquimo, a failed import or a power cut never meets a half-written database.
class DatabaseWriter
{
public:
    /// Rows written so far and in all.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    /// Starts the database for folder/mxskin99.skn in its temporary file. Removes first the temporary files
    /// of imports that were killed. Raises ImportError.
    explicit DatabaseWriter(const QString& folder);
    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;

    /// Writes, while the list is still read, the rows that no later record can change: the presentations
    /// added to the catalogue since the last call (the catalogue's next ones, as they were when taken), with
    /// the bar codes and prices they had then (a repeated record only adds more of those). Raises ImportError.
    void writeSettled(const std::vector<Catalogue::Presentation>& added);

    /// Writes the rest of the finished catalogue and puts the database in place, readable by everyone and
    /// writable by nobody; on failure raises ImportError, and the target stays as it was (so it does too
    /// when the writer is dropped before).
    void finish(const Catalogue& catalogue, const Progress& progress = Progress());

    /// The file this process builds the database in, in the folder: ".mxskin99.skn.<pid>.tmp".
    static QString temporaryFile(const QString& folder);
    /// The sentence for a fault of the file system (an errno the engine or the system reported) while
    /// writing into folder; empty for an error of no such kind.
    static QString fileSystemFault(const QString& folder, int osError);
    /// Removes the temporary files in the folder whose process no longer runs (and this process's own).
    static void removeLeftovers(const QString& folder);

private:
    struct Settled;
    static void load(const Catalogue& catalogue, DatabaseBuilder& db, Settled& settled, const Progress& progress);

    QString m_folder;
    std::unique_ptr<DatabaseBuilder> m_builder;
    std::unique_ptr<Settled> m_settled;
};
