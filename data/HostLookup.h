#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <QString>
#include <QStringList>

/// Looks a server's name up within a deadline, and can be cancelled from another thread. The system's
/// resolver cannot be bounded or stopped: it runs on a thread of its own, which is left to end by itself
/// when the deadline passes or the lookup is cancelled.
class HostLookup
{
public:
    /// Gives the numeric addresses of a name, in the order to try them; empty when the name is unknown.
    using Resolver = std::function<QStringList(const QString& host)>;
    /// The system's resolver (getaddrinfo, TCP addresses).
    static QStringList systemResolver(const QString& host);
    /// Whether host is already a numeric address (then no lookup is needed).
    static bool isNumeric(const QString& host);

    enum class Result { Found, NotFound, TimedOut, Cancelled };

    explicit HostLookup(Resolver resolver = systemResolver);

    /// Blocks until the addresses are known, the deadline passes or cancel() is called.
    Result lookup(const QString& host, std::chrono::steady_clock::time_point deadline, QStringList& addresses);
    /// Ends a lookup in progress, or the next one, at once. Any thread.
    void cancel();

private:
    struct State;
    Resolver m_resolver;
    std::shared_ptr<State> m_state;
};
