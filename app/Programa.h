#pragma once

#include <QString>

class QApplication;

/// The program from start to end: the end signals and the single running copy, then the running program
/// (Inicio) with its connection, the maximised main window and the event loop; at the end the data module goes
/// first, then the main window with its child windows. When the database cannot be opened, the data module's
/// message is the only thing shown. Returns the exit code.
int runProgram(QApplication& app, const QString& executableFolder);
