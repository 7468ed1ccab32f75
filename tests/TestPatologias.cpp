/*
 * Drives the pathology lookup window of a running application with simulated keys and clicks, and
 * checks it against the products window it works with. One application on a fixture database is
 * shared by the tests; both windows are opened afresh before each test and closed after it.
 * Control goes back and forth: a drill-down in the list reloads the products window and minimises
 * the list, and the related button there reloads the list and brings it back. Results are read
 * from captions, grid rows, the SQL text and the global window pointers.
 */
#include "DataModule.h"
#include "DBGrid.h"
#include "MessageBoxWatcher.h"
#include "Patologias.h"
#include "Principal.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"
#include "TestApp.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QtTest>

namespace {

// Full list in accent-aware order: Artrite Isolada (nothing related), Cefaleia (related to enxaqueca and
// Febre), Éczema, enxaqueca (related to Cefaleia and Éczema), Febre, Gota (its related list fails). Sem
// Lab's laboratory row is missing.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'Medley');
INSERT INTO laboratorio VALUES (2, 'EMS');
INSERT INTO patologia VALUES (1, 'Cefaleia');
INSERT INTO patologia VALUES (2, 'enxaqueca');
INSERT INTO patologia VALUES (3, 'Éczema');
INSERT INTO patologia VALUES (4, 'Febre');
INSERT INTO patologia VALUES (5, 'Artrite Isolada');
INSERT INTO patologia VALUES (6, 'Gota');
INSERT INTO patologia_ver_tambem VALUES (1, 2);
INSERT INTO patologia_ver_tambem VALUES (4, 1);
INSERT INTO patologia_ver_tambem VALUES (3, 2);
INSERT INTO produto VALUES (1, 'Dorflex', 1);
INSERT INTO produto VALUES (2, 'Aspirina', 2);
INSERT INTO produto VALUES (3, 'Naramig', 1);
INSERT INTO produto VALUES (4, 'Sem Lab', 9);
INSERT INTO produto VALUES (5, 'Colchis', 2);
INSERT INTO produto_patologia VALUES (1, 1);
INSERT INTO produto_patologia VALUES (2, 1);
INSERT INTO produto_patologia VALUES (4, 1);
INSERT INTO produto_patologia VALUES (2, 4);
INSERT INTO produto_patologia VALUES (3, 2);
INSERT INTO produto_patologia VALUES (5, 6);
COMMIT;
SET TERM ^ ;
ALTER PROCEDURE pat_ver_tambem (codigo_patologia INTEGER)
RETURNS (pat_codigo INTEGER)
AS
BEGIN
    IF (codigo_patologia = 6) THEN
        pat_codigo = 1 / (codigo_patologia - 6);
    FOR SELECT pvt_codigo_rel FROM patologia_ver_tambem WHERE pvt_codigo_pat = :codigo_patologia
        UNION
        SELECT pvt_codigo_pat FROM patologia_ver_tambem WHERE pvt_codigo_rel = :codigo_patologia
        INTO :pat_codigo
    DO
        SUSPEND;
END^
SET TERM ; ^
)sql";

// Row numbers in the full list, in the order of kAll. They do not hold for a related list, where a
// row has to be looked up by its text.
enum Row { Artrite, Cefaleia, Eczema, Enxaqueca, Febre, Gota };
const QStringList kAll{QStringLiteral("Artrite Isolada"), QStringLiteral("Cefaleia"), QStringLiteral("Éczema"),
                       QStringLiteral("enxaqueca"),       QStringLiteral("Febre"),    QStringLiteral("Gota")};

// The SQL constants are compared character by character with what the program sends. The tests
// also check their lengths, so an accidental edit of a literal here shows up on its own.
const QString kSqlAll = QStringLiteral(
    "Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Order BY Patologia.pat_descricao");
// Ends inside three open parentheses: a test appends the code and closes them, as in "1)))" for
// Cefaleia.
const QString kSqlRelated = QStringLiteral("Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Where "
                                           "(Patologia.pat_codigo = Any ( Select PAT_CODIGO From PAT_VER_TAMBEM(");
// The inner join on Laboratorio drops a product whose laboratory row does not exist, which is why
// Sem Lab never appears among the expected products.
const QString kSqlPrefix = QStringLiteral(
    "Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join Laboratorio on "
    "(Laboratorio.lab_codigo = Produto.pro_codigo_lab) Inner Join produto_patologia on "
    "(produto_patologia.prp_codigo_pro = Produto.pro_codigo) Where (produto_patologia.prp_codigo_pat = ");
const QString kSqlSuffix = QStringLiteral(") Order By Produto.pro_nome");

// The related query has no Order By, so its rows are sorted before comparing. The sort goes by
// character code: "Febre" comes before "enxaqueca", and "Éczema" after "Cefaleia".
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Qt Test runs the private slots in the order declared, with init and cleanup around each test and
// each of its data rows. A slot ending in _data supplies the rows for the test of the same name.
class TestPatologias : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensWithFullListAndSearches();
    void drillDownRemembersThePathology_data();
    void drillDownRemembersThePathology();
    void relatedListsAndBackToAll();
    void emptyRelatedList();
    void failedRelatedListLeavesTheWindowDown();
    void closingHidesTheRelatedButton_data();
    void closingHidesTheRelatedButton();
    void drillDownRecreatesAClosedProductsWindow();
    void failedDrillDownKeepsThePathologyAndTheWindow();

private:
    // The controls are looked up by object name on each call, since the window is destroyed and
    // recreated between tests. frmPatologias must not be null here.
    DBGrid* grid() const { return frmPatologias->findChild<DBGrid*>(QStringLiteral("grdPatologias")); }
    QLineEdit* search() const { return frmPatologias->findChild<QLineEdit*>(QStringLiteral("LocPat")); }
    QToolButton* todas() const { return frmPatologias->findChild<QToolButton*>(QStringLiteral("SpeedButton1")); }
    void doubleClickRow(int row) const;
    void clickRelated() const;
    /// What the user sees after drilling into Cefaleia: its products under its caption, the pathology
    /// remembered, the related button shown, this window minimised.
    void checkCefaleiaInProducts() const;

    std::unique_ptr<TestApp> m_app;
    // Collects the message boxes of the whole run. A test that expects a box must clear the list
    // itself, or cleanup reports it as unexpected.
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

// A failure here keeps all the tests from running. The watcher is created first, so it is already
// in place while the application starts.
void TestPatologias::initTestCase()
{
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_app = std::make_unique<TestApp>(QString::fromUtf8(kFixture));
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    QVERIFY(m_app->show());
}

// The order matters: the pathology window is opened last, so each test starts with it as the
// active child and the products window behind it.
void TestPatologias::init()
{
    m_boxes->boxes.clear();
    TestApp::refocusMainWindow();
    frmPrincipal->Consul_ProdutosExecute();
    frmPrincipal->Consul_PatologiaExecute();
    QVERIFY(frmProdutos && frmPatologias);
    QVERIFY(grid() && search() && todas());
}

// Leaves no child window to the next test. It goes through frmPrincipal, so a test that replaces
// the application must have a new one running when it ends.
void TestPatologias::cleanup()
{
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        window->close();
    }
    // Closing finishes through posted events, so these are processed before the global pointers
    // are checked for null.
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos && !frmPatologias && !frmPrincipioAtivo && !FormConsulta);
    // QFAIL returns at once, so only the first leftover box is reported.
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        QFAIL(qPrintable(QStringLiteral("unexpected message box: ") + box.text));
    }
}

// Clicks in the middle of the row's first cell, in viewport coordinates. In an empty list the
// index is invalid, and the click falls where there is no row.
void TestPatologias::doubleClickRow(int row) const
{
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {},
                       grid()->visualRect(grid()->model()->index(row, 0)).center());
}

// A failed check returns only from this helper: the test is marked as failed, but its caller goes
// on.
void TestPatologias::checkCefaleiaInProducts() const
{
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Pat. Cefaleia"));
    // Three products are linked to code 1: Dorflex, Aspirina and Sem Lab. Sem Lab points to
    // laboratory 9, which does not exist, so the join leaves two, ordered by name.
    QCOMPARE(productRows(), (QStringList{"Aspirina | EMS", "Dorflex | Medley"}));
    QCOMPARE(frmProdutos->CodPatologia, QStringLiteral("1"));
    QCOMPARE(frmProdutos->DescPatologia, QStringLiteral("Cefaleia"));
    QVERIFY(frmProdutos->btnPatologias()->isVisible());
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
    QVERIFY(frmPatologias->isMinimizedChild());
}

// Call it after a drill-down, which is what makes the button visible.
void TestPatologias::clickRelated() const
{
    QTest::mouseClick(frmProdutos->btnPatologias(), Qt::LeftButton);
}

void TestPatologias::opensWithFullListAndSearches()
{
    QCOMPARE(kSqlAll.size(), 100);
    QCOMPARE(frmPatologias->objectName(), QStringLiteral("frmPatologias"));
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Patologias"));
    QCOMPARE(frmPatologias->size(), QSize(393, 385));
    QCOMPARE(FormConsulta, frmPatologias);
    QCOMPARE(activeChildName(), QStringLiteral("frmPatologias"));
    QCOMPARE(search()->geometry(), QRect(52, 6, 221, 21));
    QCOMPARE(QApplication::focusWidget(), search());
    QCOMPARE(todas()->text(), QStringLiteral("Todas as Patologias"));
    QCOMPARE(todas()->geometry(), QRect(280, 6, 105, 22));
    QVERIFY(!frmPatologias->findChild<QToolButton*>(QStringLiteral("SpeedButton2")));
    QCOMPARE(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Patologias"));
    QCOMPARE(DM->qrPatologias.sql(), QStringList{kSqlAll});
    QCOMPARE(column(grid()), kAll);
    QCOMPARE(grid()->currentIndex().row(), 0);

    // Accents do not count: E stops at Éczema, EN goes on to the lower-case enxaqueca, ENZ finds nothing.
    QTest::keyClick(search(), Qt::Key_E);
    // The key arrives as a lower-case letter and the box turns it into a capital.
    QCOMPARE(search()->text(), QStringLiteral("E"));
    QCOMPARE(grid()->currentIndex().row(), int(Eczema));
    QTest::keyClick(search(), Qt::Key_N);
    QCOMPARE(grid()->currentIndex().row(), int(Enxaqueca));
    QTest::keyClick(search(), Qt::Key_Z);
    // A search without a match leaves the current row alone.
    QCOMPARE(grid()->currentIndex().row(), int(Enxaqueca));
    QTest::keyClick(search(), Qt::Key_Backspace);
    QCOMPARE(grid()->currentIndex().row(), int(Enxaqueca));
    QTest::keyClick(search(), Qt::Key_Backspace);
    // The shorter text is searched from the top again: E goes back up from enxaqueca to Éczema.
    QCOMPARE(grid()->currentIndex().row(), int(Eczema));
    // The empty box leaves the row where E put it.
    QTest::keyClick(search(), Qt::Key_Backspace);
    QVERIFY(search()->text().isEmpty());
    QCOMPARE(grid()->currentIndex().row(), int(Eczema));
    QTest::keyClicks(search(), QStringLiteral("c"));
    // Cefaleia stands above Éczema, so this also shows that the search does not only go forward
    // from the current row.
    QCOMPARE(grid()->currentIndex().row(), int(Cefaleia));

    // Enter in the search box does not drill down, unlike Enter in the grid: the products window
    // keeps its general list.
    QTest::keyClick(search(), Qt::Key_Return);
    QVERIFY(!frmPatologias->isMinimizedChild());
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QVERIFY(!frmProdutos->btnPatologias()->isVisible());
}

void TestPatologias::drillDownRemembersThePathology_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("double-click on the row") << false;
    QTest::newRow("search then Enter in the grid") << true;
}

void TestPatologias::drillDownRemembersThePathology()
{
    QFETCH(bool, byEnter);
    QCOMPARE(kSqlPrefix.size(), 285);
    QCOMPARE(kSqlSuffix.size(), 27);
    // Kept to show below that the drill-down reuses the open products window instead of creating
    // another.
    TfrmProdutos* products = frmProdutos;
    if (byEnter) {
        // The list opens on row 0, Artrite Isolada; typing CE moves it to Cefaleia, the row that
        // Enter in the grid then takes.
        QTest::keyClicks(search(), QStringLiteral("CE"));
        QTest::keyClick(grid(), Qt::Key_Return);
    } else {
        doubleClickRow(Cefaleia);
    }

    QCOMPARE(frmProdutos, products);
    QCOMPARE(frmProdutos->SqlProdutos, kSqlPrefix + QStringLiteral("1") + kSqlSuffix);
    checkCefaleiaInProducts();
    // The minimised list still counts as the open lookup.
    QCOMPARE(FormConsulta, frmPatologias);
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Patologias"));
    QCOMPARE(grid()->currentIndex().row(), int(Cefaleia));
}

void TestPatologias::relatedListsAndBackToAll()
{
    QCOMPARE(kSqlRelated.size(), 142);
    doubleClickRow(Cefaleia);
    clickRelated();
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Outras Pat. Relacionadas a Cefaleia"));
    QVERIFY(!frmPatologias->isMinimizedChild());
    QCOMPARE(activeChildName(), QStringLiteral("frmPatologias"));
    QCOMPARE(DM->qrPatologias.sql(), QStringList{kSqlRelated + QStringLiteral("1)))")});
    // The relation is read in both directions: for code 1, the pair (1, 2) gives enxaqueca and the
    // pair (4, 1) gives Febre.
    QCOMPARE(sorted(column(grid())), (QStringList{"Febre", "enxaqueca"}));
    QCOMPARE(grid()->currentIndex().row(), 0);
    QCOMPARE(FormConsulta, frmPatologias);
    // The products window keeps what it had.
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Pat. Cefaleia"));
    QCOMPARE(frmProdutos->CodPatologia, QStringLiteral("1"));

    // A drill-down from the related list moves the remembered pathology and keeps the list.
    doubleClickRow(int(column(grid()).indexOf(QStringLiteral("enxaqueca"))));
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Pat. enxaqueca"));
    QCOMPARE(productRows(), QStringList{"Naramig | Medley"});
    QCOMPARE(frmProdutos->CodPatologia, QStringLiteral("2"));
    QCOMPARE(frmProdutos->DescPatologia, QStringLiteral("enxaqueca"));
    QVERIFY(frmPatologias->isMinimizedChild());
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Outras Pat. Relacionadas a Cefaleia"));

    clickRelated();
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Outras Pat. Relacionadas a enxaqueca"));
    // For code 2, both pairs are found from their second column: (1, 2) gives Cefaleia and (3, 2)
    // gives Éczema.
    QCOMPARE(sorted(column(grid())), (QStringList{"Cefaleia", "Éczema"}));

    // Text that matches nothing is typed first, to show that the return to the full list resets
    // the row but leaves the search box as it was.
    QTest::keyClicks(search(), QStringLiteral("zz"));
    QTest::mouseClick(todas(), Qt::LeftButton);
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Patologias"));
    QCOMPARE(DM->qrPatologias.sql(), QStringList{kSqlAll});
    QCOMPARE(column(grid()), kAll);
    QCOMPARE(grid()->currentIndex().row(), 0);
    QCOMPARE(search()->text(), QStringLiteral("ZZ"));
    QVERIFY(frmProdutos->btnPatologias()->isVisible());
}

void TestPatologias::emptyRelatedList()
{
    // The list opens on its first row, so Enter takes Artrite Isolada, which has neither products
    // nor related pathologies.
    QTest::keyClick(grid(), Qt::Key_Return);
    QCOMPARE(frmProdutos->DescPatologia, kAll[Artrite]);
    QVERIFY(productRows().isEmpty());
    clickRelated();
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Outras Pat. Relacionadas a Artrite Isolada"));
    QVERIFY(column(grid()).isEmpty());
    QVERIFY(!frmPatologias->isMinimizedChild());

    // A drill-down sets this caption before anything else can fail, so a marker text that survives
    // proves that none was started.
    frmProdutos->setWindowTitle(QStringLiteral("unchanged"));
    doubleClickRow(0);
    // A double-click on the column header must not count as one on a row.
    QTest::mouseDClick(grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QTest::keyClick(grid(), Qt::Key_Return);
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("unchanged"));
    QVERIFY(!frmPatologias->isMinimizedChild());

    QTest::mouseClick(todas(), Qt::LeftButton);
    QCOMPARE(column(grid()), kAll);
}

// For code 6 the fixture's procedure divides by 6 - 6, so the related query fails in the database.
// The drill-down into Gota does not use the procedure and still works.
void TestPatologias::failedRelatedListLeavesTheWindowDown()
{
    doubleClickRow(Gota);
    QCOMPARE(productRows(), QStringList{"Colchis | EMS"});
    clickRelated();

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].icon, QMessageBox::Critical);
    // The box was expected; left in the list, it would make cleanup fail.
    m_boxes->boxes.clear();
    // The caption was already set; the list stays closed and the window is neither shown nor restored.
    QCOMPARE(frmPatologias->windowTitle(), QStringLiteral("Outras Pat. Relacionadas a Gota"));
    QVERIFY(column(grid()).isEmpty());
    QVERIFY(frmPatologias->isMinimizedChild());
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
}

void TestPatologias::closingHidesTheRelatedButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close";
    QTest::newRow("another lookup opens") << "other";
    QTest::newRow("close box with the products window closed") << "without products";
}

// However the pathology window goes away, its query must be closed and the related button hidden,
// while the products window keeps its caption.
void TestPatologias::closingHidesTheRelatedButton()
{
    QFETCH(QString, how);
    doubleClickRow(Febre);
    QVERIFY(frmProdutos->btnPatologias()->isVisible());

    if (how == QLatin1String("other")) {
        // Opening another lookup closes the current one, with no explicit close here.
        frmPrincipal->Consul_PrincipioAtivoExecute();
    } else {
        if (how == QLatin1String("without products")) {
            // With the products window gone first, the pathology window has to close while
            // frmProdutos is null.
            frmProdutos->closeChild();
            TestApp::processPostedEvents();
            QVERIFY(!frmProdutos);
        }
        frmPatologias->closeChild();
    }
    TestApp::processPostedEvents();
    QVERIFY(!frmPatologias);
    QVERIFY(!DM->qrPatologias.isActive());
    if (frmProdutos) {
        QVERIFY(!frmProdutos->btnPatologias()->isVisible());
        QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Pat. Febre"));
    }
}

void TestPatologias::drillDownRecreatesAClosedProductsWindow()
{
    doubleClickRow(Febre);
    frmProdutos->closeChild();
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos);

    // The list was left minimised by the first drill-down; the menu action restores it.
    frmPrincipal->Consul_PatologiaExecute();
    QVERIFY(!frmPatologias->isMinimizedChild());
    doubleClickRow(Cefaleia);
    // Checked before the helper, which dereferences the pointer.
    QVERIFY(frmProdutos);
    checkCefaleiaInProducts();
}

void TestPatologias::failedDrillDownKeepsThePathologyAndTheWindow()
{
    // A database whose pathology links are missing: the list opens, the drill-down's reload fails.
    m_app.reset();
    // The old application is reset first because the assignment alone would build the new one
    // while the old one still existed. The added statements run after the whole fixture.
    m_app = std::make_unique<TestApp>(QString::fromUtf8(kFixture) +
                                      QStringLiteral("\nCOMMIT;\nDROP TABLE produto_patologia;\n"));
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    QVERIFY(m_app->show());
    frmPrincipal->Consul_PatologiaExecute();
    // The products window is already there, opened by the main window's first show. Code 4 and
    // Febre differ from the row clicked below, so any overwriting would be noticed.
    frmProdutos->CodPatologia = QStringLiteral("4");
    frmProdutos->DescPatologia = QStringLiteral("Febre");

    doubleClickRow(Cefaleia);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].icon, QMessageBox::Critical);
    m_boxes->boxes.clear();
    // Caption and text were set before the reload; nothing after it happened.
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Pat. Cefaleia"));
    // The new SQL is kept although running it failed, while the remembered pathology is still the
    // earlier one.
    QCOMPARE(frmProdutos->SqlProdutos, kSqlPrefix + QStringLiteral("1") + kSqlSuffix);
    QCOMPARE(frmProdutos->CodPatologia, QStringLiteral("4"));
    QCOMPARE(frmProdutos->DescPatologia, QStringLiteral("Febre"));
    QVERIFY(!frmProdutos->btnPatologias()->isVisible());
    QVERIFY(!frmPatologias->isMinimizedChild());

    // The other tests share the full fixture.
    m_app.reset();
    // cleanup also needs this application, since it closes the windows through frmPrincipal.
    m_app = std::make_unique<TestApp>(QString::fromUtf8(kFixture));
    QVERIFY(m_app->show());
}

// Supplies main with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestPatologias)
#include "TestPatologias.moc"
