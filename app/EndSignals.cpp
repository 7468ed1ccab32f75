/*
 * Turns process signals into a Qt signal through a pipe: the handler writes the signal's number,
 * and a notifier in the event loop starts readPipe. The pipe and flags are static, so repeated
 * install() calls keep them. An object built before the pipe exists gets no notifier and never
 * emits.
 */
#include "EndSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <QSocketNotifier>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// For the life of the process: a signal may come at any moment, the last ones included.
int s_pipe[2] = {-1, -1};
volatile std::sig_atomic_t s_requested = 0;
bool s_ignored[3] = {};
bool s_installed = false;

} // namespace

void EndSignals::install()
{
    // Non-blocking at both ends: a full pipe cannot stall the handler, and readPipe's loop ends
    // once it is empty.
    if (s_pipe[0] < 0 && ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
    }
    struct sigaction action = {};
    action.sa_handler = &EndSignals::handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        // Only the first call looks, since a later one would find handlers put in place meanwhile.
        if (!s_installed) {
            struct sigaction before = {};
            ::sigaction(kSignals[i], nullptr, &before);
            s_ignored[i] = before.sa_handler == SIG_IGN;
        }
        if (!s_ignored[i]) {
            ::sigaction(kSignals[i], &action, nullptr);
        }
    }
    s_installed = true;
}

bool EndSignals::requested()
{
    return s_requested != 0;
}

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    if (s_pipe[0] < 0) {
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
}

EndSignals::~EndSignals() = default;

void EndSignals::handler(int signal)
{
    // Only what a signal handler may do: a flag and one write to the pipe.
    const int saved = errno;
    s_requested = 1;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = saved;
}

void EndSignals::readPipe()
{
    unsigned char number = 0;
    int last = 0;
    // Signals that came together give one emission: 15 then 2 emits 2.
    while (::read(s_pipe[0], &number, 1) == 1) {
        last = number;
    }
    if (last != 0) {
        emit received(last);
    }
}
