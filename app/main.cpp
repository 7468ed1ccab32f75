#include "Database.h"
#include "EmbeddedEngine.h"
#include "EndSignals.h"
#include "Programa.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // First of all: the session may end while the display is still being reached.
    EndSignals::install();
    QApplication app(argc, argv);
    prepareEmbeddedEngine(QCoreApplication::applicationDirPath());
    // The client library puts its handlers over ours on its first call; ours go back on top.
    Database::startClient();
    EndSignals::install();
    return runProgram(app, QCoreApplication::applicationDirPath());
}
