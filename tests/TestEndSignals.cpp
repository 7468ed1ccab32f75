#include "Database.h"
#include "DatabaseError.h"
#include "EndSignals.h"
#include "Paths.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <csignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The end signals as the program installs them, in the program's order, against the Firebird client's own
// handler: the client puts one on top on its first call, and the engine it loads with the first embedded
// attach may too. Whatever the client's handler would do (shut its engine down under the open connection),
// the program's must be the one that runs.
class TestEndSignals : public QObject
{
    Q_OBJECT

private slots:
    void endSignalsAreTheProgramsAlone_data();
    void endSignalsAreTheProgramsAlone();
};

void TestEndSignals::endSignalsAreTheProgramsAlone_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestEndSignals::endSignalsAreTheProgramsAlone()
{
    QFETCH(int, signal);
    // As main does it.
    EndSignals::install();
    Database::startClient();
    EndSignals::install();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(databaseFileName());
    const QString built = TestDatabase::create(path, "INSERT INTO laboratorio VALUES (1, 'ZAMBON');");
    QVERIFY2(built.isEmpty(), qPrintable(built));
    Database database;
    database.setDatabaseName(path);
    database.open();

    EndSignals watcher;
    QSignalSpy received(&watcher, &EndSignals::received);
    QCOMPARE(std::raise(signal), 0);
    QVERIFY(received.wait());
    QCOMPARE(received.first().first().toInt(), signal);
    QVERIFY(EndSignals::requested());

    // The client's handler did not run: its engine was not shut down under the connection, which still reads.
    Transaction transaction(database, {"read_committed", "rec_version", "nowait", "read"});
    Query query(database, transaction);
    query.setSql({"Select lab_nome From laboratorio"});
    try {
        query.open();
    } catch (const DatabaseError& e) {
        QFAIL(qPrintable("the connection was shut down under the program: " + e.message()));
    }
    QCOMPARE(query.fieldText("LAB_NOME"), QString("ZAMBON"));
}

QTEST_GUILESS_MAIN(TestEndSignals)
#include "TestEndSignals.moc"
