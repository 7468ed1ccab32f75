#pragma once

#include <functional>
#include <QHash>
#include <QObject>
#include <Qt>

class QWidget;
struct xcb_connection_t;

/// Keys typed through the X server's test extension: the server makes real key events of them, stamped with its
/// own time, and they reach the program through the toolkit's X input as a user's keys do, to the window that
/// has the X input focus.
class XKeys
{
public:
    /// Throws when the program runs on no X server or the server lacks the test extension.
    XKeys();

    void press(Qt::Key key);
    void release(Qt::Key key);

    /// Gives the X input focus to the window that holds widget, and returns once the toolkit has made that
    /// window active and the widget its focus.
    static void focus(QWidget* widget);

private:
    void send(bool press, Qt::Key key);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    QHash<int, quint8> m_keycodes; // Qt key -> X keycode
};

/// Runs the events until done() holds, waiting for them when none is there; throws when 5 s pass first (keys the
/// server never delivered).
void runEventsUntil(const std::function<bool()>& done);

/// Calls back each time a key is really let go in a widget (an auto-repeat's release does not count).
class KeyReleased : public QObject
{
public:
    KeyReleased(QWidget* widget, std::function<void()> released);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_released;
};
