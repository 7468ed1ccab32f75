#pragma once

#include <QString>

class QApplication;

/// The running program, built in its order and ended in its order, the same for the program, its window tests
/// and its benchmark.
///
/// The constructor sets the date format and the program's icon, creates the main window `frmPrincipal` (hidden),
/// prepares the look for its skin, then creates the data module `DM`, whose connection waits through the
/// "Aguarde…" box, and hands its errors to the message boxes. The destructor ends the program: DM first (its
/// connection closes), then the main window with its child windows.
///
/// What belongs to the real program alone (its end signals, the single running copy, the event loop) stays in
/// runProgram.
class Inicio
{
public:
    explicit Inicio(QApplication& app);
    ~Inicio();
    Inicio(const Inicio&) = delete;
    Inicio& operator=(const Inicio&) = delete;

    /// Before the program's first database call: the embedded engine's settings for the program in
    /// executableFolder, then the client library's own start, after which the program's end-signal handlers go
    /// back on top of the library's.
    static void preparaCliente(const QString& executableFolder);

    /// The data module's creation: reads the configuration of the program in executableFolder (the user's own
    /// first), gives the main window's skin its file and opens the database. False once the start-up error box
    /// has been shown.
    bool abreBanco(const QString& executableFolder);

    /// Shows the main window maximised and active, which opens the products window; then, once, a box with what
    /// the configuration holds wrong (TDM::avisos()), if anything.
    void mostra();
};
