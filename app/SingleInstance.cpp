#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {

const QByteArray kMostra = QByteArrayLiteral("mostra\n");

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{
    // The user's own runtime folder (mode 0700): another user's copy never meets this one.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    m_name = folder + QStringLiteral("/Zelquimo-%1.instancia").arg(::getuid());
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
