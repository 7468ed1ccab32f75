#pragma once

#include "Catalogue.h"

#include <functional>
#include <QString>

/// Writes a catalogue as Zelquimo's database: maps it to the tables' rows and hands them to DatabaseBuilder,
/// which builds the file beside the target, checks it (row counts, each stored procedure run through the
/// data module's own query class), sets the engine's read-only mode and only then renames it over the
/// target, so a running Zelquimo, a failed import or a power cut never meets a half-written database.
class DatabaseWriter
{
public:
    /// Rows written so far and in all.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    /// Builds folder/mxskin99.skn, readable by everyone and writable by nobody; on failure raises ImportError
    /// and leaves the target as it was. Removes first the temporary files of imports that were killed.
    static void write(const Catalogue& catalogue, const QString& folder, const Progress& progress = Progress());

    /// The file this process builds the database in, in the folder: ".mxskin99.skn.<pid>.tmp".
    static QString temporaryFile(const QString& folder);
    /// Removes the temporary files in the folder whose process no longer runs (and this process's own).
    static void removeLeftovers(const QString& folder);
};
