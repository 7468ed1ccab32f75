/*
 * Drives the running application through its products window with key and mouse events, and checks
 * the list, caption, focus, product details and message boxes that follow. initTestCase() starts
 * the application on a database with the word index and builds a second one, with the same rows
 * but no index, for the last test. Before each test init() opens the window with the focus in the
 * search box; afterwards cleanup() restores the first database and closes the windows. The tests
 * share the application's global forms and data module, and a message box left in the watcher's
 * list fails the test that caused it.
 */
#include "DataModule.h"
#include "DBGrid.h"
#include "DBText.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestApp.h"
#include "TestDatabase.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QtTest>

// Enter in the products window's search box: a search by any word of the name, an ingredient or the maker,
// by registration or GGREM code, and a bar code as before; typed with real keys.

namespace {

// Sem Lab's laboratory row is missing. Novalgina and Dorflex share an ingredient and a maker; Aspirina's
// two presentations share their product registration, 100000003.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'Medley Farmacêutica');
INSERT INTO laboratorio VALUES (2, 'EMS');
INSERT INTO laboratorio VALUES (3, 'Aché Laboratórios');
INSERT INTO sal VALUES (1, 'Dipirona Sódica');
INSERT INTO sal VALUES (2, 'Amoxicilina Tri-Hidratada');
INSERT INTO sal VALUES (3, 'Cafeína');
INSERT INTO sal VALUES (4, 'Ácido Acetilsalicílico');
INSERT INTO produto VALUES (1, 'Novalgina', 1);
INSERT INTO produto VALUES (2, 'Amoxil', 2);
INSERT INTO produto VALUES (3, 'Dorflex', 1);
INSERT INTO produto VALUES (4, 'Aspirina', 3);
INSERT INTO produto VALUES (5, 'Água para Injetáveis', 2);
INSERT INTO produto VALUES (6, 'Sem Lab', 9);
INSERT INTO produto VALUES (7, 'Buscopan', 3);
INSERT INTO produto_sal VALUES (1, 1);
INSERT INTO produto_sal VALUES (2, 2);
INSERT INTO produto_sal VALUES (3, 1);
INSERT INTO produto_sal VALUES (3, 3);
INSERT INTO produto_sal VALUES (4, 4);
INSERT INTO produto_sal VALUES (6, 1);
INSERT INTO produto_sal VALUES (7, 1);
INSERT INTO apresentacao VALUES (10, 1, 'Gotas 500 mg/mL');
INSERT INTO apresentacao VALUES (20, 2, 'Cápsula 500 mg');
INSERT INTO apresentacao VALUES (40, 4, 'Comprimido 100 mg');
INSERT INTO apresentacao VALUES (41, 4, 'Comprimido 500 mg');
INSERT INTO apresentacao VALUES (70, 7, 'Drágea 10 mg');
INSERT INTO apresentacao_ean VALUES (70, 1, 7896016807442, '7896016807442');
INSERT INTO apresentacao_registro VALUES (10, '1000000010011', '500000000000001', 0, NULL);
INSERT INTO apresentacao_registro VALUES (20, '1000000020011', '500000000000002', 0, NULL);
INSERT INTO apresentacao_registro VALUES (40, '1000000030011', NULL, 0, NULL);
INSERT INTO apresentacao_registro VALUES (41, '1000000030029', '500000000000041', 0, NULL);
)sql";

// Kept apart from kFixture so that the same rows serve both databases: this is appended for the
// one with the index, kSemIndice for the one without.
const char* const kIndice = "EXECUTE PROCEDURE monta_palavras;\n";
// A database made before the word index.
const char* const kSemIndice = "DROP PROCEDURE monta_palavras;\nDROP PROCEDURE palavras_texto;\nDROP TABLE "
                               "produto_palavra;\n";

// The full list in name order, which must follow kFixture. Água comes before Amoxil, so the accent
// does not count in the sorting, and Sem Lab is absent for want of its laboratory.
const QStringList kTodos{"Água para Injetáveis", "Amoxil", "Aspirina", "Buscopan", "Dorflex", "Novalgina"};

// Finds a control by object name and type, and gives null when the window is not there or nothing
// matches. Only init() checks the result, for the list and the box; the other uses rely on the
// control being present.
template <typename T> T* controle(const char* name)
{
    return frmProdutos ? frmProdutos->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Looked up at each call, like the search box below, so that no pointer is kept while cleanup()
// closes the windows.
DBGrid* grade()
{
    return controle<DBGrid>("DBGrid1");
}

QLineEdit* localizar()
{
    return controle<QLineEdit>("LocProduto");
}

// Types into the box as the keyboard does, accented letters included, over what it held.
void digita(const QString& text)
{
    // Select all and Delete empty the box first, so a second search in the same test does not add
    // to the first.
    QTest::keyClick(localizar(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(localizar(), Qt::Key_Delete);
    for (const QChar c : text) {
        // The key code comes from the capital letter and the text from the character as typed: ó
        // is sent as key 0xD3, Qt::Key_Oacute, with the text "ó". Qt's codes for these letters
        // equal their Unicode values.
        QTest::sendKeyEvent(QTest::Click, localizar(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Sent to the main window rather than to the box, so Qt passes it on to whatever has the focus.
// The box must have the focus before this is called, unlike in digita(), which names the box as
// receiver.
void enter()
{
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_Return);
}

void digitaEnter(const QString& text)
{
    digita(text);
    enter();
}

} // namespace

class TestBuscaProdutos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void enterListsWhatTheWordsFind_data();
    void enterListsWhatTheWordsFind();
    void nothingFoundSaysSoAndChangesNothing_data();
    void nothingFoundSaysSoAndChangesNothing();
    void barCodeStillFoundAsABarCode();
    void databaseWithoutTheIndexGoesToTheList();

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    QTemporaryDir m_dir;
    // The path of the indexed database, by which cleanup() can tell that a test switched to
    // another.
    QString m_banco;
    QString m_semIndice;
};

void TestBuscaProdutos::initTestCase()
{
    // The watcher is created before the application and destroyed after it, so that it also covers
    // boxes shown while starting and closing.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_app = std::make_unique<TestApp>(QString::fromUtf8(kFixture) + QString::fromUtf8(kIndice));
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    QVERIFY(m_app->show());
    m_banco = DM->Conexao.databaseName();
    m_semIndice = m_dir.filePath(QStringLiteral("sem-indice.fdb"));
    const QString error =
        TestDatabase::create(m_semIndice, QString::fromUtf8(kFixture) + QString::fromUtf8(kSemIndice));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestBuscaProdutos::cleanupTestCase()
{
    m_app.reset();
    m_boxes.reset();
}

void TestBuscaProdutos::init()
{
    m_boxes->boxes.clear();
    TestApp::refocusMainWindow();
    frmPrincipal->Consul_ProdutosExecute();
    QVERIFY(frmProdutos && grade() && localizar());
    localizar()->setFocus();
    // Focus may arrive only after events are processed, so this waits for it; enter() would
    // otherwise reach another widget.
    QTRY_COMPARE(QApplication::focusWidget(), localizar());
}

// Qt Test runs this after a failed test too, so a test that stops halfway does not leave its
// database or windows to the next.
void TestBuscaProdutos::cleanup()
{
    if (DM->Conexao.databaseName() != m_banco) {
        QVERIFY(TestApp::useDatabase(m_banco));
    }
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        window->close();
    }
    // Lets what the closing windows posted run now rather than in the middle of the next test.
    TestApp::processPostedEvents();
    // A test that expects a box has to take it out of the list itself, as
    // nothingFoundSaysSoAndChangesNothing() does.
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        QFAIL(qPrintable(QStringLiteral("unexpected message box: ") + box.text));
    }
}

// No row here may expect an empty list, since the test reads the first name found.
void TestBuscaProdutos::enterListsWhatTheWordsFind_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("one word of a name") << "amox" << QStringList{"Amoxil"};
    QTest::newRow("a later word of a name, accent left out") << "injetaveis" << QStringList{"Água para Injetáveis"};
    QTest::newRow("one word of an ingredient") << "sodica" << QStringList{"Buscopan", "Dorflex", "Novalgina"};
    QTest::newRow("ingredient with its accent typed")
        << "dipirona sódica" << QStringList{"Buscopan", "Dorflex", "Novalgina"};
    QTest::newRow("ingredient after a hyphen") << "amoxicilina tri" << QStringList{"Amoxil"};
    QTest::newRow("one word of a maker") << "medley" << QStringList{"Dorflex", "Novalgina"};
    QTest::newRow("maker, accent left out") << "ache" << QStringList{"Aspirina", "Buscopan"};
    QTest::newRow("name and ingredient") << "dorflex cafeina" << QStringList{"Dorflex"};
    // Dipirona alone gives Buscopan, Dorflex and Novalgina, and ache alone gives Aspirina and
    // Buscopan; only Buscopan is in both.
    QTest::newRow("ingredient and maker") << "dipirona ache" << QStringList{"Buscopan"};
    // Presentations 40 and 41 both match, and their product still takes a single row.
    QTest::newRow("product registration") << "100000003" << QStringList{"Aspirina"};
    QTest::newRow("presentation registration") << "1000000010011" << QStringList{"Novalgina"};
    QTest::newRow("GGREM code") << "500000000000002" << QStringList{"Amoxil"};
}

// The list becomes what the search finds, under its caption, the first product's details on show and the
// focus in the list; "Todos os Produtos" brings every product back.
void TestBuscaProdutos::enterListsWhatTheWordsFind()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);

    QCOMPARE(column(grade(), 0), kTodos);
    digitaEnter(typed);

    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Busca ") + typed.toUpper());
    QCOMPARE(column(grade(), 0), found);
    QCOMPARE(DM->qrProdutos.currentRow(), 0);
    QCOMPARE(controle<DBText>("DescProduto")->text(), found.front());
    QCOMPARE(QApplication::focusWidget(), grade());
    QCOMPARE(localizar()->text(), typed.toUpper());
    QVERIFY(m_boxes->boxes.isEmpty());

    // Arrows in the searched list show each product's details, as in any list.
    if (found.size() > 1) {
        // The key reaches the list because the search left the focus there. The row moves at once,
        // while the details are given time to follow.
        QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_Down);
        QCOMPARE(DM->qrProdutos.currentRow(), 1);
        QTRY_COMPARE(controle<DBText>("DescProduto")->text(), found[1]);
    }

    QTest::mouseClick(controle<QAbstractButton>("SpeedButton1"), Qt::LeftButton);
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QCOMPARE(column(grade(), 0), kTodos);
}

void TestBuscaProdutos::nothingFoundSaysSoAndChangesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("no word begins so") << "xarope";
    QTest::newRow("every word must be there") << "novalgina cafeina";
    QTest::newRow("inside a word is no beginning") << "lgina";
    // Both words are in the product's name, so only the missing laboratory row keeps it from being
    // found.
    QTest::newRow("the product without its laboratory") << "sem lab";
}

void TestBuscaProdutos::nothingFoundSaysSoAndChangesNothing()
{
    QFETCH(QString, typed);

    // What the typing found as it went stays as it was: Enter changes nothing.
    digita(typed);
    // Read after the typing, which may itself move the current row, and before Enter, whose effect
    // is what the test measures.
    const int linha = DM->qrProdutos.currentRow();
    const QString detalhes = controle<DBText>("DBText4")->text();
    enter();

    QCOMPARE(m_boxes->boxes.size(), 1);
    // Taking the box out of the list also keeps cleanup() from reporting it as unexpected.
    QCOMPARE(m_boxes->boxes.takeFirst().text, QStringLiteral("Nenhum produto encontrado para ") + typed.toUpper());
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QCOMPARE(column(grade(), 0), kTodos);
    QCOMPARE(DM->qrProdutos.currentRow(), linha);
    QCOMPARE(controle<DBText>("DBText4")->text(), detalhes);
    // The message box had the activation, so the main window is made active again before the focus
    // is checked.
    TestApp::refocusMainWindow();
    QTRY_COMPARE(QApplication::focusWidget(), localizar());
    // The text is left selected, so that the next typing replaces it.
    QCOMPARE(localizar()->selectedText(), typed.toUpper());
}

// A bar code is no word: from a searched list it finds its product as a scan does, in the full list.
void TestBuscaProdutos::barCodeStillFoundAsABarCode()
{
    digitaEnter(QStringLiteral("medley"));
    QCOMPARE(column(grade(), 0), (QStringList{"Dorflex", "Novalgina"}));
    // The first search moved the focus to the list, and Enter would go there instead of to the
    // box.
    localizar()->setFocus();
    // Thirteen digits are also the length of a presentation registration, yet this must not become
    // a search: the caption and the full list return, with Buscopan as the current row.
    digitaEnter(QStringLiteral("7896016807442"));
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QCOMPARE(column(grade(), 0), kTodos);
    QCOMPARE(DM->qrProdutos.fieldText(QStringLiteral("PRO_NOME")), QStringLiteral("Buscopan"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

// A database made before the word index: Enter after a name goes on to the list, as it always did.
void TestBuscaProdutos::databaseWithoutTheIndexGoesToTheList()
{
    QVERIFY(TestApp::useDatabase(m_semIndice));
    // init() set the focus before the database was changed, so it is set and awaited again here.
    localizar()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), localizar());
    digitaEnter(QStringLiteral("amox"));
    QCOMPARE(QApplication::focusWidget(), grade());
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QCOMPARE(column(grade(), 0), kTodos);
    // With no index the typing alone has placed the list on Amoxil, and Enter only moves the focus
    // there, without a message or a shorter list.
    QCOMPARE(DM->qrProdutos.fieldText(QStringLiteral("PRO_NOME")), QStringLiteral("Amoxil"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

QTEST_MAIN(TestBuscaProdutos)
#include "TestBuscaProdutos.moc"
