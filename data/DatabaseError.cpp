#include "DatabaseError.h"

DatabaseError::DatabaseError(const QString& message, long code, const QString& sqlState)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code), m_sqlState(sqlState)
{
}
