#include "EndSignals.h"
#include "Inicio.h"
#include "Programa.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // First of all: the session may end while the display is still being reached.
    EndSignals::install();
    QApplication app(argc, argv);
    Inicio::preparaCliente(QCoreApplication::applicationDirPath());
    return runProgram(app, QCoreApplication::applicationDirPath());
}
