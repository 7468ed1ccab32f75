#include "EmbeddedEngine.h"

#include "BoundedFile.h"
#include "DataModule.h"
#include "IniFile.h"
#include "Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

// The database file as the data module forms its name from the configuration; empty when the configuration
// cannot be read (the data module then says why, and the engine opens nothing in shared mode).
QString configuredDatabase(const QString& executableFolder)
{
    try {
        const IniFile config(settingsFile(TDM::installationFolder(executableFolder), TDM::kConfigFile));
        return localPath(TDM::databaseName(config.readString(QStringLiteral("Skins"), QStringLiteral("Caminho"))));
    } catch (const FileReadError&) {
        return QString();
    }
}

bool nobodyMayWrite(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && !(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// Where userRuntimeFolder() makes the folder, for naming it when it could not.
QString intendedRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    if (QDir::isAbsolutePath(runtime) && info.isDir() && info.ownerId() == ::getuid()) {
        return runtime + QStringLiteral("/zelquimo");
    }
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    return (QDir::isAbsolutePath(cache) ? cache : QDir::homePath() + QStringLiteral("/.cache")) +
           QStringLiteral("/zelquimo");
}

} // namespace

void prepareEmbeddedEngine(const QString& executableFolder)
{
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        const QString folder = userRuntimeFolder();
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder.isEmpty() ? intendedRuntimeFolder() : folder));
    }

    const QString shared = QDir(executableFolder).filePath(QStringLiteral("firebird"));
    if (qEnvironmentVariableIsEmpty("FIREBIRD") && QFileInfo(shared + QStringLiteral("/firebird.conf")).isFile() &&
        nobodyMayWrite(configuredDatabase(executableFolder))) {
        qputenv("FIREBIRD", QFile::encodeName(shared));
    }
}

QString lockFolderProblem()
{
    const QString folder = qEnvironmentVariable("FIREBIRD_LOCK");
    if (folder.isEmpty()) {
        return QString(); // the engine's own folder, as a server's package sets it up
    }
    const QByteArray path = QFile::encodeName(folder);
    QString cause;
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        cause = QStringLiteral("não existe e não pôde ser criada");
    } else if (!QFileInfo(folder).isDir()) {
        cause = QStringLiteral("não é uma pasta");
    } else if (::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        cause = errno == EROFS ? QStringLiteral("o disco é somente leitura") : QStringLiteral("sem permissão");
    }
    return cause.isEmpty()
               ? QString()
               : QStringLiteral("A pasta de travas do banco de dados não pode ser usada (%1): %2").arg(cause, folder);
}
