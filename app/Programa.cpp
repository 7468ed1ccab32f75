#include "Programa.h"

#include "DataModule.h"
#include "EndSignals.h"
#include "Inicio.h"
#include "Principal.h"
#include "SingleInstance.h"

#include <cstdio>
#include <QApplication>
#include <QDialog>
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

    Inicio inicio(app); // ends before the single instance and the end signals go

    // 0 only for a normal end: a start that did not open the database ends with 1.
    int exitCode = 1;
    if (inicio.abreBanco(executableFolder)) {
        exitCode = 0;
        QObject::connect(&instance, &SingleInstance::activationRequested, frmPrincipal, [] {
            frmPrincipal->setWindowState((frmPrincipal->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            frmPrincipal->raise();
            frmPrincipal->activateWindow();
        });
        if (!EndSignals::requested()) {
            running = true;
            // Shown from the event loop: an end asked for while the products window that the show opens waits
            // for its list ends this loop too.
            QTimer::singleShot(0, &app, [&inicio] { inicio.mostra(); });
            exitCode = app.exec();
        }
    }
    return exitCode;
}
