#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

/// One running copy of the program per user: the embedded database engine lets one process open the
/// database file. A later start asks the running copy to come to the front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);

    /// Asks the copy already running for this user, if any, to come to the front; true when it answered.
    bool askRunningCopy();
    /// Waits for later starts; each one raises activationRequested.
    void listen();

signals:
    void activationRequested();

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};
