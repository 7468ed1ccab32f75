#pragma once

#include <QString>

/// The program forms paths as Windows writes them, with a backslash before each name; this turns a formed
/// path into the one the operating system opens (on Linux every backslash becomes '/').
QString localPath(const QString& formed);

/// The database file's name in a data folder, "mxskin99.skn".
QString databaseFileName();

/// The skin file's name beside the database, "mxskin49.skn".
QString skinFileName();

/// The server part of a database name "host:/path" or "host/port:/path"; empty for a local file (a drive
/// letter is no server) and for the engine's URL-style names ("inet://..."), which go to it as written.
QString databaseServer(const QString& databaseName);

/// This user's private folder for what lasts one session (the engine's lock files, the running copy's
/// socket): "zelquimo" in $XDG_RUNTIME_DIR when that folder is this user's own, else in the user's cache
/// folder ($XDG_CACHE_HOME, ~/.cache), as after su or sudo -u, where the runtime folder is still the
/// caller's. Made when missing and kept readable by its owner only; empty when it cannot be made so.
QString userRuntimeFolder();

/// The user's settings folder, $XDG_CONFIG_HOME/zelquimo (~/.config/zelquimo).
QString userConfigFolder();

/// The user's data folder, $XDG_DATA_HOME/zelquimo (~/.local/share/zelquimo).
QString userDataFolder();

/// The settings file NAME the program reads: the user's own in userConfigFolder() when there is one, else
/// the system-wide one in the executable's folder (installationFolder, with its trailing separator).
QString settingsFile(const QString& installationFolder, const QString& name);
