#pragma once

// Internal to the data layer: the Firebird client interface and the glue that turns its status into
// DatabaseError. Public headers of the layer never include this file.

#include "DatabaseError.h"

#include <firebird/Interface.h>

namespace fb {

Firebird::IMaster* master();

/// Status wrapper that throws Firebird::FbException; convert with rethrowAsDatabaseError().
class Status
{
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::ThrowStatusWrapper* operator&() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

/// Builds the DatabaseError for a status vector that holds an error, and writes it to standard error with its
/// engine code: every failure of the engine leaves a trace outside the window that shows it.
DatabaseError toDatabaseError(const Firebird::IStatus* status);

/// Whether a status vector holds code.
bool hasCode(const Firebird::IStatus* status, long code);

/// Throws a Firebird::FbException whose status holds the one code given (with an optional text argument).
[[noreturn]] void raise(long code, const char* text = nullptr);

/// Runs f; a Firebird error leaves it as DatabaseError.
template <typename F> auto call(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throw toDatabaseError(e.getStatus());
    }
}

/// Owns one reference to a reference-counted interface for the length of a scope.
template <typename T> class Ref
{
public:
    explicit Ref(T* p = nullptr) : m_p(p) {}
    ~Ref()
    {
        if (m_p) {
            m_p->release();
        }
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    /// Hands the reference over to the caller.
    T* take()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p;
};

/// Releases a reference-counted interface, ignoring what it reports; for destructors and error paths.
template <typename T> void release(T*& p) noexcept
{
    if (p) {
        p->release();
        p = nullptr;
    }
}

} // namespace fb
