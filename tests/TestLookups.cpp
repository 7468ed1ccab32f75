/*
 * Runs one set of checks over three lookup windows: laboratories, active ingredients and similar
 * drugs. Each entry of kKinds holds what differs between them, and most tests get an index into it
 * as their data row. The path followed is open the window, search by typing, drill down, and
 * compare the title, SQL and rows of the products window. One running program serves many tests:
 * init() starts it when there is none and reopens the products window, and cleanup() closes all
 * child windows. Tests that need other data set m_ownFixture, so that their program is discarded
 * afterwards.
 */
#include "DataModule.h"
#include "DBGrid.h"
#include "Laboratorios.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"
#include "Similares.h"
#include "TestApp.h"
#include "WindowProbe.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QtTest>

namespace {

// Each catalogue lists, in name order, an accented name, a lower-case one, the row that "AS" finds and one
// more; byte order would put them the other way round. The "AS" rows have negative codes, pasted with their
// sign. Fantasma's laboratory row is missing, so no drill-down lists it.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (21, 'Ábaco Farma');
INSERT INTO laboratorio VALUES (22, 'aché');
INSERT INTO laboratorio VALUES (-5, 'Astra');
INSERT INTO laboratorio VALUES (24, 'Bayer');
INSERT INTO sal VALUES (31, 'Ácido Fólico');
INSERT INTO sal VALUES (32, 'amoxicilina');
INSERT INTO sal VALUES (-33, 'Astemizol');
INSERT INTO sal VALUES (34, 'Dipirona');
INSERT INTO "SIMILAR" VALUES (41, 'Ácido Acetilsalicílico', 24);
INSERT INTO "SIMILAR" VALUES (42, 'amoxil', 22);
INSERT INTO "SIMILAR" VALUES (-43, 'Aspirina', 24);
INSERT INTO "SIMILAR" VALUES (44, 'Novalgina Ref', 0);
INSERT INTO produto VALUES (101, 'Zyrtec', -5);
INSERT INTO produto VALUES (102, 'Bactrim', -5);
INSERT INTO produto VALUES (103, 'Novalgina', 24);
INSERT INTO produto VALUES (104, 'Aché Gel', 22);
INSERT INTO produto VALUES (105, 'Fantasma', 77);
INSERT INTO produto VALUES (106, 'Folacin', 21);
INSERT INTO produto_sal VALUES (101, -33);
INSERT INTO produto_sal VALUES (104, -33);
INSERT INTO produto_sal VALUES (105, -33);
INSERT INTO produto_sal VALUES (106, 31);
INSERT INTO produto_sal VALUES (103, 34);
INSERT INTO produto_similar VALUES (102, -43);
INSERT INTO produto_similar VALUES (103, -43);
INSERT INTO produto_similar VALUES (105, -43);
INSERT INTO produto_similar VALUES (101, 42);
INSERT INTO produto_similar VALUES (106, 41);
)sql";

// Its first character closes the parenthesis left open at the end of each sqlPrefix. For
// laboratory Astra the text ends in "(Produto.pro_codigo_lab = -5) Order By Produto.pro_nome".
const QString kSuffix = QStringLiteral(") Order By Produto.pro_nome");

// Describes one lookup window: how to open and find it, and what it must show. Texts, codes and
// row positions have to agree with kFixture.
struct Kind
{
    const char* window;
    void (TfrmPrincipal::*opener)();
    // A function and not a stored pointer, because the global it reads changes each time the
    // window is opened or closed.
    TChildForm* (*reference)();
    // A pointer to a member of TDM, applied to the current DM when used, so it stays valid when
    // another program instance is started.
    Query TDM::*query;
    QString caption;
    QSize clientSize;
    const char* searchBox;
    const char* grid;
    bool hasFechar;
    QStringList titles;
    // In the order of the list. Index 0 is the accented name and index 2 the row that "AS" finds;
    // the tests rely on both positions.
    QStringList names;
    QString asCode; // the code of the row that "AS" finds
    QString captionPrefix;
    QString sqlPrefix;
    int sqlPrefixLength;
    // In product name order, as the SQL sorts them: Bactrim comes before Zyrtec although its code,
    // 102, is the higher one.
    QStringList asProducts; // "product | laboratory"
};

// The position matters: failedReloadStopsTheDrillDown() takes the similar drugs as kKinds[2]. A
// new entry needs fixture rows with the same pattern, with the "AS" name third and a first row
// that leads to Folacin.
const Kind kKinds[] = {
    {"frmLaboratorios",
     &TfrmPrincipal::Consul_LaboratoriosExecute,
     [] { return static_cast<TChildForm*>(frmLaboratorios); },
     &TDM::qrLaboratorios,
     QStringLiteral("Laboratórios"),
     QSize(354, 385),
     "LocLab",
     "grdLaboratorios",
     false,
     {QStringLiteral("Laboratórios")},
     {QStringLiteral("Ábaco Farma"), QStringLiteral("aché"), QStringLiteral("Astra"), QStringLiteral("Bayer")},
     QStringLiteral("-5"),
     QStringLiteral("Produtos Zelquimo - Lab. "),
     QStringLiteral(
         "Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join "
         "Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) Where (Produto.pro_codigo_lab = "),
     187,
     {QStringLiteral("Bactrim | Astra"), QStringLiteral("Zyrtec | Astra")}},
    {"frmPrincipioAtivo",
     &TfrmPrincipal::Consul_PrincipioAtivoExecute,
     [] { return static_cast<TChildForm*>(frmPrincipioAtivo); },
     &TDM::qrPrincipioAtivo,
     QStringLiteral("Principio Ativo"),
     QSize(354, 385),
     "LocPrincipioAtivo",
     "grdPrincipioAtivo",
     true,
     {QStringLiteral("Principio Ativo")},
     {QStringLiteral("Ácido Fólico"), QStringLiteral("amoxicilina"), QStringLiteral("Astemizol"),
      QStringLiteral("Dipirona")},
     QStringLiteral("-33"),
     QStringLiteral("Produtos Zelquimo - Principio Ativo "),
     QStringLiteral("Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join "
                    "Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) Inner Join Produto_Sal on "
                    "(Produto_Sal.psa_codigo_pro = produto.pro_codigo) Where (produto_sal.psa_codigo_sal = "),
     267,
     {QStringLiteral("Aché Gel | aché"), QStringLiteral("Zyrtec | Astra")}},
    {"frmSimilares",
     &TfrmPrincipal::Consul_SimilaresExecute,
     [] { return static_cast<TChildForm*>(frmSimilares); },
     &TDM::qrSimilares,
     QStringLiteral("Similares"),
     QSize(459, 385),
     "LocSimilar",
     "grade",
     true,
     {QStringLiteral("Similares"), QStringLiteral("Laboratório")},
     {QStringLiteral("Ácido Acetilsalicílico"), QStringLiteral("amoxil"), QStringLiteral("Aspirina"),
      QStringLiteral("Novalgina Ref")},
     QStringLiteral("-43"),
     QStringLiteral("Produtos Zelquimo - Similar/Ref.: "),
     QStringLiteral("Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join "
                    "Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) Inner Join produto_similar on "
                    "(produto_similar.psi_codigo_pro = produto.pro_codigo) Where (produto_similar.psi_codigo_sim = "),
     279,
     {QStringLiteral("Bactrim | Astra"), QStringLiteral("Novalgina | Bayer")}},
};

// Every first row (Ábaco Farma, Ácido Fólico, Ácido Acetilsalicílico) leads to this one product.
const QStringList kFirstRowProducts{QStringLiteral("Folacin | Ábaco Farma")};

// Passes the index and not the entry itself; the test then reads kKinds[kind]. The window's name
// becomes the row's name, so a failure tells which window it concerns.
void addKindRows()
{
    QTest::addColumn<int>("kind");
    for (int i = 0; i < int(std::size(kKinds)); ++i) {
        QTest::newRow(kKinds[i].window) << i;
    }
}

// Read from the model, so this is the model's column order, whatever the view does with its
// columns.
QStringList titles(const QAbstractItemView* grid)
{
    QStringList texts;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        texts << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    return texts;
}

// The letters of a name as a user types them without accents: ÁCI as ACI.
QString unaccented(const QString& name)
{
    QString letters;
    // Decomposing splits Á into A and a combining accent, and the accent is then dropped as a
    // non-spacing mark. "Ába" becomes "ABA".
    for (const QChar c : name.toUpper().normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            letters += c;
        }
    }
    return letters;
}

// visualRect() gives viewport coordinates, so the event goes to the viewport and not to the grid
// itself. The row must be scrolled into view for the point to hit it.
void doubleClickRow(QAbstractItemView* grid, int row)
{
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
}

} // namespace

class TestLookups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensWithListInNameOrder_data() { addKindRows(); }
    void opensWithListInNameOrder();
    void searchMovesTheCurrentRowAsTyped_data() { addKindRows(); }
    void searchMovesTheCurrentRowAsTyped();
    void drillDownListsTheRowsProducts_data();
    void drillDownListsTheRowsProducts();
    void drillDownCreatesAClosedProductsWindow_data() { addKindRows(); }
    void drillDownCreatesAClosedProductsWindow();
    void drillDownFromAnEmptyListDoesNothing_data() { addKindRows(); }
    void drillDownFromAnEmptyListDoesNothing();
    void failedReloadStopsTheDrillDown();
    void closingAndReopeningStartsAfresh_data() { addKindRows(); }
    void closingAndReopeningStartsAfresh();

private:
    /// Starts the program on the fixture; false, with the test failed, when it could not start.
    bool startApp(const QString& fixture);
    // Does what the menu command does, so it also restores the window when it is already open but
    // minimised. The pointer returned is good until the window closes.
    TChildForm* open(const Kind& kind);

    // Kept from one test to the next; null tells init() to start the program.
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    // Set before startApp(), so that cleanup() discards the special program and the next test gets
    // the normal fixture again.
    bool m_ownFixture = false;
};

// One watcher serves all the tests, so init() has to empty its list each time.
void TestLookups::initTestCase()
{
    m_boxes = std::make_unique<MessageBoxWatcher>();
}

void TestLookups::init()
{
    m_boxes->boxes.clear();
    TestApp::refocusMainWindow();
    if (!m_app) {
        QVERIFY(startApp(QString::fromUtf8(kFixture)));
    }
    // As at start-up: the products window lists everything before any lookup opens.
    frmPrincipal->Consul_ProdutosExecute();
    QVERIFY(frmProdutos);
}

// Closing the windows must leave all their pointers and FormConsulta null, which is checked while
// the program still runs. The program itself is destroyed just for tests that brought their own
// data.
void TestLookups::cleanup()
{
    // subWindowList() returns a list of its own, so closing windows does not disturb the loop.
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        window->close();
    }
    // The closed windows go away through posted events; the null checks below would come too early
    // without this.
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos && !frmLaboratorios && !frmPrincipioAtivo && !frmSimilares);
    QVERIFY(!FormConsulta);
    if (m_ownFixture) {
        m_app.reset();
        m_ownFixture = false;
    }
    // Boxes a test expects it takes out itself: anything left is an error nobody expected.
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        QFAIL(qPrintable(QStringLiteral("unexpected message box: ") + box.text));
    }
}

// The old program is destroyed before the new one is built. A plain assignment would build the
// second while the first still existed, and both use the same global window pointers.
bool TestLookups::startApp(const QString& fixture)
{
    m_app.reset();
    m_app = std::make_unique<TestApp>(fixture);
    // QVERIFY leaves the enclosing function with a plain return, which does not compile in a
    // function returning bool. The lambda gives it a void function to leave, and
    // currentTestFailed() then tells whether a check failed.
    [&] {
        QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
        QVERIFY(m_app->show());
    }();
    if (QTest::currentTestFailed()) {
        // The next test starts it again rather than use a program that did not start.
        m_app.reset();
        return false;
    }
    return true;
}

TChildForm* TestLookups::open(const Kind& kind)
{
    (frmPrincipal->*kind.opener)();
    return kind.reference();
}

// Covers a freshly opened window: size, font, focus in the empty search box, column titles, names
// in order and the first row current.
void TestLookups::opensWithListInNameOrder()
{
    QFETCH(int, kind);
    const Kind& k = kKinds[kind];
    TChildForm* window = open(k);
    QVERIFY(window);
    QCOMPARE(window->objectName(), QLatin1String(k.window));
    QCOMPARE(window->windowTitle(), k.caption);
    QCOMPARE(window->size(), k.clientSize);
    QCOMPARE(window->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(activeChildName(), QLatin1String(k.window));
    QVERIFY(!window->isMinimizedChild());

    auto* search = window->findChild<QLineEdit*>(QLatin1String(k.searchBox));
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));
    QVERIFY(search && grid);
    QCOMPARE(search->geometry().topLeft(), QPoint(52, 6));
    QVERIFY(search->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), search);
    QCOMPARE(titles(grid), k.titles);
    QCOMPARE(column(grid, 0), k.names);
    QCOMPARE(grid->currentIndex().row(), 0);
    // Of the three windows, just the similar drugs have a second column.
    if (k.titles.size() > 1) {
        // The similar drug's laboratory; Novalgina Ref names none that exists.
        QCOMPARE(column(grid, 1), (QStringList{"Bayer", "aché", "Bayer", ""}));
    }

    auto* fechar = window->findChild<QToolButton*>(QStringLiteral("SpeedButton2"));
    // Compares presence both ways, so a button on the laboratories window, which must have none,
    // fails as well.
    QCOMPARE(fechar != nullptr, k.hasFechar);
    if (fechar) {
        QCOMPARE(fechar->text(), QStringLiteral("Fechar"));
        QCOMPARE(fechar->size(), QSize(65, 22));
        QVERIFY(!fechar->icon().isNull());
        // Without keyboard focus, the button does not take it from the search box when clicked.
        QCOMPARE(fechar->focusPolicy(), Qt::NoFocus);
    }
}

// Follows the current row while the text changes. "A" stays on the accented first row, "AS" passes
// two names and reaches row 2, and the typed letters appear in capitals.
void TestLookups::searchMovesTheCurrentRowAsTyped()
{
    QFETCH(int, kind);
    const Kind& k = kKinds[kind];
    TChildForm* window = open(k);
    auto* search = window->findChild<QLineEdit*>(QLatin1String(k.searchBox));
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));

    // Accents do not count: the accented first name begins with A.
    QTest::keyClick(search, Qt::Key_A);
    QCOMPARE(search->text(), QStringLiteral("A"));
    QCOMPARE(grid->currentIndex().row(), 0);
    QTest::keyClicks(search, QStringLiteral("s"));
    QCOMPARE(search->text(), QStringLiteral("AS"));
    QCOMPARE(grid->currentIndex().row(), 2);

    // No name begins with "ASX": the text is kept and the current row stays where the last match
    // put it.
    QTest::keyClick(search, Qt::Key_X);
    QCOMPARE(search->text(), QStringLiteral("ASX"));
    QCOMPARE(grid->currentIndex().row(), 2);

    // Each change searches again from the first row.
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(search->text(), QStringLiteral("A"));
    QCOMPARE(grid->currentIndex().row(), 0);

    QTest::keyClick(search, Qt::Key_Backspace);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(grid->currentIndex().row(), 0);

    // An accent typed on a name stored without one, and the accented name reached by its bare letters.
    QTest::sendKeyEvent(QTest::Click, search, Qt::Key_Aacute, QStringLiteral("á"), Qt::NoModifier);
    QTest::keyClick(search, Qt::Key_S);
    QCOMPARE(search->text(), QStringLiteral("ÁS"));
    QCOMPARE(grid->currentIndex().row(), 2);
    search->clear();
    // For the laboratories this types "ABA", for the other two windows "ACI".
    QTest::keyClicks(search, unaccented(k.names[0].left(3)));
    QCOMPARE(grid->currentIndex().row(), 0);
    search->clear();

    // Enter in the search box is no drill-down.
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(!window->isMinimizedChild());
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    // The products window must still hold its full-list SQL, which shows that Enter touched
    // neither title nor query.
    QCOMPARE(frmProdutos->SqlProdutos, TfrmProdutos::kSqlTodos);
}

// Two rows for each window, six in all, since the double-click and the Enter key are separate ways
// into the same drill-down.
void TestLookups::drillDownListsTheRowsProducts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("byEnter");
    for (int i = 0; i < int(std::size(kKinds)); ++i) {
        QTest::addRow("%s, double-click on the row", kKinds[i].window) << i << false;
        QTest::addRow("%s, search then Enter in the grid", kKinds[i].window) << i << true;
    }
}

void TestLookups::drillDownListsTheRowsProducts()
{
    QFETCH(int, kind);
    QFETCH(bool, byEnter);
    const Kind& k = kKinds[kind];
    // The lengths guard the expected texts themselves against an accidental edit. For the
    // laboratories the full SQL is 187 characters, 2 for "-5" and 27 for the suffix, 216 in all.
    QCOMPARE(k.sqlPrefix.size(), k.sqlPrefixLength);
    QCOMPARE(kSuffix.size(), 27);

    TfrmProdutos* products = frmProdutos;
    TChildForm* window = open(k);
    auto* search = window->findChild<QLineEdit*>(QLatin1String(k.searchBox));
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));
    if (byEnter) {
        // The search puts the current row on index 2, the same row that the other branch
        // double-clicks, so both share the checks below.
        QTest::keyClicks(search, QStringLiteral("AS"));
        QTest::keyClick(grid, Qt::Key_Return);
    } else {
        doubleClickRow(grid, 2);
    }

    // The open products window is reused, not replaced.
    QCOMPARE(frmProdutos, products);
    QCOMPARE(frmProdutos->windowTitle(), k.captionPrefix + k.names[2]);
    QCOMPARE(frmProdutos->SqlProdutos, k.sqlPrefix + k.asCode + kSuffix);
    QCOMPARE(productRows(), k.asProducts);
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
    QVERIFY(window->isMinimizedChild());
    QCOMPARE(FormConsulta, window);
    QCOMPARE(grid->currentIndex().row(), 2);
    // A double-click leaves the search box empty, and a drill-down does not clear what was typed.
    QCOMPARE(search->text(), byEnter ? QStringLiteral("AS") : QString());

    // Brought back, the window drills from another row and replaces both caption and list.
    open(k);
    QVERIFY(!window->isMinimizedChild());
    // The click makes row 0 current. The key below is the keypad's Enter, which has a different
    // code from the Return key used above, so both are covered.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QTest::keyClick(grid, Qt::Key_Enter);
    QCOMPARE(frmProdutos->windowTitle(), k.captionPrefix + k.names[0]);
    QCOMPARE(productRows(), kFirstRowProducts);
    QVERIFY(window->isMinimizedChild());
}

// A drill-down must work when the user has closed the products window: it creates a new one that
// shows the row's products, not the full list.
void TestLookups::drillDownCreatesAClosedProductsWindow()
{
    QFETCH(int, kind);
    const Kind& k = kKinds[kind];
    TChildForm* window = open(k);
    frmProdutos->closeChild();
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos);

    // The title row drills into the current row, here the first.
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));
    // The header has a viewport of its own; the point lies within the title of the first column.
    QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QVERIFY(frmProdutos);
    QCOMPARE(frmProdutos->windowTitle(), k.captionPrefix + k.names[0]);
    QCOMPARE(productRows(), kFirstRowProducts);
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
    QVERIFY(window->isMinimizedChild());
}

// Products is closed first, so that a drill-down that ran in spite of the empty list would show
// itself by creating the window. Double-clicks on the empty area and the title row are tried, and
// then Return.
void TestLookups::drillDownFromAnEmptyListDoesNothing()
{
    QFETCH(int, kind);
    const Kind& k = kKinds[kind];
    m_ownFixture = true;
    QVERIFY(startApp(QString()));
    frmProdutos->closeChild();
    TestApp::processPostedEvents();

    TChildForm* window = open(k);
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));
    QVERIFY(column(grid).isEmpty());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(!frmProdutos);
    QVERIFY(!window->isMinimizedChild());
    QCOMPARE(activeChildName(), QLatin1String(k.window));
}

void TestLookups::failedReloadStopsTheDrillDown()
{
    // The similar drugs list, but not the link table that their drill-down joins.
    m_ownFixture = true;
    // The COMMIT ends the transaction of the inserts before the table is dropped. The similar
    // drugs can still be listed, so the failure comes from the drill-down's query and not from
    // opening the window.
    QVERIFY(startApp(QString::fromUtf8(kFixture) + QStringLiteral("\nCOMMIT;\nDROP TABLE produto_similar;\n")));
    const Kind& k = kKinds[2];
    TChildForm* window = open(k);
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));
    doubleClickRow(grid, 2);

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].icon, QMessageBox::Critical);
    // In Portuguese alone; the engine's text naming PRODUTO_SIMILAR is in the log.
    QCOMPARE(m_boxes->boxes[0].text,
             QStringLiteral("O banco de dados não tem uma tabela, coluna ou procedimento que o programa usa."));
    // Taken out here because cleanup() fails the test for any box still in the list.
    m_boxes->boxes.clear();

    // Caption and text were set before the reload; the lookup window stays as it was.
    QCOMPARE(frmProdutos->windowTitle(), k.captionPrefix + k.names[2]);
    QCOMPARE(frmProdutos->SqlProdutos, k.sqlPrefix + k.asCode + kSuffix);
    QVERIFY(!window->isMinimizedChild());
    QCOMPARE(grid->currentIndex().row(), 2);
}

// Closing must forget everything: the pointer, the remembered window and the open query. A
// reopened window therefore starts with an empty search box on row 0, whereas a minimised one
// keeps its text and row.
void TestLookups::closingAndReopeningStartsAfresh()
{
    QFETCH(int, kind);
    const Kind& k = kKinds[kind];
    TChildForm* window = open(k);
    auto* search = window->findChild<QLineEdit*>(QLatin1String(k.searchBox));
    QTest::keyClicks(search, QStringLiteral("AS"));

    // The laboratories window has no Fechar button, so it is closed directly.
    if (k.hasFechar) {
        QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    } else {
        window->closeChild(); // its close box
    }
    TestApp::processPostedEvents();
    QVERIFY(!k.reference());
    QVERIFY(!FormConsulta);
    QVERIFY(!(DM->*k.query).isActive());
    QVERIFY(frmProdutos);

    window = open(k);
    QVERIFY(window);
    // Looked up again because the earlier search box was destroyed together with its window.
    search = window->findChild<QLineEdit*>(QLatin1String(k.searchBox));
    auto* grid = window->findChild<DBGrid*>(QLatin1String(k.grid));
    QVERIFY(search->text().isEmpty());
    QCOMPARE(column(grid), k.names);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(FormConsulta, window);
}

// The windows need the QApplication that this main() creates; the include below supplies the
// meta-object code of the class defined above.
QTEST_MAIN(TestLookups)
#include "TestLookups.moc"
