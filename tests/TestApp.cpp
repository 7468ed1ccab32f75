/*
 * Builds a temporary database from the fixture SQL, creates the main window and then the data
 * module as globals, and connects the module to that database. A std::exception while connecting
 * becomes text in m_error, so a test checks error() before it uses the connection.
 */
#include "TestApp.h"

#include "Aguarde.h"
#include "DataModule.h"
#include "Paths.h"
#include "Principal.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QTest>

TestApp::TestApp(const QString& fixtureSql)
{
    const QString path = m_dir.filePath(databaseFileName());
    m_error = TestDatabase::create(path, fixtureSql);
    frmPrincipal = new TfrmPrincipal;
    DM = new TDM;
    DM->Conexao.setWaiter(std::make_shared<AguardeWaiter>());
    if (m_error.isEmpty()) {
        try {
            DM->Conexao.setDatabaseName(path);
            DM->Conexao.open();
        } catch (const std::exception& e) {
            m_error = QString::fromUtf8(e.what());
        }
    }
}

TestApp::~TestApp()
{
    delete DM;
    DM = nullptr;
    delete frmPrincipal;
    frmPrincipal = nullptr;
}

bool TestApp::show()
{
    frmPrincipal->showMaximized();
    frmPrincipal->activateWindow();
    return QTest::qWaitForWindowActive(frmPrincipal);
}

void TestApp::processPostedEvents()
{
    // processEvents() alone may leave deleteLater() requests pending, so they are sent explicitly
    // first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestApp::refocusMainWindow()
{
    if (!QApplication::activeWindow()) {
        QApplication::setActiveWindow(frmPrincipal);
    }
}
