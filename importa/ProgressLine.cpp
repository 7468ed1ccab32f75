/*
 * Shows a progress line on the saved terminal while everything else sent to standard error passes
 * through a pipe. show(), clear() and end() write to the terminal copy directly; the thread in
 * forward() copies the pipe to the same place. Both sides hold m_mutex while they write and change
 * m_open, so a message cannot land in the middle of the line.
 */
#include "ProgressLine.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

ProgressLine::ProgressLine()
{
    int fds[2];
    m_terminal = ::dup(STDERR_FILENO);
    if (m_terminal < 0 || ::pipe(fds) != 0) {
        return; // the progress then shares the terminal as it is
    }
    // Text buffered before the swap goes to the terminal itself, not into the pipe.
    std::fflush(stderr);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    m_pipe = fds[0];
    m_forwarder = std::thread([this] { forward(); });
}

ProgressLine::~ProgressLine()
{
    std::fflush(stderr);
    if (m_pipe >= 0) {
        // The pipe's last writing end closes: the thread reads what is left, then the end.
        ::dup2(m_terminal, STDERR_FILENO);
        m_forwarder.join();
        ::close(m_pipe);
    }
    if (m_terminal >= 0) {
        ::close(m_terminal);
    }
}

void ProgressLine::show(const QString& line)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    write(QByteArray("\r\033[K") + line.toLocal8Bit());
    m_open = true;
}

void ProgressLine::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open) {
        write("\r\033[K");
        m_open = false;
    }
}

void ProgressLine::end()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open) {
        write("\n");
        m_open = false;
    }
}

void ProgressLine::write(const QByteArray& bytes)
{
    const int fd = m_terminal >= 0 ? m_terminal : STDERR_FILENO;
    // A write may take only part of the bytes, so the rest is offered again. The callers already
    // hold m_mutex, which cannot be locked twice.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

void ProgressLine::forward()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_open) {
            write("\n");
            m_open = false;
        }
        write(QByteArray(buffer, qsizetype(n)));
    }
}
