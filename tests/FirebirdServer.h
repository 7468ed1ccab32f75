#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// A Firebird server of the test's own, on 127.0.0.1 only: the package's `firebird` program run directly
/// with a private root folder (its own firebird.conf with RemoteBindAddress and RemoteServicePort, its own
/// security database with a SYSDBA whose password never appears on a command line, its own lock folder).
/// The system's service is never touched. The destructor kills the server and waits for it.
class FirebirdServer
{
public:
    explicit FirebirdServer(int port);
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    /// Starts the server (preparing its root the first time) and waits until it accepts a login.
    /// Empty on success, else what went wrong.
    QString start();
    /// SIGKILL, and wait for the process to end.
    void kill();
    /// SIGSTOP: the process still holds its port, the kernel still accepts connections, nothing answers.
    void pause();
    /// SIGCONT.
    void resume();
    bool running() const { return m_process.state() == QProcess::Running; }

    int port() const { return m_port; }
    QString password() const { return m_password; }
    /// The connection string a workstation writes: "127.0.0.1/port:path".
    QString address(const QString& path) const;
    /// A folder for the test's databases (the server reads them as the same user).
    QString dataFolder() const;

    /// The program to run: the package's server.
    static QString program();

private:
    QString prepareRoot();
    QString waitUntilReady();

    int m_port;
    QTemporaryDir m_root;
    QString m_password;
    bool m_prepared = false;
    QProcess m_process;
};
