/*
 * Builds a database and its configuration in a temporary folder, starts the program on them and
 * gives window tests a few ways to drive it. Once a step has set `m_error`, the constructor skips
 * the remaining database steps, so the first failure is the one reported. The static helpers work
 * on the globals `DM` and `frmPrincipal`, so they need a living TestApp.
 */
#include "TestApp.h"

#include "DataModule.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

TestApp::TestApp(const QString& fixtureSql)
{
    // The folder plays the program's folder and its data folder at once.
    m_error = TestDatabase::create(m_dir.filePath(databaseFileName()), fixtureSql);
    if (m_error.isEmpty() && !TestDatabase::writeConfig(m_dir.path(), m_dir.path())) {
        m_error = QStringLiteral("cannot write the configuration");
    }
    m_inicio.emplace(*qApp);
    if (m_error.isEmpty()) {
        // A start that fails shows its box: closed here, and what it said becomes the error.
        MessageBoxWatcher boxes;
        QStringList said;
        if (!m_inicio->abreBanco(m_dir.path())) {
            said << DM->openFailureReason();
        }
        for (const MessageBoxWatcher::Box& box : boxes.boxes) {
            said << box.text;
        }
        m_error = said.join(QLatin1Char('\n'));
    }
}

TestApp::~TestApp() = default;

bool TestApp::show()
{
    m_inicio->mostra();
    return QTest::qWaitForWindowActive(frmPrincipal);
}

void TestApp::processPostedEvents()
{
    // processEvents() alone leaves deferred deletions pending, so they are sent by type first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestApp::refocusMainWindow()
{
    if (!QApplication::activeWindow()) {
        QApplication::setActiveWindow(frmPrincipal);
    }
}

bool TestApp::useDatabase(const QString& path)
{
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        window->close();
    }
    // Releases the closed windows while the old connection is still open.
    processPostedEvents();
    DM->Conexao.close();
    DM->Conexao.setDatabaseName(path);
    DM->Conexao.open();
    frmPrincipal->Consul_ProdutosExecute();
    return frmProdutos != nullptr;
}
