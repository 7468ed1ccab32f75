#pragma once

#include <QString>

class QApplication;

/// The program from start to end: date format, main window (hidden), data module and connection, then
/// the maximised main window and the event loop; at the end the data module goes first, then the main
/// window with its child windows. When the database cannot be opened, the data module's message is the
/// only thing shown. Returns the exit code.
int runProgram(QApplication& app, const QString& executableFolder);
