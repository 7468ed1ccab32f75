#pragma once

#include <QString>
#include <stdexcept>

/// A failure that ends the import: the message is for the user, in Portuguese, and names the row of the
/// list when one is at fault (row 0: the file as a whole).
class ImportError : public std::runtime_error
{
public:
    explicit ImportError(const QString& message, int row = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_row(row)
    {
    }

    QString message() const { return m_message; }
    int row() const { return m_row; }
    /// The message with "linha N: " in front when a row is named.
    QString text() const { return m_row > 0 ? QStringLiteral("linha %1: %2").arg(m_row).arg(m_message) : m_message; }

private:
    QString m_message;
    int m_row;
};
