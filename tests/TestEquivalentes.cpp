/*
 * Tests the equivalents window from the keyboard and mouse, against a small catalogue generated as
 * SQL. One program instance and one main database serve all the tests: initTestCase builds them,
 * init opens the products window before each test, and cleanup restores the database, closes the
 * child windows and fails on any message box. Most tests go through escaneiaEAbre, which types a
 * bar code and presses F6, then compare the window's title, notice and grid rows. The fixture
 * sorts presentations into groups with the program's own Equivalencia code, so the expected rows
 * depend on that reading as well as on the window.
 */
#include "DataModule.h"
#include "DBGrid.h"
#include "Equivalencia.h"
#include "Equivalentes.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestApp.h"
#include "TestDatabase.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QHash>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One pack of a product. The fixture turns it into an apresentacao row and, when its text can be
// read, into a member of an equivalence group.
struct Apresentacao
{
    int codigo;
    // Must match the codigo of an entry in produtos(): the ingredients used to read the text are
    // looked up by it.
    int produto;
    QString texto;
    // Written with a decimal point because it goes into the SQL unquoted; the grid shows the same
    // value with a comma, 42.00 as R$ 42,00.
    QString pmc; // empty: no price
};

// One product with its maker and substances. The number of ingredients and their order matter,
// because the strengths in a presentation's text are read together with them.
struct Produto
{
    int codigo;
    QString nome;
    int laboratorio;
    QString tipo;
    QStringList ingredientes; // as the list's SUBSTÂNCIA names them, in its order
};

// Amoxicillin 500 mg capsules from three makers in three packs, priced so that the order per unit (EMS 1,00,
// Medley 1,50, Amoxil 2,00) is not the order per pack (30, 42, 45); a pack whose count is not written; another
// strength and another substance in the same form; a combination written in either order, and another
// strength of it.
const QList<Produto>& produtos()
{
    // Spellings differ on purpose: product 3 has its substance in lower case, and product 6 drops
    // the accent of POTÁSSICA and reverses the two substances. The tests still expect these to be
    // grouped with products 1, 2 and 5.
    static const QList<Produto> list = {
        {1, QStringLiteral("AMOXIL"), 3, QStringLiteral("Referência"), {QStringLiteral("AMOXICILINA")}},
        {2, QStringLiteral("AMOXICILINA EMS"), 2, QStringLiteral("Genérico"), {QStringLiteral("AMOXICILINA")}},
        {3, QStringLiteral("AMOXICILINA MEDLEY"), 1, QStringLiteral("Genérico"), {QStringLiteral("amoxicilina")}},
        {4, QStringLiteral("CEFALEXINA NEO"), 4, QStringLiteral("Genérico"), {QStringLiteral("CEFALEXINA")}},
        {5,
         QStringLiteral("ARADOIS H"),
         3,
         QStringLiteral("Referência"),
         {QStringLiteral("LOSARTANA POTÁSSICA"), QStringLiteral("HIDROCLOROTIAZIDA")}},
        {6,
         QStringLiteral("LOSARTANA + HCT EMS"),
         2,
         QStringLiteral("Genérico"),
         {QStringLiteral("HIDROCLOROTIAZIDA"), QStringLiteral("LOSARTANA POTASSICA")}},
        {7, QStringLiteral("DICLOFENACO EMS"), 2, QStringLiteral("Genérico"), {QStringLiteral("DICLOFENACO SÓDICO")}},
        {8, QStringLiteral("VOLTAREN"), 3, QStringLiteral("Referência"), {QStringLiteral("DICLOFENACO SÓDICO")}},
    };
    return list;
}

const QList<Apresentacao>& apresentacoes()
{
    // Prices per unit follow from the texts: 201 holds 3 x 10 = 30 capsules at 30.00, so 1,00
    // each; 101 holds 21 at 42.00, so 2,00; 601 holds 2 x 14 = 28 tablets at 28.00, so 1,00.
    // Changing a count or a price here changes the expected order in several tests.
    static const QList<Apresentacao> list = {
        {101, 1, QStringLiteral("500 MG CAP DURA CT BL AL PLAS TRANS X 21"), QStringLiteral("42.00")},
        {102, 1, QStringLiteral("875 MG CAP DURA CT BL AL PLAS TRANS X 14"), QStringLiteral("20.00")},
        {201, 2, QStringLiteral("500MG CAP DURA CT 3 BL AL PLAS X 10"), QStringLiteral("30.00")},
        {301, 3, QStringLiteral("500 MG CÁP DURA CT BL AL PLAS X 30"), QStringLiteral("45.00")},
        {302, 3, QStringLiteral("500 MG CAP DURA CT FR PLAS OPC"), QStringLiteral("10.00")},
        {401, 4, QStringLiteral("500 MG CAP DURA CT BL AL PLAS X 10"), QStringLiteral("5.00")},
        {501, 5, QStringLiteral("50 MG + 12,5 MG COM REV CT BL AL PLAS X 30"), QStringLiteral("90.00")},
        {502, 5, QStringLiteral("100 MG + 25 MG COM REV CT BL AL PLAS X 30"), QStringLiteral("60.00")},
        {601, 6, QStringLiteral("12,5 MG + 50 MG COM REV CT 2 BL AL PLAS X 14"), QStringLiteral("28.00")},
        {701, 7, QStringLiteral("25 MG/ML SOL INJ CT 5 AMP VD AMB X 3 ML"), QStringLiteral("30.00")},
        {801, 8, QStringLiteral("25 MG/ML SOL INJ CT 10 AMP VD AMB"), QStringLiteral("15.00")},
        {802, 8, QStringLiteral("25 MG/ML SOL INJ CT 2 AMP VD AMB X 3 ML"), QStringLiteral("15.00")},
    };
    return list;
}

// A GTIN-13 of the presentation: 789, its code in nine digits, the check digit.
QString gtin(int codigo)
{
    // Padding to nine digits gives 12 in all, the length the checksum loop relies on; codes must
    // therefore have at most nine digits.
    const QString s = QStringLiteral("789") + QString::number(codigo).rightJustified(9, QLatin1Char('0'));
    int soma = 0;
    for (int i = 0; i < 12; ++i) {
        // Weights alternate 1 and 3 from the left. For 101 the digits are 789000000101, and the
        // sum is 7 + 24 + 9 + 3 + 0 + 3 = 46.
        soma += s.at(i).digitValue() * (i % 2 == 1 ? 3 : 1);
    }
    // A sum of 46 gives check digit 4, so 101 becomes 7890000001014. The outer remainder turns 10
    // into 0 when the sum is already a multiple of ten.
    return s + QString::number((10 - soma % 10) % 10);
}

// Quotes a text for SQL, doubling any apostrophe inside it. It works on a copy because
// QString::replace changes the string in place.
QString literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The catalogue, and the equivalents as a database build reads them from its texts; with prices, bar codes
// and a PMC column of 18 %.
QString fixture(bool comPrecos)
{
    // The makers go in first, with the codes that the laboratorio field of produtos() uses.
    QStringList sql = {
        QStringLiteral("INSERT INTO laboratorio VALUES (1, 'MEDLEY');"),
        QStringLiteral("INSERT INTO laboratorio VALUES (2, 'EMS');"),
        QStringLiteral("INSERT INTO laboratorio VALUES (3, 'EUROFARMA');"),
        QStringLiteral("INSERT INTO laboratorio VALUES (4, 'NEO QUÍMICA');"),
    };
    // Substances numbered from 1 in order of first appearance, keyed by their folded name.
    QHash<QString, int> sais;
    QHash<int, QStringList> ingredientes;
    for (const Produto& p : produtos()) {
        sql << QStringLiteral("INSERT INTO produto VALUES (%1, %2, %3);")
                   .arg(p.codigo)
                   .arg(literal(p.nome))
                   .arg(p.laboratorio);
        sql << QStringLiteral("INSERT INTO produto_tipo VALUES (%1, %2);").arg(p.codigo).arg(literal(p.tipo));
        for (const QString& nome : p.ingredientes) {
            // Spellings that fold to the same key share one sal row, which keeps the spelling met
            // first.
            const QString chave = Equivalencia::dobra(nome);
            if (!sais.contains(chave)) {
                // The size is read before the insertion, so the first substance gets 1. On the
                // next line the size has already grown to that same number.
                sais.insert(chave, int(sais.size()) + 1);
                sql << QStringLiteral("INSERT INTO sal VALUES (%1, %2);").arg(sais.size()).arg(literal(nome));
            }
            sql << QStringLiteral("INSERT INTO produto_sal VALUES (%1, %2);").arg(p.codigo).arg(sais.value(chave));
        }
        // Kept for the second loop, where the presentation's text is read together with its
        // product's substances.
        ingredientes.insert(p.codigo, p.ingredientes);
    }
    // Without prices the list and its rate stay out as well, so the database holds no trace of a
    // price list.
    if (comPrecos) {
        sql << QStringLiteral("INSERT INTO lista_preco VALUES ('lista.xlsx', '2026-12-08');")
            << QStringLiteral("INSERT INTO lista_aliquota VALUES (1, '18', 18, 0);");
    }
    QHash<QString, int> grupos;
    for (const Apresentacao& a : apresentacoes()) {
        sql << QStringLiteral("INSERT INTO apresentacao VALUES (%1, %2, %3);")
                   .arg(a.codigo)
                   .arg(a.produto)
                   .arg(literal(a.texto));
        if (comPrecos) {
            // Bar codes are written only along with prices, so a scan finds nothing in a database
            // built without them. The code goes in twice, once as a number and once as text.
            sql << QStringLiteral("INSERT INTO apresentacao_ean VALUES (%1, 1, %2, '%2');")
                       .arg(a.codigo)
                       .arg(gtin(a.codigo));
            sql << QStringLiteral("INSERT INTO apresentacao_preco VALUES (%1, 1, %2);").arg(a.codigo).arg(a.pmc);
        }
        const auto lida = Equivalencia::le(ingredientes.value(a.produto), a.texto);
        // A text that cannot be read leaves its presentation in the catalogue but in no group.
        if (!lida) {
            continue;
        }
        // A group takes the description of its first presentation. 501 comes before 601 in the
        // list, so their shared group is described from 501, and a scan of 601 shows that title.
        if (!grupos.contains(lida->chave)) {
            grupos.insert(lida->chave, int(grupos.size()) + 1);
            sql << QStringLiteral("INSERT INTO equivalencia VALUES (%1, %2);")
                       .arg(grupos.size())
                       .arg(literal(lida->descricao));
        }
        // The content is kept in hundredths and written with two decimals: 30 units are 3000
        // hundredths, hence 30.00. When the pack's count is not written, as in 302, quantity and
        // unit are both NULL and no unit price can follow.
        sql << QStringLiteral("INSERT INTO apresentacao_equivalencia VALUES (%1, %2, %3, %4);")
                   .arg(a.codigo)
                   .arg(grupos.value(lida->chave))
                   .arg(lida->conteudo ? QString::number(double(lida->conteudo->centesimos) / 100.0, 'f', 2)
                                       : QStringLiteral("NULL"))
                   .arg(lida->conteudo ? literal(lida->conteudo->unidade) : QStringLiteral("NULL"));
    }
    return sql.join(QLatin1Char('\n'));
}

// Looks the grid up on each call, since the window is made anew between openings. Returns null
// while no equivalents window is open.
DBGrid* gradeEquivalentes()
{
    return frmEquivalentes ? frmEquivalentes->findChild<DBGrid*>(QStringLiteral("DBGridEquivalentes")) : nullptr;
}

// Finds a control of the products window by object name and type; null when the window is closed
// or nothing matches both.
template <typename T> T* controle(const char* name)
{
    return frmProdutos ? frmProdutos->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Turns each row into one string, so a single comparison covers cell texts, row order and the
// number of columns. An empty last cell leaves a trailing separator.
QStringList linhas(const QAbstractItemView* grid)
{
    QStringList out;
    const int colunas = grid->model()->columnCount();
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        QStringList celulas;
        for (int c = 0; c < colunas; ++c) {
            celulas << grid->model()->index(row, c).data().toString();
        }
        out << celulas.join(QStringLiteral(" | "));
    }
    return out;
}

} // namespace

// The equivalents window as the clerk reaches it: a scan, F6, the cheaper box per unit, Enter.
class TestEquivalentes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around every test
    // function, including each data row of outraUnidadeDepois.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scanF6ListaPorPrecoUnitario();
    void enterMostraOEscolhido();
    void combinacao();
    void outraUnidadeDepois_data();
    void outraUnidadeDepois();
    void enterNaGradeDeApresentacoes();
    void semEquivalentes();
    void escFecha();
    void semPrecos();
    void bancoSemTabelas();
    void reabreSemCompilar();

private:
    // Needs the products window open, as init leaves it, and a database with bar codes. Leaves the
    // equivalents window active.
    void escaneiaEAbre(int apresentacao);

    // Holds the extra databases that semPrecos and bancoSemTabelas create; the folder is removed
    // with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    std::unique_ptr<TestApp> m_app;
    // Path of the database with prices, to which cleanup returns after a test that switched to
    // another.
    QString m_bancoPrecos;
};

void TestEquivalentes::initTestCase()
{
    // Created before the program so that boxes shown during its start are recorded too.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_app = std::make_unique<TestApp>(fixture(true));
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    QVERIFY(m_app->show());
    m_bancoPrecos = DM->Conexao.databaseName();
}

void TestEquivalentes::init()
{
    // Forgets boxes from before this test, so that cleanup reports only its own.
    m_boxes->boxes.clear();
    frmPrincipal->Consul_ProdutosExecute();
    QVERIFY(frmProdutos);
}

void TestEquivalentes::cleanup()
{
    // Comes first, while the windows are still open, so that the next test starts on the priced
    // database even after semPrecos or bancoSemTabelas.
    if (DM->Conexao.databaseName() != m_bancoPrecos) {
        QVERIFY(TestApp::useDatabase(m_bancoPrecos));
    }
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        window->close();
    }
    // The windows' pointers are checked only after the pending events have run, so that closing
    // can complete.
    TestApp::processPostedEvents();
    QVERIFY(!frmProdutos);
    QVERIFY(!frmEquivalentes);
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        QFAIL(qPrintable(QStringLiteral("unexpected message box: ") + box.text));
    }
}

void TestEquivalentes::cleanupTestCase()
{
    // The program goes before the watcher, which therefore still covers its shutdown.
    m_app.reset();
    m_boxes.reset();
}

// A scan in "Localizar" as a scanner types it, then F6 with the focus still there.
void TestEquivalentes::escaneiaEAbre(int apresentacao)
{
    auto* localizar = controle<QLineEdit>("LocProduto");
    QVERIFY(localizar);
    localizar->setFocus();
    // Focus arrives asynchronously, and keys sent earlier would reach another control.
    QTRY_COMPARE(QApplication::focusWidget(), localizar);
    QWindow* janela = frmPrincipal->windowHandle();
    for (const QChar c : gtin(apresentacao)) {
        // Keys go to the main window rather than to the field, so they follow the focus and the
        // shortcuts as real typing does.
        QTest::keyClick(janela, Qt::Key(Qt::Key_0 + c.digitValue()));
    }
    QTest::keyClick(janela, Qt::Key_Return);
    // The Return that ends a scan must leave the focus in the field, so that F6 is pressed from
    // there.
    QCOMPARE(QApplication::focusWidget(), localizar);
    QTest::keyClick(janela, Qt::Key_F6);
    QVERIFY(frmEquivalentes);
    QCOMPARE(frmPrincipal->mdiArea->activeSubWindow(), frmEquivalentes->subWindow());
}

void TestEquivalentes::scanF6ListaPorPrecoUnitario()
{
    escaneiaEAbre(101);
    QCOMPARE(frmEquivalentes->windowTitle(), QStringLiteral("Equivalentes - AMOXICILINA 500 MG, CAP DURA"));
    QVERIFY(gradeEquivalentes()->isVisible());
    // The notice stays empty when the group has other members.
    QCOMPARE(frmEquivalentes->aviso(), QString());
    // Cheapest per unit first, the pack whose count is not written after them; the 875 mg capsule and the
    // cefalexin are not listed. The scanned one is marked, the reference drug too.
    QCOMPARE(
        linhas(gradeEquivalentes()),
        (QStringList{
            "AMOXICILINA EMS | EMS | Genérico | 500MG CAP DURA CT 3 BL AL PLAS X 10 | R$ 30,00 | R$ 1,00/un",
            "AMOXICILINA MEDLEY | MEDLEY | Genérico | 500 MG CÁP DURA CT BL AL PLAS X 30 | R$ 45,00 | R$ 1,50/un",
            "► AMOXIL | EUROFARMA | Referência ® | 500 MG CAP DURA CT BL AL PLAS TRANS X 21 | R$ 42,00 | R$ 2,00/un",
            "AMOXICILINA MEDLEY | MEDLEY | Genérico | 500 MG CAP DURA CT FR PLAS OPC | R$ 10,00 | ",
        }));
    // The selection starts on the scanned presentation, not on the cheapest.
    QCOMPARE(gradeEquivalentes()->currentIndex().row(), 2);
    // The heading's rate comes from the lista_aliquota row of the fixture.
    QCOMPARE(gradeEquivalentes()->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("PMC 18%"));
    // With the focus already in the grid, arrows and Enter work without a click, which
    // enterMostraOEscolhido relies on.
    QCOMPARE(QApplication::focusWidget(), gradeEquivalentes());
}

void TestEquivalentes::enterMostraOEscolhido()
{
    escaneiaEAbre(101);
    QWindow* janela = frmPrincipal->windowHandle();
    // The last row: the second presentation of its product.
    QTest::keyClick(janela, Qt::Key_Down);
    // The selection starts on row 2, the scanned box, so one Down reaches 302.
    QCOMPARE(gradeEquivalentes()->currentIndex().row(), 3);
    QTest::keyClick(janela, Qt::Key_Return);
    TestApp::processPostedEvents();
    QVERIFY(!frmEquivalentes);
    QVERIFY(frmProdutos);
    QCOMPARE(frmPrincipal->mdiArea->activeSubWindow(), frmProdutos->subWindow());
    auto* produtos = controle<DBGrid>("DBGrid1");
    QCOMPARE(produtos->model()->index(produtos->currentIndex().row(), 0).data().toString(),
             QStringLiteral("AMOXICILINA MEDLEY"));
    auto* grade = controle<DBGrid>("DBGrid2");
    QCOMPARE(column(grade, 0), (QStringList{"500 MG CÁP DURA CT BL AL PLAS X 30", "500 MG CAP DURA CT FR PLAS OPC"}));
    // Row 1 rather than 0 shows that the chosen presentation was selected, not merely its product.
    QCOMPARE(grade->currentIndex().row(), 1);
}

void TestEquivalentes::combinacao()
{
    // 601 writes 12,5 MG + 50 MG and 501 writes 50 MG + 12,5 MG, each in its own product's order
    // of substances, so both belong to one group. 502, with 100 MG + 25 MG, must not appear.
    escaneiaEAbre(601);
    QCOMPARE(frmEquivalentes->windowTitle(),
             QStringLiteral("Equivalentes - LOSARTANA POTÁSSICA 50 MG + HIDROCLOROTIAZIDA 12,5 MG, COM REV"));
    QCOMPARE(column(gradeEquivalentes(), 0), (QStringList{"► LOSARTANA + HCT EMS", "ARADOIS H"}));
    QCOMPARE(column(gradeEquivalentes(), 5), (QStringList{"R$ 1,00/un", "R$ 3,00/un"}));
}

void TestEquivalentes::outraUnidadeDepois_data()
{
    QTest::addColumn<int>("apresentacao");
    // 701 holds 5 x 3 = 15 mL at 30,00, so 2,00/mL; 802 holds 2 x 3 = 6 mL at 15,00, so 2,50/mL;
    // 801 gives no volume, so its 10 ampoules at 15,00 cost 1,50 each.
    QTest::addColumn<QStringList>("precos");

    // Ampoules counted by volume and by number: the current presentation's unit first, cheapest in it first.
    QTest::newRow("por mL") << 701 << QStringList{"R$ 2,00/mL", "R$ 2,50/mL", "R$ 1,50/un"};
    // From 801 the ampoule price leads because its unit does. The two units are never ranked
    // against each other by amount.
    QTest::newRow("por ampola") << 801 << QStringList{"R$ 1,50/un", "R$ 2,00/mL", "R$ 2,50/mL"};
}

void TestEquivalentes::outraUnidadeDepois()
{
    QFETCH(int, apresentacao);
    QFETCH(QStringList, precos);
    escaneiaEAbre(apresentacao);
    QCOMPARE(column(gradeEquivalentes(), 5), precos);
}

void TestEquivalentes::enterNaGradeDeApresentacoes()
{
    // The scan selects product 5 and its presentation 501; the window is then closed so that the
    // next opening comes from the grid.
    escaneiaEAbre(501);
    frmEquivalentes->closeChild();
    TestApp::processPostedEvents();
    QVERIFY(!frmEquivalentes);
    auto* grade = controle<DBGrid>("DBGrid2");
    grade->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), grade);
    QWindow* janela = frmPrincipal->windowHandle();
    // The presentations by description: 100 mg + 25 mg first.
    QTest::keyClick(janela, Qt::Key_Up);
    // Texts sort by character, so "100 MG" precedes "50 MG": 502 is on row 0 and the scanned 501
    // on row 1.
    QCOMPARE(grade->currentIndex().row(), 0);
    QTest::keyClick(janela, Qt::Key_Return);
    QVERIFY(frmEquivalentes);
    QCOMPARE(frmEquivalentes->windowTitle(),
             QStringLiteral("Equivalentes - LOSARTANA POTÁSSICA 100 MG + HIDROCLOROTIAZIDA 25 MG, COM REV"));
    QCOMPARE(frmEquivalentes->aviso(),
             QStringLiteral("Nenhuma outra apresentação tem os mesmos princípios ativos, dosagem e forma."));
    // A presentation without equivalents is still listed by itself, under the notice.
    QCOMPARE(column(gradeEquivalentes(), 0), QStringList{"► ARADOIS H"});
    // One window: a double-click on the other presentation reuses it.
    TfrmEquivalentes* primeira = frmEquivalentes;
    // Brings the products window back to the front while the equivalents window stays open behind
    // it.
    frmProdutos->showChild();
    // Item views receive mouse events on their viewport, so the click goes there. Row 1 is 501,
    // whose group also holds 601.
    QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, rowCentre(grade, 1));
    QCOMPARE(frmEquivalentes, primeira);
    QCOMPARE(column(gradeEquivalentes(), 0), (QStringList{"LOSARTANA + HCT EMS", "► ARADOIS H"}));
}

void TestEquivalentes::semEquivalentes()
{
    escaneiaEAbre(302);
    // A pack without its count still has its equivalents; a text whose form is read has them too.
    QCOMPARE(column(gradeEquivalentes(), 0).size(), 4);
    frmEquivalentes->closeChild();
    TestApp::processPostedEvents();
    // The cefalexin is alone in its group, so the notice appears.
    escaneiaEAbre(401);
    QCOMPARE(frmEquivalentes->aviso(),
             QStringLiteral("Nenhuma outra apresentação tem os mesmos princípios ativos, dosagem e forma."));
}

void TestEquivalentes::escFecha()
{
    escaneiaEAbre(101);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_Escape);
    TestApp::processPostedEvents();
    QVERIFY(!frmEquivalentes);
    // Each way of closing gets its own window: Esc, Ctrl+F4 and then the button. Scanning again
    // also needs the products window to have survived the previous close.
    escaneiaEAbre(101);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_F4, Qt::ControlModifier);
    TestApp::processPostedEvents();
    QVERIFY(!frmEquivalentes);
    escaneiaEAbre(101);
    auto* fechar = frmEquivalentes->findChild<QAbstractButton*>(QStringLiteral("btnFechar"));
    QVERIFY(fechar);
    QCOMPARE(fechar->text(), QStringLiteral("Fechar"));
    QTest::mouseClick(fechar, Qt::LeftButton);
    TestApp::processPostedEvents();
    QVERIFY(!frmEquivalentes);
    QVERIFY(frmProdutos);
}

void TestEquivalentes::semPrecos()
{
    const QString banco = m_dir.filePath(QStringLiteral("sem-precos.fdb"));
    const QString error = TestDatabase::create(banco, fixture(false));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(TestApp::useDatabase(banco));
    // This database has no bar codes, so the product is located directly and its details are
    // reloaded; its first presentation, 101, is then the one F6 starts from.
    QVERIFY(DM->qrProdutos.locate(QStringLiteral("pro_nome"), QStringLiteral("AMOXIL")));
    frmProdutos->AtualizaDetalhes();
    auto* grade = controle<DBGrid>("DBGrid2");
    grade->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), grade);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_F6);
    QVERIFY(frmEquivalentes);
    // By name, without the price columns.
    QCOMPARE(linhas(gradeEquivalentes()),
             (QStringList{
                 "AMOXICILINA EMS | EMS | Genérico | 500MG CAP DURA CT 3 BL AL PLAS X 10",
                 "AMOXICILINA MEDLEY | MEDLEY | Genérico | 500 MG CÁP DURA CT BL AL PLAS X 30",
                 "AMOXICILINA MEDLEY | MEDLEY | Genérico | 500 MG CAP DURA CT FR PLAS OPC",
                 "► AMOXIL | EUROFARMA | Referência ® | 500 MG CAP DURA CT BL AL PLAS TRANS X 21",
             }));
}

void TestEquivalentes::bancoSemTabelas()
{
    // A database made before the equivalents were kept.
    const QString banco = m_dir.filePath(QStringLiteral("antigo.fdb"));
    // The tables are dropped after the fixture has filled them; the leading line break separates
    // the first DROP from the last INSERT.
    const QString error = TestDatabase::create(
        banco, fixture(false) + QStringLiteral("\nDROP TABLE apresentacao_equivalencia;\nDROP TABLE equivalencia;\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(TestApp::useDatabase(banco));
    auto* grade = controle<DBGrid>("DBGrid2");
    grade->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), grade);
    QTest::keyClick(frmPrincipal->windowHandle(), Qt::Key_F6);
    QVERIFY(frmEquivalentes);
    // Missing tables are reported inside the window, not in a message box.
    QCOMPARE(frmEquivalentes->aviso(), QStringLiteral("Este banco de dados não tem equivalentes."));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestEquivalentes::reabreSemCompilar()
{
    // F6 makes the window anew each time: the statements stay compiled with the data module between windows,
    // and the next window lists its own group, not the rows of the one before.
    escaneiaEAbre(101);
    QCOMPARE(column(gradeEquivalentes(), 0).size(), 4);
    frmEquivalentes->closeChild();
    TestApp::processPostedEvents();
    QVERIFY(!frmEquivalentes);
    // The query belongs to the data module, so it can be found by name after the window has gone.
    auto* guardada = DM->findChild<Query*>(QStringLiteral("qrEquivalentes"));
    QVERIFY(guardada);
    QVERIFY(guardada->isPrepared());
    // Prepared but not active: the statement is kept while its result set is closed.
    QVERIFY(!guardada->isActive());
    const quint64 compilacoes = guardada->compileCount();
    escaneiaEAbre(601);
    QCOMPARE(frmEquivalentes->windowTitle(),
             QStringLiteral("Equivalentes - LOSARTANA POTÁSSICA 50 MG + HIDROCLOROTIAZIDA 12,5 MG, COM REV"));
    QCOMPARE(column(gradeEquivalentes(), 0), (QStringList{"► LOSARTANA + HCT EMS", "ARADOIS H"}));
    // The same object with an unchanged count shows that the second window ran the kept statement,
    // while the rows above show that it did so for its own group.
    QCOMPARE(&frmEquivalentes->qrEquivalentes(), guardada);
    QCOMPARE(guardada->compileCount(), compilacoes);
}

QTEST_MAIN(TestEquivalentes)
#include "TestEquivalentes.moc"
