#include "TestDatabase.h"

#include "DataModule.h"
#include "Query.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace TestDatabase {

QString contractScript()
{
    QFile file(QStringLiteral(ZELQUIMO_SOURCE_DIR "/data/sql/contract.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QString create(const QString& path, const QString& sql, bool withContract)
{
    QFile::remove(path);
    QString script = QStringLiteral("SET SQL DIALECT 3;\n"
                                    "CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 16384 "
                                    "DEFAULT CHARACTER SET WIN1252 COLLATION WIN_PTBR;\n")
                         .arg(path);
    if (withContract) {
        const QString contract = contractScript();
        if (contract.isEmpty()) {
            return QStringLiteral("contract script not found");
        }
        script += contract + QLatin1Char('\n');
    }
    script += sql + QStringLiteral("\nCOMMIT;\n");

    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral(ISQL_FB_PATH),
               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8")});
    if (!isql.waitForStarted()) {
        return QStringLiteral("cannot start " ISQL_FB_PATH);
    }
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    const QString output = QString::fromUtf8(isql.readAll());
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || !QFile::exists(path)) {
        return output.isEmpty() ? QStringLiteral("isql failed") : output;
    }
    return readOnlyRun() ? setReadOnly(path) : QString();
}

bool readOnlyRun()
{
    const QByteArray value = qgetenv("ZELQUIMO_TEST_READ_ONLY");
    return !value.isEmpty() && value != "0";
}

QString setReadOnly(const QString& path, bool readOnly)
{
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    // The login goes through the environment: a command line is visible to every user.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("masterkey"));
    gfix.setProcessEnvironment(environment);
    gfix.start(QStringLiteral(GFIX_PATH),
               {QStringLiteral("-mode"), readOnly ? QStringLiteral("read_only") : QStringLiteral("read_write"), path});
    if (!gfix.waitForStarted()) {
        return QStringLiteral("cannot start " GFIX_PATH);
    }
    gfix.waitForFinished(-1);
    const QString output = QString::fromUtf8(gfix.readAll());
    if (gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0) {
        return output.isEmpty() ? QStringLiteral("gfix failed") : output;
    }
    return QString();
}

QString numberedRows(const QString& table, int count, const QString& prefix, int digits)
{
    return QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, nome VARCHAR(20) NOT NULL);\n"
                          "SET TERM ^ ;\n"
                          "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN\n"
                          "  WHILE (i <= %2) DO BEGIN\n"
                          "    INSERT INTO %1 VALUES (:i, '%3' || LPAD(:i, %4, '0'));\n"
                          "    i = i + 1;\n"
                          "  END\n"
                          "END^\n"
                          "SET TERM ; ^\n")
        .arg(table)
        .arg(count)
        .arg(prefix)
        .arg(digits);
}

namespace {

bool writeIni(const QString& path, const QString& text, QFileDevice::Permissions permissions)
{
    QFile file(path);
    const QByteArray content = text.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.setPermissions(permissions) &&
           file.write(content) == content.size() && file.flush();
}

} // namespace

bool writeConfig(const QString& iniFolder, const QString& caminho, const QString& more)
{
    return writeIni(QDir(iniFolder).filePath(TDM::kConfigFile),
                    QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(caminho) + more,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool writeLogin(const QString& iniFolder, const QString& user, const QString& password)
{
    QString text = QStringLiteral("[Conexao]\r\nUsuario=%1\r\n").arg(user);
    if (!password.isNull()) {
        text += QStringLiteral("Senha=%1\r\n").arg(password);
    }
    return writeIni(QDir(iniFolder).filePath(TDM::kLoginFile), text, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QStringList rowsOf(Query& q, const QStringList& fields)
{
    QStringList rows;
    for (int row = 0; q.moveTo(row); ++row) {
        QStringList values;
        for (const QString& field : fields) {
            values << q.fieldText(field);
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace TestDatabase
