#include "EmbeddedEngine.h"

#include "BoundedFile.h"
#include "DataModule.h"
#include "IniFile.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace

void prepareEmbeddedEngine(const QString& executableFolder)
{
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        const QString folder = userRuntimeFolder();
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
