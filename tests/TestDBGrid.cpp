/*
 * Drives a real DBGrid over a database of 2500 numbered rows with keys, wheel, mouse and scroll
 * bar, and checks that the query's current row and the grid's current index move together. The
 * database is made once; each case gets its own connection, transaction, query and shown grid, and
 * starts on row 0. Input goes in as synchronous events, so most cases compare right after sending,
 * while signal spies count what the grid reports. The last two cases look at cost instead: how
 * many accessible cells stay alive after a long walk, and how often the whole viewport is painted.
 */
#include "Database.h"
#include "DatabaseError.h"
#include "DBGrid.h"
#include "MessageBoxWatcher.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"
#include "WindowProbe.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns the wheel over the middle of the viewport. A negative count turns it towards the user, so
// -3 sends an angle delta of -360 and moves down the list. The event is handled before the call
// returns.
void wheel(QWidget* viewport, int notches)
{
    const QPoint at = viewport->rect().center();
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// Sends one key event with a chosen time and auto-repeat flag, which QTest::keyClick does not let
// a case set together. The text is left empty, so this serves keys that move, not keys that type.
void key(QWidget* grid, QEvent::Type type, Qt::Key code, quint64 time, bool autoRepeat = false)
{
    QKeyEvent event(type, code, Qt::NoModifier, QString(), autoRepeat);
    event.setTimestamp(time);
    QApplication::sendEvent(grid, &event);
}

// What a screen reader last heard as the focus: the accessible object it will ask about.
QAccessible::Id announced = 0;

// Each focus event overwrites the last one. The id is kept rather than the pointer, because the
// object may be gone by the time a case asks; looking the id up again shows whether it still
// answers.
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
    // Asking for the widget's accessible object is what registers it and uses up an id, so the
    // moment of construction fixes the mark.
    Marker() : m_id(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&m_widget))) {}
    QAccessible::Id id() const { return m_id; }

private:
    // Must stay declared before m_id: members are built in this order, and the initialiser of m_id
    // needs the finished widget.
    QWidget m_widget;
    QAccessible::Id m_id;
};

} // namespace

// The grid as the user drives it: what moves the current row, and what the windows hear of it.
class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysThatMoveTheRow_data();
    void keysThatMoveTheRow();
    void lettersDoNotSearch();
    void enterAndItsModifiers_data();
    void enterAndItsModifiers();
    void releaseOverACellCountsAsAClick();
    void wheelMovesTheCurrentRow();
    void aFailingMoveIsShownAndTheGridGoesOn();
    void tabDoesNotWrapAround();
    void heldKeyIsReleasedOnce();
    void separateReleasesAreEachReported_data();
    void separateReleasesAreEachReported();
    void scrollBarMovesTheCurrentRow_data();
    void scrollBarMovesTheCurrentRow();
    void accessibleCellsAreTheRowsOnShow_data();
    void accessibleCellsAreTheRowsOnShow();
    void aGridSetUpAsItShowsIsPaintedOnce();

private:
    // Holds the database file for the whole run; the directory is removed when the test object
    // goes.
    QTemporaryDir m_dir;
    QString m_path;
    // Each of the four is built on the ones above it: the transaction on the database, the query
    // on both, the grid on the query. Keep this order, since members are destroyed from the last
    // to the first.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<Query> m_query;
    std::unique_ptr<DBGrid> m_grid;
};

// Runs once before all cases. Ordered by id, the 2500 rows take indexes 0 to 2499, and 2499 is the
// last row the cases expect. If the file cannot be made, the error text is shown and no case runs.
void TestDBGrid::initTestCase()
{
    m_path = m_dir.filePath(QStringLiteral("itens.fdb"));
    const QString error = TestDatabase::create(
        m_path, TestDatabase::numberedRows(QStringLiteral("itens"), 2500, QStringLiteral("ITEM "), 4), false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Builds everything afresh for each case, so a moved row or a connected handler does not carry
// over. The grid gets its query and is on screen before the query opens, so the cases meet a grid
// that has filled itself from an opening query.
void TestDBGrid::init()
{
    m_db = std::make_unique<Database>();
    m_db->setDatabaseName(m_path);
    m_transaction =
        std::make_unique<Transaction>(*m_db, QStringList{QStringLiteral("read_committed"), QStringLiteral("read")});
    m_query = std::make_unique<Query>(*m_db, *m_transaction);
    m_query->setSql({QStringLiteral("select id, nome from itens order by id")});
    m_grid = std::make_unique<DBGrid>();
    m_grid->setQuery(*m_query, {{QStringLiteral("NOME"), QStringLiteral("Itens")}}, {200});
    m_grid->resize(260, 300);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    m_query->open();
    m_grid->setFocus();
}

// Lets go in the reverse order of init(), so nothing outlives an object it was given by reference.
void TestDBGrid::cleanup()
{
    m_grid.reset();
    m_query.reset();
    m_transaction.reset();
    m_db.reset();
}

void TestDBGrid::keysThatMoveTheRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::newRow("Down") << int(Qt::Key_Down) << 1;
    QTest::newRow("End goes to the last row of the whole list") << int(Qt::Key_End) << 2499;
}

// Compares both the query's row and the grid's index, since either could move without the other.
// Both keys start from row 0.
void TestDBGrid::keysThatMoveTheRow()
{
    QFETCH(int, key);
    QFETCH(int, row);
    QTest::keyClick(m_grid.get(), Qt::Key(key));
    QCOMPARE(m_query->currentRow(), row);
    QCOMPARE(m_grid->currentIndex().row(), row);
    // End has gone to row 2499, so Home has the whole list to cross on its way back to 0.
    if (key == Qt::Key_End) {
        QTest::keyClick(m_grid.get(), Qt::Key_Home);
        QCOMPARE(m_query->currentRow(), 0);
    }
}

// An item view normally takes a typed letter as a search and jumps to a matching entry. The rows
// are made with the prefix "ITEM ", so "I" would find a match and leave row 5. Here the row must
// stay, and the letter must come out once through keyPressed.
void TestDBGrid::lettersDoNotSearch()
{
    QSignalSpy typed(m_grid.get(), &DBGrid::keyPressed);
    QVERIFY(m_query->moveTo(5));
    QTest::keyClicks(m_grid.get(), QStringLiteral("I"));
    QCOMPARE(m_query->currentRow(), 5);
    QCOMPARE(typed.size(), 1);
    QCOMPARE(typed[0][0].toChar(), QChar('I'));
}

// The character is the code carried by keyPressed: 13 is carriage return, 10 is line feed.
void TestDBGrid::enterAndItsModifiers_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("character"); // -1: nothing typed
    QTest::newRow("Enter") << int(Qt::NoModifier) << 13;
    QTest::newRow("Ctrl+Enter") << int(Qt::ControlModifier) << 10;
    QTest::newRow("Alt+Enter") << int(Qt::AltModifier) << -1;
}

void TestDBGrid::enterAndItsModifiers()
{
    QFETCH(int, modifiers);
    QFETCH(int, character);
    QSignalSpy typed(m_grid.get(), &DBGrid::keyPressed);
    QTest::keyClick(m_grid.get(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    // A negative character stands for no signal at all, which is not the same as a signal with an
    // empty character.
    if (character < 0) {
        QCOMPARE(typed.size(), 0);
    } else {
        QCOMPARE(typed.size(), 1);
        QCOMPARE(typed[0][0].toChar().unicode(), character);
    }
}

// Presses on row 0 and releases on row 2. Qt's own clicked signal needs both on the same cell, so
// this pins that the release alone decides for cellClicked.
void TestDBGrid::releaseOverACellCountsAsAClick()
{
    QSignalSpy clicked(m_grid.get(), &DBGrid::cellClicked);
    QWidget* viewport = m_grid->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(m_grid.get(), 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(m_grid.get(), 2));
    QCOMPARE(clicked.size(), 1);

    // The header has a viewport of its own; a click there must leave the count at 1.
    QHeaderView* header = m_grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->viewport()->rect().center());
    QCOMPARE(clicked.size(), 1);
}

// One notch is one row: three down from 0 give 3, then one up gives 2.
void TestDBGrid::wheelMovesTheCurrentRow()
{
    wheel(m_grid->viewport(), -3);
    QCOMPARE(m_query->currentRow(), 3);
    wheel(m_grid->viewport(), 1);
    QCOMPARE(m_query->currentRow(), 2);
    // Ten notches up from row 2 would pass the start; the move stops at row 0.
    wheel(m_grid->viewport(), 10);
    QCOMPARE(m_query->currentRow(), 0);
}

void TestDBGrid::aFailingMoveIsShownAndTheGridGoesOn()
{
    // A row change that reloads something else can fail; the user sees the error and keeps working.
    connect(m_query.get(), &Query::afterScroll, this, [this] {
        // Throws for row 1 alone, so the first Down fails and the second, arriving on row 2, goes
        // through. The handler stays connected until cleanup() destroys the query.
        if (m_query->currentRow() == 1) {
            throw DatabaseError(QStringLiteral("connection lost"));
        }
    });
    // Made before the key press, so that it is already there when the error box comes up.
    MessageBoxWatcher boxes;
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QCOMPARE(boxes.boxes.size(), 1);
    // A fault of no known class: a general sentence, the message itself under "Detalhes".
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("O banco de dados informou um erro."));
    QCOMPARE(boxes.boxes[0].details, QStringLiteral("connection lost"));
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    // Row 2 shows that the failed move still counted: the query stood on row 1 when the second
    // Down came.
    QCOMPARE(m_query->currentRow(), 2);
    QCOMPARE(m_grid->currentIndex().row(), 2);
    // The grid still follows the query.
    QVERIFY(m_query->moveTo(7));
    QCOMPARE(m_grid->currentIndex().row(), 7);
}

// Tab and Backtab act as one row down and up and stop at both ends. From row 1 the first Backtab
// reaches 0 and the second stays there; a table's usual tab navigation would go round to the other
// end.
void TestDBGrid::tabDoesNotWrapAround()
{
    QTest::keyClick(m_grid.get(), Qt::Key_Tab);
    QCOMPARE(m_query->currentRow(), 1);
    QTest::keyClick(m_grid.get(), Qt::Key_Backtab);
    QTest::keyClick(m_grid.get(), Qt::Key_Backtab);
    QCOMPARE(m_query->currentRow(), 0);
    // On the last row a following Enter must still act on that row.
    QTest::keyClick(m_grid.get(), Qt::Key_End);
    QTest::keyClick(m_grid.get(), Qt::Key_Tab);
    QCOMPARE(m_query->currentRow(), 2499);
    QCOMPARE(m_grid->currentIndex().row(), 2499);
}

void TestDBGrid::heldKeyIsReleasedOnce()
{
    QSignalSpy released(m_grid.get(), &DBGrid::keyReleased);
    // The auto-repeat of a held key: release and press pairs at one moment, flagged as the window system flags
    // them.
    key(m_grid.get(), QEvent::KeyPress, Qt::Key_Down, 1000);
    // Runs for 1500, 1540, 1580, 1620 and 1660: five repeats, which with the first press make the
    // six rows checked below. None of the flagged releases may be reported.
    for (quint64 time = 1500; time < 1700; time += 40) {
        key(m_grid.get(), QEvent::KeyRelease, Qt::Key_Down, time, true);
        key(m_grid.get(), QEvent::KeyPress, Qt::Key_Down, time, true);
    }
    QCOMPARE(m_query->currentRow(), 6);
    QCOMPARE(released.size(), 0);
    // The one release without the repeat flag is the real one, and the only one reported.
    key(m_grid.get(), QEvent::KeyRelease, Qt::Key_Down, 1900);
    QCOMPARE(released.size(), 1);
    QCOMPARE(released[0][0].toInt(), int(Qt::Key_Down));
}

// The text in "after" is compared word for word in the case; "Down at once" has no branch of its
// own and takes the last one with Down as the key.
void TestDBGrid::separateReleasesAreEachReported_data()
{
    QTest::addColumn<QString>("after"); // what follows the release of Down
    QTest::newRow("Down pressed again a moment later") << "Down later";
    QTest::newRow("Down pressed again at once") << "Down at once";
    QTest::newRow("another key at once") << "Up at once";
    QTest::newRow("the grid loses the focus") << "focus out";
}

// The counterpart of heldKeyIsReleasedOnce(): releases without the repeat flag are each reported,
// however close the next press is.
void TestDBGrid::separateReleasesAreEachReported()
{
    QFETCH(QString, after);
    QLineEdit other;
    other.show();
    QSignalSpy released(m_grid.get(), &DBGrid::keyReleased);
    key(m_grid.get(), QEvent::KeyPress, Qt::Key_Down, 1000);
    key(m_grid.get(), QEvent::KeyRelease, Qt::Key_Down, 1100);
    // Reported as it comes: nothing that may follow is waited for.
    QCOMPARE(released.size(), 1);
    QCOMPARE(released[0][0].toInt(), int(Qt::Key_Down));
    const auto pressed = after == QLatin1String("Up at once") ? Qt::Key_Up : Qt::Key_Down;
    if (after == QLatin1String("Down later")) {
        key(m_grid.get(), QEvent::KeyPress, Qt::Key_Down, 1300);
    } else if (after == QLatin1String("focus out")) {
        // Losing the focus after the release must not report the same release again. No second key
        // follows, so the case ends here.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(m_grid.get(), &focusOut);
        QCOMPARE(released.size(), 1);
        return;
    } else {
        // Comes at the same time as the release, 1100, just as an auto-repeat pair does, but
        // without the flag. Telling the two apart by time alone would fail here.
        key(m_grid.get(), QEvent::KeyPress, pressed, 1100);
    }
    // The next press and its own release are another move, reported in turn.
    QCOMPARE(released.size(), 1);
    key(m_grid.get(), QEvent::KeyRelease, pressed, 1400);
    QCOMPARE(released.size(), 2);
    QCOMPARE(released[1][0].toInt(), int(pressed));
}

void TestDBGrid::scrollBarMovesTheCurrentRow_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("row"); // -1: one page down
    QTest::newRow("arrow down") << "down" << 1;
    QTest::newRow("arrow up on the first row") << "up" << 0;
    QTest::newRow("page down") << "page" << -1;
    QTest::newRow("thumb dragged to row 100") << "drag" << 100;
}

// The bar counts in rows, so its page step and slider position can be compared with the current
// row directly.
void TestDBGrid::scrollBarMovesTheCurrentRow()
{
    QFETCH(QString, move);
    QFETCH(int, row);
    QScrollBar* bar = m_grid->verticalScrollBar();
    // The slider position is limited to the maximum; with a shorter range the drag to 100 would
    // end on another row.
    QVERIFY(bar->maximum() > 100);
    // The length of a page depends on how many rows fit in the viewport, so it is read from the
    // bar at run time.
    if (row < 0) {
        row = bar->pageStep();
    }
    // Watched from before the move: scrolling must change the row without passing for a key
    // release or a click.
    QSignalSpy released(m_grid.get(), &DBGrid::keyReleased);
    QSignalSpy clicked(m_grid.get(), &DBGrid::cellClicked);
    if (move == QLatin1String("down")) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (move == QLatin1String("up")) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (move == QLatin1String("page")) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else {
        bar->setSliderPosition(100);
    }
    QCOMPARE(m_query->currentRow(), row);
    QCOMPARE(m_grid->currentIndex().row(), row);
    // The row is on show where the bar put the view.
    const QRect cell = m_grid->visualRect(m_grid->currentIndex());
    QVERIFY(m_grid->viewport()->rect().contains(cell));
    QCOMPARE(released.size() + clicked.size(), 0);
}

void TestDBGrid::accessibleCellsAreTheRowsOnShow_data()
{
    QTest::addColumn<QString>("walk");
    QTest::newRow("arrow down the whole list") << "down";
    QTest::newRow("page down the whole list") << "page";
    QTest::newRow("the query moves row by row") << "query";
}

// Walks all 2500 rows, then counts the grid's accessible cells still alive among the ids given out
// between the two markers. Keeping one for each row passed would leave thousands, while at most
// the cells on show are allowed. After that the remaining cells must still answer correctly.
void TestDBGrid::accessibleCellsAreTheRowsOnShow()
{
    QFETCH(QString, walk);
    // A screen reader's user: the grid runs under the accessibility bridge (with-a11y-bus.sh), and what the
    // grid announces is heard here.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QSKIP("the offscreen platform has no accessibility bridge");
    }
    // The bridge comes up asynchronously, so this waits for it instead of asking once.
    QTRY_VERIFY2(QAccessible::isActive(), "the accessibility bridge did not come up: is the accessibility bus there?");
    announced = 0;
    QAccessible::installUpdateHandler(listen);
    // Puts the default handling back on every way out, including a failed check that returns
    // early.
    const auto restore = qScopeGuard([] { QAccessible::installUpdateHandler(nullptr); });
    const Marker start;
    const int last = 2499;
    while (m_query->currentRow() < last) {
        if (walk == QLatin1String("down")) {
            QTest::keyClick(m_grid.get(), Qt::Key_Down);
        } else if (walk == QLatin1String("page")) {
            QTest::keyClick(m_grid.get(), Qt::Key_PageDown);
        } else {
            QVERIFY(m_query->moveTo(m_query->currentRow() + 1));
        }
    }
    QCOMPARE(m_grid->currentIndex().row(), last);
    const Marker end;

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(m_grid.get());
    QVERIFY(grid && grid->tableInterface());
    const int columns = m_grid->model()->columnCount();
    const int top = m_grid->rowAt(0);
    // rowAt() gives -1 when the viewport reaches below the last row; the last row is then the
    // bottom one. A row only partly visible counts as on show.
    const int bottom =
        m_grid->rowAt(m_grid->viewport()->height() - 1) < 0 ? last : m_grid->rowAt(m_grid->viewport()->height() - 1);
    // Both ends count: rows 2490 to 2499 make 10.
    const int shown = bottom - top + 1;
    // Guards the limit below: with a viewport showing nearly nothing or far too much, the count
    // would prove little.
    QVERIFY(shown > 5 && shown < 40);
    int kept = 0;
    // The markers' own ids are left out. An id whose object has been released gives null and is
    // not counted; objects with another parent are skipped too.
    for (QAccessible::Id id = start.id() + 1; id < end.id(); ++id) {
        QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
        kept += iface && iface->parent() == grid ? 1 : 0;
    }
    QVERIFY2(kept <= shown * columns,
             qPrintable(QStringLiteral("%1 cells kept for %2 rows on show").arg(kept).arg(shown)));

    // The current cell, as it was announced, still answers for the current row.
    QAccessibleInterface* focused = QAccessible::accessibleInterface(announced);
    // If no focus was ever announced, the id is still 0, no object is found and the case fails
    // here.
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
            // childAt() takes screen coordinates, as a screen reader gives them, so the cell's
            // centre is mapped out of the viewport first.
            const QPoint centre = m_grid->viewport()->mapToGlobal(m_grid->visualRect(index).center());
            QAccessibleInterface* under = grid->childAt(centre.x(), centre.y());
            QVERIFY(under && under->tableCellInterface());
            QCOMPARE(under->tableCellInterface()->rowIndex(), row);
            QCOMPARE(under->tableCellInterface()->columnIndex(), column);
        }
    }
}

// A window made in a shown work area: its grid shown, then given its query and widths before the first paint.
// The widths must not have the whole grid painted a second time.
void TestDBGrid::aGridSetUpAsItShowsIsPaintedOnce()
{
    // Counts the paint events that cover the whole viewport. Smaller updates, such as a single
    // cell, do not count.
    struct PaintCount : QObject
    {
        int whole = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint &&
                static_cast<QPaintEvent*>(event)->rect() == static_cast<QWidget*>(watched)->rect()) {
                ++whole;
            }
            // Only looks on: false lets the event go on to the grid, which still paints itself.
            return false;
        }
    } paints;
    QWidget area;
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    Query query(*m_db, *m_transaction);
    query.setSql({QStringLiteral("select id, nome from itens order by id")});
    auto* grid = new DBGrid(&area);
    grid->resize(300, 250);
    // Installed before show(), so that the very first paint is counted.
    grid->viewport()->installEventFilter(&paints);
    grid->show();
    grid->setQuery(
        query, {{QStringLiteral("ID"), QStringLiteral("Código")}, {QStringLiteral("NOME"), QStringLiteral("Itens")}},
        {60, 200});
    query.open();
    // Waits for the first whole paint, which comes from the event loop; without it the count could
    // be read too early, as 0.
    QTRY_VERIFY(paints.whole > 0);
    // Whatever the first paint left queued (timers due at once, posted updates) runs now.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // Exactly one: a second whole paint caused by the widths would have arrived in the rounds
    // above.
    QCOMPARE(paints.whole, 1);
    QCOMPARE(grid->columnWidth(0), 60);
    QCOMPARE(grid->columnWidth(1), 200);
    // Deleted by hand so that it goes before the local query it shows; left to its parent, it
    // would go with area, after the query.
    delete grid;
}

QTEST_MAIN(TestDBGrid)
#include "TestDBGrid.moc"
