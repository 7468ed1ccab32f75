#include "Programa.h"

#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "Principal.h"
#include "ProgramIcon.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

int runProgram(QApplication& app, const QString& executableFolder)
{
    // Brazilian Portuguese: the short date format is dd/MM/yyyy.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    app.setWindowIcon(programIcon());
    frmPrincipal = new TfrmPrincipal;
    QObject::connect(&frmPrincipal->Skin, &TSkinData::styleSheetChanged, &app, &QApplication::setStyleSheet);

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
