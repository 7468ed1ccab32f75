#include "Programa.h"

#include "Aguarde.h"
#include "Aparencia.h"
#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "EndSignals.h"
#include "Principal.h"
#include "ProgramIcon.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

int runProgram(QApplication& app, const QString& executableFolder)
{
    // A copy already running for this user comes to the front instead: the database is open there.
    SingleInstance instance;
    if (instance.askRunningCopy()) {
        return 0;
    }
    instance.listen();

    // Brazilian Portuguese: the short date format is dd/MM/yyyy.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    app.setWindowIcon(programIcon());
    frmPrincipal = new TfrmPrincipal;
    Aparencia::prepara(app, frmPrincipal->Skin);

    AguardeWaiter waiter; // outlives DM, whose connection waits through it
    DM = new TDM;
    DM->Conexao.setWaiter(&waiter);
    QObject::connect(DM, &TDM::errorRaised, DM, [](const QString& message) { showDefaultError(message); });
    QObject::connect(DM, &TDM::databaseOpenFailed, DM, [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        box.setInformativeText(DM->openFailureReason());
        box.exec();
    });

    int exitCode = 0;
    if (DM->DataModuleCreate(frmPrincipal->Skin, executableFolder)) {
        QObject::connect(&instance, &SingleInstance::activationRequested, frmPrincipal, [] {
            frmPrincipal->setWindowState((frmPrincipal->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            frmPrincipal->raise();
            frmPrincipal->activateWindow();
        });
        // The session's end closes the connection and ends the program as Alt+F4 does. Installed once the
        // database is open, so that these handlers, not the embedded engine's, receive the signals.
        EndSignals endSignals;
        QObject::connect(&endSignals, &EndSignals::received, frmPrincipal, [] {
            try {
                frmPrincipal->Util_SairExecute();
            } catch (const std::exception&) {
                QCoreApplication::quit(); // nobody is left to read a message
            }
        });
        frmPrincipal->showMaximized();
        frmPrincipal->activateWindow();
        exitCode = app.exec();
    }

    delete DM;
    DM = nullptr;
    delete frmPrincipal;
    frmPrincipal = nullptr;
    return exitCode;
}
