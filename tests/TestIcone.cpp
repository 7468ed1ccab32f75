/*
 * Starts the real program on a freshly created database and compares the pixels of its window
 * icons with the pictures in its resources. initTestCase prepares the two folders once; each data
 * row then supplies a main-window method and the class name of the child window it has to open.
 * The checks run inside the program's own event loop, from a timer queued before runProgram is
 * entered, and leave their findings in two strings that are asserted after it returns.
 */
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Principal.h"
#include "Programa.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Execute = void (TfrmPrincipal::*)();

QImage image(const QIcon& icon, int size)
{
    // Both pictures must be brought to one pixel format before they are compared: QImage counts
    // images of different formats as unequal.
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What is wrong with an icon that should be the program's own; empty when it is.
QString iconFault(const QIcon& icon)
{
    if (icon.isNull()) {
        return QStringLiteral("no icon (the style draws the toolkit's logo)");
    }
    // The first size that fails ends the loop, so the text names the smallest one at fault.
    for (int size : {16, 32, 48}) {
        const QImage ours(QStringLiteral(":/zelquimo/icons/zelquimo-%1.png").arg(size));
        if (ours.isNull()) {
            return QStringLiteral("the program's icon of %1 pixels is missing from the resources").arg(size);
        }
        if (image(icon, size) != ours.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
            return QStringLiteral("another picture at %1 pixels").arg(size);
        }
    }
    return QString();
}

} // namespace

class TestIcone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowShowsTheProgramIcon_data();
    void everyWindowShowsTheProgramIcon();

private:
    QTemporaryDir m_exeDir;
    QTemporaryDir m_dataDir;
};

void TestIcone::initTestCase()
{
    QVERIFY(TestDatabase::create(m_dataDir.filePath(databaseFileName()), QString()).isEmpty());
    TestDatabase::writeConfig(m_exeDir.path(), m_dataDir.path());
}

void TestIcone::everyWindowShowsTheProgramIcon_data()
{
    QTest::addColumn<Execute>("execute");
    QTest::addColumn<QString>("kind");
    QTest::newRow("products") << Execute(&TfrmPrincipal::Consul_ProdutosExecute) << "TfrmProdutos";
    QTest::newRow("similar drugs") << Execute(&TfrmPrincipal::Consul_SimilaresExecute) << "TfrmSimilares";
    QTest::newRow("active ingredients") << Execute(&TfrmPrincipal::Consul_PrincipioAtivoExecute)
                                        << "TfrmPrincipioAtivo";
    QTest::newRow("therapeutic classes") << Execute(&TfrmPrincipal::Consul_ClassTeraExecute) << "TfrmClassTerapeutica";
    QTest::newRow("laboratories") << Execute(&TfrmPrincipal::Consul_LaboratoriosExecute) << "TfrmLaboratorios";
    QTest::newRow("pathologies") << Execute(&TfrmPrincipal::Consul_PatologiaExecute) << "TfrmPatologias";
}

// The main window and each child window carry the program's icon, in the title bar and the system menu,
// where the style would otherwise draw the toolkit's logo.
void TestIcone::everyWindowShowsTheProgramIcon()
{
    QFETCH(Execute, execute);
    QFETCH(QString, kind);

    MessageBoxWatcher boxes;
    // Both texts start out as faults, so the test also fails when the timer never fires or the
    // method opens no window of the expected class.
    QString mainFault = QStringLiteral("the program ended before its event loop ran");
    QString childFault = QStringLiteral("no %1 window opened").arg(kind);
    // Runs once the event loop of the started program runs, its main window shown.
    QTimer::singleShot(0, qApp, [&] {
        mainFault = iconFault(frmPrincipal->windowIcon());
        (frmPrincipal->*execute)();
        for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
            if (QLatin1String(window->widget()->metaObject()->className()) == kind) {
                childFault = iconFault(window->windowIcon());
            }
        }
        // Quits the program, since the assertions are reached only after runProgram returns. Until
        // then this frame stays alive, which the lambda's references to its locals depend on.
        frmPrincipal->Util_SairExecute();
    });
    QCOMPARE(runProgram(*qApp, m_exeDir.path()), 0);

    QVERIFY2(mainFault.isEmpty(), qPrintable(QStringLiteral("main window: ") + mainFault));
    QVERIFY2(childFault.isEmpty(), qPrintable(kind + QStringLiteral(": ") + childFault));
}

QTEST_MAIN(TestIcone)
#include "TestIcone.moc"
