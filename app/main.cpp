#include "EmbeddedEngine.h"
#include "Programa.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    prepareEmbeddedEngine(QCoreApplication::applicationDirPath());
    return runProgram(app, QCoreApplication::applicationDirPath());
}
