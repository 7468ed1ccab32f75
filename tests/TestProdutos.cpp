/*
 * Drives the products window through real key presses and mouse clicks and compares what it shows
 * with a catalogue the tests insert themselves. One database holds that catalogue alone, and
 * others add price lists to it; a test that needs prices switches to one of those, and the cleanup
 * switches back. Each test starts from a newly opened window showing the full list, acts on it by
 * key, click or a new list query, and then compares the product list, the details strip, the
 * presentations and the focus with tables of expected values. A message box that a test expects
 * must be taken out of the watcher's list by that test, since the cleanup fails on one left there.
 * Row numbers hold for the catalogue alone: in the databases built from kPrecos a product
 * beginning with digits comes first and moves the others down by one.
 */
#include "ChildForm.h"
#include "DataModule.h"
#include "DBGrid.h"
#include "DBText.h"
#include "ListaPrecos.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestApp.h"
#include "TestDatabase.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Twelve listed products with accents and mixed case, one more whose laboratory row is missing (Tylenol),
// ingredient counts from 0 to 3, and presentations inserted out of order.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'Medley');
INSERT INTO laboratorio VALUES (2, 'EMS');
INSERT INTO laboratorio VALUES (3, 'Aché Laboratórios');
INSERT INTO laboratorio VALUES (4, 'Eurofarma');
INSERT INTO sal VALUES (1, 'Ácido acetilsalicílico');
INSERT INTO sal VALUES (2, 'Amoxicilina');
INSERT INTO sal VALUES (3, 'Clavulanato de potássio');
INSERT INTO sal VALUES (4, 'Dipirona sódica');
INSERT INTO sal VALUES (5, 'Paracetamol');
INSERT INTO sal VALUES (6, 'Cafeína');
INSERT INTO sal VALUES (7, 'Orfenadrina');
INSERT INTO grupo_acao_terapeutica VALUES (1, 'Analgésicos');
INSERT INTO grupo_acao_terapeutica VALUES (2, 'Anti-infecciosos');
INSERT INTO grupo_acao_terapeutica VALUES (3, 'Hematologia');
INSERT INTO subgrupo_acao_terapeutica VALUES (1, 1, 'Analgésicos não opioides');
INSERT INTO subgrupo_acao_terapeutica VALUES (3, 1, 'Antiagregantes plaquetários');
INSERT INTO subgrupo_acao_terapeutica VALUES (2, 1, 'Penicilinas');
INSERT INTO produto VALUES (1, 'Ácido Acetilsalicílico', 1);
INSERT INTO produto VALUES (2, 'Água Destilada', 2);
INSERT INTO produto VALUES (3, 'amoxicilina + clavulanato', 2);
INSERT INTO produto VALUES (4, 'Amoxil', 4);
INSERT INTO produto VALUES (5, 'Anador', 3);
INSERT INTO produto VALUES (6, 'Buscopan Composto', 4);
INSERT INTO produto VALUES (7, 'Cefalexina', 2);
INSERT INTO produto VALUES (8, 'dorflex', 1);
INSERT INTO produto VALUES (9, 'Éter Sulfúrico', 3);
INSERT INTO produto VALUES (10, 'Novalgina', 1);
INSERT INTO produto VALUES (11, 'Paracetamol', 2);
INSERT INTO produto VALUES (12, 'Vitamina C', 4);
INSERT INTO produto VALUES (13, 'Tylenol', 9);
INSERT INTO produto_sal VALUES (1, 1);
INSERT INTO produto_sal VALUES (3, 2);
INSERT INTO produto_sal VALUES (3, 3);
INSERT INTO produto_sal VALUES (4, 2);
INSERT INTO produto_sal VALUES (5, 4);
INSERT INTO produto_sal VALUES (6, 4);
INSERT INTO produto_sal VALUES (6, 1);
INSERT INTO produto_sal VALUES (8, 4);
INSERT INTO produto_sal VALUES (8, 6);
INSERT INTO produto_sal VALUES (8, 7);
INSERT INTO produto_sal VALUES (10, 4);
INSERT INTO produto_sal VALUES (11, 5);
INSERT INTO produto_sal VALUES (13, 5);
INSERT INTO produto_subgrupo VALUES (1, 3, 1);
INSERT INTO produto_subgrupo VALUES (1, 1, 1);
INSERT INTO produto_subgrupo VALUES (3, 2, 1);
INSERT INTO produto_subgrupo VALUES (4, 2, 1);
INSERT INTO produto_subgrupo VALUES (5, 1, 1);
INSERT INTO apresentacao VALUES (101, 1, 'Comprimido 500 mg x 20');
INSERT INTO apresentacao VALUES (102, 1, 'Caixa com 10 envelopes');
INSERT INTO apresentacao VALUES (103, 1, 'Comprimido 100 mg x 30');
INSERT INTO apresentacao VALUES (301, 3, 'Suspensão oral 250 mg/5 mL');
INSERT INTO apresentacao VALUES (302, 3, 'Comprimido 875 mg + 125 mg x 14');
INSERT INTO apresentacao VALUES (401, 4, 'Cápsula 500 mg x 21');
INSERT INTO apresentacao VALUES (501, 5, 'Gotas 500 mg/mL x 20 mL');
INSERT INTO apresentacao VALUES (801, 8, 'Comprimido x 10');
INSERT INTO apresentacao VALUES (802, 8, 'Comprimido x 36');
)sql";

// The same catalogue with a price list: bar codes (two on one presentation, one stored with 13 digits for a
// GTIN-12), PMC columns at 0, 17 and 18 % and 18 % ALC, classes with a hospital-only one, and a product whose
// name begins with digits.
const char* const kPrecos = R"sql(
INSERT INTO produto VALUES (14, '1000 Vitamina D', 2);
INSERT INTO lista_preco VALUES ('lista.xlsx', '2026-12-08');
INSERT INTO lista_aliquota VALUES (1, '0', 0, 0);
INSERT INTO lista_aliquota VALUES (2, '17', 17, 0);
INSERT INTO lista_aliquota VALUES (3, '18', 18, 0);
INSERT INTO lista_aliquota VALUES (4, '18', 18, 1);
INSERT INTO apresentacao_ean VALUES (101, 1, 7896016807442, '7896016807442');
INSERT INTO apresentacao_ean VALUES (102, 1, 7890000000017, '7890000000017');
INSERT INTO apresentacao_ean VALUES (802, 1, 7890000000024, '7890000000024');
INSERT INTO apresentacao_ean VALUES (802, 2, 12345670, '12345670');
INSERT INTO apresentacao_ean VALUES (401, 1, 36000291452, '0036000291452');
INSERT INTO apresentacao_preco VALUES (101, 2, 1800.00);
INSERT INTO apresentacao_preco VALUES (101, 3, 1851.53);
INSERT INTO apresentacao_preco VALUES (101, 4, 1700.00);
INSERT INTO apresentacao_preco VALUES (802, 3, 12.5);
INSERT INTO apresentacao_tarja VALUES (101, 'Tarja Vermelha', 0);
INSERT INTO apresentacao_tarja VALUES (802, 'Tarja Preta', 1);
)sql";

// The list as it is published: an ICMS-exempt price, hospital-only presentations with and without a factory
// price, one not sold in 2025, and the class spellings of real editions; edition of 09/11/2026.
const char* const kPublicado = R"sql(
INSERT INTO produto VALUES (20, 'Publicado', 1);
INSERT INTO lista_preco VALUES ('lista_pmc_20261109_111901662.xlsx', '2026-11-09');
INSERT INTO lista_aliquota VALUES (1, '18', 18, 0);
INSERT INTO apresentacao VALUES (2001, 20, '01 isento');
INSERT INTO apresentacao VALUES (2002, 20, '02 hospitalar com PF');
INSERT INTO apresentacao VALUES (2003, 20, '03 hospitalar sem PF');
INSERT INTO apresentacao VALUES (2004, 20, '04 não comercializado');
INSERT INTO apresentacao VALUES (2005, 20, '05 classe desconhecida');
INSERT INTO apresentacao VALUES (2006, 20, '06 dois brancos');
INSERT INTO apresentacao VALUES (2007, 20, '07 venda livre');
INSERT INTO apresentacao VALUES (2008, 20, '08 tarja traço');
INSERT INTO apresentacao VALUES (2009, 20, '09 sem informações');
INSERT INTO apresentacao VALUES (2010, 20, '10 duas marcas');
INSERT INTO apresentacao VALUES (2011, 20, '11 preta');
INSERT INTO apresentacao_preco VALUES (2001, 1, 54.23);
INSERT INTO apresentacao_preco VALUES (2004, 1, 8.99);
INSERT INTO apresentacao_preco VALUES (2011, 1, 1234.56);
INSERT INTO apresentacao_pf VALUES (2001, 1, 40.00);
INSERT INTO apresentacao_pf VALUES (2002, 1, 812.40);
INSERT INTO apresentacao_tarja VALUES (2001, 'Tarja Vermelha(*)', 0);
INSERT INTO apresentacao_tarja VALUES (2002, 'Tarja Vermelha sob restrição', 1);
INSERT INTO apresentacao_tarja VALUES (2003, NULL, 1);
INSERT INTO apresentacao_tarja VALUES (2004, 'Tarja Sem Tarja', 0);
INSERT INTO apresentacao_tarja VALUES (2005, '- (*)', 0);
INSERT INTO apresentacao_tarja VALUES (2006, 'Tarja  Vermelha', 0);
INSERT INTO apresentacao_tarja VALUES (2007, 'Venda Livre', 0);
INSERT INTO apresentacao_tarja VALUES (2008, 'Tarja -(*)', 0);
INSERT INTO apresentacao_tarja VALUES (2009, 'Sem informações de tarja (*)', 0);
INSERT INTO apresentacao_tarja VALUES (2010, '(**)', 0);
INSERT INTO apresentacao_tarja VALUES (2011, 'Tarja Preta', 0);
INSERT INTO apresentacao_registro VALUES (2001, '1000000000200', '500000000000100', 1, NULL);
INSERT INTO apresentacao_registro VALUES (2004, '1000000000203', '500000000000103', 0, 2025);
)sql";

// The search by any word's index over whatever the fixtures before it inserted.
const char* const kIndice = "EXECUTE PROCEDURE monta_palavras;\n";

// What the window should show for each listed product, in list order.
struct Produto
{
    QString nome;
    QString laboratorio;
    // Joined with a comma and a blank. The fixture links product 1 to Antiagregantes plaquetários
    // before Analgésicos não opioides, yet the window shows them the other way round, so the text
    // doesn't follow the order of insertion. Empty when the product has no subgroup.
    QString subgrupos;
    // Joined with " + " in the order of the ingredients' names, not of their codes: dorflex has 4,
    // 6 and 7 and reads Cafeína (6), Dipirona sódica (4), Orfenadrina (7).
    QString sais;
    // Sorted by description, one entry for each row of the presentations grid. Product 1 has 101,
    // 102 and 103 inserted in that order and expects 102, 103, 101. An empty list means the grid
    // shows no row.
    QStringList apresentacoes;
};

// The position in this list is the row in the window, which is what Linha counts on; a product
// added to the fixture has to be put here at its place in name order, and the numbers of Linha
// after it moved. Tylenol is left out because its laboratory 9 doesn't exist and the inner join of
// the list query drops it.
const QList<Produto>& lista()
{
    // Built at the first call and shared from then on, so the references that detalhesDe takes
    // into it stay valid for the whole run.
    static const QList<Produto> produtos = {
        {"Ácido Acetilsalicílico",
         "Medley",
         "Analgésicos não opioides, Antiagregantes plaquetários",
         "Ácido acetilsalicílico",
         {"Caixa com 10 envelopes", "Comprimido 100 mg x 30", "Comprimido 500 mg x 20"}},
        {"Água Destilada", "EMS", "", "", {}},
        {"amoxicilina + clavulanato",
         "EMS",
         "Penicilinas",
         "Amoxicilina + Clavulanato de potássio",
         {"Comprimido 875 mg + 125 mg x 14", "Suspensão oral 250 mg/5 mL"}},
        {"Amoxil", "Eurofarma", "Penicilinas", "Amoxicilina", {"Cápsula 500 mg x 21"}},
        {"Anador", "Aché Laboratórios", "Analgésicos não opioides", "Dipirona sódica", {"Gotas 500 mg/mL x 20 mL"}},
        {"Buscopan Composto", "Eurofarma", "", "Ácido acetilsalicílico + Dipirona sódica", {}},
        {"Cefalexina", "EMS", "", "", {}},
        {"dorflex", "Medley", "", "Cafeína + Dipirona sódica + Orfenadrina", {"Comprimido x 10", "Comprimido x 36"}},
        {"Éter Sulfúrico", "Aché Laboratórios", "", "", {}},
        {"Novalgina", "Medley", "", "Dipirona sódica", {}},
        {"Paracetamol", "EMS", "", "Paracetamol", {}},
        {"Vitamina C", "Eurofarma", "", "", {}},
    };
    return produtos;
}

// Rows of the full list used by name below.
enum Linha {
    // Names sort without regard to case or accent: Ácido, Água, amoxicilina, Amoxil. With the
    // price list in kPrecos, "1000 Vitamina D" takes row 0, so tests on such a database click
    // Acido + 1 for this product.
    Acido = 0,
    Agua = 1,
    AmoxClav = 2,
    Amoxil = 3,
    Anador = 4,
    Buscopan = 5,
    Cefalexina = 6,
    Dorflex = 7,
    Eter = 8,
    // Row 9, Novalgina, has no name here because no test asks for it alone; hence the jump from 8
    // to 10.
    Paracetamol = 10,
    Vitamina = 11
};

// Expected word for word both from the Consulta Anterior button and from its key F7.
const QString kSemConsulta = QStringLiteral("Não há formulário de consultas aberto!");

// Finds a control of the window by its object name and type.
template <typename T> T* controle(const char* name)
{
    // Looks the window up again at each call, so the helpers still work after a test has closed
    // and reopened it. Gives null when no window is open or when no child has both this name and
    // this type; callers that use the result straight away, such as texto, need an open window and
    // a right name.
    return frmProdutos ? frmProdutos->findChild<T*>(QLatin1String(name)) : nullptr;
}

// The list of products. Its current row is expected to follow the current row of DM->qrProdutos,
// which several tests compare directly.
DBGrid* grade()
{
    return controle<DBGrid>("DBGrid1");
}
// The presentations of the product on show: one column on the catalogue alone, four when the
// database has prices.
DBGrid* apresentacoes()
{
    return controle<DBGrid>("DBGrid2");
}
// The search box. It takes names and bar codes alike, and turns what is typed into capitals.
QLineEdit* localizar()
{
    return controle<QLineEdit>("LocProduto");
}
QAbstractButton* botao(const char* name)
{
    return controle<QAbstractButton>(name);
}
// What a field of the details strip shows. The control must exist, as there is no test for null
// here; a mistyped name would crash the test instead of failing it.
QString texto(const char* name)
{
    return controle<DBText>(name)->text();
}

// Turns rows of the full list into names, in the order given, to write down what a filtered list
// should hold.
QStringList nomes(const QList<int>& rows)
{
    QStringList names;
    for (int row : rows) {
        names << lista()[row].nome;
    }
    return names;
}

QStringList todosOsNomes()
{
    QStringList names;
    for (const Produto& p : lista()) {
        names << p.nome;
    }
    return names;
}

// The details strip and the presentations grid, as the user reads them.
QStringList detalhesMostrados()
{
    // The strip's four fields come first, then one entry per presentation, so one comparison
    // covers both the texts and the number of presentations. With nothing on show the result is
    // four empty strings and no more.
    return QStringList{texto("DescProduto"), texto("DBText2"), texto("DBText3"), texto("DBText4")} +
           column(apresentacoes(), 0);
}

// Same order as detalhesMostrados, so the two lists can be compared directly. The row is that of
// the full list of the catalogue, also when the test runs on a database where the grid's rows are
// one further down.
QStringList detalhesDe(int row)
{
    const Produto& p = lista()[row];
    return QStringList{p.nome, p.laboratorio, p.subgrupos, p.sais} + p.apresentacoes;
}

// The name is drawn in red when the product has two ingredients or more, and in the ordinary text
// colour otherwise; the colour is read back from the label's own palette.
QColor corDoNome()
{
    return controle<DBText>("DescProduto")->palette().color(QPalette::WindowText);
}

// Taken from the application's palette instead of a fixed black, so that the comparison holds
// under whatever theme the tests run.
QColor corDoTexto()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

// Types as the keyboard does, accented letters included (their key code is their upper-case Latin-1 code).
void digita(QWidget* widget, const QString& text)
{
    // The key code is upper-case but the event carries the character as given: "é" goes out as key
    // 0xC9 with the text "é". The capitals seen in the box are thus the window's own work. The
    // events go straight to the widget, whichever control has the focus.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Clicks the middle of the first cell of a row. The row counts in the list on show, so a
// drill-down or a database with prices changes which product it means.
void clicaLinha(int row)
{
    DBGrid* grid = grade();
    // visualRect gives viewport coordinates, which is why the click goes to the viewport and not
    // to the grid.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
}

// A change of the current product by other means than the refreshing events (the grid's scroll bar).
void moveSemAtualizar(int row)
{
    // Moving the query takes the grid's current row along but leaves the details strip as it was.
    // Tests use this to set the two apart and then see which of them an action brings up to date.
    QVERIFY(DM->qrProdutos.moveTo(row));
}

// A stand-in for a lookup window: any child window can be the remembered one.
class Consulta : public TChildForm
{
public:
    Consulta() : TChildForm(QStringLiteral("frmLaboratorios"), QSize(300, 200), false) {}
    void FormCreate() {}
};

} // namespace

class TestProdutos : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests and cleanupTestCase once after them; init and
    // cleanup run around each row of a test's data, so rows don't share a window.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A slot whose name ends in _data is no test of its own: Qt Test calls it to fill the table
    // from which the slot with the same name is run, once per row. The columns must match the
    // QFETCH lines there in name and type.
    void defaultListText();
    void opensWithFullListAndFirstDetails();
    void layoutFollowsDesign_data();
    void layoutFollowsDesign();
    void searchTypedInLowerCaseFindsFromFirstRow();
    void searchWithoutMatchKeepsRowAndDetails_data();
    void searchWithoutMatchKeepsRowAndDetails();
    void nameColourFollowsIngredientCount_data();
    void nameColourFollowsIngredientCount();
    void gridClickAndKeyReleaseRefreshDetails_data();
    void gridClickAndKeyReleaseRefreshDetails();
    void aMoveReloadsTheDetailsOnceAtItsRealRelease_data();
    void aMoveReloadsTheDetailsOnceAtItsRealRelease();
    void todosOsProdutosRestoresFullList();
    void consultaAnteriorWithoutLookupShowsMessage_data();
    void consultaAnteriorWithoutLookupShowsMessage();
    void consultaAnteriorRestoresMinimisedLookup();
    void fecharClosesAndReopeningStartsAfresh();
    void emptyListGivesEmptyDetails();
    void failedReloadEmptiesTheDetails_data();
    void failedReloadEmptiesTheDetails();
    void scannedCodeFindsProductAndPresentation_data();
    void scannedCodeFindsProductAndPresentation();
    void failedScanSaysSoWithoutABox_data();
    void failedScanSaysSoWithoutABox();
    void scanAlwaysWins_data();
    void scanAlwaysWins();
    void codeAtTheEndOfTheText_data();
    void codeAtTheEndOfTheText();
    void nameStartingWithDigitsIsFoundByName();
    void keysGoBackAndForthBetweenBoxAndLists_data();
    void keysGoBackAndForthBetweenBoxAndLists();
    void keysOfTheButtons_data();
    void keysOfTheButtons();
    void presentationColumnsWithPrices();
    void presentationColumnWithoutPrices();
    void pmcRateFromConfiguration_data();
    void pmcRateFromConfiguration();
    void moneyInBrazilianFormat_data();
    void moneyInBrazilianFormat();
    void gtinCheckDigit_data();
    void gtinCheckDigit();
    void publishedListInTheClerksWords_data();
    void publishedListInTheClerksWords();
    void staleListNamedInTheTitle_data();
    void staleListNamedInTheTitle();
    void databaseBeforeTheExemptionsShowsItsPrices();

private:
    // The program under test, with the catalogue database. Created after the watcher and released
    // before it.
    std::unique_ptr<TestApp> m_app;
    // Gathers the message boxes shown while a test runs. A test removes those it expects with
    // takeFirst; cleanup fails on the rest.
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    // Holds the database files made here besides the catalogue; the folder and its contents go
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    // Path of the catalogue database, to which cleanup returns after a test that switched to
    // another.
    QString m_bancoCatalogo;
    QString m_bancoPrecos;
    QString m_bancoPublicado;
};

// Starts the program on the catalogue and makes the databases with prices beforehand, so that a
// test only has to switch to them. A failure here makes Qt Test skip the tests.
void TestProdutos::initTestCase()
{
    // Before the program, so that a box it shows while starting is caught too.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_app = std::make_unique<TestApp>(QString::fromUtf8(kFixture) + QString::fromUtf8(kIndice));
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    QVERIFY(m_app->show());
    // Read while the catalogue is still the open database; after a switch this would give the path
    // of another one.
    m_bancoCatalogo = DM->Conexao.databaseName();
    m_bancoPrecos = m_dir.filePath(QStringLiteral("precos.fdb"));
    // The price rows refer to presentations such as 101 and 802 of the catalogue, so that fixture
    // has to come first, and the word index last, since it is built from the rows present when the
    // procedure runs.
    const QString error = TestDatabase::create(m_bancoPrecos, QString::fromUtf8(kFixture) + QString::fromUtf8(kPrecos) +
                                                                  QString::fromUtf8(kIndice));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_bancoPublicado = m_dir.filePath(QStringLiteral("publicado.fdb"));
    // Built on the catalogue as well, but with kPublicado in place of kPrecos: its added product
    // is found by name in the middle of the list and row 0 stays Ácido Acetilsalicílico.
    const QString publicado = TestDatabase::create(
        m_bancoPublicado, QString::fromUtf8(kFixture) + QString::fromUtf8(kPublicado) + QString::fromUtf8(kIndice));
    QVERIFY2(publicado.isEmpty(), qPrintable(publicado));
    // The lists' ages are counted to a day of the test's own.
    DM->Precos.setHoje(QDate(2026, 12, 20));
}

// The reverse of the order in which they were created, so the watcher is still there while the
// program closes.
void TestProdutos::cleanupTestCase()
{
    m_app.reset();
    m_boxes.reset();
}

void TestProdutos::init()
{
    // A test that fails can leave boxes behind, because a failed check returns at once. Clearing
    // them keeps that failure from being reported a second time for the next row.
    m_boxes->boxes.clear();
    TestApp::refocusMainWindow();
    // As the program opens it: F1, the main window's activation and every drill-down go this way.
    frmPrincipal->Consul_ProdutosExecute();
    // The cleanup before has made sure that the pointer was null, so what stands here is a new
    // window and not one left by the previous test.
    QVERIFY(frmProdutos);
    QVERIFY(grade() && apresentacoes() && localizar());
}

void TestProdutos::cleanup()
{
    // Tests that never left the catalogue are spared the switch. The others must not hand their
    // database on, because the next init opens the window on whatever is connected.
    if (DM->Conexao.databaseName() != m_bancoCatalogo) {
        QVERIFY(TestApp::useDatabase(m_bancoCatalogo));
    }
    // subWindowList returns a list of its own, so closing windows doesn't disturb the loop.
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        window->close();
    }
    // Closing only posts the release of a window. These events have to run before the checks
    // below, or frmProdutos would still point to the closed window.
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos);
    // A lookup window that a test remembered is a child of the same area: closed with the rest, it
    // has to be forgotten too.
    QVERIFY(!FormConsulta);
    // Every box a test expects it takes out of the list itself: anything left is an error nobody expected.
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        // QFAIL leaves the function at the first box, so one failure names one box; init clears
        // the others.
        QFAIL(qPrintable(QStringLiteral("unexpected message box: ") + box.text));
    }
}

// Pins the text of the list query and of the two parts from which drill-downs are put together.
void TestProdutos::defaultListText()
{
    // The full query is the head plus the order clause: 155 characters and the 25 of "Order By
    // Produto.pro_nome" make 180.
    QCOMPARE(TfrmProdutos::kSqlTodos.size(), 180);
    QCOMPARE(TfrmProdutos::kSqlCabecalho.size(), 155);
    // The blank at the end matters. A drill-down puts "Where (...) " straight behind this text,
    // and the order clause behind that, without adding any separator between them.
    QVERIFY(TfrmProdutos::kSqlCabecalho.endsWith(QStringLiteral("Produto.pro_codigo_lab) ")));
    QCOMPARE(TfrmProdutos::kSqlTodos,
             QStringLiteral("Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join "
                            "Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) Order By "
                            "Produto.pro_nome"));
    QCOMPARE(TfrmProdutos::kSqlOrdem, QStringLiteral("Order By Produto.pro_nome"));
    // The query is one single line, which is also why the next test finds it as a list with one
    // entry in DM->qrProdutos.sql().
    QVERIFY(!TfrmProdutos::kSqlTodos.contains(QLatin1Char('\n')));
}

// The state in which init leaves the window, on which the other tests build: full list, first
// product current, its details on show and the focus in the search box.
void TestProdutos::opensWithFullListAndFirstDetails()
{
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    // The title is held twice, by the form and by the frame around it in the main window; both
    // have to agree.
    QCOMPARE(frmProdutos->subWindow()->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QCOMPARE(frmPrincipal->mdiArea->activeSubWindow(), frmProdutos->subWindow());
    QCOMPARE(frmProdutos->SqlProdutos, TfrmProdutos::kSqlTodos);
    QCOMPARE(DM->qrProdutos.sql(), QStringList{TfrmProdutos::kSqlTodos});
    QVERIFY(frmProdutos->CodPatologia.isEmpty());
    QVERIFY(frmProdutos->DescPatologia.isEmpty());
    // Hidden on the general list. A drill-down shows it, and the tests that imitate one do so by
    // hand.
    QVERIFY(!frmProdutos->btnPatologias()->isVisible());
    QCOMPARE(QApplication::focusWidget(), localizar());

    // Name order, without the product whose laboratory row is missing.
    QCOMPARE(column(grade(), 0), todosOsNomes());
    QStringList laboratorios;
    for (const Produto& p : lista()) {
        laboratorios << p.laboratorio;
    }
    QCOMPARE(column(grade(), 1), laboratorios);
    // The first row is current without a click, so the strip has a product to show from the
    // beginning.
    QCOMPARE(grade()->currentIndex().row(), 0);

    QCOMPARE(detalhesMostrados(), detalhesDe(Acido));
    // Ácido Acetilsalicílico has one ingredient, so its name is in the ordinary colour.
    QCOMPARE(corDoNome(), corDoTexto());
}

// Positions count from the control's own parent panel, which is why the search box and the name
// can both have a small top. An empty caption means that the text isn't compared.
void TestProdutos::layoutFollowsDesign_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("LocProduto") << "LocProduto" << QRect(52, 6, 221, 21) << "";
    // The four buttons stand in a row with 7 pixels between them: 280 + 153 + 7 = 440, 440 + 96 +
    // 7 = 543, 543 + 96 + 7 = 646. The last one ends at 711 of the window's 718, so a wider
    // caption has no room to grow into.
    QTest::newRow("btnPatologias") << "btnPatologias" << QRect(280, 6, 153, 22) << "Patologias Relacionadas";
    QTest::newRow("SpeedButton3") << "SpeedButton3" << QRect(440, 6, 96, 22) << "Consulta Anterior";
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(543, 6, 96, 22) << "Todos os Produtos";
    QTest::newRow("SpeedButton2") << "SpeedButton2" << QRect(646, 6, 65, 22) << "Fechar";
    QTest::newRow("DescProduto") << "DescProduto" << QRect(8, 3, 321, 17) << "";
    QTest::newRow("DBText2") << "DBText2" << QRect(334, 3, 140, 17) << "";
    QTest::newRow("Label4") << "Label4" << QRect(8, 22, 176, 16) << "Sub. Ação Terapêutica:";
    // This field and DBText4 meet exactly: 22 + 35 = 57, the top of the next. Making it higher
    // would cover the one below.
    QTest::newRow("DBText3") << "DBText3" << QRect(190, 22, 523, 35) << "";
    QTest::newRow("Label2") << "Label2" << QRect(8, 56, 176, 16) << "Principio Ativo......:";
    QTest::newRow("DBText4") << "DBText4" << QRect(190, 57, 523, 35) << "";
}

// The sizes of the window and its panels are checked again with each row; the rest looks at the
// one control the row names.
void TestProdutos::layoutFollowsDesign()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    QCOMPARE(frmProdutos->size(), QSize(718, 472));
    QCOMPARE(controle<QWidget>("PanCabecalho")->height(), 33);
    QCOMPARE(controle<QSplitter>("Splitter1")->handleWidth(), 6);
    QCOMPARE(controle<QWidget>("PanRodape")->height(), 210);
    // The bottom panel ends at the window's bottom edge.
    QCOMPARE(controle<QWidget>("PanRodape")->mapTo(frmProdutos, QPoint(0, 210)).y(), 472);
    QCOMPARE(controle<QWidget>("panCompl")->height(), 96);
    QCOMPARE(controle<QWidget>("panCompl")->palette().color(QPalette::Window), QColor(192, 220, 192));

    auto* widget = controle<QWidget>(qPrintable(name));
    // controle returns null for a name or type that doesn't fit, and the next line would use it.
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // Buttons and plain labels have a fixed caption to compare. A DBText shows data of the current
    // product, so it is kept out of the label branch although it can pass for a QLabel, and the
    // search box matches neither; for those the geometry is all that is checked.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), caption);
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && !qobject_cast<DBText*>(widget)) {
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(label->font().pointSize(), 10);
    }
}

// Follows the search letter by letter: capitals in the box, the first name beginning with the text
// made current, and the details reloaded with it.
void TestProdutos::searchTypedInLowerCaseFindsFromFirstRow()
{
    QLineEdit* box = localizar();
    digita(box, QStringLiteral("amoxi"));
    QCOMPARE(box->text(), QStringLiteral("AMOXI"));
    QCOMPARE(box->cursorPosition(), 5);
    // Both amoxicilina + clavulanato (row 2) and Amoxil (row 3) begin with AMOXI whatever their
    // case; the first in the list is taken.
    QCOMPARE(grade()->currentIndex().row(), int(AmoxClav));
    QCOMPARE(detalhesMostrados(), detalhesDe(AmoxClav));

    // AMOXIL no longer fits amoxicilina, whose sixth letter is a C, so the search goes on to row
    // 3.
    QTest::keyClick(box, Qt::Key_L);
    QCOMPARE(grade()->currentIndex().row(), int(Amoxil));
    QCOMPARE(detalhesMostrados(), detalhesDe(Amoxil));

    // Amoxil still begins with AMOXI, but the search starts again from the top.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("AMOXI"));
    QCOMPARE(grade()->currentIndex().row(), int(AmoxClav));
    QCOMPARE(detalhesMostrados(), detalhesDe(AmoxClav));

    // Typed in the middle, the letter comes out upper-cased where the cursor stood.
    QTest::keyClick(box, Qt::Key_Home);
    // The cursor now stands behind the A. The letter goes in there, giving AÉMOXI with the cursor
    // at 2; putting the whole text back in capitals must not throw the cursor to the end.
    QTest::keyClick(box, Qt::Key_Right);
    digita(box, QStringLiteral("é"));
    QCOMPARE(box->text(), QStringLiteral("AÉMOXI"));
    QCOMPARE(box->cursorPosition(), 2);

    // An accented first letter finds the accented name.
    box->selectAll();
    digita(box, QStringLiteral("éter"));
    QCOMPARE(box->text(), QStringLiteral("ÉTER"));
    QCOMPARE(grade()->currentIndex().row(), int(Eter));
    QCOMPARE(detalhesMostrados(), detalhesDe(Eter));
}

void TestProdutos::searchWithoutMatchKeepsRowAndDetails_data()
{
    QTest::addColumn<bool>("emptyBox");
    QTest::newRow("text that begins no name") << false;
    QTest::newRow("emptied box") << true;
}

// A search that finds nothing must neither move the current row nor reload the details. To see the
// two apart, the row is first moved to Cefalexina while the strip still shows amoxicilina +
// clavulanato.
void TestProdutos::searchWithoutMatchKeepsRowAndDetails()
{
    QFETCH(bool, emptyBox);
    QLineEdit* box = localizar();
    digita(box, QStringLiteral("amox"));
    QCOMPARE(detalhesMostrados(), detalhesDe(AmoxClav));
    moveSemAtualizar(Cefalexina);

    if (emptyBox) {
        // Ctrl+A and Backspace empty the box in one change, so no shorter text such as AMO is
        // searched on the way.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QString());
    } else {
        // The box now reads AMOXZ, with which no name in the list begins.
        QTest::keyClick(box, Qt::Key_Z);
        QCOMPARE(box->text(), QStringLiteral("AMOXZ"));
    }
    QCOMPARE(DM->qrProdutos.currentRow(), int(Cefalexina));
    QCOMPARE(grade()->currentIndex().row(), int(Cefalexina));
    // Had the failed search reloaded the details, the strip would show Cefalexina here.
    QCOMPARE(detalhesMostrados(), detalhesDe(AmoxClav));
}

// The rows walk through 0, 1, 2 and 3 ingredients; the colour changes between one and two.
void TestProdutos::nameColourFollowsIngredientCount_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("red");
    QTest::newRow("no ingredient") << int(Agua) << false;
    QTest::newRow("one ingredient") << int(Amoxil) << false;
    QTest::newRow("two ingredients") << int(AmoxClav) << true;
    QTest::newRow("three ingredients") << int(Dorflex) << true;
}

void TestProdutos::nameColourFollowsIngredientCount()
{
    QFETCH(int, row);
    QFETCH(bool, red);

    // Start from the other colour, so that the change is the handler's doing.
    clicaLinha(red ? Amoxil : AmoxClav);
    QCOMPARE(corDoNome(), red ? corDoTexto() : QColor(Qt::red));

    // The second click has to change the colour in both directions: setting red without ever
    // taking it back would fail on the rows that expect the ordinary colour.
    clicaLinha(row);
    QCOMPARE(texto("DescProduto"), lista()[row].nome);
    QCOMPARE(corDoNome(), red ? QColor(Qt::red) : corDoTexto());
}

// The current row and the product in the strip are separate columns because they can differ: some
// actions move the row, some reload the details, and some do neither.
void TestProdutos::gridClickAndKeyReleaseRefreshDetails_data()
{
    QTest::addColumn<int>("movedBefore"); // -1: the list as opened
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<int>("detailsOf");

    QTest::newRow("click on a data cell") << -1 << "click Anador" << int(Anador) << int(Anador);
    QTest::newRow("Down arrow") << -1 << "Down" << int(Agua) << int(Agua);
    // Releasing a key in the grid reloads the details even if the row didn't change. The strip
    // still shows row 0 when Shift is pressed, and Dorflex after it.
    QTest::newRow("Shift alone") << int(Dorflex) << "Shift" << int(Dorflex) << int(Dorflex);
    QTest::newRow("Down on the last row") << int(Vitamina) << "Down" << int(Vitamina) << int(Vitamina);
    // A click on the titles is no click on a product: the strip keeps Ácido Acetilsalicílico
    // although Dorflex is current.
    QTest::newRow("click on the title row") << int(Dorflex) << "click title" << int(Dorflex) << int(Acido);
    // The scroll bar moves the current row, and refreshes nothing by itself.
    QTest::newRow("scroll bar arrow") << -1 << "scroll bar" << int(Agua) << int(Acido);
}

void TestProdutos::gridClickAndKeyReleaseRefreshDetails()
{
    QFETCH(int, movedBefore);
    QFETCH(QString, action);
    QFETCH(int, currentAfter);
    QFETCH(int, detailsOf);

    DBGrid* grid = grade();
    grid->setFocus();
    // -1 leaves the list as opened. Otherwise the row is moved behind the strip's back, and the
    // check that follows confirms that the strip didn't follow.
    if (movedBefore >= 0) {
        moveSemAtualizar(movedBefore);
        QCOMPARE(detalhesMostrados(), detalhesDe(Acido));
    }

    if (action == QLatin1String("click Anador")) {
        clicaLinha(Anador);
    } else if (action == QLatin1String("click title")) {
        // A point inside the title of the first column, on the header's own viewport; a click sent
        // to the grid's viewport would hit a data row instead.
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(40, 5));
    } else if (action == QLatin1String("Down")) {
        QTest::keyClick(grid, Qt::Key_Down);
    } else if (action == QLatin1String("Shift")) {
        QTest::keyClick(grid, Qt::Key_Shift);
    } else if (action == QLatin1String("scroll bar")) {
        // Does what a click on the arrow of the scroll bar does. Here one step moves the current
        // product by one row.
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }

    QCOMPARE(DM->qrProdutos.currentRow(), currentAfter);
    QCOMPARE(grid->currentIndex().row(), currentAfter);
    // The key's release has reloaded the details already.
    QCOMPARE(detalhesMostrados(), detalhesDe(detailsOf));
}

// The first press moves from row 0 to 1 and each repeat moves one further, so five repeats end on
// row 6, Cefalexina.
void TestProdutos::aMoveReloadsTheDetailsOnceAtItsRealRelease_data()
{
    QTest::addColumn<int>("repeats"); // auto-repeated pairs while Down is held
    QTest::addColumn<int>("rowAfter");
    QTest::newRow("a single press") << 0 << int(Agua);
    QTest::newRow("Down held over five repeats") << 5 << int(Cefalexina);
}

// Holding Down must not run the details query for each row passed: the reload waits for the
// release that isn't an auto-repeat, and then happens once.
void TestProdutos::aMoveReloadsTheDetailsOnceAtItsRealRelease()
{
    QFETCH(int, repeats);
    QFETCH(int, rowAfter);
    DBGrid* grid = grade();
    grid->setFocus();
    QWindow* window = grid->window()->windowHandle();
    // A widget has a window handle only once its native window exists; without it the events below
    // would have nowhere to go.
    QVERIFY(window);
    // afterOpen is taken as the sign that the details query was run, so the number of signals is
    // the number of reloads.
    QSignalSpy reloads(&DM->qrDetalhesProd, &Query::afterOpen);
    // As the window system hands keys over: through the window, stamped with their time; a held key's
    // auto-repeat comes as release and press pairs that carry the auto-repeat flag.
    const auto key = [window](bool press, bool autoRepeat) {
        QTest::simulateEvent(window, press, Qt::Key_Down, Qt::NoModifier, QString(), autoRepeat);
    };
    key(true, false);
    QCOMPARE(DM->qrProdutos.currentRow(), int(Agua));
    // A repeat is a release followed by a press, both flagged. A handler that took such a release
    // for the real one would show up below as a reload count above 0.
    for (int i = 0; i < repeats; ++i) {
        key(false, true);
        key(true, true);
        QCOMPARE(DM->qrProdutos.currentRow(), int(Agua) + i + 1);
    }
    // Still nothing after all presses and repeats: the list has moved on, while the strip keeps
    // the product from before the key went down.
    QCOMPARE(reloads.size(), 0);
    QCOMPARE(detalhesMostrados(), detalhesDe(Acido));

    // The real release reloads at once: no wait, no event loop run for it.
    key(false, false);
    QCOMPARE(reloads.size(), 1);
    QCOMPARE(DM->qrProdutos.currentRow(), rowAfter);
    QCOMPARE(detalhesMostrados(), detalhesDe(rowAfter));
}

// The button takes back the title, the query and the list of a drill-down, but not the search text
// or the Patologias Relacionadas button, which stay as they were.
void TestProdutos::todosOsProdutosRestoresFullList()
{
    // A drill-down, as a lookup window makes it: the laboratory EMS.
    digita(localizar(), QStringLiteral("cef"));
    frmProdutos->setWindowTitle(QStringLiteral("Produtos Zelquimo - Lab. EMS"));
    frmProdutos->SqlProdutos =
        TfrmProdutos::kSqlCabecalho + QStringLiteral("Where (Produto.pro_codigo_lab = 2) ") + TfrmProdutos::kSqlOrdem;
    // Setting SqlProdutos alone changes nothing on screen; this runs the query and then shows the
    // first product of the result.
    frmProdutos->AtualizaProdutos();
    frmProdutos->btnPatologias()->setVisible(true);
    // Laboratory 2 has the products 2, 3, 7 and 11, still in name order.
    QCOMPARE(column(grade(), 0), nomes({Agua, AmoxClav, Cefalexina, Paracetamol}));
    QCOMPARE(detalhesMostrados(), detalhesDe(Agua));

    QTest::mouseClick(botao("SpeedButton1"), Qt::LeftButton);

    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QCOMPARE(frmProdutos->SqlProdutos, TfrmProdutos::kSqlTodos);
    QCOMPARE(column(grade(), 0), todosOsNomes());
    // The search text stays and no search is made: the first product is current.
    QCOMPARE(localizar()->text(), QStringLiteral("CEF"));
    QCOMPARE(grade()->currentIndex().row(), 0);
    // "CEF" in the box would fit Cefalexina; that Ácido is on show proves that the list came back
    // without a new search.
    QCOMPARE(detalhesMostrados(), detalhesDe(Acido));
    QVERIFY(frmProdutos->btnPatologias()->isVisible());
}

void TestProdutos::consultaAnteriorWithoutLookupShowsMessage_data()
{
    QTest::addColumn<bool>("rememberedThenClosed");
    QTest::newRow("none opened") << false;
    QTest::newRow("remembered window closed") << true;
}

// The message has to come both when no lookup was ever opened and when the remembered one has been
// closed since, for which the pointer must not outlive the window.
void TestProdutos::consultaAnteriorWithoutLookupShowsMessage()
{
    QFETCH(bool, rememberedThenClosed);
    if (rememberedThenClosed) {
        auto* consulta = TChildForm::create<Consulta>(frmPrincipal->mdiArea);
        FormConsulta = consulta;
        consulta->closeChild();
        // Runs the pending release of the closed lookup; FormConsulta is expected to become null
        // with it.
        TestApp::processPostedEvents();
        QVERIFY(!FormConsulta);
    }
    frmProdutos->showChild();
    const QStringList antes = detalhesMostrados();

    QTest::mouseClick(botao("SpeedButton3"), Qt::LeftButton);

    QCOMPARE(m_boxes->boxes.size(), 1);
    // Taken out of the list as well as read, or cleanup would report it as an unexpected box.
    const MessageBoxWatcher::Box box = m_boxes->boxes.takeFirst();
    QCOMPARE(box.text, kSemConsulta);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.caption, QStringLiteral("Testprodutos"));
    // The products window is alone in the area: the button didn't open a lookup of its own accord.
    QCOMPARE(frmPrincipal->mdiArea->subWindowList().size(), 1);
    QCOMPARE(detalhesMostrados(), antes);
}

// Going back has to restore a minimised window and not just activate it, and must keep it
// remembered so that the button works again next time.
void TestProdutos::consultaAnteriorRestoresMinimisedLookup()
{
    auto* consulta = TChildForm::create<Consulta>(frmPrincipal->mdiArea);
    FormConsulta = consulta;
    consulta->minimize();
    frmProdutos->showChild();
    // The starting point is checked first. Without it the test would pass even if minimising had
    // done nothing.
    QVERIFY(consulta->isMinimizedChild());
    QCOMPARE(frmPrincipal->mdiArea->activeSubWindow(), frmProdutos->subWindow());

    QTest::mouseClick(botao("SpeedButton3"), Qt::LeftButton);

    QVERIFY(!consulta->isMinimizedChild());
    QCOMPARE(frmPrincipal->mdiArea->activeSubWindow(), consulta->subWindow());
    QCOMPARE(FormConsulta, consulta);
}

// Leaves a search text, a drill-down's title and a visible button behind before closing, so that
// any of them surviving in the reopened window would be seen.
void TestProdutos::fecharClosesAndReopeningStartsAfresh()
{
    digita(localizar(), QStringLiteral("dor"));
    frmProdutos->setWindowTitle(QStringLiteral("Produtos Zelquimo - Pat. Cefaleia"));
    frmProdutos->btnPatologias()->setVisible(true);
    // Turns null when the window is destroyed, which lets the test tell closed from released.
    QPointer<TfrmProdutos> window = frmProdutos;

    QTest::mouseClick(botao("SpeedButton2"), Qt::LeftButton);
    // Closed, its release still pending: the reference stands until then.
    QCOMPARE(frmProdutos, window.data());
    // The query text is dropped at the closing itself, before the window is released.
    QVERIFY(window->SqlProdutos.isEmpty());

    TestApp::processPostedEvents();
    QVERIFY(!window);
    QVERIFY(!frmProdutos);
    QVERIFY(frmPrincipal->mdiArea->subWindowList().isEmpty());

    // Opened by the same action as in init. All that was changed above has to be back at its
    // starting value.
    frmPrincipal->Consul_ProdutosExecute();
    QVERIFY(frmProdutos);
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QCOMPARE(frmProdutos->SqlProdutos, TfrmProdutos::kSqlTodos);
    QCOMPARE(localizar()->text(), QString());
    QVERIFY(!frmProdutos->btnPatologias()->isVisible());
    QCOMPARE(detalhesMostrados(), detalhesDe(Acido));
}

// A query without rows is no error: the strip, the presentations and the red of the previous name
// have to go.
void TestProdutos::emptyListGivesEmptyDetails()
{
    // Dorflex has three ingredients, so the name starts out red and its return to the ordinary
    // colour can be seen.
    clicaLinha(Dorflex);
    QCOMPARE(corDoNome(), QColor(Qt::red));

    // No product has the code -1. The condition is valid SQL, so the query succeeds with nothing
    // in it.
    frmProdutos->SqlProdutos =
        TfrmProdutos::kSqlCabecalho + QStringLiteral("Where (Produto.pro_codigo = -1) ") + TfrmProdutos::kSqlOrdem;
    frmProdutos->AtualizaProdutos();

    QCOMPARE(grade()->model()->rowCount(), 0);
    QCOMPARE(detalhesMostrados(), (QStringList{"", "", "", ""}));
    QCOMPARE(corDoNome(), corDoTexto());

    // Clicks and keys on the empty list do nothing, and raise nothing (cleanup checks for boxes).
    QTest::mouseClick(grade()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // Shows that the key's release did reach the grid and was signalled, so the empty strip below
    // isn't just the result of an event that got lost.
    QSignalSpy released(grade(), &DBGrid::keyReleased);
    QTest::keyClick(grade(), Qt::Key_Down);
    QCOMPARE(released.size(), 1);
    QCOMPARE(detalhesMostrados(), (QStringList{"", "", "", ""}));
}

// Run with both forms of the presentations grid, since with prices it has other columns and both
// have to be emptied.
void TestProdutos::failedReloadEmptiesTheDetails_data()
{
    QTest::addColumn<bool>("precos");
    QTest::newRow("designed grid") << false;
    QTest::newRow("grid with prices") << true;
}

void TestProdutos::failedReloadEmptiesTheDetails()
{
    QFETCH(bool, precos);
    if (precos) {
        QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    }
    // Searched by name instead of clicked by row, because the row differs between the two
    // databases and the name doesn't.
    digita(localizar(), QStringLiteral("amox"));
    // There must be presentations on show beforehand, or finding none at the end would prove
    // nothing.
    QVERIFY(apresentacoes()->model()->rowCount() > 0);
    QCOMPARE(detalhesMostrados(), detalhesDe(AmoxClav));

    // The column doesn't exist, so the engine refuses the query; unlike the empty list before,
    // this is an error and has to be told in a box.
    frmProdutos->SqlProdutos =
        TfrmProdutos::kSqlCabecalho + QStringLiteral("Where (Produto.pro_sem_coluna = 1) ") + TfrmProdutos::kSqlOrdem;
    // As a drill-down's handler runs it: the error goes to the default handler.
    guarded(frmProdutos, &TfrmProdutos::AtualizaProdutos)();

    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxWatcher::Box box = m_boxes->boxes.takeFirst();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text,
             QStringLiteral("O banco de dados não tem uma tabela, coluna ou procedimento que o programa usa."));
    // No product is on show: neither are the details and presentations of the one before.
    QCOMPARE(grade()->model()->rowCount(), 0);
    QCOMPARE(detalhesMostrados(), (QStringList{QString(), QString(), QString(), QString()}));
}

// The current product's name, its row as the grid shows it, and the name the details strip shows.
QString produtoAtual()
{
    // Read from the query and not from the screen, so that tests can compare it with the strip and
    // the grid and see that all agree.
    return DM->qrProdutos.fieldText(QStringLiteral("PRO_NOME"));
}

// A product outside the drill-down on show brings the full list back, while one inside it leaves
// the drill-down alone. Laboratory 3 doesn't make dorflex; laboratory 1 makes Ácido
// Acetilsalicílico.
void TestProdutos::scannedCodeFindsProductAndPresentation_data()
{
    QTest::addColumn<int>("laboratorio"); // the drill-down on show, 0 for the full list
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("produto");
    QTest::addColumn<QString>("apresentacao");
    QTest::addColumn<bool>("listaCompleta"); // the full list comes back

    QTest::newRow("full list") << 0 << "7896016807442"
                               << "Ácido Acetilsalicílico"
                               << "Comprimido 500 mg x 20" << true;
    QTest::newRow("full list, second EAN, GTIN-8") << 0 << "12345670"
                                                   << "dorflex"
                                                   << "Comprimido x 36" << true;
    // Typed as 036000291452, stored as 0036000291452: the leading zeros must not keep the two from
    // matching, as both stand for the number 36000291452.
    QTest::newRow("GTIN-12 of a code stored with 13 digits") << 0 << "036000291452"
                                                             << "Amoxil"
                                                             << "Cápsula 500 mg x 21" << true;
    QTest::newRow("drill-down without the product") << 3 << "7890000000024"
                                                    << "dorflex"
                                                    << "Comprimido x 36" << true;
    QTest::newRow("drill-down with the product") << 1 << "7890000000017"
                                                 << "Ácido Acetilsalicílico"
                                                 << "Caixa com 10 envelopes" << false;
}

void TestProdutos::scannedCodeFindsProductAndPresentation()
{
    QFETCH(int, laboratorio);
    QFETCH(QString, codigo);
    QFETCH(QString, produto);
    QFETCH(QString, apresentacao);
    QFETCH(bool, listaCompleta);

    QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    const QString caption = QStringLiteral("Produtos Zelquimo - Laboratório");
    // 0 keeps the full list as opened. Otherwise the test imitates a drill-down by title and
    // query, as a lookup window would.
    if (laboratorio != 0) {
        frmProdutos->setWindowTitle(caption);
        frmProdutos->SqlProdutos = TfrmProdutos::kSqlCabecalho +
                                   QStringLiteral("Where (Produto.pro_codigo_lab = %1) ").arg(laboratorio) +
                                   TfrmProdutos::kSqlOrdem;
        frmProdutos->AtualizaProdutos();
    }
    // Kept to check afterwards that a scan answered within the drill-down didn't touch its query.
    const QString sqlAntes = frmProdutos->SqlProdutos;
    // A scanner types the digits at once and ends with Enter.
    digita(localizar(), codigo);
    QTest::keyClick(localizar(), Qt::Key_Return);

    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(produtoAtual(), produto);
    // The query and the grid have to stand on the same row after the list was searched or
    // reloaded.
    QCOMPARE(grade()->currentIndex().row(), DM->qrProdutos.currentRow());
    QCOMPARE(texto("DescProduto"), produto);
    QCOMPARE(apresentacoes()->currentIndex().data().toString(), apresentacao);
    QCOMPARE(frmProdutos->windowTitle(), listaCompleta ? TfrmProdutos::kCaptionGeral : caption);
    QCOMPARE(frmProdutos->SqlProdutos, listaCompleta ? TfrmProdutos::kSqlTodos : sqlAntes);
    // The code stays selected: the next scan replaces it.
    QCOMPARE(localizar()->selectedText(), codigo);
}

// Types as a scanner does, through the window system to whichever control has the focus: the digits a few
// milliseconds apart, then Enter.
void escaneia(const QString& codigo)
{
    // The main window's handle is used so that the keys take the way of real ones, to the control
    // with the focus. That is what lets a scan begin in one of the lists.
    QWindow* janela = frmPrincipal->windowHandle();
    for (const QChar c : codigo) {
        // The character's own code serves as key code, which is right for digits. The 10
        // milliseconds between keys imitate the speed of a scanner.
        QTest::keyClick(janela, Qt::Key(c.unicode()), Qt::NoModifier, 10);
    }
    QTest::keyClick(janela, Qt::Key_Return, Qt::NoModifier, 10);
}

QWidget* controleNomeado(const QString& name)
{
    // For names that come from a test's data, where the type of the control isn't known
    // beforehand.
    return controle<QWidget>(qPrintable(name));
}

// Two kinds of failure with two sentences: a code with a right check digit that no presentation
// has, and one that can't be a bar code at all.
void TestProdutos::failedScanSaysSoWithoutABox_data()
{
    QTest::addColumn<bool>("precos");
    QTest::addColumn<QString>("foco");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("aviso");

    // Valid in itself: 7 + 3·8 + 9 + 3·1 + 3·1 = 46, so the check digit is 4. It is therefore
    // looked up and reported as not found, not as invalid.
    const QString desconhecido = QStringLiteral("7891000000014");
    const QString naoEncontrado = QStringLiteral("Código de barras não encontrado: 7891000000014");
    QTest::newRow("unknown, database with prices") << true << "LocProduto" << desconhecido << naoEncontrado;
    QTest::newRow("unknown, catalogue alone") << false << "LocProduto" << desconhecido << naoEncontrado;
    QTest::newRow("unknown, from the list") << true << "DBGrid1" << desconhecido << naoEncontrado;
    QTest::newRow("wrong check digit") << true << "LocProduto"
                                       << "7896016807443"
                                       << "Código de barras inválido: 7896016807443";
    QTest::newRow("wrong check digit, from the presentations") << true << "DBGrid2"
                                                               << "7896016807443"
                                                               << "Código de barras inválido: 7896016807443";
    // Twelve digits are a permitted length, so the check digit has to tell: the first eleven give
    // 108 and ask for a 2, but the code ends in 4.
    QTest::newRow("a digit missing") << true << "LocProduto"
                                     << "789601680744"
                                     << "Código de barras inválido: 789601680744";
    // Fifteen digits are too many for a GTIN, and none of the endings with 8, 12, 13 or 14 digits
    // has a right check digit, so the whole run is reported.
    QTest::newRow("a digit too many") << true << "LocProduto"
                                      << "789601680744212"
                                      << "Código de barras inválido: 789601680744212";
}

// A code that finds nothing is said where the product would be, with no box: the previous product's
// details and prices go, and the code stays selected for the next scan.
void TestProdutos::failedScanSaysSoWithoutABox()
{
    QFETCH(bool, precos);
    QFETCH(QString, foco);
    QFETCH(QString, codigo);
    QFETCH(QString, aviso);

    if (precos) {
        QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    }
    // Starts from a product with presentations, one row further down in the database with prices,
    // so that there is something to clear.
    clicaLinha(Acido + (precos ? 1 : 0));
    QVERIFY(apresentacoes()->model()->rowCount() > 0);
    QWidget* comFoco = controleNomeado(foco);
    comFoco->setFocus();
    // The focus change is waited for, because the scan goes to whatever control has the focus at
    // that moment.
    QTRY_COMPARE(QApplication::focusWidget(), comFoco);

    escaneia(codigo);

    QVERIFY(m_boxes->boxes.isEmpty());
    // The sentence stands in the place of the product's name and the other three fields are empty;
    // no presentation is left in the list.
    QCOMPARE(detalhesMostrados(), (QStringList{aviso, "", "", ""}));
    QCOMPARE(apresentacoes()->model()->rowCount(), 0);
    QCOMPARE(apresentacoes()->placeholderText(), aviso);
    QCOMPARE(corDoNome(), corDoTexto());
    QCOMPARE(localizar()->text(), codigo);
    QCOMPARE(localizar()->selectedText(), codigo);
    // Also when the scan began in one of the lists: the box has taken the focus and the whole
    // code, so the next scan replaces it.
    QCOMPARE(QApplication::focusWidget(), localizar());
    QCOMPARE(frmProdutos->SqlProdutos, TfrmProdutos::kSqlTodos);

    // The next product chosen shows its details again, and the sentence goes.
    clicaLinha(Dorflex + (precos ? 1 : 0));
    QCOMPARE(detalhesMostrados(), detalhesDe(Dorflex));
    QCOMPARE(apresentacoes()->placeholderText(), QString());
}

// A column "antes" that begins with "name:" is typed as a search, any other text in it is scanned
// first, and an empty one leaves the window as opened.
void TestProdutos::scanAlwaysWins_data()
{
    QTest::addColumn<QString>("foco");   // where the focus stands before anything is typed
    QTest::addColumn<QString>("antes");  // a scan before, or a name ("name:")
    QTest::addColumn<QString>("mostra"); // what the details strip then says first
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("produto");
    QTest::addColumn<QString>("apresentacao");

    const QString acido = QStringLiteral("Ácido Acetilsalicílico");
    // The first scan leaves its code selected in the box and moves the focus there; the test puts
    // the focus back in the list before the second.
    QTest::newRow("two scans in a row, from the list") << "DBGrid1"
                                                       << "7896016807442" << acido << "12345670"
                                                       << "dorflex"
                                                       << "Comprimido x 36";
    QTest::newRow("unknown, then a known code") << "LocProduto"
                                                << "7891000000014"
                                                << "Código de barras não encontrado: 7891000000014"
                                                << "7890000000024"
                                                << "dorflex"
                                                << "Comprimido x 36";
    QTest::newRow("misread, then a known code") << "LocProduto"
                                                << "7896016807443"
                                                << "Código de barras inválido: 7896016807443"
                                                << "7896016807442" << acido << "Comprimido 500 mg x 20";
    QTest::newRow("a name, then a code") << "LocProduto"
                                         << "name:águ"
                                         << "Água Destilada"
                                         << "7890000000017" << acido << "Caixa com 10 envelopes";
    // The box holds 1000 and the scan adds to it, giving 10007890000000024. The code has to be cut
    // out of the end of this run of digits.
    QTest::newRow("digits of a name, then a code") << "LocProduto"
                                                   << "name:1000"
                                                   << "1000 Vitamina D"
                                                   << "7890000000024"
                                                   << "dorflex"
                                                   << "Comprimido x 36";
    QTest::newRow("focus in the list") << "DBGrid1"
                                       << ""
                                       << ""
                                       << "12345670"
                                       << "dorflex"
                                       << "Comprimido x 36";
    QTest::newRow("focus in the presentations") << "DBGrid2"
                                                << ""
                                                << ""
                                                << "036000291452"
                                                << "Amoxil"
                                                << "Cápsula 500 mg x 21";
    // The focus is in the list and the box still holds "ÁGU". The digits go on to the box, and the
    // code must win over the name left there.
    QTest::newRow("a name, then a code from the list") << "DBGrid1"
                                                       << "name:águ"
                                                       << "Água Destilada"
                                                       << "7896016807442" << acido << "Comprimido 500 mg x 20";
}

// A valid code typed as a scanner types it finds its product from anywhere in the window, whatever the box
// held: the box then holds the code alone, selected.
void TestProdutos::scanAlwaysWins()
{
    QFETCH(QString, foco);
    QFETCH(QString, antes);
    QFETCH(QString, mostra);
    QFETCH(QString, codigo);
    QFETCH(QString, produto);
    QFETCH(QString, apresentacao);

    QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    QWidget* comFoco = controleNomeado(foco);
    // "name:" has five characters, which mid(5) drops. The name goes straight into the box,
    // whatever focus the row asks for; that focus is set afterwards.
    if (antes.startsWith(QLatin1String("name:"))) {
        localizar()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), localizar());
        digita(localizar(), antes.mid(5));
    } else if (!antes.isEmpty()) {
        comFoco->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), comFoco);
        escaneia(antes);
    }
    // Confirms that the first step took effect, so that the scan really starts from the state the
    // row describes. With nothing done before there is nothing to compare.
    if (!mostra.isEmpty()) {
        QCOMPARE(texto("DescProduto"), mostra);
    }
    // Set again here, since a search or scan before has left the focus in the search box.
    comFoco->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), comFoco);

    escaneia(codigo);

    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(produtoAtual(), produto);
    QCOMPARE(grade()->currentIndex().row(), DM->qrProdutos.currentRow());
    QCOMPARE(texto("DescProduto"), produto);
    QCOMPARE(apresentacoes()->currentIndex().data().toString(), apresentacao);
    QCOMPARE(apresentacoes()->placeholderText(), QString());
    QCOMPARE(localizar()->text(), codigo);
    QCOMPARE(localizar()->selectedText(), codigo);
    QCOMPARE(QApplication::focusWidget(), localizar());
}

// What counts as a code at the end of a text: a run of digits with a valid GTIN at its end gives
// that GTIN, a long run without one is given back whole to be reported as invalid, and a short run
// belongs to a name and gives nothing.
void TestProdutos::codeAtTheEndOfTheText_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("codigo");

    QTest::newRow("a code") << "7896016807442"
                            << "7896016807442";
    QTest::newRow("after a name") << "ÁG7890000000017"
                                  << "7890000000017";
    QTest::newRow("GTIN-8 after a name and a blank") << "AMOXIL 12345670"
                                                     << "12345670";
    // The choice of length matters here. The last 8 digits (00000017), the last 13 and the last 14
    // (07890000000017) all have a right check digit; the one expected is the 13, neither cut short
    // nor with a zero of the name in front.
    QTest::newRow("after digits of a name") << "10007890000000017"
                                            << "7890000000017";
    // Here the last 13 digits, 7896016807449, fail their check, for which a 2 would be needed,
    // while the last 14 pass; the leading 9 is left over.
    QTest::newRow("GTIN-14 after digits") << "917896016807449"
                                          << "17896016807449";
    QTest::newRow("a misread code") << "7896016807443"
                                    << "7896016807443";
    // No GTIN has 11 digits, but the run is too long for part of a name, so it is given back and
    // can be refused with a message.
    QTest::newRow("11 digits") << "36000291452"
                               << "36000291452";
    QTest::newRow("a misread code after digits") << "10007896016807443"
                                                 << "10007896016807443";
    QTest::newRow("digits of a name") << "1000"
                                      << "";
    // Seven digits are one short of the shortest GTIN, so the text remains a name search.
    QTest::newRow("a name ending in 7 digits") << "VITAMINA 1234567"
                                               << "";
    QTest::newRow("a name") << "AMOXIL"
                            << "";
    QTest::newRow("blanks around") << "  12345670 "
                                   << "12345670";
}

void TestProdutos::codeAtTheEndOfTheText()
{
    QFETCH(QString, texto);
    QFETCH(QString, codigo);
    // A static function on plain text: this test needs nothing typed and no database with prices.
    QCOMPARE(TfrmProdutos::codigoDigitado(texto), codigo);
}

// Digits alone don't make a bar code. Enter after 1000 must search by word instead of complaining
// of an invalid code.
void TestProdutos::nameStartingWithDigitsIsFoundByName()
{
    QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    // The product sought is row 0 and therefore current when the list opens. Moving away first
    // makes sure that the search is what finds it.
    clicaLinha(Dorflex + 1);
    // Digits that are no bar code: the name search finds the product as they are typed, and Enter lists the
    // products with a word that begins so: that one alone.
    digita(localizar(), QStringLiteral("1000"));
    QCOMPARE(produtoAtual(), QStringLiteral("1000 Vitamina D"));
    QCOMPARE(texto("DescProduto"), QStringLiteral("1000 Vitamina D"));
    QTest::keyClick(localizar(), Qt::Key_Return);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(produtoAtual(), QStringLiteral("1000 Vitamina D"));
}

// Capital letters in "teclas" stand for special keys and small ones for themselves. "selecionado"
// tells whether the next letter would replace the text in the box.
void TestProdutos::keysGoBackAndForthBetweenBoxAndLists_data()
{
    QTest::addColumn<QString>("antes"); // typed in the box first
    QTest::addColumn<QString>("foco");
    QTest::addColumn<QString>("teclas"); // one key a character; "E" Esc, "D" Down, "R" Enter
    QTest::addColumn<QString>("focoDepois");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("selecionado");
    QTest::addColumn<int>("produto");

    // The first letter typed in the list replaces the old AMOX instead of adding to it: the box
    // ends up with BUS.
    QTest::newRow("letters from the list") << "amox"
                                           << "DBGrid1"
                                           << "bus"
                                           << "LocProduto"
                                           << "BUS"
                                           << "" << int(Buscopan);
    QTest::newRow("letters from the presentations") << ""
                                                    << "DBGrid2"
                                                    << "par"
                                                    << "LocProduto"
                                                    << "PAR"
                                                    << "" << int(Paracetamol);
    QTest::newRow("Esc from the list") << "amox"
                                       << "DBGrid1"
                                       << "E"
                                       << "LocProduto"
                                       << "AMOX"
                                       << "AMOX" << int(AmoxClav);
    // Esc goes back to the box with its text selected, and so the C that follows takes the place
    // of AMOX.
    QTest::newRow("Esc from the presentations, then a letter") << "amox"
                                                               << "DBGrid2"
                                                               << "Ec"
                                                               << "LocProduto"
                                                               << "C"
                                                               << "" << int(Cefalexina);
    // The first Down only carries the focus over; the current product is still the one the search
    // found.
    QTest::newRow("Down from the box") << "amox"
                                       << "LocProduto"
                                       << "D"
                                       << "DBGrid1"
                                       << "AMOX"
                                       << "" << int(AmoxClav);
    QTest::newRow("Enter in the empty box") << ""
                                            << "LocProduto"
                                            << "R"
                                            << "DBGrid1"
                                            << ""
                                            << "" << int(Dorflex);
    // Down goes to the list, the second Down moves from amoxicilina + clavulanato to Amoxil, Esc
    // returns with AMOX selected, and V replaces it and finds Vitamina C.
    QTest::newRow("round trip") << "amox"
                                << "LocProduto"
                                << "DDEv"
                                << "LocProduto"
                                << "V"
                                << "" << int(Vitamina);
}

// From either list a letter goes on to the search box and searches, and Esc goes back there; Down, and Enter
// in the empty box, go from the box to the list (Enter after a name searches by word: TestBuscaProdutos). Keys
// go where the window system sends them.
void TestProdutos::keysGoBackAndForthBetweenBoxAndLists()
{
    QFETCH(QString, antes);
    QFETCH(QString, foco);
    QFETCH(QString, teclas);
    QFETCH(QString, focoDepois);
    QFETCH(QString, texto);
    QFETCH(QString, selecionado);
    QFETCH(int, produto);

    // A product that isn't the first, so that a row left alone can be told from a list that went
    // back to its top.
    clicaLinha(Dorflex);
    if (!antes.isEmpty()) {
        digita(localizar(), antes);
    }
    QWidget* comFoco = controleNomeado(foco);
    comFoco->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), comFoco);

    QWindow* janela = frmPrincipal->windowHandle();
    for (const QChar c : teclas) {
        // Sent through the main window, so each key reaches the control that the key before has
        // given the focus to.
        if (c == QLatin1Char('E')) {
            QTest::keyClick(janela, Qt::Key_Escape);
        } else if (c == QLatin1Char('D')) {
            QTest::keyClick(janela, Qt::Key_Down);
        } else if (c == QLatin1Char('R')) {
            QTest::keyClick(janela, Qt::Key_Return);
        } else {
            QTest::keyClick(janela, c.toLatin1());
        }
    }

    QCOMPARE(QApplication::focusWidget(), controleNomeado(focoDepois));
    QCOMPARE(localizar()->text(), texto);
    QCOMPARE(localizar()->selectedText(), selecionado);
    QCOMPARE(DM->qrProdutos.currentRow(), produto);
    QCOMPARE(detalhesMostrados(), detalhesDe(produto));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestProdutos::keysOfTheButtons_data()
{
    QTest::addColumn<QString>("foco");
    QTest::newRow("from the box") << "LocProduto";
    QTest::newRow("from the list") << "DBGrid1";
    QTest::newRow("from the presentations") << "DBGrid2";
}

// "Todos os Produtos" and "Consulta Anterior" have keys, told in their tooltips, that work from every control of
// the window.
void TestProdutos::keysOfTheButtons()
{
    // Runs from each of the three controls that take keys, because a list or the box could
    // otherwise swallow F5 or F7 before the window sees them.
    QFETCH(QString, foco);
    QCOMPARE(botao("SpeedButton1")->toolTip(), QStringLiteral("Todos os Produtos (F5)"));
    QCOMPARE(botao("SpeedButton3")->toolTip(), QStringLiteral("Consulta Anterior (F7)"));
    QCOMPARE(botao("SpeedButton1")->text(), QStringLiteral("Todos os Produtos"));
    QCOMPARE(botao("SpeedButton3")->text(), QStringLiteral("Consulta Anterior"));

    const QString caption = QStringLiteral("Produtos Zelquimo - Lab. Medley");
    frmProdutos->setWindowTitle(caption);
    frmProdutos->SqlProdutos =
        TfrmProdutos::kSqlCabecalho + QStringLiteral("Where (Produto.pro_codigo_lab = 1) ") + TfrmProdutos::kSqlOrdem;
    frmProdutos->AtualizaProdutos();
    // The products of laboratory 1. The list must differ from the full one here, or F5 would have
    // nothing to restore.
    QCOMPARE(column(grade(), 0), (QStringList{"Ácido Acetilsalicílico", "dorflex", "Novalgina"}));
    QWidget* comFoco = controleNomeado(foco);
    comFoco->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), comFoco);
    QWindow* janela = frmPrincipal->windowHandle();

    QTest::keyClick(janela, Qt::Key_F5);
    QCOMPARE(frmProdutos->windowTitle(), TfrmProdutos::kCaptionGeral);
    QCOMPARE(column(grade(), 0), todosOsNomes());

    // With no lookup remembered, the button's message.
    QTest::keyClick(janela, Qt::Key_F7);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.takeFirst().text, kSemConsulta);
    // The message box took the activation away from the main window; it has to be active again
    // before focus and keys are tested once more.
    TestApp::refocusMainWindow();

    auto* consulta = TChildForm::create<Consulta>(frmPrincipal->mdiArea);
    FormConsulta = consulta;
    consulta->minimize();
    frmProdutos->showChild();
    // Creating the lookup and coming back to this window has moved the focus, so it is set anew
    // before F7.
    comFoco->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), comFoco);
    QTest::keyClick(janela, Qt::Key_F7);
    QVERIFY(!consulta->isMinimizedChild());
    QCOMPARE(frmPrincipal->mdiArea->activeSubWindow(), consulta->subWindow());
}

// With a price list the grid gets bar code, class and price beside the description, lined up row
// by row with the presentations sorted by name.
void TestProdutos::presentationColumnsWithPrices()
{
    QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    DBGrid* grid = apresentacoes();
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->columnCount(), 4);
    QStringList titulos;
    int largura = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        titulos << model->headerData(c, Qt::Horizontal).toString();
        largura += grid->columnWidth(c);
    }
    QCOMPARE(titulos, (QStringList{"Apresentação", "EAN", "Tarja", "PMC 18%"}));
    // The same total as the single column on the catalogue alone: the added columns take their
    // width from the description, and the grid needs no more room.
    QCOMPARE(largura, 693);
    // From 08/12 to the 20/12 set in initTestCase are 12 days; without that fixed day the text
    // would change from one day to the next.
    QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("Lista CMED de 08/12/2026, há 12 dias"));

    clicaLinha(Acido + 1);
    QCOMPARE(column(grid, 0), lista()[Acido].apresentacoes);
    // The rows are presentations 102, 103 and 101 after sorting. 103 has neither code, class nor
    // price, and its cells stay empty instead of the row being left out.
    QCOMPARE(column(grid, 1), (QStringList{"7890000000017", "", "7896016807442"}));
    QCOMPARE(column(grid, 2), (QStringList{"", "", "Vermelha"}));
    // Presentation 101 has three prices: 1800.00 at 17 %, 1851.53 at 18 % and 1700.00 at 18 % ALC.
    // The column shows the 18 % without ALC.
    QCOMPARE(column(grid, 3), (QStringList{"", "", "R$ 1.851,53"}));
    QVERIFY(model->index(2, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    clicaLinha(Dorflex + 1);
    // Presentation 802 has two codes and shows the first. The second, 12345670, can't be seen
    // here, but a scan of it still finds the product.
    QCOMPARE(column(grid, 1), (QStringList{"", "7890000000024"}));
    QCOMPARE(column(grid, 2), (QStringList{"", "Preta, uso hospitalar"}));
    QCOMPARE(column(grid, 3), (QStringList{"", "R$ 12,50"}));
}

void TestProdutos::presentationColumnWithoutPrices()
{
    DBGrid* grid = apresentacoes();
    QCOMPARE(grid->model()->columnCount(), 1);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Apresentação"));
    QCOMPARE(grid->columnWidth(0), 693);
    // Without prices the grid stays on the query it was designed with, not on one that asks for
    // price columns.
    QCOMPARE(&grid->queryModel()->query(), &DM->qrApresentacao);
}

// A rate that is missing or no number falls back to 18. One the list doesn't have takes the
// nearest lower rate, and the hint says so; the price shown is then not the one asked for.
void TestProdutos::pmcRateFromConfiguration_data()
{
    QTest::addColumn<QString>("aliquota");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("dica");

    const QString lista = QStringLiteral("Lista CMED de 08/12/2026, há 12 dias");
    QTest::newRow("18") << "18"
                        << "PMC 18%" << lista;
    QTest::newRow("not configured") << ""
                                    << "PMC 18%" << lista;
    QTest::newRow("not a rate") << "dezoito"
                                << "PMC 18%" << lista;
    QTest::newRow("17") << "17"
                        << "PMC 17%" << lista;
    // Written with a comma as a Brazilian user does. Between 17 and 18 the lower is taken, so the
    // title says 17%.
    QTest::newRow("absent: the nearest lower")
        << "17,5"
        << "PMC 17%" << lista + ". A lista não tem a alíquota de 17,5%; mostrado o PMC a 17%.";
    // The highest rate that isn't ALC. The list also has an 18 with ALC, and the two must not be
    // confused.
    QTest::newRow("above every rate, ALC left aside")
        << "22"
        << "PMC 18%" << lista + ". A lista não tem a alíquota de 22%; mostrado o PMC a 18%.";
    // A configured zero is a rate in its own right, unlike an empty setting, which gives 18.
    QTest::newRow("zero") << "0"
                          << "PMC 0%" << lista;
}

void TestProdutos::pmcRateFromConfiguration()
{
    QFETCH(QString, aliquota);
    QFETCH(QString, titulo);
    QFETCH(QString, dica);

    QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    // An object of the test's own on the program's connection, so that trying out rates leaves
    // DM->Precos, which the window uses, as it was.
    ListaPrecos precos(DM->Conexao, DM->Transacao1);
    precos.setHoje(QDate(2026, 12, 20));
    precos.carrega(aliquota);
    QVERIFY(precos.temPrecos());
    QCOMPARE(precos.tituloPmc(), titulo);
    QCOMPARE(precos.dicaPmc(), dica);

    // The catalogue alone has no prices; its bar-code table is there, empty.
    QVERIFY(TestApp::useDatabase(m_bancoCatalogo));
    // The same object loaded a second time: the prices of the database before must not remain in
    // it.
    precos.carrega(aliquota);
    QVERIFY(!precos.temPrecos());
    QVERIFY(precos.temEans());
    // The table exists without rows, so the code is searched for and not found; this is no error.
    QVERIFY(!precos.localizaEan(QStringLiteral("7896016807442")));
}

// The amounts come as text from the database and leave as text. 1851.53 gets a comma for its point
// and a point before the last three whole digits; 999.99 has too few digits for one.
void TestProdutos::moneyInBrazilianFormat_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("reais");

    QTest::newRow("thousands") << "1851.53"
                               << "R$ 1.851,53";
    // The blanks in front must go, or they would stand between R$ and the number and be counted as
    // digits when grouping.
    QTest::newRow("as the engine pads it") << "     12.50"
                                           << "R$ 12,50";
    QTest::newRow("millions") << "1234567.00"
                              << "R$ 1.234.567,00";
    QTest::newRow("under one") << "0.05"
                               << "R$ 0,05";
    QTest::newRow("three digits") << "999.99"
                                  << "R$ 999,99";
    // No price stays empty; R$ 0,00 would read as a price.
    QTest::newRow("none") << ""
                          << "";
}

void TestProdutos::moneyInBrazilianFormat()
{
    QFETCH(QString, valor);
    QFETCH(QString, reais);
    QCOMPARE(ListaPrecos::formataReais(valor), reais);
}

void TestProdutos::gtinCheckDigit_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");

    // Weights 1 and 3 in turn over the first twelve digits give 128, and 2 is what is missing to
    // 130. With a final 3 the next row has to fail.
    QTest::newRow("GTIN-13") << "7896016807442" << true;
    QTest::newRow("GTIN-13, wrong digit") << "7896016807443" << false;
    // The weighted sum is 60, already a full ten, so the check digit is 0 and not 10.
    QTest::newRow("GTIN-8") << "12345670" << true;
    QTest::newRow("GTIN-12") << "036000291452" << true;
    QTest::newRow("GTIN-14") << "17896016807449" << true;
    QTest::newRow("GTIN-14, wrong digit") << "17896016807448" << false;
    QTest::newRow("4 digits") << "1000" << false;
    // The same number as the GTIN-12 above without its leading zero. Length is checked on the
    // text, so it isn't accepted here.
    QTest::newRow("11 digits") << "36000291452" << false;
    QTest::newRow("a letter") << "789601680744A" << false;
    // This text and the one above are 13 characters long, so the length alone wouldn't refuse
    // them; each character has to be a digit.
    QTest::newRow("blank inside") << "789601 807442" << false;
}

void TestProdutos::gtinCheckDigit()
{
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QCOMPARE(ListaPrecos::gtinValido(texto), valido);
}

// Descriptions in this fixture begin with a number from 01 to 11, which makes the row that number
// less one. The class is reworded from the spellings of the published list, and marks such as (*)
// move from the text to the hint.
void TestProdutos::publishedListInTheClerksWords_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("tarja");
    QTest::addColumn<QString>("dicaTarja");
    QTest::addColumn<QString>("preco");
    QTest::addColumn<QString>("dicaPreco");
    QTest::addColumn<bool>("cinza");

    const QString registro = QStringLiteral("informação do registro sanitário");
    const QString naoComercializado = QStringLiteral("não comercializado em 2025");
    // Two marks from two sources: the (*) in the class becomes the hint about the registration,
    // while the asterisk after the price tells of the exemption stored with the presentation. It
    // has a factory price of 40.00 as well, which isn't shown because there is a price to the
    // consumer.
    QTest::newRow("exempt") << 0 << "Vermelha" << registro << "R$ 54,23*"
                            << "isento de ICMS" << false;
    // No consumer price is stored, so the cell says why and gives the factory price instead of
    // staying empty.
    QTest::newRow("hospital-only with its factory price")
        << 1 << "Vermelha sob restrição, uso hospitalar" << QString() << "uso hospitalar, PF R$ 812,40"
        << "uso hospitalar: a lista não dá preço ao consumidor; PF é o preço de fábrica" << false;
    // The class is null here. The hospital mark then stands alone, without the comma that would
    // join it to a class.
    QTest::newRow("hospital-only without a class or factory price")
        << 2 << "uso hospitalar" << QString() << "uso hospitalar"
        << "uso hospitalar: a lista não dá preço ao consumidor" << false;
    // "Sem Tarja" reads as free sale. The price stays on show, and the reason for the grey takes
    // the place of the other hints.
    QTest::newRow("not sold") << 3 << "Venda livre" << naoComercializado << "R$ 8,99" << naoComercializado << true;
    QTest::newRow("a class the list does not know")
        << 4 << "não informada" << registro << QString() << QString() << false;
    QTest::newRow("two blanks") << 5 << "Vermelha" << QString() << QString() << QString() << false;
    QTest::newRow("free sale") << 6 << "Venda livre" << QString() << QString() << QString() << false;
    QTest::newRow("a dash after the word") << 7 << "não informada" << registro << QString() << QString() << false;
    QTest::newRow("no information") << 8 << "não informada" << registro << QString() << QString() << false;
    // (**) isn't the mark (*), so the class is unknown as in the rows above but has no hint.
    QTest::newRow("the other mark alone") << 9 << "não informada" << QString() << QString() << QString() << false;
    QTest::newRow("black, no exemption") << 10 << "Preta" << QString() << "R$ 1.234,56" << QString() << false;
}

void TestProdutos::publishedListInTheClerksWords()
{
    QFETCH(int, row);
    QFETCH(QString, tarja);
    QFETCH(QString, dicaTarja);
    QFETCH(QString, preco);
    QFETCH(QString, dicaPreco);
    QFETCH(bool, cinza);

    QVERIFY(TestApp::useDatabase(m_bancoPublicado));
    // The product is found by name, so the test doesn't depend on its row in a list with one more
    // product.
    digita(localizar(), QStringLiteral("publ"));
    QCOMPARE(texto("DescProduto"), QStringLiteral("Publicado"));
    DBGrid* grid = apresentacoes();
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->rowCount(), 11);
    QCOMPARE(model->index(row, 2).data().toString(), tarja);
    QCOMPARE(model->index(row, 2).data(Qt::ToolTipRole).toString(), dicaTarja);
    QCOMPARE(model->index(row, 3).data().toString(), preco);
    QCOMPARE(model->index(row, 3).data(Qt::ToolTipRole).toString(), dicaPreco);
    // Both read whole, not cut short by their columns.
    const int margens = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 2;
    QVERIFY(grid->fontMetrics().horizontalAdvance(tarja) + margens < grid->columnWidth(2));
    QVERIFY(grid->fontMetrics().horizontalAdvance(preco) + margens < grid->columnWidth(3));
    // A presentation not sold: its whole row in grey, and why on every cell.
    for (int c = 0; c < model->columnCount(); ++c) {
        // A row in the ordinary colour may give no colour at all; an invalid value therefore
        // counts as not grey.
        const QVariant cor = model->index(row, c).data(Qt::ForegroundRole);
        QCOMPARE(cor.isValid() && cor.value<QColor>() == QColor(128, 128, 128), cinza);
    }
    // The description has no hint of its own, so it carries one only for a presentation not sold.
    QCOMPARE(model->index(row, 0).data(Qt::ToolTipRole).toString(),
             cinza ? QStringLiteral("não comercializado em 2025") : QString());
}

// A list counts as old from the 46th day: 09/11 to 24/12 is 45 days and leaves the title alone,
// one day more adds the age. The hint gives the age in each case, with the singular for one day
// and "de hoje" for none.
void TestProdutos::staleListNamedInTheTitle_data()
{
    QTest::addColumn<QDate>("hoje");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("dica");

    QTest::newRow("56 days") << QDate(2027, 1, 4) << "PMC 18% (há 56 dias)"
                             << "Lista CMED de 09/11/2026, há 56 dias";
    QTest::newRow("46 days") << QDate(2026, 12, 25) << "PMC 18% (há 46 dias)"
                             << "Lista CMED de 09/11/2026, há 46 dias";
    QTest::newRow("45 days") << QDate(2026, 12, 24) << "PMC 18%"
                             << "Lista CMED de 09/11/2026, há 45 dias";
    QTest::newRow("a day") << QDate(2026, 11, 10) << "PMC 18%"
                           << "Lista CMED de 09/11/2026, há 1 dia";
    QTest::newRow("the same day") << QDate(2026, 11, 9) << "PMC 18%"
                                  << "Lista CMED de 09/11/2026, de hoje";
}

void TestProdutos::staleListNamedInTheTitle()
{
    QFETCH(QDate, hoje);
    QFETCH(QString, titulo);
    QFETCH(QString, dica);

    // The day has to be set before the database is opened: title and hint are made while its list
    // is loaded.
    DM->Precos.setHoje(hoje);
    QVERIFY(TestApp::useDatabase(m_bancoPublicado));
    // Put back before the comparisons, since a failed one would leave the function and hand the
    // wrong day on to later tests. That the texts still fit the first day shows that they were
    // fixed at loading.
    DM->Precos.setHoje(QDate(2026, 12, 20));
    QAbstractItemModel* model = apresentacoes()->model();
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), titulo);
    QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(), dica);
    // The title is on show, not cut.
    QHeaderView* header = apresentacoes()->horizontalHeader();
    // The age makes the title longer, and the column has to be wide enough for it in this case
    // too.
    QVERIFY(header->fontMetrics().horizontalAdvance(titulo) < header->sectionSize(3));
}

// A database made before the exemption, the factory price and the sales were kept: its prices as before.
void TestProdutos::databaseBeforeTheExemptionsShowsItsPrices()
{
    // Made here and not in initTestCase because no other test uses it. It is the price database
    // with two tables dropped afterwards and without the word index, so this test clicks its
    // products and doesn't search by word.
    const QString antigo = m_dir.filePath(QStringLiteral("antigo.fdb"));
    if (!QFile::exists(antigo)) {
        const QString error = TestDatabase::create(antigo, QString::fromUtf8(kFixture) + QString::fromUtf8(kPrecos) +
                                                               QStringLiteral("DROP TABLE apresentacao_registro;\n"
                                                                              "DROP TABLE apresentacao_pf;\n"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QVERIFY(TestApp::useDatabase(antigo));
    DBGrid* grid = apresentacoes();
    // The missing tables mustn't cost the price columns: class, hospital mark and price come out
    // as in the full database.
    QCOMPARE(grid->model()->columnCount(), 4);
    clicaLinha(Dorflex + 1);
    QCOMPARE(column(grid, 2), (QStringList{"", "Preta, uso hospitalar"}));
    QCOMPARE(column(grid, 3), (QStringList{"", "R$ 12,50"}));
    clicaLinha(Acido + 1);
    QCOMPARE(column(grid, 3), (QStringList{"", "", "R$ 1.851,53"}));
}

// Provides main with an application object and runs the tests of the class. The file included
// after it is generated from the Q_OBJECT class above, which has no header of its own.
QTEST_MAIN(TestProdutos)
#include "TestProdutos.moc"
