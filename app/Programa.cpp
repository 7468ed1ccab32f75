#include "Programa.h"

#include "Aparencia.h"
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
    Aparencia::prepara(app, frmPrincipal->Skin);

    DM = new TDM;
    QObject::connect(DM, &TDM::errorRaised, DM, [](const QString& message) { showDefaultError(message); });
    QObject::connect(DM, &TDM::databaseOpenFailed, DM, [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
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
