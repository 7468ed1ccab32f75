#include "Programa.h"

#include "Aguarde.h"
#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "Principal.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

int runProgram(QApplication& app, const QString& executableFolder)
{
    // Brazilian Portuguese: the short date format is dd/MM/yyyy.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    frmPrincipal = new TfrmPrincipal;
    QObject::connect(&frmPrincipal->Skin, &TSkinData::styleSheetChanged, &app, &QApplication::setStyleSheet);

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
