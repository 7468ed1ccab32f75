/*
 * Forms the names and folders the program reads and writes. The user folders share one rule for
 * XDG variables, and settingsFile() builds on userConfigFolder() so that a user's own file wins
 * over the installed one. Only userRuntimeFolder() creates something on disk; the others just
 * compose paths or look for a file.
 */
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback under the home folder.
QString xdgFolder(const char* variable, const QString& fallback)
{
    // isAbsolutePath is false for an unset variable as well as for a relative path, so both take
    // the fallback.
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1Char('/') + fallback;
}

} // namespace

QString databaseFileName()
{
    return QStringLiteral("mxskin99.skn");
}

QString skinFileName()
{
    return QStringLiteral("mxskin49.skn");
}

QString databaseServer(const QString& databaseName)
{
    const qsizetype colon = databaseName.indexOf(QLatin1Char(':'));
    // A colon at index 1 follows a drive letter: "C:\dados" gives nothing, while "srv/3050:/db"
    // gives "srv/3050".
    return colon > 1 && !databaseName.contains(QLatin1String("://")) ? databaseName.left(colon) : QString();
}

QString localPath(const QString& formed)
{
#ifdef Q_OS_WIN
    return formed;
#else
    QString path = formed;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}

QString userRuntimeFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtime(base);
    if (!QDir::isAbsolutePath(base) || !runtime.isDir() || runtime.ownerId() != ::getuid()) {
        base = xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
    }
    const QString folder = base + QStringLiteral("/zelquimo");
    // mkpath also succeeds on a folder that already exists, whoever owns it, so the owner is
    // checked before the permissions are set.
    if (!QDir().mkpath(folder) || QFileInfo(folder).ownerId() != ::getuid() ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return QString();
    }
    return folder;
}

QString userConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/zelquimo");
}

QString userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/zelquimo");
}

QString settingsFile(const QString& installationFolder, const QString& name)
{
    const QString own = userConfigFolder() + QLatin1Char('/') + name;
    return QFileInfo::exists(own) ? own : localPath(installationFolder + name);
}
