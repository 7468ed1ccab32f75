#pragma once

#include <QString>
#include <stdexcept>

/// The one error type of the data layer: the engine's message with its error code and SQLSTATE.
/// Errors raised by the layer itself (an unknown field, a closed query) carry code 0.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString& message, long code = 0, const QString& sqlState = QString());

    QString message() const { return m_message; }
    /// The engine's error code (the first gds code of the status vector), 0 for the layer's own errors.
    long code() const { return m_code; }
    QString sqlState() const { return m_sqlState; }

private:
    QString m_message;
    long m_code;
    QString m_sqlState;
};
