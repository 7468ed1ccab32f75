/*
 * Walks a DBGrid through 2500 rows with accessibility active, by arrow key, by page key or by
 * moving the query, and checks that cell objects do not pile up on the way. init() builds a fresh
 * database connection, query and grid for each walk; listen() notes the last focus announced, and
 * two Marker objects enclose the ids handed out during the walk. The objects still alive are then
 * counted and their answers compared with the grid.
 */
#include "Database.h"
#include "DBGrid.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QAccessible>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a screen reader last heard as the focus: the accessible object it will ask about.
QAccessible::Id announced = 0;

// The handler is a plain function without an object, so it leaves its result in announced. Other
// events, and a focus event without an interface, keep the previous id.
void listen(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus) {
        if (QAccessibleInterface* iface = event->accessibleInterface()) {
            announced = QAccessible::uniqueId(iface);
        }
    }
}

// Accessible objects get ids in turn: the one of a widget made now marks where a count starts or ends.
class Marker
{
public:
    Marker() : m_id(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&m_widget))) {}
    QAccessible::Id id() const { return m_id; }

private:
    // Must stay declared before m_id: members are built in this order, and the id is asked of the
    // finished widget.
    QWidget m_widget;
    QAccessible::Id m_id;
};

} // namespace

// The grids with a screen reader on: run under a session bus with the accessibility bus and Qt's bridge to it
// (with-a11y-bus.sh), as such a user's desktop has them.
class TestAcessibilidade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cellsKeptAreTheRowsOnShow_data();
    void cellsKeptAreTheRowsOnShow();

private:
    QTemporaryDir m_dir;
    QString m_path;
    // Declared so that each object follows those it is built on: the transaction needs the
    // database, the query both, and the grid the query.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<Query> m_query;
    std::unique_ptr<DBGrid> m_grid;
};

void TestAcessibilidade::initTestCase()
{
    // Skipping here skips the whole test, not just the preparation.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QSKIP("the offscreen platform has no accessibility bridge");
    }
    // The bridge comes up over the bus with some delay, so the condition is polled instead of
    // checked once.
    QTRY_VERIFY2(QAccessible::isActive(), "the accessibility bridge did not come up: is the accessibility bus there?");
    m_path = m_dir.filePath(QStringLiteral("itens.fdb"));
    const QString error = TestDatabase::create(
        m_path, TestDatabase::numberedRows(QStringLiteral("itens"), 2500, QStringLiteral("ITEM "), 4), false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestAcessibilidade::init()
{
    m_db = std::make_unique<Database>();
    m_db->setDatabaseName(m_path);
    m_transaction =
        std::make_unique<Transaction>(*m_db, QStringList{QStringLiteral("read_committed"), QStringLiteral("read")});
    m_query = std::make_unique<Query>(*m_db, *m_transaction);
    m_query->setSql({QStringLiteral("select id, nome from itens order by id")});
    m_grid = std::make_unique<DBGrid>();
    m_grid->setQuery(
        *m_query, {{QStringLiteral("ID"), QStringLiteral("Código")}, {QStringLiteral("NOME"), QStringLiteral("Itens")}},
        {60, 200});
    m_grid->resize(300, 300);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    m_query->open();
    m_grid->setFocus();
    // Cleared after the grid got the focus, so that the id checked at the end comes from this walk
    // and not from an earlier one.
    announced = 0;
    QAccessible::installUpdateHandler(listen);
}

void TestAcessibilidade::cleanup()
{
    // Removed first, so that taking the grid apart no longer reaches listen(). The objects then go
    // in the reverse order of their creation.
    QAccessible::installUpdateHandler(nullptr);
    m_grid.reset();
    m_query.reset();
    m_transaction.reset();
    m_db.reset();
}

void TestAcessibilidade::cellsKeptAreTheRowsOnShow_data()
{
    QTest::addColumn<QString>("walk");
    QTest::newRow("arrow down the whole list") << "down";
    QTest::newRow("page down the whole list") << "page";
    QTest::newRow("the query moves row by row") << "query";
}

void TestAcessibilidade::cellsKeptAreTheRowsOnShow()
{
    QFETCH(QString, walk);
    const Marker start;
    const int last = 2499;
    // Rows count from 0, so 2500 rows end at 2499. The query's own position ends the loop, which
    // makes the keys prove that they move the query as well as the grid.
    while (m_query->currentRow() < last) {
        if (walk == QLatin1String("down")) {
            QTest::keyClick(m_grid.get(), Qt::Key_Down);
        } else if (walk == QLatin1String("page")) {
            QTest::keyClick(m_grid.get(), Qt::Key_PageDown);
        } else {
            QVERIFY(m_query->moveTo(m_query->currentRow() + 1));
        }
    }
    // In the "query" walk no key is pressed, so this shows that the grid follows the query.
    QCOMPARE(m_grid->currentIndex().row(), last);
    const Marker end;

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(m_grid.get());
    QVERIFY(grid && grid->tableInterface());
    const int columns = m_query->fieldCount();
    const int top = m_grid->rowAt(0);
    // rowAt() gives -1 below the last row; the last row is then the bottom one. Top 2485 and
    // bottom 2499 make 15 rows on show, which with two columns allows 30 cells.
    const int bottom =
        m_grid->rowAt(m_grid->viewport()->height() - 1) < 0 ? last : m_grid->rowAt(m_grid->viewport()->height() - 1);
    const int shown = bottom - top + 1;
    // Guards the comparison below: a grid showing almost nothing, or far too many rows, would make
    // the limit meaningless.
    QVERIFY(shown > 5 && shown < 40);
    int kept = 0;
    // Only the ids between the two markers. An object already deleted gives null, and the parent
    // check leaves out objects that are not direct children of this grid.
    for (QAccessible::Id id = start.id() + 1; id < end.id(); ++id) {
        QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
        kept += iface && iface->parent() == grid ? 1 : 0;
    }
    QVERIFY2(kept <= shown * columns,
             qPrintable(QStringLiteral("%1 cells kept for %2 rows on show").arg(kept).arg(shown)));

    // The current cell, as it was announced, still answers for the current row.
    QAccessibleInterface* focused = QAccessible::accessibleInterface(announced);
    QVERIFY(focused && focused->tableCellInterface());
    QCOMPARE(focused->tableCellInterface()->rowIndex(), last);
    QCOMPARE(focused->text(QAccessible::Name), m_grid->currentIndex().data().toString());
    QVERIFY(focused->state().focused);
    // Every row on show reads as the grid shows it, by its place in the table and under the pointer.
    for (int row = top; row <= bottom; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = m_grid->model()->index(row, column);
            QAccessibleInterface* cell = grid->tableInterface()->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), index.data().toString());
            // childAt() expects screen coordinates, while visualRect() is relative to the
            // viewport.
            const QPoint centre = m_grid->viewport()->mapToGlobal(m_grid->visualRect(index).center());
            QAccessibleInterface* under = grid->childAt(centre.x(), centre.y());
            QVERIFY(under && under->tableCellInterface());
            QCOMPARE(under->tableCellInterface()->rowIndex(), row);
            QCOMPARE(under->tableCellInterface()->columnIndex(), column);
        }
    }
}

QTEST_MAIN(TestAcessibilidade)
#include "TestAcessibilidade.moc"
