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
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace {

// The widest the start-up box shows a path, in pixels: a box still narrower than the smallest screen.
constexpr int kLarguraCaminho = 480;

// The warnings, each on lines of their own of at most about 80 characters (the box does not break the path's
// line, so it breaks none).
QString quebrado(const QStringList& avisos)
{
    QStringList lines;
    for (const QString& aviso : avisos) {
        QString line;
        for (const QString& word : aviso.split(QLatin1Char(' '))) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > 80) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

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
        // Every reason ends in the file or server it names. It goes on a line of its own, whole when it fits and
        // elided in the middle when not, so the box never breaks it; the details hold it whole, to copy.
        const QString reason = DM->openFailureReason();
        const qsizetype split = reason.lastIndexOf(QLatin1String(": "));
        QString details = DM->openFailureDetails();
        if (split < 0) {
            box.setInformativeText(reason);
        } else {
            const QString path = reason.mid(split + 2);
            const QString shown = box.fontMetrics().elidedText(path, Qt::ElideMiddle, kLarguraCaminho);
            box.setInformativeText(reason.left(split + 1) + QLatin1Char('\n') + shown);
            // The box grows to the line instead of breaking it at its slashes and hyphens.
            if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                label->setWordWrap(false);
            }
            details = details.isEmpty() ? path : path + QLatin1String("\n\n") + details;
        }
        // What the configuration holds wrong goes in the same box, below the reason.
        const QStringList avisos = DM->avisos();
        if (!avisos.isEmpty()) {
            box.setInformativeText(box.informativeText() + QStringLiteral("\n\n") + quebrado(avisos));
        }
        box.setDetailedText(details);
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
    // What the configuration holds wrong, once, over the window the user now looks at; the program runs on.
    const QStringList avisos = DM ? DM->avisos() : QStringList();
    if (!avisos.isEmpty()) {
        QTimer::singleShot(0, frmPrincipal, [avisos] {
            QMessageBox box(QMessageBox::Warning, applicationTitle(), avisos.join(QStringLiteral("\n\n")),
                            QMessageBox::Ok, frmPrincipal);
            box.exec();
        });
    }
}
