/*
 * Checks that DatabaseBuilder makes a complete database or leaves the target as it was. A build
 * goes into a temporary file beside the target and takes its place only at finish(), so the tests
 * put a known text at the target first and then look at what stands there. Engine work runs inside
 * TestDatabase::runSteps(), or in a try block where the error itself is examined. Results are read
 * back through DatabaseReader after the builder has gone out of scope, as the embedded engine
 * wants the file free.
 */
#include "Database.h"
#include "DatabaseBuilder.h"
#include "DatabaseError.h"
#include "DatabaseReader.h"
#include "Query.h"
#include "SqlText.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <ibase.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

QByteArray digest(const QString& path)
{
    // A file that cannot be opened gives an empty result, never equal to the 32 bytes of a real
    // SHA-256, so a target that vanished does not pass for an unchanged one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

class TestDatabaseBuilder : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this by its name before each test function and again before each data row, so
    // no row sees files left by another.
    void init();

    void splitScript_data();
    void splitScript();
    void buildsTheProjectsDatabase();
    void scriptsRunAsIsqlRunsThem();
    void targetKeptWhenBuildFails_data();
    void targetKeptWhenBuildFails();
    void parametersOfAnotherTypeRefused();
    void readOnlyModeSetAndUndone();
    void engineRefusalFailsTheTestWithItsMessage();

private:
    // Not a slot, so QtTest does not run it as a test. An empty result means that the file could
    // not be written, and callers check that before they build.
    QString oldTarget();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_target;
};

void TestDatabaseBuilder::init()
{
    // Assigning the new folder destroys the previous one, and its files with it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_target = m_dir->filePath(QStringLiteral("mxskin99.skn"));
}

// A target that holds something else, to see whether it was replaced or left alone.
QString TestDatabaseBuilder::oldTarget()
{
    QFile file(m_target);
    // The text is 16 bytes long; a shorter count or -1 means that the write failed.
    if (!file.open(QIODevice::WriteOnly) || file.write("the old database") != 16) {
        return QString();
    }
    return m_target;
}

void TestDatabaseBuilder::splitScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");

    // The blank before the second semicolon and the empty lines after it belong to no statement,
    // so two come out and not three.
    QTest::newRow("plain") << "CREATE TABLE t (a INTEGER);\nINSERT INTO t VALUES (1) ;\n\n"
                           << QStringList{"CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (1)"};
    // A doubled quote stays inside its literal, so the semicolon after it's does not end the
    // statement.
    QTest::newRow("terminator in literals and quoted names")
        << "INSERT INTO t VALUES ('a;b', 'it''s;');\nSELECT \"x;y\" FROM t;"
        << QStringList{"INSERT INTO t VALUES ('a;b', 'it''s;')", "SELECT \"x;y\" FROM t"};
    QTest::newRow("comments dropped, terminators in them ignored")
        << "/* one; two */ COMMIT; -- three; four\nDROP TABLE t;" << QStringList{"COMMIT", "DROP TABLE t"};
    // The SET TERM lines steer the splitter and are not returned. Between them a semicolon is
    // plain text, which keeps the procedure's body whole, and after the second one COMMIT; is
    // split in the usual way again.
    QTest::newRow("procedure under SET TERM")
        << "SET TERM ^ ;\nCREATE PROCEDURE p AS\nDECLARE i INTEGER;\nBEGIN\n  i = 1;\nEND^\n"
           "EXECUTE PROCEDURE p^\nSET TERM ; ^\nCOMMIT;\n"
        << QStringList{"CREATE PROCEDURE p AS\nDECLARE i INTEGER;\nBEGIN\n  i = 1;\nEND", "EXECUTE PROCEDURE p",
                       "COMMIT"};
    QTest::newRow("last statement without terminator")
        << "COMMIT;\nSELECT 1 FROM rdb$database" << QStringList{"COMMIT", "SELECT 1 FROM rdb$database"};
}

void TestDatabaseBuilder::splitScript()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    // The leading :: is needed: inside the class the plain name finds the test slot of the same
    // name, which takes no arguments.
    QCOMPARE(::splitScript(script), statements);
}

void TestDatabaseBuilder::buildsTheProjectsDatabase()
{
    QVERIFY(!oldTarget().isEmpty());
    const bool built = TestDatabase::runSteps(
        [&] {
            DatabaseBuilder builder(m_target);
            // The build must be going on in the temporary file while the target still holds the
            // old text.
            QVERIFY(QFile::exists(DatabaseBuilder::temporaryFile(m_target)));
            // One prepared insert serves several rows: << fills the parameters in order and
            // execute() sends them. Laboratory 2 goes in before 1, so nothing here may depend on
            // the order of insertion.
            DatabaseBuilder::Rows lab = builder.prepare("INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (?, ?)");
            (lab << 2 << QStringLiteral("ÉTICA LTDA")).execute();
            (lab << 1 << QStringLiteral("ACME S/A")).execute();
            DatabaseBuilder::Rows list =
                builder.prepare("INSERT INTO lista_preco (lis_arquivo, lis_edicao) VALUES (?, ?)");
            (list << QStringLiteral("lista.xlsx") << QDate(2026, 12, 8)).execute();
            // The EAN needs qint64: 7891234567895 does not fit 32 bits, and the builder refuses an
            // int for this column, as parametersOfAnotherTypeRefused() checks.
            DatabaseBuilder::Rows ean = builder.prepare(
                "INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto) VALUES (?, ?, ?, ?)");
            (ean << 10 << 1 << qint64(7891234567895) << QStringLiteral("7891234567895")).execute();
            builder.expectRows(QStringLiteral("laboratorio"), 2);
            // The value 2 takes the place of :p, and the lambda judges the query that results. The
            // accented name shows that the text went in and came out through WIN1252 unharmed.
            builder.expectResult(
                QStringLiteral("SELECT lab_nome FROM laboratorio WHERE lab_codigo = :p"), 2,
                [](Query& q) { return q.fieldText(QStringLiteral("LAB_NOME")) == QStringLiteral("ÉTICA LTDA"); },
                QStringLiteral("laboratório 2"));
            builder.finish();
        },
        __FILE__, __LINE__);
    // The failure is already recorded; going on would only add failures from reading a database
    // that was not made.
    if (!built) {
        return;
    }
    QVERIFY(!QFile::exists(DatabaseBuilder::temporaryFile(m_target)));

    // These reads need no runSteps(): DatabaseReader gives an engine error back as a row of text,
    // which the comparison then shows.
    DatabaseReader db(m_target);
    // finish() without arguments leaves the database read-only, hence the third field 1. The
    // others are a page size of 16384, dialect 3 and forced writes on.
    QCOMPARE(db.rows(QStringLiteral("SELECT MON$PAGE_SIZE, MON$SQL_DIALECT, MON$READ_ONLY, MON$FORCED_WRITES "
                                    "FROM MON$DATABASE"),
                     {"MON$PAGE_SIZE", "MON$SQL_DIALECT", "MON$READ_ONLY", "MON$FORCED_WRITES"}),
             QStringList{"16384|3|1|1"});
    QCOMPARE(db.rows(QStringLiteral("SELECT TRIM(d.RDB$CHARACTER_SET_NAME) AS CS, TRIM(c.RDB$DEFAULT_COLLATE_NAME) "
                                    "AS CO FROM RDB$DATABASE d JOIN RDB$CHARACTER_SETS c "
                                    "ON c.RDB$CHARACTER_SET_NAME = d.RDB$CHARACTER_SET_NAME"),
                     {"CS", "CO"}),
             QStringList{"WIN1252|WIN_PTBR"});
    // The Brazilian collation: accents and case do not count.
    QCOMPARE(db.rows(QStringLiteral("SELECT lab_nome FROM laboratorio WHERE lab_nome = 'etica ltda'"), {"LAB_NOME"}),
             QStringList{"ÉTICA LTDA"});
    QCOMPARE(db.rows(QStringLiteral("SELECT lis_arquivo, lis_edicao FROM lista_preco"), {"LIS_ARQUIVO", "LIS_EDICAO"}),
             QStringList{"lista.xlsx|2026-12-08"});
    QCOMPARE(db.rows(QStringLiteral("SELECT ean_codigo, ean_texto FROM apresentacao_ean"), {"EAN_CODIGO", "EAN_TEXTO"}),
             QStringList{"7891234567895|7891234567895"});
    // Every table and procedure of the contract.
    QCOMPARE(db.rows(QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                     {"N"}),
             QStringList{"24"});
    // The names are compared as one sorted list, so a procedure added to the contract or dropped
    // from it fails here, as a table does in the count above. Both expectations must change along
    // with the contract.
    QCOMPARE(db.rows(QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) AS P FROM RDB$PROCEDURES ORDER BY 1"), {"P"}),
             (QStringList{"DETALHES_PRODUTO", "MONTA_PALAVRAS", "PALAVRAS_TEXTO", "PAT_VER_TAMBEM"}));
}

void TestDatabaseBuilder::scriptsRunAsIsqlRunsThem()
{
    const bool built = TestDatabase::runSteps(
        [&] {
            // Without the contract the database starts with no tables of its own, so the script
            // has to create what it fills.
            DatabaseBuilder builder(m_target, DatabaseBuilder::Schema::None);
            // A table filled before any COMMIT, as isql's automatic commit of structure allows, and a
            // procedure under SET TERM that reads it.
            builder.runScript(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL, nome VARCHAR(20), k CHAR(3));\n"
                                             "INSERT INTO t VALUES (1, 'ação; um', 'a');\n"
                                             "SET TERM ^ ;\n"
                                             "CREATE PROCEDURE dobro (x INTEGER) RETURNS (y INTEGER) AS\n"
                                             "BEGIN\n  y = x * 2; /* ; */\n  SUSPEND;\nEND^\n"
                                             "SET TERM ; ^\n"));
            (builder.prepare("INSERT INTO t (id, nome, k) VALUES (?, ?, ?)")
             << 2 << std::nullopt << QStringLiteral("bc"))
                .execute();
            // The first member of the argument asks for read-only mode; false leaves the database
            // writable, which the last check reads back as 0.
            builder.finish({false, {}});
        },
        __FILE__, __LINE__);
    if (!built) {
        return;
    }
    DatabaseReader db(m_target);
    // The '|' added to k makes the padding of CHAR(3) visible: 'a' comes back with two blanks and
    // 'bc' with one. In the second row std::nullopt was stored as NULL and reads as empty text,
    // hence the two bars side by side.
    QCOMPARE(db.rows(QStringLiteral("SELECT id, nome, k || '|' AS k FROM t ORDER BY id"), {"ID", "NOME", "K"}),
             (QStringList{"1|ação; um|a  |", "2||bc |"}));
    QCOMPARE(db.rows(QStringLiteral("SELECT y FROM dobro(21)"), {"Y"}), QStringList{"42"});
    QCOMPARE(db.rows(QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE"), {"MON$READ_ONLY"}), QStringList{"0"});
}

void TestDatabaseBuilder::targetKeptWhenBuildFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<long>("code");
    // Where the engine refuses, the code is the engine's own; the builder's own checks report 0.
    // The 0 of the last row is never compared, since dropping a builder must not throw.
    QTest::newRow("row refused by the engine") << "duplicate" << long(isc_unique_key_violation);
    QTest::newRow("text longer than its column") << "long text" << long(isc_arith_except);
    QTest::newRow("row count check") << "count" << 0L;
    QTest::newRow("result check") << "result" << 0L;
    QTest::newRow("script error") << "script" << long(isc_dsql_error);
    QTest::newRow("dropped before finish") << "dropped" << 0L;
}

void TestDatabaseBuilder::targetKeptWhenBuildFails()
{
    QFETCH(QString, how);
    QFETCH(long, code);
    QVERIFY(!oldTarget().isEmpty());
    // Taken before the builder exists, so the comparison at the end covers all that the builder
    // does, its construction and destruction included.
    const QByteArray before = digest(m_target);
    try {
        DatabaseBuilder builder(m_target);
        // This row is valid in all the cases, so each one fails with work already done in the
        // temporary file. It is also the row that the second insert of "duplicate" collides with,
        // and the only one that "count" finds where it expects 2.
        DatabaseBuilder::Rows lab = builder.prepare("INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (?, ?)");
        (lab << 1 << QStringLiteral("ACME")).execute();
        if (how == "duplicate") {
            (lab << 1 << QStringLiteral("ACME DE NOVO")).execute();
        } else if (how == "long text") {
            (lab << 2 << QString(101, QLatin1Char('x'))).execute();
        } else if (how == "count") {
            builder.expectRows(QStringLiteral("laboratorio"), 2);
        } else if (how == "result") {
            // No product has been inserted, so the procedure returns no row for 1 and the lambda
            // gives false.
            builder.expectResult(
                QStringLiteral("SELECT * FROM detalhes_produto(:p)"), 1, [](Query& q) { return !q.isEmpty(); },
                QStringLiteral("detalhes_produto(1)"));
        } else if (how == "script") {
            builder.runScript(QStringLiteral("INSERT INTO nenhuma VALUES (1);"));
        }
        QVERIFY(QFile::exists(DatabaseBuilder::temporaryFile(m_target)));
        // "dropped" leaves the block here without finish(), so only the builder's destructor can
        // clear the temporary file away. In the other cases an error must have come by the end of
        // finish(), and reaching QFAIL means that a bad build was accepted.
        if (how != "dropped") {
            builder.finish();
            QFAIL("the build should have failed");
        }
    } catch (const DatabaseError& e) {
        QVERIFY2(how != "dropped", qPrintable(e.message()));
        // The code is compared as well as the fact of failing, so that a build refused for some
        // unrelated reason does not pass.
        QVERIFY2(e.code() == code,
                 qPrintable(QStringLiteral("error %1, not %2: %3").arg(e.code()).arg(code).arg(e.message())));
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(digest(m_target), before);
    // The builder is gone by now. Hidden files are listed too, so a temporary file left behind
    // shows up whatever its name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mxskin99.skn"});
}

void TestDatabaseBuilder::parametersOfAnotherTypeRefused()
{
    TestDatabase::runSteps(
        [&] {
            DatabaseBuilder builder(m_target);
            DatabaseBuilder::Rows ean = builder.prepare(
                "INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto) VALUES (?, ?, ?, ?)");
            // A 32-bit value for the BIGINT would leave half of it unwritten.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, ean << 1 << 1 << 7891234 << QStringLiteral("7891234"));
            DatabaseBuilder::Rows lab = builder.prepare("INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (?, ?)");
            // One value for two parameters must be refused at execute(). The full row after it
            // uses the same lab again, so the refusal must also leave it ready to start from its
            // first parameter.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, (lab << 1).execute());
            (lab << 1 << QStringLiteral("ACME")).execute();
        },
        __FILE__, __LINE__);
}

void TestDatabaseBuilder::readOnlyModeSetAndUndone()
{
    TestDatabase::runSteps(
        [&] {
            DatabaseBuilder(m_target, DatabaseBuilder::Schema::None).finish({false, {}});
            const QString mode = QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE");
            // Read-only comes first because the database starts writable, so each turn is a real
            // change. The loop ends in read-write mode, which the check after it relies on.
            for (const bool readOnly : {true, false}) {
                DatabaseBuilder::setReadOnly(m_target, readOnly);
                // The reader is a temporary that is gone at the end of the statement; one kept
                // alive would hold the database open and make the next setReadOnly() fail.
                QCOMPARE(DatabaseReader(m_target).rows(mode, {"MON$READ_ONLY"}), QStringList{readOnly ? "1" : "0"});
            }
            // A database in use cannot change its mode: the engine says so.
            DatabaseReader open(m_target);
            // This read shows that the reader, which stays in scope, really has the database open
            // before the change of mode is tried.
            QCOMPARE(open.rows(mode, {"MON$READ_ONLY"}), QStringList{"0"});
            QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseBuilder::setReadOnly(m_target, true));
        },
        __FILE__, __LINE__);
}

// What a test sees when its database cannot be made or read (a lock folder or database folder it may not
// write): a failure that says what the engine said, not a program ended by the exception.
void TestDatabaseBuilder::engineRefusalFailsTheTestWithItsMessage()
{
    const QString nowhere = m_dir->filePath(QStringLiteral("nenhuma-pasta/mxskin99.skn"));
    // DatabaseReader does not throw here: the refusal comes back as the single row, with the same
    // prefix that runSteps() uses and the path that could not be opened.
    const QStringList rows = DatabaseReader(nowhere).rows(QStringLiteral("SELECT 1 AS N FROM RDB$DATABASE"), {"N"});
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].startsWith(QStringLiteral("the engine refused: ")) && rows[0].contains(nowhere),
             qPrintable(rows[0]));

    bool afterTheRefusal = false;
    // runSteps() records a real failure, so it has to be announced first. Continue lets the test
    // go on to check the return value.
    QEXPECT_FAIL("", "the engine cannot create a database in a folder that does not exist", Continue);
    const bool ran = TestDatabase::runSteps(
        [&] {
            DatabaseBuilder builder(nowhere, DatabaseBuilder::Schema::None);
            afterTheRefusal = true;
        },
        __FILE__, __LINE__);
    // A check that passes either way comes first: were the failure not recorded, it would be the one
    // expected to fail, and pass (XPASS, a failure).
    QVERIFY(!afterTheRefusal);
    QVERIFY(!ran);

    // Counts the runs of the steps, which must be exactly one. Its comparison is also the check
    // that passes either way and has to stand before QVERIFY(!passed), as in the case above.
    int tries = 0;
    QEXPECT_FAIL("", "an error of the layers above the engine fails the test too", Continue);
    const bool passed = TestDatabase::runSteps(
        [&] {
            ++tries;
            throw std::runtime_error("the importer refused");
        },
        __FILE__, __LINE__);
    QCOMPARE(tries, 1);
    QVERIFY(!passed);
    // The opposite case: steps that throw nothing give true and record no failure.
    QVERIFY(TestDatabase::runSteps([] {}, __FILE__, __LINE__));
}

// No GUI is needed, so only a QCoreApplication is made. The moc file is included below because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDatabaseBuilder)
#include "TestDatabaseBuilder.moc"
