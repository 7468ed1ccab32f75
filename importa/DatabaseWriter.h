#pragma once

#include "Catalogue.h"

#include <functional>
#include <QString>

/// Writes a catalogue as Zelquimo's database. The database is built in a new file beside the target,
/// checked (row counts, each stored procedure run through the data module's own query class), set to the
/// engine's read-only mode and only then renamed over the target, so a running Zelquimo, a failed
/// import or a power cut never meets a half-written database. Uses the embedded engine.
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

    /// The statements of an isql script, split on its terminator (SET TERM honoured), comments dropped.
    static QStringList splitScript(const QString& script);
};
