/*
 * Resolves a host name on a detached thread while the caller waits no longer than its deadline.
 * lookup() and its thread share two objects through shared_ptr: the outcome of that one call, and
 * the object's state, whose condition variable wakes the waiter for a result as well as for
 * cancel(). The waiter locks the state first and the outcome inside it, while the thread lets go
 * of the outcome before it takes the state, so the two cannot deadlock. The cancelled flag is not
 * reset, so a lookup started after cancel() returns Cancelled too.
 */
#include "HostLookup.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>

struct HostLookup::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
};

namespace {

// One lookup's outcome, shared with the thread that may outlive the wait.
struct Pending
{
    std::mutex mutex;
    bool finished = false;
    QStringList addresses;
};

} // namespace

QStringList HostLookup::systemResolver(const QString& host)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo would list an address once for each kind of socket.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    QStringList addresses;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = a->ai_family == AF_INET6
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
            ::inet_ntop(a->ai_family, raw, text, sizeof text)) {
            const QString address = QString::fromLatin1(text);
            // Drops repeats but keeps the resolver's order, which is the order to try them in.
            if (!addresses.contains(address)) {
                addresses << address;
            }
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

bool HostLookup::isNumeric(const QString& host)
{
    const QByteArray text = host.toLatin1();
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, text.constData(), buffer) == 1 || ::inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

HostLookup::HostLookup(Resolver resolver) : m_resolver(std::move(resolver)), m_state(std::make_shared<State>()) {}

HostLookup::Result HostLookup::lookup(const QString& host, std::chrono::steady_clock::time_point deadline,
                                      QStringList& addresses)
{
    // The thread holds its own references, so it can still store its outcome after this call has
    // returned or the HostLookup is gone.
    auto pending = std::make_shared<Pending>();
    const std::shared_ptr<State> state = m_state;
    std::thread([pending, state, resolver = m_resolver, host] {
        QStringList found = resolver(host);
        {
            const std::lock_guard<std::mutex> lock(pending->mutex);
            pending->addresses = std::move(found);
            pending->finished = true;
        }
        // The waiter sleeps on the variable that a cancel also wakes.
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->changed.notify_all();
    }).detach();

    // Held from the checks into the wait, so a notify that falls between them is not lost.
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        if (state->cancelled) {
            return Result::Cancelled;
        }
        {
            const std::lock_guard<std::mutex> result(pending->mutex);
            if (pending->finished) {
                addresses = pending->addresses;
                return addresses.isEmpty() ? Result::NotFound : Result::Found;
            }
        }
        // On a timeout the outcome is read once more; if it came just in time, the loop goes round
        // and returns it.
        if (state->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            const std::lock_guard<std::mutex> result(pending->mutex);
            if (!pending->finished) {
                return Result::TimedOut;
            }
        }
    }
}

void HostLookup::cancel()
{
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->cancelled = true;
    }
    m_state->changed.notify_all();
}
