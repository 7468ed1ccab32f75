/*
 * Turns the engine's status vectors into C++ errors and back, with engine objects obtained through
 * master(). toDatabaseError() and hasCode() walk a vector by the same rule: a type followed by one
 * value, or by two for isc_arg_cstring.
 */
#include "FbApi.h"

#include <cstdio>
#include <ibase.h>
#include <QCoreApplication>

namespace fb {

Firebird::IMaster* master()
{
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

// Members are initialised in declaration order, so the class must declare m_status before
// m_wrapper, which is built on it.
Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status()
{
    m_status->dispose();
}

// Also writes the log line to stderr, so converting the same status twice logs it twice.
DatabaseError toDatabaseError(const Firebird::IStatus* status)
{
    const ISC_STATUS* vector = status->getErrors();
    char text[2048] = {};
    master()->getUtilInterface()->formatStatus(text, sizeof text - 1, const_cast<Firebird::IStatus*>(status));
    char state[6] = {};
    fb_sqlstate(state, vector);
    const long code = (vector[0] == isc_arg_gds) ? static_cast<long>(vector[1]) : 0;
    QList<long> codes;
    int osError = 0;
    // The vector gds A, string p, gds B, end gives the codes A and B, while code holds only A.
    // Skipping one slot for a cstring would take its pointer for a type.
    for (const ISC_STATUS* v = vector; *v != isc_arg_end;) {
        const ISC_STATUS type = *v++;
        if (type == isc_arg_cstring) {
            v += 2;
            continue;
        }
        if (type == isc_arg_gds) {
            codes << static_cast<long>(*v);
        } else if (type == isc_arg_unix) {
            osError = static_cast<int>(*v);
        }
        ++v;
    }
    const QString message = QString::fromUtf8(text).trimmed();
    DatabaseError error(message, code, QString::fromLatin1(state, 5), codes, osError);
    // Named after the program that runs: the importer by its own name, the program as "Zelquimo" however its
    // command is spelled (the installed command is a lower-case link).
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty() || program.compare(QLatin1String("zelquimo"), Qt::CaseInsensitive) == 0) {
        program = QStringLiteral("Zelquimo");
    }
    std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(), error.logLine().toLocal8Bit().constData());
    std::fflush(stderr);
    return error;
}

bool hasCode(const Firebird::IStatus* status, long code)
{
    const ISC_STATUS* v = status->getErrors();
    while (*v != isc_arg_end) {
        const ISC_STATUS type = *v++;
        if (type == isc_arg_cstring) {
            v += 2;
            continue;
        }
        if (type == isc_arg_gds && *v == code) {
            return true;
        }
        ++v;
    }
    return false;
}

void raise(long code, const char* text)
{
    // Without text the third slot ends the vector; with it the slots read gds, code, string, text,
    // end.
    ISC_STATUS vector[] = {isc_arg_gds, code, isc_arg_end, 0, isc_arg_end};
    if (text) {
        vector[2] = isc_arg_string;
        vector[3] = reinterpret_cast<ISC_STATUS>(text);
    }
    Firebird::IStatus* status = master()->getStatus();
    status->setErrors(vector);
    Firebird::FbException e(status);
    // Released before the throw, as nothing after it would run; the exception must not depend on
    // this object.
    status->dispose();
    throw e;
}

} // namespace fb
