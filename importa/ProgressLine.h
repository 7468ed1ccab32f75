#pragma once

#include <mutex>
#include <QByteArray>
#include <QString>
#include <thread>

/// The importer's progress on a terminal: one line, rewritten in place, with no line end while it shows.
/// Anything else written to standard error meanwhile (the engine writes its errors there at once, from any
/// thread) would run into it, so standard error goes through a pipe while the line is in use, and a thread
/// passes on what comes, ending the progress line first.
class ProgressLine
{
public:
    /// Takes over standard error, which must be a terminal.
    ProgressLine();
    /// Gives standard error back, after passing on all that was written to it.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const QString& line);
    /// Clears the line (nothing more to show) or ends it (a message follows on a line of its own).
    void clear();
    void end();

private:
    void write(const QByteArray& bytes);
    void forward();

    int m_terminal = -1; // standard error as it was
    int m_pipe = -1;     // the reading end
    std::mutex m_mutex;
    bool m_open = false; // a progress line is shown, without its line end
    std::thread m_forwarder;
};
