#pragma once

#include <QString>

/// Settles where the embedded Firebird engine keeps its lock files and how it opens the database, before
/// the client library is first used. Variables already set in the environment are left as they are.
///
/// - FIREBIRD_LOCK: this user's own folder (userRuntimeFolder()), so that any user can run the program and
///   the importer; the system's lock folder is writable by the server's group only.
/// - FIREBIRD: the engine configuration in the folder "firebird" beside the executable (an installed
///   program has one), which lets several processes open one database file together. It is used only when
///   the configured database file allows nobody to write it: the engine then opens that file only if the
///   database is in read-only mode, and never writes to it, so processes that keep their locks in separate
///   folders cannot harm each other. Any other file is opened the engine's default way, by one process at
///   a time.
void prepareEmbeddedEngine(const QString& executableFolder);
