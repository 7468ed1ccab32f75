#include "Programa.h"

#include "Aguarde.h"
#include "Aparencia.h"
#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "EndSignals.h"
#include "Principal.h"
#include "ProgramIcon.h"
#include "SingleInstance.h"

#include <cstdio>
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <unistd.h>

namespace {

// How long an end of the session waits for a connect that Cancelar has been pressed on.
constexpr int kConnectGraceMs = 500;

} // namespace

int runProgram(QApplication& app, const QString& executableFolder)
{
    // The session's end reaches the program in every state: before the main window it closes the box that
    // is up (the start-up error box, or "Aguarde…" of the connect, whose Cancelar it presses) and the start
    // goes no further; once the main window runs it ends the program as Alt+F4 does.
    EndSignals endSignals;
    bool running = false;
    QObject::connect(&endSignals, &EndSignals::received, &app, [&running] {
        if (!running) {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                box->reject();
            }
            if (DM && DM->Conexao.busy()) {
                // Cancelar ends a connect at once while the server's name is looked up; an attach in progress
                // cannot be interrupted through the client library, and would hold the end up to the connect's
                // time limit. Nothing is attached yet: the process ends without waiting for it, and without the
                // client library's shutdown at exit, which would wait for it too.
                QTimer::singleShot(kConnectGraceMs, [] {
                    if (DM && DM->Conexao.busy()) {
                        std::fputs("Zelquimo: fim da sessão durante a conexão ao banco de dados.\n", stderr);
                        std::fflush(stderr);
                        ::_exit(1);
                    }
                });
            }
            return;
        }
        try {
            frmPrincipal->Util_SairExecute();
        } catch (const std::exception&) {
            QCoreApplication::quit(); // nobody is left to read a message
        }
    });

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

    // 0 only for a normal end: a start that did not open the database ends with 1.
    int exitCode = 1;
    if (DM->DataModuleCreate(frmPrincipal->Skin, executableFolder)) {
        exitCode = 0;
        QObject::connect(&instance, &SingleInstance::activationRequested, frmPrincipal, [] {
            frmPrincipal->setWindowState((frmPrincipal->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            frmPrincipal->raise();
            frmPrincipal->activateWindow();
        });
        if (!EndSignals::requested()) {
            running = true;
            frmPrincipal->showMaximized();
            frmPrincipal->activateWindow();
            exitCode = app.exec();
        }
    }

    delete DM;
    DM = nullptr;
    delete frmPrincipal;
    frmPrincipal = nullptr;
    return exitCode;
}
