/*
 * Checks how a QueryModel presents a Query's rows to item views: which rows it counts, when it
 * announces them, and what happens when the query closes, reopens, fails or is deleted. A database
 * of 2500 numbered rows is built once, and each test function gets a connection, transaction and
 * query of its own on it. The tests put the model on the still closed query, then drive the query
 * and read the outcome from the model, its signals or a QTableView. The expected counts rest on
 * the query fetching 1000 rows at a time.
 */
#include "Database.h"
#include "DatabaseError.h"
#include "Query.h"
#include "QueryModel.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestQueryModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsFollowTheQuery();
    void viewScrollingToTheBottomFetchesTheNextBlock();
    void reportsTheQueryCurrentRow();
    void reopenLaysOutOnce_data();
    void reopenLaysOutOnce();
    void aQueryGoneFirstIsAskedNothing();

private:
    // Holds the database file for the whole run; the directory and the file go when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;
    Database* m_db = nullptr;
    Transaction* m_transaction = nullptr;
    Query* m_query = nullptr;
};

void TestQueryModel::initTestCase()
{
    m_path = m_dir.filePath(QStringLiteral("itens.fdb"));
    // The numbers are padded to four digits, so in id order row 0 reads "ITEM 0001" and row 2499
    // "ITEM 2500".
    const QString error = TestDatabase::create(
        m_path, TestDatabase::numberedRows(QStringLiteral("itens"), 2500, QStringLiteral("ITEM "), 4), false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestQueryModel::init()
{
    // Runs before each test function and each of its data rows. The transaction is built on the
    // database and the query on both, hence the order. The query stays closed, so each test
    // decides when rows arrive.
    m_db = new Database;
    m_db->setDatabaseName(m_path);
    m_transaction = new Transaction(*m_db, {QStringLiteral("read_committed"), QStringLiteral("read")});
    m_query = new Query(*m_db, *m_transaction);
    m_query->setSql({QStringLiteral("select id, nome from itens order by id")});
}

void TestQueryModel::cleanup()
{
    // Reverse of the order in init(), so that nothing outlives what it was built on. A test that
    // deletes the query itself must leave m_query null, which delete accepts.
    delete m_query;
    delete m_transaction;
    delete m_db;
}

void TestQueryModel::rowsFollowTheQuery()
{
    // Each pair is a field name and a header title. The upper-case name has to find the column
    // selected as nome; the empty name gives a column with a title and blank cells.
    QueryModel model(*m_query,
                     {{QStringLiteral("NOME"), QStringLiteral("Itens")}, {QString(), QStringLiteral("Livre")}});

    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Itens"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Livre"));
    QVERIFY(!model.canFetchMore(QModelIndex()));

    m_query->open();
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("ITEM 0001"));
    QCOMPARE(model.index(999, 0).data().toString(), QStringLiteral("ITEM 1000"));
    QCOMPARE(model.index(0, 1).data().toString(), QString());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.canFetchMore(QModelIndex()));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Views must hear of new rows before they count.
    QList<int> countBeforeInsert;
    // The lambda runs inside the signal, so it records the count a view would see at that moment.
    // Connected after open(), it has no entry for the first 1000 rows.
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, [&] { countBeforeInsert << model.rowCount(); });
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 2000);
    QCOMPARE(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, zero-based and inclusive:
    // the second block is 1000 to 1999.
    QCOMPARE(inserted[0][1].toInt(), 1000);
    QCOMPARE(inserted[0][2].toInt(), 1999);

    // A locate that fetches the last block announces it once.
    QVERIFY(m_query->locate(QStringLiteral("nome"), QStringLiteral("item 2499")));
    QCOMPARE(model.rowCount(), 2500);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(countBeforeInsert, (QList<int>{1000, 2000}));
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QCOMPARE(model.index(2498, 0).data().toString(), QStringLiteral("ITEM 2499"));

    m_query->close();
    QCOMPARE(model.rowCount(), 0);

    // A new text with other rows: the model shows what the reopened query holds.
    m_query->setSql({QStringLiteral("select id, nome from itens where id > 2400 order by id desc")});
    m_query->open();
    // Ids 2401 to 2500 make 100 rows, less than one block, so nothing is left to fetch.
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("ITEM 2500"));
    QVERIFY(!model.canFetchMore(QModelIndex()));
}

void TestQueryModel::viewScrollingToTheBottomFetchesTheNextBlock()
{
    QueryModel model(*m_query, {{QStringLiteral("nome"), QStringLiteral("Itens")}});
    QTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    m_query->open();
    QCOMPARE(model.rowCount(), 1000);

    // Reaching the end of the scroll range is what makes the view ask for more.
    view.doItemsLayout();
    // The forced layout has to come first: until the view has laid out the 1000 rows, the maximum
    // need not reflect them, and setting it might not move the bar.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCOMPARE(model.rowCount(), 2000);
    QCOMPARE(m_query->fetchedRowCount(), 2000);
}

void TestQueryModel::reportsTheQueryCurrentRow()
{
    QueryModel model(*m_query, {{QStringLiteral("nome"), QStringLiteral("Itens")}});
    QSignalSpy current(&model, &QueryModel::currentRowChanged);

    m_query->open();
    QCOMPARE(current.last()[0].toInt(), 0);
    // Row 1500 lies past the first block, so the move has to fetch more rows before it can land
    // there.
    QVERIFY(m_query->moveTo(1500));
    QCOMPARE(current.last()[0].toInt(), 1500);
    // A search that finds nothing must leave the current row where it was.
    QVERIFY(!m_query->locate(QStringLiteral("nome"), QStringLiteral("nada")));
    QCOMPARE(current.last()[0].toInt(), 1500);
    m_query->close();
    QCOMPARE(current.last()[0].toInt(), -1);
}

void TestQueryModel::reopenLaysOutOnce_data()
{
    QTest::addColumn<int>("before");  // rows before the reopen
    QTest::addColumn<int>("after");   // rows it asks for
    QTest::addColumn<int>("failing"); // the id whose row fails to compute, 0 for none
    QTest::newRow("none to some") << 0 << 3 << 0;
    QTest::newRow("some to more") << 3 << 5 << 0;
    QTest::newRow("some to none") << 5 << 0 << 0;
    QTest::newRow("same rows") << 4 << 4 << 0;
    // At id 2 the divisor is 2 - 2 = 0, and id 2 is within the limit of 6, so the reopen meets the
    // error.
    QTest::newRow("run fails") << 4 << 6 << 2;
}

// Reopening with other parameters replaces the rows in one model reset, and a reopen that fails ends the reset
// it began, with the query and the model empty.
void TestQueryModel::reopenLaysOutOnce()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, failing);
    // The ids start at 1, so falha = 0 never makes the divisor zero and the first open succeeds; a
    // falha equal to a selected id makes that row's division fail.
    m_query->setSql({QStringLiteral("select id, nome, 10 / (id - cast(:falha as integer)) as quociente from itens "
                                    "where id <= :limite order by id")});
    QueryModel model(*m_query, {{QStringLiteral("nome"), QStringLiteral("Itens")}});
    QTableView view;
    view.setModel(&model);
    m_query->setParamInt(QStringLiteral("falha"), 0);
    m_query->setParamInt(QStringLiteral("limite"), before);
    m_query->open();
    QCOMPARE(model.rowCount(), before);

    // The spies start after the first open, so they count the signals of the reopen alone.
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    m_query->setParamInt(QStringLiteral("falha"), failing);
    m_query->setParamInt(QStringLiteral("limite"), after);
    bool failed = false;
    try {
        m_query->reopen();
    } catch (const DatabaseError&) {
        failed = true;
    }
    QCOMPARE(failed, failing != 0);
    QCOMPARE(aboutToReset.size(), 1);
    QCOMPARE(reset.size(), 1);
    // The new rows come within the reset; announcing them as insertions too would make the view
    // lay out again.
    QCOMPARE(inserted.size(), 0);
    const int shown = failed ? 0 : after;
    QCOMPARE(m_query->isActive(), !failed);
    QCOMPARE(model.rowCount(), shown);
    QCOMPARE(view.model()->rowCount(), shown);
    // With no rows there is no last one to read: shown - 1 would be -1.
    if (shown > 0) {
        QCOMPARE(model.index(shown - 1, 0).data().toString(),
                 QStringLiteral("ITEM %1").arg(shown, 4, 10, QLatin1Char('0')));
    }
}

// At the end the data module's queries go before the windows, whose views still ask as they are hidden.
void TestQueryModel::aQueryGoneFirstIsAskedNothing()
{
    QueryModel model(*m_query, {{QStringLiteral("nome"), QStringLiteral("Itens")}});
    QTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    m_query->open();
    view.doItemsLayout();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCOMPARE(model.rowCount(), 2000);

    delete m_query; // the view would ask the freed query if it may fetch more (the sanitizers' run sees it)
    // Keeps cleanup() from deleting the query a second time.
    m_query = nullptr;
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.canFetchMore(QModelIndex()));
    view.hide();
    // Hiding, showing and scrolling make the view turn to the model again, which must now answer
    // without its query.
    view.show();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCOMPARE(model.rowCount(), 0);
}

// The views need a QApplication, which this macro creates. The .moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestQueryModel)
#include "TestQueryModel.moc"
