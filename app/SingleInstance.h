#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

/// One running copy of the program per user and display: the embedded database engine lets one process
/// open the database file. A later start on the same display asks the running copy to come to the front
/// and ends; a start on another display (another session of the same user) runs a copy of its own.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);

    /// Asks the copy already running for this user on this display, if any, to come to the front; true when
    /// it answered.
    bool askRunningCopy();
    /// Waits for later starts; each one raises activationRequested.
    void listen();

    /// The socket's path: in the user's private runtime folder, named after the display.
    QString serverName() const { return m_name; }

signals:
    void activationRequested();

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};
