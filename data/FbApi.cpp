#include "FbApi.h"

#include <ibase.h>

namespace fb {

Firebird::IMaster* master()
{
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status()
{
    m_status->dispose();
}

DatabaseError toDatabaseError(const Firebird::IStatus* status)
{
    const ISC_STATUS* vector = status->getErrors();
    char text[2048] = {};
    master()->getUtilInterface()->formatStatus(text, sizeof text - 1, const_cast<Firebird::IStatus*>(status));
    char state[6] = {};
    fb_sqlstate(state, vector);
    const long code = (vector[0] == isc_arg_gds) ? static_cast<long>(vector[1]) : 0;
    const QString message = QString::fromUtf8(text).trimmed();
    return DatabaseError(message, code, QString::fromLatin1(state, 5));
}

} // namespace fb
