#pragma once

#include <csignal>
#include <QObject>

class QSocketNotifier;

/// The end of the user's session (SIGTERM, SIGINT, SIGHUP) reaches the GUI thread as a signal of ours.
/// The process handler only writes the signal's number to a pipe, which the event loop reads; the
/// handlers in place before (the embedded database engine's among them) come back when this object goes.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

signals:
    void received(int signal);

private:
    static void handler(int signal);
    void readPipe();

    static int s_pipe[2];
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3];
};
