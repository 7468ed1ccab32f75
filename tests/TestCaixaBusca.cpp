/*
 * Opens each window that has a search box, sends the box one key press and compares the text it
 * then holds. A table pairs every window with its box and the main window method that opens it;
 * the data function crosses that table with five key combinations, and the test body handles one
 * pair per run. The application and the message box watcher are built once and shared by all rows,
 * and nothing closes the windows in between.
 */
#include "DataModule.h"
#include "MessageBoxWatcher.h"
#include "Principal.h"
#include "TestApp.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

// What every search box does with the keys it is given, in each window that has one.

namespace {

struct Caixa
{
    const char* window;
    const char* box;
    // A pointer to member, so one test body can open every window; it is called on frmPrincipal.
    void (TfrmPrincipal::*opener)();
};

const Caixa kCaixas[] = {
    {"frmProdutos", "LocProduto", &TfrmPrincipal::Consul_ProdutosExecute},
    {"frmSimilares", "LocSimilar", &TfrmPrincipal::Consul_SimilaresExecute},
    {"frmPrincipioAtivo", "LocPrincipioAtivo", &TfrmPrincipal::Consul_PrincipioAtivoExecute},
    {"frmLaboratorios", "LocLab", &TfrmPrincipal::Consul_LaboratoriosExecute},
    {"frmPatologias", "LocPat", &TfrmPrincipal::Consul_PatologiaExecute},
};

} // namespace

class TestCaixaBusca : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void altKeysTypeNothing_data();
    void altKeysTypeNothing();

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void TestCaixaBusca::initTestCase()
{
    m_app = std::make_unique<TestApp>(QString());
    QVERIFY2(m_app->error().isEmpty(), qPrintable(m_app->error()));
    m_boxes = std::make_unique<MessageBoxWatcher>();
    QVERIFY(m_app->show());
}

void TestCaixaBusca::cleanupTestCase()
{
    // Reverse order of creation: the watcher goes while the application still exists.
    m_boxes.reset();
    m_app.reset();
}

void TestCaixaBusca::altKeysTypeNothing_data()
{
    QTest::addColumn<int>("caixa");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed");

    // Five boxes by five keys make 25 rows. The index travels instead of the Caixa, which QVariant
    // could not hold undeclared.
    for (int i = 0; i < int(std::size(kCaixas)); ++i) {
        const char* box = kCaixas[i].box;
        // QTest takes the text from the key code, so a capital C is expected even without Shift.
        QTest::addRow("%s: C", box) << i << int(Qt::Key_C) << int(Qt::NoModifier) << "C";
        QTest::addRow("%s: Shift+C", box) << i << int(Qt::Key_C) << int(Qt::ShiftModifier) << "C";
        QTest::addRow("%s: Alt+C", box) << i << int(Qt::Key_C) << int(Qt::AltModifier) << "";
        QTest::addRow("%s: Alt+Shift+C", box) << i << int(Qt::Key_C) << int(Qt::AltModifier | Qt::ShiftModifier) << "";
        QTest::addRow("%s: Alt+1", box) << i << int(Qt::Key_1) << int(Qt::AltModifier) << "";
    }
}

// A key pressed with Alt that no action takes types nothing in a search box; without Alt it types.
void TestCaixaBusca::altKeysTypeNothing()
{
    QFETCH(int, caixa);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);

    const Caixa& c = kCaixas[caixa];
    (frmPrincipal->*c.opener)();
    TestApp::processPostedEvents();
    QWidget* window = nullptr;
    for (QMdiSubWindow* sub : frmPrincipal->mdiArea->subWindowList()) {
        // Windows of earlier rows may still be open, so the content's object name picks the right
        // one.
        if (sub->widget() && sub->widget()->objectName() == QLatin1String(c.window)) {
            window = sub->widget();
        }
    }
    QVERIFY2(window, c.window);
    auto* box = window->findChild<QLineEdit*>(QLatin1String(c.box));
    QVERIFY2(box, c.box);
    // An earlier row may have left its C in this same box.
    box->clear();
    box->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(box->hasFocus());

    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->text(), typed);
    QVERIFY(m_boxes->boxes.isEmpty());
}

QTEST_MAIN(TestCaixaBusca)
#include "TestCaixaBusca.moc"
