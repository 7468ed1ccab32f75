/*
 * Chooses the folder an import writes into and afterwards points the user's configuration at it. A
 * user INI that exists decides alone; without one the user's data folder is taken and marked for
 * adoption. padrao() comes first, then cria(), and adota() last, since its skin copy needs the
 * folder to exist.
 */
#include "PastaDados.h"

#include "BoundedFile.h"
#include "DataModule.h"
#include "IniFile.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString PastaDados::nomeadaPor(const QString& ini, QString& erro)
{
    QString caminho;
    try {
        caminho = IniFile(ini).readString(QStringLiteral("Skins"), QStringLiteral("Caminho"));
    } catch (const FileReadError& e) {
        erro = e.reason();
        return QString();
    }
    if (caminho.isEmpty()) {
        erro = QStringLiteral("nenhuma pasta de dados: %1 não tem [Skins] Caminho").arg(ini);
        return QString();
    }
    // "host:/path" names a database on a server: an import writes files on this machine only.
    if (!databaseServer(caminho).isEmpty()) {
        erro = QStringLiteral("a pasta de dados %1 fica num servidor; a lista é importada no servidor").arg(caminho);
        return QString();
    }
    return localPath(caminho);
}

QString PastaDados::iniDoSistema(const QString& executableFolder)
{
    return localPath(TDM::installationFolder(executableFolder) + TDM::kConfigFile);
}

PastaDados PastaDados::padrao(const QString& executableFolder)
{
    PastaDados p;
    p.m_systemIni = iniDoSistema(executableFolder);
    p.m_userIni = userConfigFolder() + QLatin1Char('/') + TDM::kConfigFile;
    // An INI that exists but names no usable folder leaves m_pasta empty with m_erro set. The
    // default folder is not tried instead, and adota() then does nothing.
    if (QFileInfo::exists(p.m_userIni)) {
        p.m_pasta = nomeadaPor(p.m_userIni, p.m_erro);
    } else {
        p.m_pasta = userDataFolder();
        p.m_adotar = true;
    }
    return p;
}

bool PastaDados::cria()
{
    // With no folder chosen the result is false, and m_erro keeps the reason padrao() stored.
    if (m_pasta.isEmpty() || QDir().mkpath(m_pasta)) {
        return !m_pasta.isEmpty();
    }
    m_erro = QStringLiteral("não foi possível criar a pasta %1").arg(m_pasta);
    return false;
}

QString PastaDados::skin() const
{
    const QString beside = m_pasta + QLatin1Char('/') + skinFileName();
    if (!m_pasta.isEmpty() && QFileInfo::exists(beside)) {
        return beside;
    }
    QString unused;
    // The reason is dropped here: without a system folder the answer is just an empty path.
    const QString systemFolder = nomeadaPor(m_systemIni, unused);
    return systemFolder.isEmpty() ? QString() : systemFolder + QLatin1Char('/') + skinFileName();
}

QString PastaDados::adota()
{
    if (!m_adotar) {
        return QString();
    }
    QString unused;
    const QString systemFolder = nomeadaPor(m_systemIni, unused);
    const QString skin = QLatin1Char('/') + skinFileName();
    if (!systemFolder.isEmpty() && !QFileInfo::exists(m_pasta + skin) &&
        QFile::copy(systemFolder + skin, m_pasta + skin)) {
        // QFile::copy carries the source's permissions over, so a read-only system skin would stay
        // read-only for the user.
        QFile::setPermissions(m_pasta + skin,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QFile file(m_userIni);
    // NewOnly refuses an INI that has appeared since padrao() looked, so its settings are not
    // overwritten.
    if (!QDir().mkpath(QFileInfo(m_userIni).path()) || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(m_pasta).toUtf8()) < 0 || !file.flush()) {
        return QStringLiteral("Não foi possível gravar %1; o Zelquimo continua a usar a lista de antes. Escreva nele "
                              "\"Caminho=%2\" na seção [Skins].")
            .arg(m_userIni, m_pasta);
    }
    m_adotar = false;
    return QString();
}
