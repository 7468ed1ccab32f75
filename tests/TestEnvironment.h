#pragma once

#include <initializer_list>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

/// Environment variables for one test: unset when it begins, put back as they were when it goes.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(std::initializer_list<const char*> names);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    /// Sets the variable; a null value unsets it.
    static void set(const char* name, const QString& value);

private:
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

/// The loopback address of this test's own (ZELQUIMO_TEST_LOOPBACK, which the test's world gives it), where
/// its servers listen, so that a test running beside it never meets them; 127.0.0.1 when run by hand.
QString testLoopback();

/// A folder that belongs to another user, as root's runtime folder does after su: made in the scratch folder
/// and given away when the test runs as root, else "/". Empty when it could not be made.
QString anotherUsersFolder(const QString& scratch);
