/*
 * Runs start-up, queries and connects against a small Firebird database and checks how their
 * failures are classified, what the user is told and what goes to the log. The database is built
 * once, before the other tests, which open it in place, copy it or write a configuration that
 * points to it. Start-up cases go through TDM with a throwaway program folder, while query and
 * connect cases use Database, Transaction and Query directly. The helper classes change state that
 * outlives a single call, such as standard error, the thread's capabilities or an environment
 * variable, and undo it in their destructors, so their scope decides what a test sees.
 */
#include "Database.h"
#include "DatabaseError.h"
#include "DataModule.h"
#include "EmbeddedEngine.h"
#include "Paths.h"
#include "SkinData.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"

#include <array>
#include <cstdio>
#include <future>
#include <ibase.h>
#include <linux/capability.h>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The engine's error as the log gives it: after the name of the program that runs, here this test's.
QString engineLine(const char* code)
{
    // With "335544794" the result ends in ": erro 335544794". Callers look for it with contains,
    // so a shortened code matches every code that starts with those digits.
    return QCoreApplication::applicationName() + QStringLiteral(": erro ") + QLatin1String(code);
}

// The procedure never reaches SUSPEND: i climbs from 0 to 999, MOD(1000, 1000) brings it back to
// 0, and i >= 0 stays true. SET TERM makes ^ the terminator, so the semicolons inside the body do
// not end the statement. The INSERT needs the table laboratorio to exist before this script runs.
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
    // Counts the cancels sent, so a test can tell a call that was cut from one that finished in
    // time.
    int cancelled = 0;
    void wait(PendingCall& call) override
    {
        // A call that finishes within the limit is not counted, and one that cannot be cancelled
        // is simply waited out below.
        if (!call.waitFinished(200) && call.cancellable()) {
            ++cancelled;
            call.cancel(false);
        }
        // Reached after a cancel too: the cancel is a request, and wait must not return while the
        // call is still in progress.
        call.waitFinished(-1);
    }
};

// Collects what the program writes to standard error while it lives.
class StandardError
{
public:
    // Points descriptor 2 itself at a temporary file, so output written by C libraries is caught
    // as well as Qt's.
    StandardError()
    {
        // Text still buffered from before belongs to the real standard error; without this flush
        // it would land in the file.
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), 2);
    }
    // Gives standard error back even when a failed check returns from the test before text() was
    // called.
    ~StandardError() { text(); }
    // The first call ends the capture and reads the file; later calls return the same text.
    // Anything written after the first call goes to the real standard error and is not collected.
    QString text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            // Marks the capture as ended, so the destructor or a second call does not restore or
            // close the same descriptors again.
            m_saved = -1;
            // Descriptor 2 shared its file position with m_file, so the position stands at the end
            // of what was written, and a read from there would find nothing.
            std::rewind(m_file);
            char buffer[4096];
            size_t n = 0;
            // Reads in pieces until nothing is left, so a log longer than 4096 bytes comes back
            // whole.
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
                m_text += QByteArray(buffer, qsizetype(n));
            }
            std::fclose(m_file);
        }
        return QString::fromLocal8Bit(m_text);
    }

private:
    // Holds the real standard error during the capture, and -1 once it has been put back.
    int m_saved = -1;
    std::FILE* m_file = nullptr;
    QByteArray m_text;
};

// While it lives, this thread obeys file permissions as an ordinary user does, root included (its effective
// capabilities to pass them are dropped, and given back at the end).
class AsOrdinaryUser
{
public:
    // The kernel applies the change to the calling thread alone (pid 0 in the header). A thread
    // started while the object lives inherits the reduced set; one already running keeps its own.
    AsOrdinaryUser()
    {
        m_saved = current();
        // Version 3 of the interface takes 64 capabilities as two 32-bit words, hence the array of
        // two.
        __user_cap_data_struct data[2] = {m_saved[0], m_saved[1]};
        // The three capabilities are numbers 1, 2 and 3, so the mask is 2 + 4 + 8 = 14 and lies
        // wholly in the first word; data[1] goes back to the kernel as it was read.
        const unsigned bypass = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        // Only the effective set shrinks. The permitted set must stay whole, or the destructor
        // could not raise these capabilities again.
        data[0].effective &= ~bypass;
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        // False when the kernel refuses the change; the thread then still has whatever it had, and
        // a test on permissions would prove nothing for root.
        m_dropped = ::syscall(SYS_capset, &header, data) == 0;
    }
    ~AsOrdinaryUser()
    {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved.data());
    }
    bool dropped() const { return m_dropped; }

private:
    static std::array<__user_cap_data_struct, 2> current()
    {
        std::array<__user_cap_data_struct, 2> data = {};
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capget, &header, data.data());
        return data;
    }
    std::array<__user_cap_data_struct, 2> m_saved = {};
    bool m_dropped = false;
};

// FIREBIRD_LOCK as a test sets it, put back at the end.
class LockVariable
{
public:
    // The initialiser reads the old value before the body overwrites it; two of these must
    // therefore end in the reverse order of their start, as nested scopes do.
    explicit LockVariable(const QString& value) : m_saved(qgetenv("FIREBIRD_LOCK"))
    {
        qputenv("FIREBIRD_LOCK", QFile::encodeName(value));
    }
    ~LockVariable() { qputenv("FIREBIRD_LOCK", m_saved); }

private:
    QByteArray m_saved;
};

// True only when the file opened and took every byte. Empty content succeeds too, since 0 bytes
// written equals size 0, and leaves an empty file. Truncate matters where rows reuse one path, as
// the two for "lixo" do.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared,
// initTestCase first; if that one fails, none of the others run. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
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
    void anUnknownFaultKeepsTheEngineTextUnderDetails();
    void aRefusedReadNamesTheLogin_data();
    void aRefusedReadNamesTheLogin();
    void invalidConnectTimeoutIsNamed_data();
    void invalidConnectTimeoutIsNamed();
    void aLocalFileSystemFaultNamesItsCause_data();
    void aLocalFileSystemFaultNamesItsCause();
    void theLockFolderNeverFallsBackToTheSharedOne();
    void theEngineNamingTheLockFolderBlamesIt_data();
    void theEngineNamingTheLockFolderBlamesIt();
    void nameLookupIsBoundAndCancellable_data();
    void nameLookupIsBoundAndCancellable();

private:
    // Shared by the whole run and deleted with the test object, so what one test leaves in it is
    // still there for the next.
    QTemporaryDir m_dir;
    // Full path of the built database, empty until initTestCase sets it. Tests that need a
    // damaged, altered or locked file work on another file or a copy, never on this one.
    QString m_database;
};

void TestFalhas::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("dados"));
    m_database = m_dir.filePath("dados/mxskin99.skn");
    // An empty string means success; otherwise it is the error text, shown as the reason for the
    // failure.
    const QString built = TestDatabase::create(m_database, kFixture);
    QVERIFY2(built.isEmpty(), qPrintable(built));
}

void TestFalhas::startUpFailureNamesTheCause_data()
{
    QTest::addColumn<QString>("caminho");            // %d: a folder of this test
    QTest::addColumn<QByteArray>("databaseContent"); // null: the real database; "newer": it, of a newer version
    QTest::addColumn<QByteArray>("config");          // null: Zelquimo.INI with Caminho; "absent": no file
    QTest::addColumn<bool>("loginIsFolder");
    QTest::addColumn<QString>("reason");

    // The control row: an empty reason makes the test expect a successful open and an empty
    // failure reason.
    QTest::newRow("opens") << "%d/dados" << QByteArray() << QByteArray() << false << "";
    // The folder exists, since the test makes it, but nothing is ever put in it, so only the file
    // is missing.
    QTest::newRow("file not found") << "%d/vazio" << QByteArray() << QByteArray() << false
                                    << "Arquivo não encontrado: %d/vazio/mxskin99.skn";
    QTest::newRow("not a database") << "%d/lixo" << QByteArray(40000, 'x') << QByteArray() << false
                                    << "O arquivo não é um banco de dados ou está danificado: %d/lixo/mxskin99.skn";
    // QByteArray("") is empty but not null, and the test tells the two apart: this row writes a
    // file of no bytes, where a null value would write none.
    QTest::newRow("empty file") << "%d/lixo" << QByteArray("") << QByteArray() << false
                                << "O arquivo não é um banco de dados ou está danificado: %d/lixo/mxskin99.skn";
    // 5000 letters in one name exceed both Linux limits, 255 bytes for a name and 4096 for a path,
    // so the folder could not be created and the test does not try.
    const QString longFolder = "%d/" + QString(5000, 'a');
    QTest::newRow("path too long") << longFolder << QByteArray() << QByteArray() << false
                                   << "O caminho do arquivo é longo demais (%n caracteres): %s";
    QTest::newRow("newer on-disk version")
        << "%d/nova" << QByteArray("newer") << QByteArray() << false
        << "O banco de dados é de uma versão mais nova do Firebird (estrutura 13; este computador lê a 12): "
           "%d/nova/mxskin99.skn";
    QTest::newRow("no Zelquimo.INI") << "" << QByteArray() << QByteArray("absent") << false
                                     << "Arquivo de configuração não encontrado: %e/Zelquimo.INI";
    // Empty but not null again: the file is written with nothing in it, instead of the usual one
    // with Caminho.
    QTest::newRow("empty Zelquimo.INI") << "" << QByteArray() << QByteArray("") << false
                                        << "O arquivo de configuração não tem \"Caminho\" na seção [Skins]: "
                                           "%e/Zelquimo.INI";
    QTest::newRow("Zelquimo.INI without [Skins]")
        << "" << QByteArray() << QByteArray("[Conexao]\r\nTempoConexao=5\r\n") << false
        << "O arquivo de configuração não tem \"Caminho\" na seção [Skins]: %e/Zelquimo.INI";
    // Running as root, permissions would not stop the read: a folder in its place cannot be read.
    QTest::newRow("login file unreadable")
        << "%d/dados" << QByteArray() << QByteArray() << true
        << "Não foi possível ler o arquivo de login. \"%e/ZelquimoLogin.INI\" é uma pasta, não um arquivo.";
}

// Each row gets a new program folder. The database file, the configuration and the login are laid
// out first, then one DataModuleCreate call is checked through its result, its signal, its reason
// and the log.
void TestFalhas::startUpFailureNamesTheCause()
{
    QFETCH(QString, caminho);
    QFETCH(QByteArray, databaseContent);
    QFETCH(QByteArray, config);
    QFETCH(bool, loginIsFolder);
    QFETCH(QString, reason);

    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    // Takes the string by value, so the fetched column stays as it was. %n and %s pass through
    // untouched and are filled in further down.
    const auto expand = [&](QString s) { return s.replace("%d", m_dir.path()).replace("%e", exe.path()); };
    QVERIFY(QDir(m_dir.path()).mkpath("vazio"));
    // Must come before the null test: "newer" is a marker, and the next branch would write it to
    // the file as content.
    if (databaseContent == "newer") {
        // The real database with the on-disk structure's major version of the next engine in its header.
        QVERIFY(QDir(m_dir.path()).mkpath("nova"));
        const QString copy = m_dir.filePath("nova/mxskin99.skn");
        // QFile::copy refuses to overwrite, so a copy left by an earlier pass would make the next
        // check fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_database, copy));
        QFile header(copy);
        QVERIFY(header.open(QIODevice::ReadWrite));
        QVERIFY(header.seek(18));
        // Confirms that offset 18 holds 12 before it is changed. Only that byte becomes 13; the
        // one after it stays, and the rest of the file is still the real database. The file closes
        // at the end of this block, before the open that reads it.
        const QByteArray ods = header.read(2);
        QCOMPARE(quint8(ods[0]), quint8(12));
        QVERIFY(header.seek(18));
        QCOMPARE(header.write(QByteArray(1, char(13))), qint64(1));
    } else if (!databaseContent.isNull()) {
        QVERIFY(QDir(m_dir.path()).mkpath("lixo"));
        QVERIFY(writeFile(m_dir.filePath("lixo/mxskin99.skn"), databaseContent));
    }
    // Three cases: null writes the usual configuration with Caminho, "absent" writes no file, and
    // anything else becomes the file's exact content.
    if (config.isNull()) {
        TestDatabase::writeConfig(exe.path(), expand(caminho));
    } else if (config != "absent") {
        QVERIFY(writeFile(exe.filePath("Zelquimo.INI"), config));
    }
    if (loginIsFolder) {
        QVERIFY(QDir(exe.path()).mkdir("ZelquimoLogin.INI"));
    }
    QString expected = expand(reason);
    // The message gives the full length but shortens the name to its first 60 characters, an
    // ellipsis and its last 40, which is 101 characters in place of more than 5000.
    if (expected.contains("%n")) {
        const QString name = expand(caminho) + QLatin1Char('/') + databaseFileName();
        expected.replace("%n", QString::number(name.size())).replace("%s", name.left(60) + "…" + name.right(40));
    }

    TDM dm;
    TSkinData skin;
    // The spy and the capture must both exist before DataModuleCreate, since the signal and the
    // log lines come from inside that call.
    QSignalSpy failed(&dm, &TDM::databaseOpenFailed);
    StandardError log;
    QCOMPARE(dm.DataModuleCreate(skin, exe.path()), reason.isEmpty());
    const QString logged = log.text();
    QCOMPARE(dm.openFailureReason(), expected);
    // The box itself stays as it always was; the reason goes below it, in Portuguese, and the engine's own
    // text goes to the log.
    if (!reason.isEmpty()) {
        // Exactly one box for one failure: a second signal would show the user the same error
        // twice.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first(), (QVariantList{"Erro!", "Erro ao abrir banco de dados"}));
        QCOMPARE(dm.openFailureDetails(), QString());
        QVERIFY2(logged.contains("Zelquimo: Erro ao abrir banco de dados: " + expected), qPrintable(logged));
        // A path that cannot name a file is refused before the engine is asked.
        if (!loginIsFolder && !reason.startsWith("O caminho")) {
            // The shortened code accepts any engine error starting with 3355, as the rows fail
            // with different ones. The rows without a usable Caminho are held to this too, so the
            // engine is asked even then.
            QVERIFY2(logged.contains(engineLine("3355")), qPrintable(logged));
        }
    }
}

void TestFalhas::laterFailuresSayTheirClass_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sentence");
    // The engine folds unquoted names to upper case, so "naoexiste" in the statement comes back as
    // NAOEXISTE.
    QTest::addColumn<QString>("engineWords");

    const QString missing =
        QStringLiteral("O banco de dados não tem uma tabela, coluna ou procedimento que o programa usa.");
    QTest::newRow("table missing") << "SYSDBA"
                                   << "Select x From naoexiste" << int(DatabaseError::Kind::StructureMissing) << missing
                                   << "NAOEXISTE";
    QTest::newRow("column missing") << "SYSDBA"
                                    << "Select naoexiste From laboratorio" << int(DatabaseError::Kind::StructureMissing)
                                    << missing << "NAOEXISTE";
    QTest::newRow("procedure missing") << "SYSDBA"
                                       << "Select * From naoexiste(1)" << int(DatabaseError::Kind::StructureMissing)
                                       << missing << "NAOEXISTE";
    // The table and column exist, and only the user differs from the other rows, so the refusal
    // can come from nothing but the permission.
    QTest::newRow("permission refused") << "JOAO"
                                        << "Select lab_nome From laboratorio"
                                        << int(DatabaseError::Kind::PermissionRefused)
                                        << QStringLiteral(
                                               "O banco de dados recusou a leitura: o usuário não tem permissão.")
                                        << "LABORATORIO";
}

// The same four steps serve each row: log in as the row's user, prepare, open and examine the
// error thrown.
void TestFalhas::laterFailuresSayTheirClass()
{
    QFETCH(QString, user);
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QFETCH(QString, sentence);
    QFETCH(QString, engineWords);

    Database database;
    database.setDatabaseName(m_database);
    database.setLogin(user, QString());
    Transaction transaction(database, {"read_committed", "rec_version", "nowait", "read"});
    Query query(database, transaction);
    query.setSql({sql});
    // Both calls sit in the try because the error may come from either. QFAIL records the failure
    // and returns from the test, so it does not end up in the catch.
    try {
        query.prepare();
        query.open();
        QFAIL("no error");
    } catch (const DatabaseError& e) {
        QCOMPARE(int(e.kind()), kind);
        // The box says the class in Portuguese alone; the engine's text, with the names, is the log's.
        QCOMPARE(e.userMessage(), sentence);
        QCOMPARE(e.details(), QString());
        QVERIFY2(e.message().contains(engineWords), qPrintable(e.message()));
        QVERIFY(e.code() != 0);
    }
}

// The open blocks on the endless procedure until the waiter's limit passes and it cancels the
// call; the engine then ends the statement and open throws. Without a working cancel this test
// would hang.
void TestFalhas::loopingProcedureIsCancelled()
{
    // Shared with the database, and kept here as well so that the count can be read after the
    // calls.
    const auto waiter = std::make_shared<CancellingWaiter>();
    Database database;
    database.setWaiter(waiter);
    database.setDatabaseName(m_database);
    Transaction transaction(database, {"read_committed", "rec_version", "nowait", "read"});
    Query laco(database, transaction);
    laco.setSql({"Select n From laco"});
    StandardError log;
    try {
        laco.prepare();
        laco.open();
        QFAIL("the procedure returned");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.kind(), DatabaseError::Kind::Cancelled);
        // Portuguese alone; the engine's "operation was cancelled" is in the log.
        QCOMPARE(e.userMessage(), QStringLiteral("A operação foi cancelada."));
        QCOMPARE(e.details(), QString());
    }
    // Ends the capture, so what the second query writes is not mixed into this text.
    const QString logged = log.text();
    QVERIFY2(logged.contains(engineLine("335544794")) && logged.contains("operation was cancelled"),
             qPrintable(logged));
    // One cancel in all: prepare finished within the limit, and only the open had to be cut.
    QCOMPARE(waiter->cancelled, 1);
    QVERIFY(!laco.isActive());

    // The cancel stopped that statement only: the connection goes on.
    QVERIFY(database.connected());
    // Reuses the transaction of the cancelled statement, so the read proves that the transaction,
    // and not just the connection, survived.
    Query lab(database, transaction);
    lab.setSql({"Select lab_nome From laboratorio"});
    lab.open();
    QCOMPARE(lab.fieldText("LAB_NOME"), QString("ZAMBON"));
    // Still 1, so this query finished by itself and was not cut short by the same waiter.
    QCOMPARE(waiter->cancelled, 1);
}

// The counterpart of the tests where details() must be empty: an error without a class of its own
// has only a general sentence, so the engine's text has to remain within the user's reach.
void TestFalhas::anUnknownFaultKeepsTheEngineTextUnderDetails()
{
    Database database;
    database.setDatabaseName(m_database);
    Transaction transaction(database, {"read_committed", "rec_version", "nowait", "read"});
    Query query(database, transaction);
    // The statement is valid and rdb$database has one row, so the division is carried out and
    // fails while the query runs, not for a missing name.
    query.setSql({"Select 1 / 0 From rdb$database"});
    try {
        query.prepare();
        query.open();
        QFAIL("no error");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.kind(), DatabaseError::Kind::Other);
        QCOMPARE(e.userMessage(), QString("O banco de dados informou um erro."));
        QCOMPARE(e.details(), e.message());
        QVERIFY2(e.message().contains("divide by zero"), qPrintable(e.message()));
    }
}

void TestFalhas::aRefusedReadNamesTheLogin_data()
{
    QTest::addColumn<QByteArray>("login"); // null: no login file
    QTest::addColumn<QString>("note");     // %e: the program's folder
    // The note names both the user and the file it came from; the next row has no file, and its
    // note must say so and name the path where one was looked for.
    QTest::newRow("a user other than the owner")
        << QByteArray("[Conexao]\r\nUsuario=JOAO\r\n") << "Usuário: JOAO, de %e/ZelquimoLogin.INI.";
    QTest::newRow("no login file") << QByteArray()
                                   << "Não há arquivo de login (%e/ZelquimoLogin.INI): o programa entrou com o "
                                      "usuário do sistema.";
}

// What the box of a refused read adds to the sentence: who the program logged in as, and from where.
void TestFalhas::aRefusedReadNamesTheLogin()
{
    QFETCH(QByteArray, login);
    QFETCH(QString, note);
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    TestDatabase::writeConfig(exe.path(), m_dir.filePath("dados"));
    if (!login.isNull()) {
        QVERIFY(writeFile(exe.filePath("ZelquimoLogin.INI"), login));
    }
    TDM dm;
    TSkinData skin;
    // The open must succeed in both rows: JOAO may connect, and it is reading a table that is
    // refused. The note is therefore ready before any read fails.
    QVERIFY(dm.DataModuleCreate(skin, exe.path()));
    // replace changes the string it is called on, hence the copy of the fetched value.
    QCOMPARE(dm.loginNote(), QString(note).replace("%e", exe.path()));
}

void TestFalhas::invalidConnectTimeoutIsNamed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("used");
    QTest::addColumn<bool>("named");

    // The accepted range is 1 to 600, as the warning says: 12 is taken as it is, while 0 and
    // 999999 fall outside at either end and give the default.
    QTest::newRow("valid") << "12" << 12 << false;
    // An empty value makes the test leave out the whole [Conexao] section. An absent setting gets
    // the default silently; only a wrong one is named.
    QTest::newRow("absent") << "" << Database::kDefaultConnectTimeout << false;
    QTest::newRow("words") << "vinte" << Database::kDefaultConnectTimeout << true;
    QTest::newRow("zero") << "0" << Database::kDefaultConnectTimeout << true;
    QTest::newRow("too large") << "999999" << Database::kDefaultConnectTimeout << true;
}

void TestFalhas::invalidConnectTimeoutIsNamed()
{
    QFETCH(QString, value);
    QFETCH(int, used);
    QFETCH(bool, named);

    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QString config = "[Skins]\r\nCaminho=" + m_dir.filePath("dados") + "\r\n";
    if (!value.isEmpty()) {
        config += "[Conexao]\r\nTempoConexao=" + value + "\r\n";
    }
    QVERIFY(writeFile(exe.filePath("Zelquimo.INI"), config.toUtf8()));
    // The expected text must be registered before DataModuleCreate writes it. The first arg call
    // fills %1 and %2 together, and the second fills %3 with the seconds really used.
    if (named) {
        // A warning that does not come fails the test.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Zelquimo: TempoConexao inválido em %1: \"%2\" "
                                                                     "(de 1 a 600 segundos); usado: %3 segundos.")
                                                          .arg(exe.filePath("Zelquimo.INI"), value)
                                                          .arg(used)));
    }
    TDM dm;
    TSkinData skin;
    // A wrong timeout is not a reason to refuse the start: the open goes on with the default.
    QVERIFY(dm.DataModuleCreate(skin, exe.path()));
    QCOMPARE(dm.Conexao.connectTimeout(), used);
}

void TestFalhas::aLocalFileSystemFaultNamesItsCause_data()
{
    // %d: a folder of this test, holding the database in dados/; %f: a plain file there
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("lockFolder"); // empty: the test's own
    QTest::addColumn<QString>("locked");     // a folder or file left without permission, as an ordinary user meets it
    QTest::addColumn<QString>("reason");

    // Nothing creates "sumida", so a whole part of the path is missing, not just the file; the
    // message still gives the full path of the database.
    QTest::newRow("missing folder") << "%d/sumida/dados"
                                    << ""
                                    << ""
                                    << "Arquivo não encontrado: %d/sumida/dados/mxskin99.skn";
    // The path goes through a plain file. The message names that file, the part at fault, and not
    // the longer path that was asked for.
    QTest::newRow("a file where a folder goes") << "%f/dados"
                                                << ""
                                                << ""
                                                << "Não é uma pasta: %f";
    QTest::newRow("lock folder is a file")
        << "%d/dados"
        << "%f"
        << ""
        << "A pasta de travas do banco de dados não pode ser usada (não é uma pasta): %f";
    // A folder cannot be created below a plain file, whoever the user is, so this row needs no
    // change of permissions.
    QTest::newRow("lock folder cannot be made")
        << "%d/dados"
        << "%f/travas"
        << ""
        << "A pasta de travas do banco de dados não pode ser usada (não existe e não pôde ser criada): %f/travas";
    // The same folder is both the lock folder and the one closed, while the database itself stays
    // readable: only the locks can be the cause.
    QTest::newRow("lock folder not writable")
        << "%d/dados"
        << "%d/travas"
        << "%d/travas"
        << "A pasta de travas do banco de dados não pode ser usada (sem permissão): %d/travas";
    // The closed folder is the parent of the one in Caminho, and the message must name the parent,
    // where entry is refused.
    QTest::newRow("folder closed to the user") << "%d/fechada/dados"
                                               << ""
                                               << "%d/fechada"
                                               << "Sem permissão para entrar na pasta: %d/fechada";
    QTest::newRow("file closed to the user") << "%d/trancado"
                                             << ""
                                             << "%d/trancado/mxskin99.skn"
                                             << "Sem permissão para abrir o arquivo: %d/trancado/mxskin99.skn";
}

// What an ordinary user meets on a machine's folders: the box names the cause and the path in Portuguese, never a
// server or a lock held by another program; the engine's text goes to the log.
void TestFalhas::aLocalFileSystemFaultNamesItsCause()
{
    QFETCH(QString, caminho);
    QFETCH(QString, lockFolder);
    QFETCH(QString, locked);
    QFETCH(QString, reason);

    // A folder of its own, because the rows take permissions away, which would disturb other tests
    // in the shared one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto expand = [&](QString s) { return s.replace("%d", dir.path()).replace("%f", dir.filePath("arquivo")); };
    QVERIFY(writeFile(dir.filePath("arquivo"), "x"));
    for (const char* folder : {"dados", "fechada/dados", "trancado", "travas"}) {
        QVERIFY(QDir(dir.path()).mkpath(folder));
        // Copies the database into "dados", "fechada/dados" and "trancado". "travas" gets none, as
        // it only serves as a lock folder.
        if (QByteArray(folder).endsWith("dados") || QByteArray(folder) == "trancado") {
            QVERIFY(QFile::copy(m_database, dir.filePath(QString(folder) + "/mxskin99.skn")));
        }
    }
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(TestDatabase::writeConfig(exe.path(), expand(caminho)));
    QVERIFY(TestDatabase::writeLogin(exe.path(), QStringLiteral("SYSDBA")));
    // Filled only when the row names a folder; otherwise the variable is left alone. It lives to
    // the end of the test, so it covers the open below.
    std::optional<LockVariable> lock;
    if (!lockFolder.isEmpty()) {
        lock.emplace(expand(lockFolder));
    }
    if (!locked.isEmpty()) {
        // Removes every permission bit, and comes last in the preparation because nothing could be
        // copied into a closed folder afterwards.
        QVERIFY(QFile::setPermissions(expand(locked), QFileDevice::Permissions()));
    }

    TDM dm;
    TSkinData skin;
    bool opened = true;
    {
        // Kept to this inner block, so the thread has its full capabilities again before the
        // permissions are restored.
        AsOrdinaryUser user;
        // Root whose capabilities could not be dropped would open the file regardless, so the row
        // is skipped. Another user needs no drop. QSKIP returns at once, hence the permissions are
        // put back first.
        if (!locked.isEmpty() && !user.dropped() && ::geteuid() == 0) {
            QFile::setPermissions(expand(locked),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("root cannot give up its pass over file permissions here");
        }
        opened = dm.DataModuleCreate(skin, exe.path());
    }
    // Done before the checks, since a failed check returns and would leave a closed folder that
    // the temporary directory might not be able to delete.
    if (!locked.isEmpty()) {
        QFile::setPermissions(expand(locked), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QVERIFY(!opened);
    QCOMPARE(dm.openFailureReason(), expand(reason));
}

// A home whose cache cannot hold the private lock folder, without a runtime folder: the engine is still pointed
// at the private folder, where it fails and the start-up box says why, never at the folder all users share.
void TestFalhas::theLockFolderNeverFallsBackToTheSharedOne()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A plain file where the cache folder should be: nothing can be created beneath it, not even
    // by root.
    QVERIFY(writeFile(dir.filePath("cache"), "x"));
    // Taken before the variables are changed. They are restored by hand below, so no check that
    // could return may stand in between.
    const QByteArray saved[] = {qgetenv("FIREBIRD_LOCK"), qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME")};
    qunsetenv("FIREBIRD_LOCK");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    prepareEmbeddedEngine(dir.path());
    // Both answers are read while the altered environment is still in force, and compared only
    // after it has been put back.
    const QString chosen = qEnvironmentVariable("FIREBIRD_LOCK");
    const QString problem = lockFolderProblem();
    qputenv("FIREBIRD_LOCK", saved[0]);
    qputenv("XDG_RUNTIME_DIR", saved[1]);
    qputenv("XDG_CACHE_HOME", saved[2]);

    QCOMPARE(chosen, dir.filePath("cache/zelquimo"));
    QCOMPARE(problem, "A pasta de travas do banco de dados não pode ser usada (não existe e não pôde ser criada): " +
                          dir.filePath("cache/zelquimo"));
}

void TestFalhas::theEngineNamingTheLockFolderBlamesIt_data()
{
    // %l: the lock folder
    QTest::addColumn<long>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cause");

    QTest::newRow("folder not writable") << long(isc_sys_request)
                                         << "operating system directive access failed\n-Permission denied\n-%l/"
                                         << int(DatabaseError::Kind::LockFolder) << "sem permissão";
    // The code is that of an ordinary file error, the same as for the database file two rows
    // below; only the path inside the lock folder turns it into a lock folder fault.
    QTest::newRow("a file in it") << long(isc_io_error)
                                  << "I/O error during \"open\" operation for file \"%l/fb_init\"\n-Error while "
                                     "trying to open file\n-Permission denied"
                                  << int(DatabaseError::Kind::LockFolder) << "sem permissão";
    QTest::newRow("not a folder") << long(isc_sys_request)
                                  << "operating system directive access failed\n-Not a directory\n-%l/"
                                  << int(DatabaseError::Kind::LockFolder) << "não é uma pasta";
    QTest::newRow("the database file itself")
        << long(isc_io_error)
        << "I/O error during \"open\" operation for file \"/srv/dados/mxskin99.skn\"\n-Error while trying to open "
           "file\n-Permission denied"
        << int(DatabaseError::Kind::NoFilePermission) << "sem permissão";
    // Guards against a bare prefix comparison: with a lock folder /x/travas, the file
    // /x/travas-velha/mxskin99.skn starts with the same text but lies outside it.
    QTest::newRow("a folder whose name starts as the lock folder's")
        << long(isc_io_error)
        << "I/O error during \"open\" operation for file \"%l-velha/mxskin99.skn\"\n-Error while trying to open "
           "file\n-No such file or directory"
        << int(DatabaseError::Kind::FileNotFound) << "não existe";
}

// The engine's lock folder named in its error is the cause, whatever the code: the database is neither missing nor
// in use by another program.
void TestFalhas::theEngineNamingTheLockFolderBlamesIt()
{
    QFETCH(long, code);
    QFETCH(QString, message);
    QFETCH(int, kind);
    QFETCH(QString, cause);
    // No engine takes part: the error is built from a code and a text. The folder comes from the
    // same function DatabaseError offers, so the rows hold wherever the lock folder is.
    const DatabaseError error(message.replace("%l", DatabaseError::lockFolder()), code);
    QCOMPARE(int(error.kind()), kind);
    // The cause follows the system's words in the text, not the code: isc_io_error gives "sem
    // permissão" in one row and "não existe" in another.
    QCOMPARE(error.systemCause(), cause);
    QCOMPARE(error.details(), QString());
}

void TestFalhas::nameLookupIsBoundAndCancellable_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("name");
    // Both spellings name the same host and port 3050, so the host must be extracted from each for
    // the resolver to be asked for the right name.
    const QString plain = QStringLiteral("servidor.zelquimo.test/3050:/srv/zelquimo\\mxskin99.skn");
    const QString url = QStringLiteral("inet://servidor.zelquimo.test:3050/srv/zelquimo\\mxskin99.skn");
    QTest::newRow("the connect's time limit") << false << plain;
    QTest::newRow("Cancelar") << true << plain;
    QTest::newRow("the time limit, the engine's URL form") << false << url;
    QTest::newRow("Cancelar, the engine's URL form") << true << url;
}

// A resolver that never answers (it is released when the test ends): the connect gives up on its own deadline,
// or at once on Cancelar, with the name's own cause.
void TestFalhas::nameLookupIsBoundAndCancellable()
{
    QFETCH(bool, cancel);
    QFETCH(QString, name);
    std::promise<void> release;
    // A shared future can be copied into the resolver, which may still be waiting on it after open
    // has given up.
    const std::shared_future<void> released = release.get_future().share();
    // Held by shared pointer and captured by value, so a resolver that outlasts the connect still
    // has a valid counter; atomic, because it may run on another thread.
    auto asked = std::make_shared<std::atomic<int>>(0);
    // Cancels at the first chance instead of after a moment, as a user pressing "Cancelar" at once
    // would.
    struct Cancelling : CallWaiter
    {
        bool connecting = false;
        void wait(PendingCall& call) override
        {
            // Noted before the cancel, which could change what the call reports about itself.
            connecting = call.connecting() && call.cancellable();
            call.cancel(false);
            call.waitFinished(-1);
        }
    };
    const auto waiter = std::make_shared<Cancelling>();

    Database database;
    // Blocks until the test lets go, and only then answers: the loopback address for the expected
    // host, an empty list for any other name.
    database.setResolver([released, asked](const QString& host) {
        ++*asked;
        released.wait();
        return host == "servidor.zelquimo.test" ? QStringList{testLoopback()} : QStringList();
    });
    database.setConnectTimeout(1);
    database.setDatabaseName(name);
    if (cancel) {
        // Without a cancel the waiter is never installed, so its connecting stays false, which is
        // why it can be compared with cancel below.
        database.setWaiter(waiter);
    }
    try {
        database.open();
        QFAIL("connected");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.kind(), cancel ? DatabaseError::Kind::Cancelled : DatabaseError::Kind::NameLookup);
        // The connect's own lookup gave up, not the client's, which no deadline bounds.
        if (!cancel) {
            QVERIFY2(e.message().contains("o servidor de nomes não respondeu em 1 s"), qPrintable(e.message()));
        }
    }
    QVERIFY(!database.connected());
    QCOMPARE(waiter->connecting, cancel);
    // Zero is allowed: a cancel may arrive before the resolver has been called. Two would mean the
    // name was looked up again after giving up.
    QCOMPARE(asked->load() <= 1, true);
    // Frees a resolver still waiting. If a check above returns early, destroying the unfulfilled
    // promise makes the future ready and frees it as well.
    release.set_value();
}

// Creates a QCoreApplication without a GUI, so the tests run on a machine with no display.
QTEST_GUILESS_MAIN(TestFalhas)
#include "TestFalhas.moc"
