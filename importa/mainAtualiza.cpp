// zelquimo-atualiza: the importer's window, the menu's "Atualizar lista de preços".
//
//   zelquimo-atualiza [LISTA]

#include "Aparencia.h"
#include "Atualiza.h"
#include "DatabaseBuilder.h"
#include "DatabaseWriter.h"
#include "EmbeddedEngine.h"
#include "PastaDados.h"
#include "ProgramIcon.h"
#include "SkinData.h"

#include <QApplication>
#include <QFileInfo>
#include <stdexcept>

int main(int argc, char* argv[])
{
    // The folder is known before any thread starts, so that an end of session removes the file a build goes on in.
    const QString executableFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    PastaDados pasta = PastaDados::padrao(executableFolder);
    if (!pasta.pasta().isEmpty()) {
        DatabaseBuilder::removeOnEndSignals(DatabaseWriter::temporaryFile(pasta.pasta()));
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelquimo-atualiza"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelquimo-atualiza"));
    QApplication::setWindowIcon(programIcon());
    TSkinData skin;
    skin.setSkinFile(pasta.skin());
    Aparencia::prepara(app, skin);
    try {
        skin.setActive(!skin.skinFile().isEmpty());
    } catch (const std::runtime_error&) {
        // An unreadable skin leaves the standard look, as in the program.
    }
    // The engine as the program prepares it: lock files in this user's own folder.
    prepareEmbeddedEngine(executableFolder);

    TfrmAtualiza janela(pasta);
    janela.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        // Once the window is up, so that a box about the file stands over it.
        const QString arquivo = arguments.at(1);
        QMetaObject::invokeMethod(
            &janela, [&janela, arquivo] { janela.importa(arquivo); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
