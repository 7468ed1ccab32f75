/*
 * Chooses the lock and configuration folders of the Firebird engine and hands them over in
 * environment variables, which the client library reads as it starts. A variable that already
 * holds a value is left alone. The shared configuration is chosen only when its firebird.conf
 * exists and the configured database file has no write permission for anyone.
 */
#include "EmbeddedEngine.h"

#include "DataModule.h"
#include "IniFile.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString userLockFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative path counts as unset. The cache folder need not exist yet, since mkpath creates
    // it below.
    if (!QDir::isAbsolutePath(base) || !QFileInfo(base).isDir()) {
        base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (!QDir::isAbsolutePath(base)) {
            base = QDir::homePath() + QStringLiteral("/.cache");
        }
    }
    const QString folder = base + QStringLiteral("/zelquimo");
    // mkpath also accepts a folder that exists, so the owner-only mode is set again each time.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return QString();
    }
    return folder;
}

// The database file as the data module forms its name from the configuration.
QString configuredDatabase(const QString& executableFolder)
{
    const QString folder = executableFolder.endsWith(QLatin1Char('\\')) || executableFolder.endsWith(QLatin1Char('/'))
                               ? executableFolder
                               : executableFolder + QLatin1Char('\\');
    const QString dataFolder =
        IniFile(localPath(folder + TDM::kConfigFile)).readString(QStringLiteral("Skins"), QStringLiteral("Caminho"));
    return localPath(dataFolder + QStringLiteral("\\mxskin99.skn"));
}

// Judges by the mode bits, not the current user's access: 0444 passes, 0644 and a missing file do
// not.
bool nobodyMayWrite(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && !(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

} // namespace

void prepareEmbeddedEngine(const QString& executableFolder)
{
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        const QString folder = userLockFolder();
        if (!folder.isEmpty()) {
            qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
        }
    }

    const QString shared = QDir(executableFolder).filePath(QStringLiteral("firebird"));
    if (qEnvironmentVariableIsEmpty("FIREBIRD") && QFileInfo(shared + QStringLiteral("/firebird.conf")).isFile() &&
        nobodyMayWrite(configuredDatabase(executableFolder))) {
        qputenv("FIREBIRD", QFile::encodeName(shared));
    }
}
