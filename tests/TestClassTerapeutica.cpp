/*
 * Checks a window with two grids, the upper one listing therapeutic groups and the lower one the
 * subgroups of the current group, and the way from a double-clicked subgroup to the products
 * window. Each case starts with both windows newly opened by init, and cleanup closes every child
 * window and fails the case if a message box is left over. The application, its database and the
 * watcher live for the whole run. Expected lists, captions and SQL are built from constants that
 * mirror the fixture, so a change to the fixture has to be carried into them.
 */
#include "ClassTerapeutica.h"
#include "DataModule.h"
#include "DBGrid.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestApp.h"
#include "WindowProbe.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

namespace {

// Groups in accent-aware name order: analgésicos (two subgroups), Ântidotos (none), Cardiologia (two).
// Subgroup codes repeat across groups: Opioides and Betabloqueadores are both subgroup 1, Não opioides and
// Antiarrítmicos both subgroup 2, so only the group code tells their products apart. Sem Lab's laboratory
// row is missing.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'Medley');
INSERT INTO laboratorio VALUES (2, 'EMS');
INSERT INTO grupo_acao_terapeutica VALUES (10, 'Cardiologia');
INSERT INTO grupo_acao_terapeutica VALUES (20, 'analgésicos');
INSERT INTO grupo_acao_terapeutica VALUES (30, 'Ântidotos');
INSERT INTO subgrupo_acao_terapeutica VALUES (20, 1, 'Opioides');
INSERT INTO subgrupo_acao_terapeutica VALUES (20, 2, 'Não opioides');
INSERT INTO subgrupo_acao_terapeutica VALUES (10, 1, 'Betabloqueadores');
INSERT INTO subgrupo_acao_terapeutica VALUES (10, 2, 'Antiarrítmicos');
INSERT INTO produto VALUES (1, 'Tramal', 1);
INSERT INTO produto VALUES (2, 'Dipirona', 2);
INSERT INTO produto VALUES (3, 'Novalgina', 1);
INSERT INTO produto VALUES (4, 'Propranolol', 2);
INSERT INTO produto VALUES (5, 'Atenolol', 1);
INSERT INTO produto VALUES (6, 'Amiodarona', 2);
INSERT INTO produto VALUES (7, 'Sem Lab', 9);
INSERT INTO produto_subgrupo VALUES (1, 20, 1);
INSERT INTO produto_subgrupo VALUES (2, 20, 2);
INSERT INTO produto_subgrupo VALUES (3, 20, 2);
INSERT INTO produto_subgrupo VALUES (7, 20, 2);
INSERT INTO produto_subgrupo VALUES (4, 10, 1);
INSERT INTO produto_subgrupo VALUES (5, 10, 1);
INSERT INTO produto_subgrupo VALUES (6, 10, 2);
)sql";

// Codes 20, 30, 10. A plain comparison of character codes would put Cardiologia first, because a
// capital C comes before both a small a and an accented capital A.
const QStringList kGroups{QStringLiteral("analgésicos"), QStringLiteral("Ântidotos"), QStringLiteral("Cardiologia")};
// Subgroups are sorted by name too, not by code: here code 2 comes before code 1, and the same
// holds for Cardiologia.
const QStringList kAnalgesicos{QStringLiteral("Não opioides"), QStringLiteral("Opioides")};
const QStringList kCardiologia{QStringLiteral("Antiarrítmicos"), QStringLiteral("Betabloqueadores")};

const QString kCaptionPrefix = QStringLiteral("Produtos Zelquimo - Sub Ação Tera. ");
// The query is cut where the two codes go. For Opioides the whole text is the prefix, "1", ") ",
// the group part, "20", ") " and the order part: 282 + 1 + 2 + 39 + 2 + 2 + 25 = 353 characters.
const QString kSqlPrefix = QStringLiteral(
    "Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join Laboratorio on "
    "(Laboratorio.lab_codigo = Produto.pro_codigo_lab) Inner Join produto_subgrupo on (produto_subgrupo.psu_codigo_pro "
    "= produto.pro_codigo) Where (produto_subgrupo.psu_codigo_sat = ");
const QString kSqlGroup = QStringLiteral("and (produto_subgrupo.psu_codigo_gat = ");
const QString kSqlOrder = QStringLiteral("Order By Produto.pro_nome");

} // namespace

class TestClassTerapeutica : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensWithFirstGroupAndItsSubgroups();
    void movingGroupsListsTheirSubgroups_data();
    void movingGroupsListsTheirSubgroups();
    void doubleClickOnSubgroupDrillsDown_data();
    void doubleClickOnSubgroupDrillsDown();
    void otherGesturesDoNotDrillDown_data();
    void otherGesturesDoNotDrillDown();
    void closingKeepsSubgroupsAndReopeningStartsOver();
    void splitterSharesTheHeight();

private:
    // Looked up on every call, because each case has a new window and a kept pointer would dangle.
    // The window must be open, as frmClassTerapeutica is dereferenced unchecked. The grid of
    // groups goes by the object name grdLaboratorios.
    DBGrid* groups() const { return frmClassTerapeutica->findChild<DBGrid*>(QStringLiteral("grdLaboratorios")); }
    DBGrid* subgroups() const { return frmClassTerapeutica->findChild<DBGrid*>(QStringLiteral("Grade")); }
    void open();

    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void TestClassTerapeutica::initTestCase()
{
    // Made before the application so that it is already in place while that starts; init drops
    // whatever it has noted by then.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_app = std::make_unique<TestApp>(QString::fromUtf8(kFixture));
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    QVERIFY(m_app->show());
}

void TestClassTerapeutica::init()
{
    m_boxes->boxes.clear();
    TestApp::refocusMainWindow();
    // The products window comes first, so that the drill-down cases find one to reuse and this
    // window is the last one opened.
    frmPrincipal->Consul_ProdutosExecute();
    open();
}

// A check that fails in here returns from this function only. Called from init, Qt Test then
// leaves out the body of the case; called from within a case, the lines after the call still run.
void TestClassTerapeutica::open()
{
    frmPrincipal->Consul_ClassTeraExecute();
    QVERIFY(frmClassTerapeutica);
    // The opener's own message, taken out of the list here.
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The count is compared first, so index 0 exists here. The list is emptied afterwards because
    // cleanup takes any box still in it as unexpected.
    QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("Clique no Sub-Grupo para ver produtos"));
    m_boxes->boxes.clear();
}

void TestClassTerapeutica::cleanup()
{
    // subWindowList() returns a list of its own, so closing windows does not disturb the loop.
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        window->close();
    }
    // The form pointers are expected to be null only once the posted events have run, so this has
    // to come before the check.
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos && !frmClassTerapeutica && !FormConsulta);
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        QFAIL(qPrintable(QStringLiteral("unexpected message box: ") + box.text));
    }
}

void TestClassTerapeutica::opensWithFirstGroupAndItsSubgroups()
{
    QCOMPARE(frmClassTerapeutica->objectName(), QStringLiteral("frmClassTerapeutica"));
    QCOMPARE(frmClassTerapeutica->windowTitle(), QStringLiteral("Classificação Terapêutica"));
    QCOMPARE(frmClassTerapeutica->size(), QSize(425, 424));
    QCOMPARE(frmClassTerapeutica->font().family(), QStringLiteral("MS Sans Serif"));
    QVERIFY(!frmClassTerapeutica->isMinimizedChild());
    // FormConsulta must point to this same window, and still does after a drill-down; closing the
    // window sets both pointers to null.
    QCOMPARE(FormConsulta, frmClassTerapeutica);

    QCOMPARE(column(groups()), kGroups);
    QCOMPARE(groups()->currentIndex().row(), 0);
    QVERIFY(groups()->horizontalHeader()->isHidden());
    QCOMPARE(column(subgroups()), kAnalgesicos);
    QCOMPARE(subgroups()->currentIndex().row(), 0);
    QVERIFY(!subgroups()->horizontalHeader()->isHidden());
    QCOMPARE(subgroups()->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Sub-Grupo Ação Terapêutica"));

    auto* fechar = frmClassTerapeutica->findChild<QToolButton*>(QStringLiteral("SpeedButton2"));
    QVERIFY(fechar);
    QCOMPARE(fechar->text(), QStringLiteral("Fechar"));
    QCOMPARE(fechar->size(), QSize(65, 22));
    QVERIFY(!fechar->icon().isNull());
}

void TestClassTerapeutica::movingGroupsListsTheirSubgroups_data()
{
    QTest::addColumn<int>("key"); // 0: a click on the row
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("click on Cardiologia") << 0 << 2 << kCardiologia;
    // Row 1 is Ântidotos, which has no subgroups, so the lower grid must become empty instead of
    // keeping the previous group's rows.
    QTest::newRow("Down to a group without subgroups") << int(Qt::Key_Down) << 1 << QStringList();
    // With three groups, one page down reaches the last row.
    QTest::newRow("Page Down to Cardiologia") << int(Qt::Key_PageDown) << 2 << kCardiologia;
}

void TestClassTerapeutica::movingGroupsListsTheirSubgroups()
{
    QFETCH(int, key);
    QFETCH(int, row);
    QFETCH(QStringList, expected);
    if (key == 0) {
        QTest::mouseClick(groups()->viewport(), Qt::LeftButton, {}, rowCentre(groups(), row));
    } else {
        QTest::keyClick(groups(), Qt::Key(key));
    }
    QCOMPARE(groups()->currentIndex().row(), row);
    QCOMPARE(column(subgroups()), expected);
    // An empty grid has no current index, and the row of an invalid index is -1.
    QCOMPARE(subgroups()->currentIndex().row(), expected.isEmpty() ? -1 : 0);

    // And back to the first group.
    QTest::keyClick(groups(), Qt::Key_PageUp);
    // After the Ântidotos row this also shows that an emptied list fills again.
    QCOMPARE(column(subgroups()), kAnalgesicos);
}

void TestClassTerapeutica::doubleClickOnSubgroupDrillsDown_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("row"); // -1: the title row
    QTest::addColumn<QString>("subgroup");
    // In the order in which the SQL takes them, which is the reverse of the first two columns'
    // order of group and then row.
    QTest::addColumn<QString>("codes"); // subgroup, group
    QTest::addColumn<QStringList>("products");
    // Three products belong to this subgroup, but Sem Lab refers to laboratory 9, which does not
    // exist, so the inner join drops it. Amiodarona has subgroup code 2 as well and is kept out by
    // its group code 10.
    QTest::newRow("first subgroup") << 0 << 0 << "Não opioides"
                                    << "2 20" << QStringList{"Dipirona | EMS", "Novalgina | Medley"};
    // Propranolol and Atenolol share subgroup code 1, but in group 10, so only Tramal may appear.
    QTest::newRow("second subgroup") << 0 << 1 << "Opioides"
                                     << "1 20" << QStringList{"Tramal | Medley"};
    // Group row 2 is Cardiologia. Moving there makes its first subgroup current, and that is the
    // one a double-click on the title must use.
    QTest::newRow("title row: the current subgroup") << 2 << -1 << "Antiarrítmicos"
                                                     << "2 10" << QStringList{"Amiodarona | EMS"};
}

void TestClassTerapeutica::doubleClickOnSubgroupDrillsDown()
{
    QFETCH(int, group);
    QFETCH(int, row);
    QFETCH(QString, subgroup);
    QFETCH(QString, codes);
    QFETCH(QStringList, products);
    // The lengths guard the literals themselves: a space lost or doubled where two pieces join
    // would show here, before the comparison with the window's SQL.
    QCOMPARE(kSqlPrefix.size(), 282);
    QCOMPARE(kSqlGroup.size(), 39);
    QCOMPARE(kSqlOrder.size(), 25);

    // Kept to show below that the drill-down fills the products window already open and does not
    // replace it.
    TfrmProdutos* productsWindow = frmProdutos;
    QTest::mouseClick(groups()->viewport(), Qt::LeftButton, {}, rowCentre(groups(), group));
    if (row < 0) {
        QTest::mouseDClick(subgroups()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    } else {
        QTest::mouseDClick(subgroups()->viewport(), Qt::LeftButton, {}, rowCentre(subgroups(), row));
    }

    // "2 20" gives code[0] = 2 for the subgroup and code[1] = 20 for the group.
    const QStringList code = codes.split(QLatin1Char(' '));
    QCOMPARE(frmProdutos, productsWindow);
    // The caption names the subgroup only, never its group.
    QCOMPARE(frmProdutos->windowTitle(), kCaptionPrefix + subgroup);
    QCOMPARE(frmProdutos->SqlProdutos,
             kSqlPrefix + code[0] + QStringLiteral(") ") + kSqlGroup + code[1] + QStringLiteral(") ") + kSqlOrder);
    QCOMPARE(productRows(), products);
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
    // The window steps aside but stays open, with its rows where they were, so the user can come
    // back and choose another subgroup.
    QVERIFY(frmClassTerapeutica->isMinimizedChild());
    QCOMPARE(FormConsulta, frmClassTerapeutica);
    QCOMPARE(groups()->currentIndex().row(), group);
    // The title case has row -1, which stands for the current subgroup, row 0.
    QCOMPARE(subgroups()->currentIndex().row(), qMax(row, 0));
}

void TestClassTerapeutica::otherGesturesDoNotDrillDown_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("double-click in the groups grid") << "groups double-click";
    QTest::newRow("Enter in the groups grid") << "groups Enter";
    QTest::newRow("Enter in the subgroups grid") << "subgroups Enter";
    QTest::newRow("double-click on an empty subgroup list") << "empty double-click";
}

void TestClassTerapeutica::otherGesturesDoNotDrillDown()
{
    QFETCH(QString, gesture);
    // init opened the products window. It is closed first so that a null frmProdutos at the end
    // proves that the gesture opened nothing.
    frmProdutos->closeChild();
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos);

    if (gesture == QLatin1String("groups double-click")) {
        QTest::mouseDClick(groups()->viewport(), Qt::LeftButton, {}, rowCentre(groups(), 2));
    } else if (gesture == QLatin1String("groups Enter")) {
        QTest::keyClick(groups(), Qt::Key_Return);
    } else if (gesture == QLatin1String("subgroups Enter")) {
        QTest::keyClick(subgroups(), Qt::Key_Return);
    } else {
        // Down moves to Ântidotos. With no current subgroup, neither the empty area nor the title
        // row has anything to drill into.
        QTest::keyClick(groups(), Qt::Key_Down);
        QVERIFY(column(subgroups()).isEmpty());
        QTest::mouseDClick(subgroups()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        QTest::mouseDClick(subgroups()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    }
    QVERIFY(!frmProdutos);
    QVERIFY(!frmClassTerapeutica->isMinimizedChild());
}

void TestClassTerapeutica::closingKeepsSubgroupsAndReopeningStartsOver()
{
    // Leaves the first group, so that the subgroups kept after closing differ from those a fresh
    // opening lists.
    QTest::mouseClick(groups()->viewport(), Qt::LeftButton, {}, rowCentre(groups(), 2));
    QTest::mouseClick(frmClassTerapeutica->findChild<QToolButton*>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    TestApp::processPostedEvents();
    QVERIFY(!frmClassTerapeutica);
    QVERIFY(!FormConsulta);
    QVERIFY(!DM->qrClassTera.isActive());
    // Only the groups' follow-up closes the subgroups: they stay on the last group.
    QVERIFY(DM->qrSubClassTera.isActive());
    // The query still stands on Antiarrítmicos, the first subgroup of Cardiologia.
    QCOMPARE(DM->qrSubClassTera.fieldText(QStringLiteral("SAT_NOME")), kCardiologia[0]);

    // The leftover rows must not show: the window starts again on the first group, with that
    // group's subgroups.
    open();
    QCOMPARE(groups()->currentIndex().row(), 0);
    QCOMPARE(column(subgroups()), kAnalgesicos);
    QCOMPARE(subgroups()->currentIndex().row(), 0);
}

void TestClassTerapeutica::splitterSharesTheHeight()
{
    auto* splitter = frmClassTerapeutica->findChild<QSplitter*>(QStringLiteral("Splitter1"));
    QVERIFY(splitter);
    QCOMPARE(splitter->handleWidth(), 3);
    QCOMPARE(splitter->widget(0)->objectName(), QStringLiteral("PanCabecalho"));
    QCOMPARE(splitter->widget(0)->height(), 177);
    // Both heights are taken before the drag, since the checks below compare changes and not
    // absolute sizes.
    const int groupsHeight = groups()->height();
    const int subgroupsHeight = subgroups()->height();

    QWidget* handle = splitter->handle(1);
    // The pointer goes from y = 1 to y = 41, a drag of 40 pixels, of which more than 30 must reach
    // the border.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 1));
    QTest::mouseMove(handle, QPoint(50, 41));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, 41));
    // The handle's grab area is wider than its three pixels, so the border follows the drag only roughly.
    const int moved = groups()->height() - groupsHeight;
    QVERIFY2(moved > 30, qPrintable(QString::number(moved)));
    // What the upper grid gains the lower one loses, pixel for pixel, and the window itself keeps
    // its size.
    QCOMPARE(subgroups()->height(), subgroupsHeight - moved);
    QCOMPARE(frmClassTerapeutica->size(), QSize(425, 424));
}

QTEST_MAIN(TestClassTerapeutica)
#include "TestClassTerapeutica.moc"
