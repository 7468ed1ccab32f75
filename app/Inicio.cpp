#include "Inicio.h"

#include "Aguarde.h"
#include "Aparencia.h"
#include "Database.h"
#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "EmbeddedEngine.h"
#include "EndSignals.h"
#include "Principal.h"
#include "ProgramIcon.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

Inicio::Inicio(QApplication& app)
{
    // Brazilian Portuguese: the short date format is dd/MM/yyyy.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    app.setWindowIcon(programIcon());
    frmPrincipal = new TfrmPrincipal;
    Aparencia::prepara(app, frmPrincipal->Skin);

    DM = new TDM;
    DM->Conexao.setWaiter(std::make_shared<AguardeWaiter>());
    QObject::connect(DM, &TDM::errorRaised, DM, [](const QString& message) { showDefaultError(message); });
    QObject::connect(DM, &TDM::databaseOpenFailed, DM, [](const QString& caption, const QString& text) {
        if (EndSignals::requested()) {
            return; // the session is ending: nobody is left to read it
        }
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        // A path is one word: the line breaks before it, never inside it.
        QString reason = DM->openFailureReason();
        reason.replace(QLatin1Char('/'), QStringLiteral("/\u2060"))
            .replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
        box.setInformativeText(reason);
        box.setDetailedText(DM->openFailureDetails());
        box.exec();
    });
}

Inicio::~Inicio()
{
    delete DM;
    DM = nullptr;
    delete frmPrincipal;
    frmPrincipal = nullptr;
}

void Inicio::preparaCliente(const QString& executableFolder)
{
    prepareEmbeddedEngine(executableFolder);
    // The client library puts its handlers over ours on its first call; ours go back on top.
    Database::startClient();
    EndSignals::install();
}

bool Inicio::abreBanco(const QString& executableFolder)
{
    return DM->DataModuleCreate(frmPrincipal->Skin, executableFolder);
}

void Inicio::mostra()
{
    frmPrincipal->showMaximized();
    frmPrincipal->activateWindow();
    // The first show gives the main window the focus, which opens the products window. The focus is taken here
    // rather than when the window manager's activation comes back: the products window then opens before
    // anything is painted, and the first paint shows it with its rows.
    QApplication::setActiveWindow(frmPrincipal);
}
