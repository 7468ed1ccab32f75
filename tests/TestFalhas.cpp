#include "Database.h"
#include "DatabaseError.h"
#include "DataModule.h"
#include "SkinData.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'ZAMBON');
SET TERM ^ ;
CREATE PROCEDURE laco RETURNS (n INTEGER) AS
DECLARE VARIABLE i INTEGER = 0;
BEGIN
    WHILE (i >= 0) DO
        i = MOD(i + 1, 1000);
    SUSPEND;
END^
SET TERM ; ^
)sql";

// Waits for a call on the test's thread; a call still running after a moment is cancelled, as the user
// would with "Cancelar".
class CancellingWaiter : public CallWaiter
{
public:
    int cancelled = 0;
    void wait(PendingCall& call) override
    {
        if (!call.waitFinished(200) && call.cancellable()) {
            ++cancelled;
            call.cancel(false);
        }
        call.waitFinished(-1);
    }
};

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

class TestFalhas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startUpFailureNamesTheCause_data();
    void startUpFailureNamesTheCause();
    void laterFailuresSayTheirClass_data();
    void laterFailuresSayTheirClass();
    void loopingProcedureIsCancelled();

private:
    QTemporaryDir m_dir;
    QString m_database;
};

void TestFalhas::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("dados"));
    m_database = m_dir.filePath("dados/mxskin99.skn");
    const QString built = TestDatabase::create(m_database, kFixture);
    QVERIFY2(built.isEmpty(), qPrintable(built));
}

void TestFalhas::startUpFailureNamesTheCause_data()
{
    QTest::addColumn<QString>("caminho");            // %d: a folder of this test
    QTest::addColumn<QByteArray>("databaseContent"); // null: the real database
    QTest::addColumn<bool>("loginIsFolder");
    QTest::addColumn<QString>("reason");

    QTest::newRow("opens") << "%d/dados" << QByteArray() << false << "";
    QTest::newRow("file not found") << "%d/vazio" << QByteArray() << false
                                    << "Arquivo não encontrado: %d/vazio\\mxskin99.skn";
    QTest::newRow("not a database") << "%d/lixo" << QByteArray(40000, 'x') << false
                                    << "O arquivo não é um banco de dados ou está danificado: %d/lixo\\mxskin99.skn";
    QTest::newRow("empty file") << "%d/lixo" << QByteArray("") << false
                                << "O arquivo não é um banco de dados ou está danificado: %d/lixo\\mxskin99.skn";
    // Running as root, permissions would not stop the read: a folder in its place cannot be read.
    QTest::newRow("login file unreadable")
        << "%d/dados" << QByteArray() << true
        << "Não foi possível ler o arquivo de login. \"%e/ZelquimoLogin.INI\" é uma pasta, não um arquivo.";
}

void TestFalhas::startUpFailureNamesTheCause()
{
    QFETCH(QString, caminho);
    QFETCH(QByteArray, databaseContent);
    QFETCH(bool, loginIsFolder);
    QFETCH(QString, reason);

    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    const auto expand = [&](QString s) { return s.replace("%d", m_dir.path()).replace("%e", exe.path()); };
    QVERIFY(QDir(m_dir.path()).mkpath("vazio"));
    if (!databaseContent.isNull()) {
        QVERIFY(QDir(m_dir.path()).mkpath("lixo"));
        QVERIFY(writeFile(m_dir.filePath("lixo/mxskin99.skn"), databaseContent));
    }
    TestDatabase::writeConfig(exe.path(), expand(caminho));
    if (loginIsFolder) {
        QVERIFY(QDir(exe.path()).mkdir("ZelquimoLogin.INI"));
    }

    TDM dm;
    TSkinData skin;
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);
    QCOMPARE(dm.DataModuleCreate(skin, exe.path()), reason.isEmpty());
    QCOMPARE(dm.openFailureReason(), expand(reason));
    // The box itself stays as it always was; the reason goes below it.
    if (!reason.isEmpty()) {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first(), (QVariantList{"Erro!", "Erro ao abrir banco de dados"}));
    }
}

void TestFalhas::laterFailuresSayTheirClass_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("engineWords");

    QTest::newRow("table missing") << "SYSDBA"
                                   << "Select x From naoexiste" << int(DatabaseError::Kind::StructureMissing)
                                   << "NAOEXISTE";
    QTest::newRow("column missing") << "SYSDBA"
                                    << "Select naoexiste From laboratorio" << int(DatabaseError::Kind::StructureMissing)
                                    << "NAOEXISTE";
    QTest::newRow("procedure missing") << "SYSDBA"
                                       << "Select * From naoexiste(1)" << int(DatabaseError::Kind::StructureMissing)
                                       << "NAOEXISTE";
    QTest::newRow("permission refused") << "JOAO"
                                        << "Select lab_nome From laboratorio"
                                        << int(DatabaseError::Kind::PermissionRefused) << "LABORATORIO";
}

void TestFalhas::laterFailuresSayTheirClass()
{
    QFETCH(QString, user);
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QFETCH(QString, engineWords);

    Database database;
    database.setDatabaseName(m_database);
    database.setLogin(user, QString());
    Transaction transaction(database, {"read_committed", "rec_version", "nowait", "read"});
    Query query(database, transaction);
    query.setSql({sql});
    try {
        query.prepare();
        query.open();
        QFAIL("no error");
    } catch (const DatabaseError& e) {
        QCOMPARE(int(e.kind()), kind);
        const QString shown = e.userMessage();
        QVERIFY2(shown.startsWith(DatabaseError::sentence(DatabaseError::Kind(kind)) + "\n\n"), qPrintable(shown));
        QVERIFY2(shown.endsWith(e.message()) && e.message().contains(engineWords), qPrintable(shown));
        QVERIFY(e.code() != 0);
    }
}

void TestFalhas::loopingProcedureIsCancelled()
{
    CancellingWaiter waiter;
    Database database;
    database.setWaiter(&waiter);
    database.setDatabaseName(m_database);
    Transaction transaction(database, {"read_committed", "rec_version", "nowait", "read"});
    Query laco(database, transaction);
    laco.setSql({"Select n From laco"});
    try {
        laco.prepare();
        laco.open();
        QFAIL("the procedure returned");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.kind(), DatabaseError::Kind::Cancelled);
        QVERIFY2(e.userMessage().startsWith(DatabaseError::sentence(DatabaseError::Kind::Cancelled)),
                 qPrintable(e.userMessage()));
    }
    QCOMPARE(waiter.cancelled, 1);
    QVERIFY(!laco.isActive());

    // The cancel stopped that statement only: the connection goes on.
    QVERIFY(database.connected());
    Query lab(database, transaction);
    lab.setSql({"Select lab_nome From laboratorio"});
    lab.open();
    QCOMPARE(lab.fieldText("LAB_NOME"), QString("ZAMBON"));
    QCOMPARE(waiter.cancelled, 1);
}

QTEST_GUILESS_MAIN(TestFalhas)
#include "TestFalhas.moc"
