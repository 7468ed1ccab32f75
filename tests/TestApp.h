#pragma once

#include "Inicio.h"

#include <optional>
#include <QString>
#include <QTemporaryDir>

/// The running program for window tests, started as the program starts (Inicio): a database built from the
/// contract and the given SQL in a folder of its own, the configuration beside it naming that folder, the main
/// window `frmPrincipal` with the program's look and the data module `DM` connected. show() shows the main window
/// maximised and active, as start-up does. The destructor ends the program in its order: DM first, then the main
/// window with its child windows.
class TestApp
{
public:
    explicit TestApp(const QString& fixtureSql);
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    /// Empty when the database was built and connected; else what went wrong.
    QString error() const { return m_error; }
    /// Shows the main window and waits until it is active (which opens the products window).
    bool show();
    /// Runs the posted events: closed windows are released, as before the next user input.
    static void processPostedEvents();
    /// Gives the focus back to the main window when no window has it, as a window manager does after a
    /// message box closes (offscreen nobody does). With no child window open this opens the products window.
    static void refocusMainWindow();
    /// Closes every window and reconnects the data module to path; the products window then opens anew. False
    /// when it did not open.
    static bool useDatabase(const QString& path);

private:
    QTemporaryDir m_dir;
    QString m_error;
    std::optional<Inicio> m_inicio;
};
