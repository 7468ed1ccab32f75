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
///
/// When this user's own lock folder cannot be made, FIREBIRD_LOCK still names it: the engine then fails to open
/// a file, and never falls back silently to the system's folder that every user shares.
void prepareEmbeddedEngine(const QString& executableFolder);

/// Why the embedded engine cannot keep its lock files, in Portuguese, ending in the folder ("A pasta de travas
/// do banco de dados não pode ser usada (sem permissão): /run/user/1000/zelquimo"); empty when it can.
QString lockFolderProblem();
