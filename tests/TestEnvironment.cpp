/*
 * Isolates a test from its surroundings by saving and clearing environment variables, and supplies
 * a loopback address and a folder owned by someone else.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

ScopedEnvironment::ScopedEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // A variable set to empty text is kept apart from an unset one, so the destructor can
        // restore either state.
        m_saved.append({QByteArray(name),
                        qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::optional<QByteArray>()});
        qunsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto& [name, value] : m_saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

void ScopedEnvironment::set(const char* name, const QString& value)
{
    // Only names given to a constructor are put back later.
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, QFile::encodeName(value));
    }
}

QString testLoopback()
{
    return qEnvironmentVariable("ZELQUIMO_TEST_LOOPBACK", QStringLiteral("127.0.0.1"));
}

QString anotherUsersFolder(const QString& scratch)
{
    // Only root can give a folder away; for other users "/" normally belongs to root already.
    if (::getuid() != 0) {
        return QStringLiteral("/");
    }
    const QString folder = QDir(scratch).absoluteFilePath(QStringLiteral("outro-usuario"));
    const bool made = QDir().mkpath(folder) && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
    return made ? folder : QString();
}
