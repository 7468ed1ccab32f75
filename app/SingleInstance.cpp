#include "SingleInstance.h"

#include "Paths.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <unistd.h>

namespace {

const QByteArray kMostra = QByteArrayLiteral("mostra\n");

// The display the windows go to, as a file name: the Wayland socket's name, or the X display without its
// screen number (":0" and ":0.0" are one display); "nenhum" without either.
QString displayKey()
{
    QString display = QGuiApplication::platformName() == QLatin1String("wayland")
                          ? qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"))
                          : qEnvironmentVariable("DISPLAY");
    static const QRegularExpression screen(QStringLiteral("(:\\d+)\\.\\d+$"));
    display.replace(screen, QStringLiteral("\\1"));
    if (display.startsWith(QLatin1Char(':'))) {
        display.remove(0, 1);
    }
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    display.replace(unsafe, QStringLiteral("_"));
    return display.isEmpty() ? QStringLiteral("nenhum") : display;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{
    // The user's own private folder: another user's copy never meets this one.
    const QString folder = userRuntimeFolder();
    m_name = folder.isEmpty()
                 ? QDir::tempPath() + QStringLiteral("/Zelquimo-%1-%2.instancia").arg(::getuid()).arg(displayKey())
                 : folder + QStringLiteral("/instancia-") + displayKey();
}

bool SingleInstance::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(2000)) {
        return false;
    }
    socket.write(kMostra);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Left behind by a copy that did not end normally: nobody answered on it.
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    // Only this user reaches the server: every connection is a later start.
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit activationRequested();
        }
    });
}
