/*
 * Drives the main window and its child windows with key presses, mouse clicks and direct calls,
 * then checks which windows are open, active, minimised or remembered. Each test gets its own
 * TestApp from init(), which starts with the products window open, and cleanup() tears it down
 * again. The state compared is shared and global: the frm... window pointers, FormConsulta for the
 * remembered lookup window, and the queries in DM. Keys go through press(), which settles the
 * focus first and runs posted events afterwards, so a check on the next line sees the finished
 * result. m_boxes records the message boxes that the program shows meanwhile.
 */
#include "ClassTerapeutica.h"
#include "DataModule.h"
#include "MessageBoxWatcher.h"
#include "Patologias.h"
#include "Principal.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"
#include "Similares.h"
#include "TestApp.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

namespace {

// Tests depend on particular rows here. ÁCIDO ACETILSALICÍLICO has code 2 but is listed first, so
// Enter in a freshly opened ingredient list drills into it; "am" must find AMOXICILINA and "di"
// DICLOFENACO POTÁSSICO. The three products are the count that comingBackToTheApplication()
// expects, so a new product changes that number.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'EMS');
INSERT INTO laboratorio VALUES (2, 'MEDLEY');
INSERT INTO produto VALUES (1, 'AMOXIL', 1);
INSERT INTO produto VALUES (2, 'BENEGRIP', 2);
INSERT INTO produto VALUES (3, 'CATAFLAM', 2);
INSERT INTO sal VALUES (1, 'AMOXICILINA');
INSERT INTO sal VALUES (2, 'ÁCIDO ACETILSALICÍLICO');
INSERT INTO sal VALUES (3, 'DICLOFENACO POTÁSSICO');
INSERT INTO "SIMILAR" VALUES (1, 'NOVALGINA', 1);
INSERT INTO grupo_acao_terapeutica VALUES (1, 'ANALGÉSICOS');
INSERT INTO subgrupo_acao_terapeutica VALUES (1, 1, 'NÃO OPIOIDES');
INSERT INTO patologia VALUES (1, 'CEFALEIA');
INSERT INTO produto_patologia VALUES (2, 1);
)sql";

// Minimised windows count too: after a drill-down the lookup window is minimised, yet the total is
// still 2.
int openChildWindows()
{
    return int(frmPrincipal->mdiArea->subWindowList().size());
}

// Sends the key to whatever has the focus, as a real keyboard would, so a test chooses the
// receiver by calling setFocus() first. The posted events run before it returns; without that, a
// window closed by the key could still be there when the caller checks its pointer.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    TestApp::refocusMainWindow();
    // With no focused widget, for example once every child window is closed, the main window takes
    // the key.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frmPrincipal;
    QTest::keyClick(target, key, modifiers);
    TestApp::processPostedEvents();
}

} // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around every data row; a
// slot ending in _data supplies the rows for the test of the same name.
class TestJanelas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void productsWindowOpensAtStartAndOnlyOnce();
    void aLookupClosesTheOthersAndIsRemembered();
    void reopeningALookupKeepsItsStateAndRestoresIt();
    void classificationMessageEachTimeAndShortcutsBlockedMeanwhile();
    void closingTheRememberedWindowForgetsIt();
    void aMinimisedProductsWindowComesBack_data();
    void aMinimisedProductsWindowComesBack();
    void withNoChildWindowTheMenuOpensProductsFirst();
    void openingAnotherLookupHidesRelatedPathologies();
    void comingBackToTheApplication();
    void onlyCtrlF4ClosesAChildWindow();
    void functionKeysNeverReachTheControls();
    void minimisingAChildLeavesTheMainWindowAlone();
    void systemMenuOffersWhatTheBorderAllows();
    void aLookupBroughtBackIsSearchedAgain_data();
    void aLookupBroughtBackIsSearchedAgain();

private:
    // Owns the running program. The frm... pointers and DM are usable while it lives, so tests
    // must not keep window pointers beyond cleanup().
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

// A failed check returns from init() at once, and Qt Test then skips the test itself but still
// runs cleanup(). The start-up error is therefore checked before show(), and the box watcher
// exists before the first window appears.
void TestJanelas::init()
{
    m_app = std::make_unique<TestApp>(QString::fromUtf8(kFixture));
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    m_boxes = std::make_unique<MessageBoxWatcher>();
    QVERIFY(m_app->show());
}

// Destroying the program must set every window pointer and FormConsulta back to null. They are
// globals, so one left set would point at a deleted window during the next test.
void TestJanelas::cleanup()
{
    m_boxes.reset();
    m_app.reset();
    QVERIFY(!frmProdutos && !frmPrincipioAtivo && !frmSimilares && !frmClassTerapeutica && !frmPatologias);
    QVERIFY(!FormConsulta);
}

void TestJanelas::productsWindowOpensAtStartAndOnlyOnce()
{
    QVERIFY(frmProdutos);
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
    QCOMPARE(frmProdutos->windowTitle(), QStringLiteral("Produtos Zelquimo - Consulta Geral"));
    QVERIFY(DM->qrProdutos.isActive());
    // The designed client area, exactly, inside a frame that cannot be resized.
    QCOMPARE(frmProdutos->size(), QSize(718, 472));
    // The contents rectangle leaves out the frame and title bar, so this proves that the frame was
    // added around the 718 by 472 form and not taken out of it.
    QCOMPARE(frmProdutos->subWindow()->contentsRect().size(), QSize(718, 472));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(frmProdutos->subWindow()->minimumSize(), frmProdutos->subWindow()->maximumSize());
    // Centred in the work area of the maximised frame.
    const QPoint centre = frmProdutos->subWindow()->geometry().center();
    const QPoint area = frmPrincipal->mdiArea->viewport()->rect().center();
    // QRect::center() rounds to whole pixels: a width of 718 starting at 0 gives 358, not 358.5.
    // One pixel of rounding on each axis adds up to a Manhattan length of 2, which still passes.
    QVERIFY2((centre - area).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(area.x()).arg(area.y())));

    // Comparing the pointer as well as the window count tells a reused window from one that was
    // closed and created again.
    TfrmProdutos* first = frmProdutos;
    press(Qt::Key_F1);
    QCOMPARE(frmProdutos, first);
    QCOMPARE(openChildWindows(), 1);
    QVERIFY(!FormConsulta);
}

// Opening one lookup window closes the other lookup window and its query, while the products
// window stays. After F3 and then F2 the open windows are therefore products and similar drugs,
// two in all.
void TestJanelas::aLookupClosesTheOthersAndIsRemembered()
{
    press(Qt::Key_F3);
    QVERIFY(frmPrincipioAtivo);
    QCOMPARE(FormConsulta, frmPrincipioAtivo);
    QCOMPARE(activeChildName(), QStringLiteral("frmPrincipioAtivo"));
    QVERIFY(DM->qrPrincipioAtivo.isActive());

    // The key reaches the action even from the search box, which does not see it.
    auto* search = frmPrincipioAtivo->findChild<QLineEdit*>(QStringLiteral("LocPrincipioAtivo"));
    QVERIFY(search);
    search->setFocus();
    press(Qt::Key_F2);
    QVERIFY(!frmPrincipioAtivo);
    QVERIFY(!DM->qrPrincipioAtivo.isActive());
    QVERIFY(frmSimilares);
    QCOMPARE(FormConsulta, frmSimilares);
    QVERIFY(frmProdutos);
    QCOMPARE(openChildWindows(), 2);
}

// Pressing the key of a lookup window that is already open must reuse it: same object, same
// current row, same search text. The row reached by "di" is not the first one, so a list that had
// been reloaded would show up as a changed row.
void TestJanelas::reopeningALookupKeepsItsStateAndRestoresIt()
{
    press(Qt::Key_F3);
    TfrmPrincipioAtivo* window = frmPrincipioAtivo;
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("LocPrincipioAtivo"));
    QTest::keyClicks(search, QStringLiteral("di"));
    const int row = DM->qrPrincipioAtivo.currentRow();
    QCOMPARE(DM->qrPrincipioAtivo.fieldText(QStringLiteral("SAL_NOME")), QStringLiteral("DICLOFENACO POTÁSSICO"));
    window->minimize();
    // Cleared by hand so that the later comparison proves that F3 remembers the window again, and
    // does not just find the old value.
    FormConsulta = nullptr;

    press(Qt::Key_F3);
    QCOMPARE(frmPrincipioAtivo, window);
    QVERIFY(!window->isMinimizedChild());
    QCOMPARE(FormConsulta, window);
    QCOMPARE(DM->qrPrincipioAtivo.currentRow(), row);
    QCOMPARE(search->text(), QStringLiteral("DI"));
    QCOMPARE(activeChildName(), QStringLiteral("frmPrincipioAtivo"));
}

// The two F4 presses must give two boxes, since the message belongs to each request and not just
// to the creation of the window. The callback sends F3 and F2 to the open box; had either key
// reached its action, one of the windows checked at the end would exist.
void TestJanelas::classificationMessageEachTimeAndShortcutsBlockedMeanwhile()
{
    // While the box is open the function keys do nothing.
    m_boxes->whileOpen = [](QMessageBox* box) {
        QTest::keyClick(box, Qt::Key_F3);
        QTest::keyClick(box, Qt::Key_F2);
    };
    press(Qt::Key_F4);
    press(Qt::Key_F4);
    QCOMPARE(m_boxes->boxes.size(), 2);
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        QCOMPARE(box.text, QStringLiteral("Clique no Sub-Grupo para ver produtos"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.caption, QStringLiteral("Testjanelas"));
    }
    QVERIFY(frmClassTerapeutica);
    QVERIFY(!frmPrincipioAtivo);
    QVERIFY(!frmSimilares);
    QCOMPARE(FormConsulta, frmClassTerapeutica);
}

// Ctrl+F4 closes the active window, here the similar drugs, and must also clear FormConsulta, or
// the button for the previous lookup would follow a pointer to a closed window. With nothing
// remembered, that button answers with a message instead.
void TestJanelas::closingTheRememberedWindowForgetsIt()
{
    press(Qt::Key_F2);
    QVERIFY(frmSimilares);
    press(Qt::Key_F4, Qt::ControlModifier);
    QVERIFY(!frmSimilares);
    QVERIFY(!FormConsulta);
    QVERIFY(!DM->qrSimilares.isActive());
    QVERIFY(frmProdutos);

    auto* previous = frmProdutos->findChild<QAbstractButton*>(QStringLiteral("SpeedButton3"));
    QVERIFY(previous);
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("Não há formulário de consultas aberto!"));
}

// "F1 alone" skips opening a lookup window, so one child window is expected at the end; the other
// rows expect two.
void TestJanelas::aMinimisedProductsWindowComesBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("F1") << "F1";
    QTest::newRow("F1 with no other window") << "F1 alone";
    QTest::newRow("drill-down from active ingredients") << "ingredient";
    QTest::newRow("drill-down from similar drugs") << "similar";
    QTest::newRow("drill-down from pathologies") << "pathology";
}

// F1 and every drill-down restore a minimised products window and bring it forward, its search box ready.
void TestJanelas::aMinimisedProductsWindowComesBack()
{
    QFETCH(QString, how);
    frmProdutos->minimize();
    QVERIFY(frmProdutos->isMinimizedChild());
    // F1 leaves the title as it was; each drill-down branch below replaces this with the title
    // that names its first row.
    QString caption = QStringLiteral("Produtos Zelquimo - Consulta Geral");
    if (how == QLatin1String("F1") || how == QLatin1String("F1 alone")) {
        if (how == QLatin1String("F1")) {
            press(Qt::Key_F3);
            QVERIFY(frmPrincipioAtivo);
        }
        press(Qt::Key_F1);
    } else {
        QAbstractItemView* grid = nullptr;
        if (how == QLatin1String("ingredient")) {
            press(Qt::Key_F3);
            grid = frmPrincipioAtivo->findChild<QAbstractItemView*>(QStringLiteral("grdPrincipioAtivo"));
            caption = QStringLiteral("Produtos Zelquimo - Principio Ativo ÁCIDO ACETILSALICÍLICO");
        } else if (how == QLatin1String("similar")) {
            press(Qt::Key_F2);
            grid = frmSimilares->findChild<QAbstractItemView*>(QStringLiteral("grade"));
            caption = QStringLiteral("Produtos Zelquimo - Similar/Ref.: NOVALGINA");
        } else {
            // Called directly, not through press(), so the posted events have to be run here as
            // well.
            frmPrincipal->Consul_PatologiaExecute();
            TestApp::processPostedEvents();
            grid = frmPatologias->findChild<QAbstractItemView*>(QStringLiteral("grdPatologias"));
            caption = QStringLiteral("Produtos Zelquimo - Pat. CEFALEIA");
        }
        QVERIFY(grid);
        grid->setFocus();
        // Focus may arrive a little later, so this waits for it. press() sends Enter to the
        // focused widget, and without the wait the key could go to the search box, where it does
        // not drill down.
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        press(Qt::Key_Return);
        // The lookup window goes down as the products window comes up.
        auto* lookup = qobject_cast<TChildForm*>(FormConsulta);
        QVERIFY(lookup && lookup->isMinimizedChild());
    }
    QVERIFY(!frmProdutos->isMinimizedChild());
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
    QCOMPARE(frmProdutos->windowTitle(), caption);
    QTRY_VERIFY(frmProdutos->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(openChildWindows(), how == QLatin1String("F1 alone") ? 1 : 2);
}

// Two routes to the same lookup window give different results when no child window is open: the
// function key opens that window by itself, while the menu first brings up the products window.
void TestJanelas::withNoChildWindowTheMenuOpensProductsFirst()
{
    press(Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(openChildWindows(), 0);

    // A function key opens only its own window.
    press(Qt::Key_F2);
    QVERIFY(frmSimilares);
    QVERIFY(!frmProdutos);
    press(Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(openChildWindows(), 0);

    // Working in the menu bar activates the frame first: the products window opens, then the item runs.
    QMenuBar* bar = frmPrincipal->ActionBarMenu;
    // The rectangle is in the menu bar's own coordinates, so its centre can be passed directly to
    // a click on the bar.
    const QRect item = bar->actionGeometry(frmPrincipal->Consul_Similares);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, item.center());
    TestApp::processPostedEvents();
    QVERIFY(frmProdutos);
    QVERIFY(frmSimilares);
    // The lookup window being the active one shows the order: products opened first, and the menu
    // item ran after it.
    QCOMPARE(activeChildName(), QStringLiteral("frmSimilares"));
}

// Moving from the pathologies to another lookup window must close their window and query, and also
// hide the related button on the products window.
void TestJanelas::openingAnotherLookupHidesRelatedPathologies()
{
    frmPrincipal->Consul_PatologiaExecute();
    QVERIFY(frmPatologias);
    QCOMPARE(FormConsulta, frmPatologias);
    // Shown by hand, so that finding it hidden after F3 proves that F3 hid it.
    frmProdutos->btnPatologias()->setVisible(true);

    press(Qt::Key_F3);
    QVERIFY(!frmPatologias);
    QVERIFY(!DM->qrPatologias.isActive());
    QVERIFY(!frmProdutos->btnPatologias()->isVisible());
    QCOMPARE(FormConsulta, frmPrincipioAtivo);
}

void TestJanelas::comingBackToTheApplication()
{
    // With a lookup window active, coming back leaves it active.
    press(Qt::Key_F3);
    // Taking the active state away and giving it back stands for the user leaving the program and
    // returning.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(frmPrincipal);
    QCOMPARE(activeChildName(), QStringLiteral("frmPrincipioAtivo"));
    QCOMPARE(openChildWindows(), 2);

    // With no child window open, coming back opens the products window with the full list.
    press(Qt::Key_F4, Qt::ControlModifier);
    press(Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(openChildWindows(), 0);
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(frmPrincipal);
    QVERIFY(frmProdutos);
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
    // The fixture has three products, so a count of 3 means that the list is unfiltered.
    QCOMPARE(DM->qrProdutos.fetchedRowCount(), 3);
}

// The close keys differ by platform, so the list is asked of Qt and Ctrl+W is added in any case; a
// duplicate just presses the key twice. After each key the window must still exist. Typing
// afterwards shows that the search box still works, and Ctrl+F4 shows that the window could be
// closed all along.
void TestJanelas::onlyCtrlF4ClosesAChildWindow()
{
    press(Qt::Key_F2);
    auto* search = frmSimilares->findChild<QLineEdit*>(QStringLiteral("LocSimilar"));
    QVERIFY(search);
    search->setFocus();
    // Every key the platform knows for closing a document, Ctrl+W everywhere, does nothing, also while the
    // user types a name.
    QList<QKeySequence> others = QKeySequence::keyBindings(QKeySequence::Close);
    others << QKeySequence(Qt::CTRL | Qt::Key_W);
    for (const QKeySequence& keys : others) {
        // This is the one key that must close the window, so it is left for the end of the test.
        if (keys == QKeySequence(Qt::CTRL | Qt::Key_F4)) {
            continue;
        }
        // A sequence can hold several key strokes; the first one is pressed.
        const QKeyCombination key = keys[0];
        press(key.key(), key.keyboardModifiers());
        QVERIFY2(frmSimilares, qPrintable(keys.toString()));
    }
    QTest::keyClicks(search, QStringLiteral("nov"));
    QCOMPARE(search->text(), QStringLiteral("NOV"));
    press(Qt::Key_F4, Qt::ControlModifier);
    QVERIFY(!frmSimilares);
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));
}

// F3 is pressed while the product search box has the focus. The text must still be "BE", because
// the key goes to the action and leaves nothing behind in the box.
void TestJanelas::functionKeysNeverReachTheControls()
{
    auto* search = frmProdutos->findChild<QLineEdit*>(QStringLiteral("LocProduto"));
    QVERIFY(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("be"));
    press(Qt::Key_F3);
    QCOMPARE(search->text(), QStringLiteral("BE"));
    QVERIFY(frmPrincipioAtivo);

    // Alt+F4 from a child window's control ends the program: the connection closes first.
    auto* ingredients = frmPrincipioAtivo->findChild<QLineEdit*>(QStringLiteral("LocPrincipioAtivo"));
    ingredients->setFocus();
    // Checked while still open, so that the closed connection after Alt+F4 is a real change. DM
    // itself is still read after the key, so the data module has to outlive the closing of the
    // main window.
    QVERIFY(DM->Conexao.connected());
    press(Qt::Key_F4, Qt::AltModifier);
    QVERIFY(!DM->Conexao.connected());
}

// Minimising and restoring child windows, by drill-down, by key and by direct call, must cause
// none of the counted events on the main window. The filter goes in after the first F3, so opening
// the lookup window is not part of the count.
void TestJanelas::minimisingAChildLeavesTheMainWindowAlone()
{
    // Each change of the main window's title or "modified" mark goes to the X server and the window manager.
    struct Changes : QObject
    {
        int seen = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            const QEvent::Type type = event->type();
            if (type == QEvent::ModifiedChange || type == QEvent::WindowTitleChange || type == QEvent::IconTextChange) {
                ++seen;
            }
            // The base class returns false, so the event still reaches the main window; the filter
            // counts and does not interfere.
            return QObject::eventFilter(watched, event);
        }
    } changes;
    press(Qt::Key_F3);
    const QString title = frmPrincipal->windowTitle();
    frmPrincipal->installEventFilter(&changes);
    auto* grid = frmPrincipioAtivo->findChild<QAbstractItemView*>(QStringLiteral("grdPrincipioAtivo"));
    QVERIFY(grid);
    grid->setFocus();
    press(Qt::Key_Return); // the drill-down minimises the lookup window
    QVERIFY(frmPrincipioAtivo->isMinimizedChild());
    press(Qt::Key_F3); // and this brings it back
    QVERIFY(!frmPrincipioAtivo->isMinimizedChild());
    frmProdutos->minimize();
    frmProdutos->setStateNormal();
    TestApp::processPostedEvents();
    frmPrincipal->removeEventFilter(&changes);
    QCOMPARE(changes.seen, 0);
    QCOMPARE(frmPrincipal->windowTitle(), title);
}

// The menu must list restore, move, minimise and close, with no entry for resizing or maximising.
// The actions are triggered directly, so the test covers what they do and when they are enabled,
// not how the menu is opened.
void TestJanelas::systemMenuOffersWhatTheBorderAllows()
{
    press(Qt::Key_F2);
    QMdiSubWindow* window = frmSimilares->subWindow();
    QMenu* menu = window->systemMenu();
    QVERIFY(menu);
    // Lists the visible entries in menu order and marks the disabled ones: a window that is not
    // minimised gives "&Restaurar (off)" first. One comparison thus covers presence, order and
    // state.
    const auto offered = [menu] {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible()) {
                texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
            }
        }
        return texts;
    };
    // Gives null when no entry has this exact text, ampersand included. The cast on the last
    // return is needed because a lambda without a declared return type must return the same type
    // everywhere.
    const auto item = [menu](const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return static_cast<QAction*>(nullptr);
    };
    QCOMPARE(offered(), (QStringList{"&Restaurar (off)", "&Mover", "Mi&nimizar", "&Fechar"}));
    // The whole list is compared, so a platform shortcut left beside Ctrl+F4 would fail here.
    QCOMPARE(item(QStringLiteral("&Fechar"))->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F4)});

    item(QStringLiteral("Mi&nimizar"))->trigger();
    QVERIFY(frmSimilares->isMinimizedChild());
    QVERIFY(!item(QStringLiteral("Mi&nimizar"))->isEnabled());
    item(QStringLiteral("&Restaurar"))->trigger();
    QVERIFY(!frmSimilares->isMinimizedChild());
    QCOMPARE(offered(), (QStringList{"&Restaurar (off)", "&Mover", "Mi&nimizar", "&Fechar"}));
    item(QStringLiteral("&Fechar"))->trigger();
    TestApp::processPostedEvents();
    QVERIFY(!frmSimilares);
}

// The rows combine how the window was minimised, and so which control last had the focus, with
// each way of bringing it back. The result must be the same for every combination.
void TestJanelas::aLookupBroughtBackIsSearchedAgain_data()
{
    QTest::addColumn<bool>("drillDown"); // else the user minimised the window while typing in its search box
    QTest::addColumn<QString>("back");   // what brings it back
    QTest::newRow("grid, after a drill-down; Consulta Anterior") << true << "button";
    QTest::newRow("grid, after a drill-down; F7") << true << "F7";
    QTest::newRow("grid, after a drill-down; its own key") << true << "F3";
    QTest::newRow("search box, minimised by the user; Consulta Anterior") << false << "button";
    QTest::newRow("search box, minimised by the user; its own key") << false << "F3";
}

// However a lookup window comes back, the focus is in its search box with its text selected: the letters typed
// next search anew.
void TestJanelas::aLookupBroughtBackIsSearchedAgain()
{
    QFETCH(bool, drillDown);
    QFETCH(QString, back);
    press(Qt::Key_F3);
    auto* grid = frmPrincipioAtivo->findChild<QAbstractItemView*>(QStringLiteral("grdPrincipioAtivo"));
    auto* search = frmPrincipioAtivo->findChild<QLineEdit*>(QStringLiteral("LocPrincipioAtivo"));
    QTest::keyClicks(search, QStringLiteral("am"));
    QCOMPARE(DM->qrPrincipioAtivo.fieldText(QStringLiteral("SAL_NOME")), QStringLiteral("AMOXICILINA"));
    // The grid and the search box have different types, so one side is cast to give the
    // conditional a common QWidget pointer.
    QWidget* hadFocus = drillDown ? static_cast<QWidget*>(grid) : search;
    hadFocus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), hadFocus);
    if (drillDown) {
        press(Qt::Key_Return);
    } else {
        frmPrincipioAtivo->minimize();
        // Makes the products window active, as a drill-down would have done, so that both branches
        // meet the checks below in the same state.
        frmProdutos->showChild();
    }
    QVERIFY(frmPrincipioAtivo->isMinimizedChild());
    QCOMPARE(activeChildName(), QStringLiteral("frmProdutos"));

    if (back == QLatin1String("button")) {
        QTest::mouseClick(frmProdutos->findChild<QAbstractButton*>(QStringLiteral("SpeedButton3")), Qt::LeftButton);
    } else {
        press(back == QLatin1String("F7") ? Qt::Key_F7 : Qt::Key_F3);
    }
    TestApp::processPostedEvents();
    QCOMPARE(activeChildName(), QStringLiteral("frmPrincipioAtivo"));
    QVERIFY(!frmPrincipioAtivo->isMinimizedChild());
    QTRY_COMPARE(QApplication::focusWidget(), search);
    // The whole text must be selected, because the selection is what the next letter replaces:
    // typing "d" over "AM" gives "D" and finds DICLOFENACO POTÁSSICO. Without it the box would
    // hold "AMD".
    QCOMPARE(search->selectedText(), QStringLiteral("AM"));

    // The next letter starts a new search at once.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("d"));
    QCOMPARE(search->text(), QStringLiteral("D"));
    QCOMPARE(DM->qrPrincipioAtivo.fieldText(QStringLiteral("SAL_NOME")), QStringLiteral("DICLOFENACO POTÁSSICO"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestJanelas)
#include "TestJanelas.moc"
