/*
 * Gives tests their databases, INI files and SQL, and turns engine exceptions into results that a
 * test can check. create() and setReadOnly() hand the error text back as a string, while
 * runSteps() records it as a failure of the running test. The SQL made by numberedRows() and
 * numberedProducts() has to go through a script runner such as the one create() uses, because SET
 * TERM is a script command and not a statement of the engine.
 */
#include "TestDatabase.h"

#include "DatabaseBuilder.h"
#include "DatabaseError.h"
#include "DataModule.h"
#include "Query.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace TestDatabase {

QString create(const QString& path, const QString& sql, bool withContract)
{
    // The builder leaves an existing target alone when a build fails, so an older database has to
    // go first or it could be taken for the new one.
    QFile::remove(path);
    try {
        DatabaseBuilder builder(path, withContract ? DatabaseBuilder::Schema::Contract : DatabaseBuilder::Schema::None);
        builder.runScript(sql);
        builder.finish({readOnlyRun(), {}});
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QString();
}

bool runSteps(const std::function<void()>& steps, const char* file, int line)
{
    try {
        steps();
    } catch (const DatabaseError& e) {
        QTest::qFail(qPrintable(QStringLiteral("the engine refused: ") + e.message()), file, line);
        return false;
    } catch (const std::exception& e) {
        // The errors of the layers above the engine (the importer's) carry its message in their own words.
        QTest::qFail(e.what(), file, line);
        return false;
    }
    // True means only that no exception came out: a QVERIFY that fails inside steps returns from
    // the lambda alone and still ends up here.
    return true;
}

bool readOnlyRun()
{
    const QByteArray value = qgetenv("ZELQUIMO_TEST_READ_ONLY");
    return !value.isEmpty() && value != "0";
}

QString setReadOnly(const QString& path, bool readOnly)
{
    try {
        DatabaseBuilder::setReadOnly(path, readOnly);
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QString();
}

QString numberedRows(const QString& table, int count, const QString& prefix, int digits)
{
    // With count 3, prefix X and digits 4 the rows run from (1, 'X0001') to (3, 'X0003'). LPAD
    // cuts a longer number, so digits must be enough for count, and prefix and digits together
    // must fit VARCHAR(20).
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

QString numberedProducts(int count)
{
    return QStringLiteral("INSERT INTO laboratorio VALUES (1, 'Medley');\n"
                          "SET TERM ^ ;\n"
                          "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN\n"
                          "  WHILE (i <= %1) DO BEGIN\n"
                          "    INSERT INTO produto VALUES (:i, 'PRODUTO ' || LPAD(:i, 5, '0'), 1);\n"
                          "    i = i + 1;\n"
                          "  END\n"
                          "END^\n"
                          "SET TERM ; ^\n")
        .arg(count);
}

QString productName(int row)
{
    return QStringLiteral("PRODUTO %1").arg(row + 1, 5, 10, QLatin1Char('0'));
}

namespace {

bool writeIni(const QString& path, const QString& text, QFileDevice::Permissions permissions)
{
    QFile file(path);
    const QByteArray content = text.toUtf8();
    // Permissions are set while the file is still empty, so the text is never there under wider
    // ones. The size compared is in UTF-8 bytes, and flush() brings out a write error that
    // buffering would hide.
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
    // An empty password that is not null still writes a "Senha=" line; only a null one leaves the
    // key out.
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
