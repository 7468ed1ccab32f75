#include "DataModule.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Principal.h"
#include "Produtos.h"
#include "Programa.h"
#include "TestApp.h"
#include "TestDatabase.h"

#include <functional>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

// Watches a whole run of the program: every show of the main window, where a test can act as the user.
class RunObserver : public QObject
{
public:
    // Counts Show events, so a test that expects 1 also proves that the window was not shown a
    // second time.
    int mainWindowShows = 0;
    // Read inside the Show event, so it tells the state the window was shown with and not one it
    // took later. It has a meaning once mainWindowShows is above 0.
    bool maximizedWhenShown = false;
    // Has to end the program, or run() does not return. It may capture a test's locals by
    // reference, as these live until run() is over.
    std::function<void()> onMainWindowShown;

    // Installed on the application object, so events of all its widgets pass through here; the
    // cast picks out the main window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* main = qobject_cast<TfrmPrincipal*>(watched)) {
                ++mainWindowShows;
                maximizedWhenShown = main->windowState().testFlag(Qt::WindowMaximized);
                if (onMainWindowShown) {
                    // Queued, so the callback starts from the event loop after the Show event has
                    // been delivered. A direct call could close the window from within its own
                    // show. With the window as context, the call is dropped if the window is
                    // destroyed first.
                    QMetaObject::invokeMethod(main, onMainWindowShown, Qt::QueuedConnection);
                }
            }
        }
        // False lets the event go on to its receiver; the filter just watches.
        return false;
    }
};

// What the main window's first paint shows: whether the products window is open and visible, and which control
// has the focus.
class FirstPaintWatch : public QObject
{
public:
    // Set at the first paint and tested before any other work, so the two fields below keep the
    // state of that moment through later repaints.
    bool painted = false;
    bool productsShown = false;
    QString focus;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Null for receivers that are not widgets. The test below compares the receiver's window,
        // so a paint of any child control counts as well.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!painted && event->type() == QEvent::Paint && widget && widget->window() == frmPrincipal) {
            painted = true;
            productsShown = frmProdutos && frmProdutos->isVisible();
            focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        }
        return false;
    }
};

/// Runs an X tool as the user's input would come; false when it failed.
bool x11(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // Three ways to fail: the tool did not start or outlasted the default wait of 30 seconds, it
    // crashed, or it returned a code other than 0.
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return false;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return true;
}

/// How long the window manager may take to answer: on a machine busy with many tests at once, an X server and
/// its window manager can wait seconds for a processor.
constexpr int kWindowManagerAnswers = 30000;

/// Whether the window manager shows a popup menu of its own (its window menu).
bool windowManagerMenuShown()
{
    QByteArray windows;
    // The pattern ^$ asks for windows with an empty name. A failed search counts as "no menu", so
    // the caller can ask again until the menu opens.
    if (!x11(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--maxdepth", "1", "--name", "^$"}, &windows)) {
        return false;
    }
    // One window id stands on each line; the piece after the last line break is empty and is
    // skipped below.
    for (const QByteArray& id : windows.split('\n')) {
        QByteArray type;
        if (!id.isEmpty() && x11(QStringLiteral("xprop"), {"-id", id, "_NET_WM_WINDOW_TYPE"}, &type) &&
            type.contains("_NET_WM_WINDOW_TYPE_POPUP_MENU")) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestPrincipal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mainWindowMenuAndActions();
    void missingDatabaseShowsOneMessageAndEnds_data();
    void missingDatabaseShowsOneMessageAndEnds();
    void startUpBoxCopiesThePathClean_data();
    void startUpBoxCopiesThePathClean();
    void startsMaximizedAndAltF4Ends();
    void firstPaintShowsProductsWindow();
    void skinIsAppliedOrLeftStandard_data();
    void skinIsAppliedOrLeftStandard();
    void restoredFrameOnScreen_data();
    void restoredFrameOnScreen();

private:
    int run();

    QTemporaryDir m_exeDir;
    QTemporaryDir m_dataDir;
    RunObserver m_observer;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void TestPrincipal::init()
{
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_observer.mainWindowShows = 0;
    // The old callback refers to locals of a test that has returned.
    m_observer.onMainWindowShown = nullptr;
    qApp->installEventFilter(&m_observer);
    // The application object outlives each run, and so would a style sheet left on it; the skin
    // test expects it empty.
    qApp->setStyleSheet(QString());
    // Without this, the row that needs a start with no configuration would find the one of an
    // earlier test. Removing an absent file does no harm.
    QFile::remove(m_exeDir.filePath(QStringLiteral("Zelquimo.INI")));
}

void TestPrincipal::cleanup()
{
    qApp->removeEventFilter(&m_observer);
    m_boxes.reset();
}

// The one QApplication of the process is handed in, as a second cannot be made beside it. m_exeDir
// stands for the folder of the executable, where the configuration is read.
int TestPrincipal::run()
{
    return runProgram(*qApp, m_exeDir.path());
}

void TestPrincipal::mainWindowMenuAndActions()
{
    TfrmPrincipal window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Dosavia Zelquimo - Ver. 1.00 Atualizada em 13/02/2006"));
    QVERIFY(!window.isVisible());

    QStringList items;
    for (QAction* action : window.ActionBarMenu->actions()) {
        QVERIFY(!action->menu());
        items << action->text();
    }
    QCOMPARE(items, (QStringList{"F1 - Produtos", "F2 - Similares", "F3 - Principio Ativo", "F4 - Ação Terapêutica",
                                 "Alt+F4 - Sair do Sistema"}));

    const struct
    {
        const char* name;
        const char* category;
        QKeySequence shortcut;
        bool visible;
    } expected[] = {
        {"Consul_Produtos", "Consultas", QKeySequence(Qt::Key_F1), true},
        {"Consul_Similares", "Consultas", QKeySequence(Qt::Key_F2), true},
        {"Consul_PrincipioAtivo", "Consultas", QKeySequence(Qt::Key_F3), true},
        {"Consul_ClassTera", "Consultas", QKeySequence(Qt::Key_F4), true},
        {"Util_Sair", "Utilitários", QKeySequence(Qt::ALT | Qt::Key_F4), true},
        {"Consul_Laboratorios", "Consultas", QKeySequence(), false},
        {"Consul_Patologia", "Consultas", QKeySequence(), false},
    };
    const QList<QAction*> actions = window.ActionSir->findChildren<QAction*>();
    // The loop below looks up known names, so an additional action would pass unnoticed without
    // this count.
    QCOMPARE(actions.size(), 7);
    for (const auto& e : expected) {
        auto* action = window.ActionSir->findChild<QAction*>(QLatin1String(e.name));
        QVERIFY2(action, e.name);
        QCOMPARE(action->property("category").toString(), QString::fromUtf8(e.category));
        QCOMPARE(action->shortcut(), e.shortcut);
        QCOMPARE(action->isVisible(), e.visible);
        // Visibility and presence in the menu bar go together: five actions are in both, two are
        // in neither and have no key.
        QCOMPARE(window.ActionBarMenu->actions().contains(action), e.visible);
        if (!e.shortcut.isEmpty()) {
            QCOMPARE(action->shortcutContext(), Qt::ApplicationShortcut);
        }
    }
}

void TestPrincipal::missingDatabaseShowsOneMessageAndEnds_data()
{
    QTest::addColumn<bool>("withConfig");
    QTest::newRow("configured folder without database") << true;
    QTest::newRow("no Zelquimo.INI (root of the drive)") << false;
}

void TestPrincipal::missingDatabaseShowsOneMessageAndEnds()
{
    QFETCH(bool, withConfig);
    if (withConfig) {
        // No test creates the folder "nada", so the configured path leads to no database.
        TestDatabase::writeConfig(m_exeDir.path(), m_dataDir.filePath(QStringLiteral("nada")));
    }
    QCOMPARE(run(), 1); // a failed start, for whoever started the program

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].caption, QStringLiteral("Erro!"));
    QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("Erro ao abrir banco de dados"));
    QCOMPARE(m_boxes->boxes[0].icon, QMessageBox::NoIcon);
    QCOMPARE(m_observer.mainWindowShows, 0);
    QVERIFY(!DM);
    QVERIFY(!frmPrincipal);
}

void TestPrincipal::startUpBoxCopiesThePathClean_data()
{
    QTest::addColumn<QString>("folder"); // below the data folder; does not exist
    QTest::addColumn<bool>("elided");
    QTest::newRow("a short path") << "nada" << false;
    const QString longa = QStringLiteral("pasta-de-dados-da-farmacia-central-do-bairro-com-um-nome-muito-comprido");
    QTest::newRow("a long path") << longa + QLatin1Char('/') + longa + QLatin1Char('/') + longa << true;
}

// The start-up box says which file it could not open on a line of its own, with no invisible characters: what is
// copied from it (Ctrl+C) names the file. A path too wide for the box is elided in the middle, and whole in the
// details.
void TestPrincipal::startUpBoxCopiesThePathClean()
{
    QFETCH(QString, folder);
    QFETCH(bool, elided);
    const QString path = m_dataDir.filePath(folder) + QLatin1Char('/') + databaseFileName();
    TestDatabase::writeConfig(m_exeDir.path(), m_dataDir.filePath(folder));
    // What the user selects and copies: the line under the text, and the details.
    QString copied;
    QString copiedDetails;
    bool pathLineFits = false;
    m_boxes->whileOpen = [&](QMessageBox* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == box->informativeText()) {
                // As laid out on screen: the label is as wide as the path's line, which it does not break.
                const QString pathLine = label->text().section(QLatin1Char('\n'), 1);
                pathLineFits = label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(pathLine);
                label->setSelection(0, int(label->text().size()));
                // The label's paragraph separator is a line feed on the clipboard.
                copied = label->selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
            }
        }
        if (auto* details = box->findChild<QTextEdit*>()) {
            copiedDetails = details->toPlainText();
        }
    };
    QCOMPARE(run(), 1);

    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxWatcher::Box box = m_boxes->boxes[0];
    const QStringList lines = box.informative.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Arquivo não encontrado:"));
    if (elided) {
        QVERIFY2(lines[1].contains(QChar(0x2026)), qPrintable(lines[1]));
        QVERIFY(lines[1].size() < path.size());
        QVERIFY2(lines[1].startsWith(path.left(12)) && lines[1].endsWith(path.right(12)), qPrintable(lines[1]));
    } else {
        QCOMPARE(lines[1], path);
    }
    QCOMPARE(box.details.split(QLatin1Char('\n')).first(), path);
    QCOMPARE(copiedDetails.split(QLatin1Char('\n')).first(), path);
    QCOMPARE(copied, box.informative);
    QVERIFY(pathLineFits);
    QVERIFY(!copied.contains(QChar(0x2060)));
    QCOMPARE(copied.split(QLatin1Char('\n')).last() == path, !elided);
}

void TestPrincipal::startsMaximizedAndAltF4Ends()
{
    QVERIFY(TestDatabase::create(m_dataDir.filePath(databaseFileName()), QString()).isEmpty());
    TestDatabase::writeConfig(m_exeDir.path(), m_dataDir.path());

    // Both flags start with the value that fails the test, so a callback that did not run cannot
    // pass.
    bool connectedWhenShown = false;
    bool connectedAfterExit = true;
    QString caption;
    QStringList items;
    m_observer.onMainWindowShown = [&] {
        connectedWhenShown = DM->Conexao.connected();
        caption = frmPrincipal->windowTitle();
        for (QAction* action : frmPrincipal->ActionBarMenu->actions()) {
            items << action->text();
        }
        // An application-wide shortcut works while one of the application's windows is active, so
        // the key has to wait for that.
        QVERIFY(QTest::qWaitForWindowActive(frmPrincipal));
        QTest::keyClick(frmPrincipal->mdiArea, Qt::Key_F4, Qt::AltModifier);
        // The key click is handled before keyClick() returns, so the connection has to be closed
        // by now, while DM still exists.
        connectedAfterExit = DM->Conexao.connected();
    };
    QCOMPARE(run(), 0);

    QCOMPARE(m_boxes->boxes.size(), 0);
    QCOMPARE(m_observer.mainWindowShows, 1);
    QVERIFY(m_observer.maximizedWhenShown);
    QVERIFY(connectedWhenShown);
    QVERIFY(!connectedAfterExit);
    QCOMPARE(caption, QStringLiteral("Dosavia Zelquimo - Ver. 1.00 Atualizada em 13/02/2006"));
    QCOMPARE(items.size(), 5);
    QCOMPARE(QLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("dd/MM/yyyy"));
    QVERIFY(!DM);
    QVERIFY(!frmPrincipal);
}

void TestPrincipal::firstPaintShowsProductsWindow()
{
    // The products window opens at the main window's first show, not once the window manager has activated
    // it: nothing is painted before it, and its search box has the focus.
    QVERIFY(TestDatabase::create(m_dataDir.filePath(databaseFileName()), QString()).isEmpty());
    TestDatabase::writeConfig(m_exeDir.path(), m_dataDir.path());
    FirstPaintWatch watch;
    qApp->installEventFilter(&watch);
    // A failed check returns early, so a guard takes the filter off on each way out, before watch
    // is destroyed.
    auto removed = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });
    bool activeAfterwards = false;
    m_observer.onMainWindowShown = [&] {
        // The result is stored and not asserted here, so that the key below is sent, and the run
        // ends, even when it is false.
        activeAfterwards = QTest::qWaitForWindowActive(frmPrincipal) && frmProdutos &&
                           frmPrincipal->mdiArea->activeSubWindow() == frmProdutos->subWindow();
        QTest::keyClick(frmPrincipal->mdiArea, Qt::Key_F4, Qt::AltModifier);
    };
    QCOMPARE(run(), 0);

    QVERIFY(watch.painted);
    QVERIFY(watch.productsShown);
    QCOMPARE(watch.focus, QStringLiteral("LocProduto"));
    QVERIFY(activeAfterwards);
}

void TestPrincipal::skinIsAppliedOrLeftStandard_data()
{
    QTest::addColumn<QString>("skin"); // "" none, "dir" unreadable, else the file's text
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<int>("errorBoxes");
    QTest::newRow("skin file") << "QMdiArea { background: #d4d0c8; }"
                               << "QMdiArea { background: #d4d0c8; }" << 0;
    QTest::newRow("missing skin: standard look, no message") << ""
                                                             << "" << 0;
    QTest::newRow("unreadable skin: one error, database still opened") << "dir"
                                                                       << "" << 1;
}

void TestPrincipal::skinIsAppliedOrLeftStandard()
{
    QFETCH(QString, skin);
    QFETCH(QString, styleSheet);
    QFETCH(int, errorBoxes);
    // A folder for each row, so a skin written for one row is not found by the next.
    QTemporaryDir data;
    QVERIFY(TestDatabase::create(data.filePath(databaseFileName()), QString()).isEmpty());
    const QString skinPath = data.filePath(skinFileName());
    if (skin == QLatin1String("dir")) {
        // A folder in the skin's place exists but cannot be opened for reading as a file, whatever
        // rights the user running the test has.
        QVERIFY(QDir().mkdir(skinPath));
    } else if (!skin.isEmpty()) {
        QFile file(skinPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(skin.toUtf8());
    }
    TestDatabase::writeConfig(m_exeDir.path(), data.path());

    QString appliedStyleSheet;
    bool connected = false;
    m_observer.onMainWindowShown = [&] {
        // The program's style draws the skin; Qt's own style sheet stays empty.
        QVERIFY(qApp->styleSheet().isEmpty());
        appliedStyleSheet = frmPrincipal->Skin.styleSheet();
        connected = DM->Conexao.connected();
        // Triggering the action needs no active window, unlike the key.
        frmPrincipal->Util_Sair->trigger();
    };
    QCOMPARE(run(), 0);

    QCOMPARE(m_observer.mainWindowShows, 1);
    QVERIFY(connected);
    QCOMPARE(appliedStyleSheet, styleSheet);
    QCOMPARE(m_boxes->boxes.size(), errorBoxes);
    for (const MessageBoxWatcher::Box& box : m_boxes->boxes) {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(box.text.contains(skinFileName()));
    }
}

void TestPrincipal::restoredFrameOnScreen_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("the program asks the window manager") << "program";
    QTest::newRow("title bar button") << "button";
    QTest::newRow("title bar double-click") << "double-click";
    QTest::newRow("window menu from the keyboard") << "keyboard";
}

// However the user restores the maximised main window, its whole frame, title bar included, lies on the screen,
// at the designed place (openbox's default theme and bindings).
void TestPrincipal::restoredFrameOnScreen()
{
    QFETCH(QString, way);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("the frame is the window manager's: this needs an X server with one");
    }
    TestApp app{QString()};
    QVERIFY2(app.error().isEmpty(), qPrintable(app.error()));
    QVERIFY(app.show());
    const QRect screen = frmPrincipal->screen()->geometry();
    QTRY_COMPARE(frmPrincipal->frameGeometry().width(), screen.width());
    const QRect maximized = frmPrincipal->frameGeometry();
    const int titleBar = frmPrincipal->geometry().top() - maximized.top();
    QVERIFY(titleBar > 0);

    if (way == QLatin1String("program")) {
        frmPrincipal->showNormal();
    } else if (way == QLatin1String("button")) {
        // The layout is icon, title, iconify, maximise, close: the maximise button stands 26 pixels left of the
        // frame's right edge.
        const QPoint button(maximized.right() - 26, maximized.top() + titleBar / 2);
        QVERIFY(x11(QStringLiteral("xdotool"),
                    {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"}));
    } else if (way == QLatin1String("double-click")) {
        const QPoint title(maximized.center().x(), maximized.top() + titleBar / 2);
        QVERIFY(x11(QStringLiteral("xdotool"), {"mousemove", QString::number(title.x()), QString::number(title.y()),
                                                "click", "--repeat", "2", "--delay", "50", "1"}));
    } else {
        // Alt+Space opens the window menu; its "Restore" item is underlined at the E. Now and then (once in five
        // runs of the whole suite) the window manager lets the first press go without a menu, as a user who
        // sees no menu presses again.
        bool shown = false;
        for (int press = 0; press < 3 && !shown; ++press) {
            QVERIFY(x11(QStringLiteral("xdotool"), {"key", "alt+space"}));
            shown = QTest::qWaitFor(windowManagerMenuShown, kWindowManagerAnswers / 3);
        }
        QVERIFY(shown);
        QVERIFY(x11(QStringLiteral("xdotool"), {"key", "e"}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!frmPrincipal->isMaximized(), kWindowManagerAnswers);
    // The window manager moves the frame, resizes the window and sets its borders in steps that the window
    // hears one by one: the frame is judged once all of them have come.
    QTRY_COMPARE_WITH_TIMEOUT(frmPrincipal->size(), QSize(799, 571), kWindowManagerAnswers);
    QTRY_COMPARE(frmPrincipal->frameGeometry().topLeft(), QPoint(2, 1));
    const auto described = [](const QRect& frame) {
        return QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    };
    QTRY_VERIFY2(screen.contains(frmPrincipal->frameGeometry()), qPrintable(described(frmPrincipal->frameGeometry())));
}

QTEST_MAIN(TestPrincipal)
#include "TestPrincipal.moc"
