#pragma once

#include <csignal>
#include <QObject>

class QSocketNotifier;

/// The end of the user's session (SIGTERM, SIGINT, SIGHUP) reaches the GUI thread as a signal of ours.
///
/// install() puts the process handlers in place; main calls it first of all, so that no signal finds the
/// default action (death by signal) in any state of the program. The handler only sets a flag and writes the
/// signal's number to a pipe, which an EndSignals object reads from the event loop. A signal that was ignored
/// when the program started (nohup) stays ignored.
///
/// The Firebird client library puts its own SIGINT and SIGTERM handler on top on its first call through its
/// dispatcher: a multiplexer that shuts the client's engine down from a thread of its own and then calls the
/// handler it found. Shutting the engine down under the program's own connection races with the program's
/// clean end (detach, then the client's own shutdown when the process exits), so install() is called again
/// once the client library has set itself up, and ours wins.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    /// Installs (or puts back) the process handlers. Safe to call more than once.
    static void install();
    /// Whether an end signal has arrived since the program started.
    static bool requested();

    /// Reads the pipe from the event loop; a signal that arrived before it exists is delivered as soon as
    /// the event loop runs.
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

signals:
    void received(int signal);

private:
    static void handler(int signal);
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
