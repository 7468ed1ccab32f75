#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>

/// Records every message box the application shows and closes it at once with OK, as a user would.
/// While it lives, no test blocks on a modal box.
class MessageBoxWatcher : public QObject
{
public:
    struct Box
    {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        QString details;     ///< under "Detalhes"
        QString informative; ///< the line under the text
    };

    MessageBoxWatcher();
    ~MessageBoxWatcher() override;

    QList<Box> boxes;
    /// Runs inside the box's own event loop, before it is closed (to try keys while it is open).
    std::function<void(QMessageBox*)> whileOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
