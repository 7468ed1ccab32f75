/*
 * Sends key presses and releases through the X server and waits until they have arrived. The
 * constructor borrows the toolkit's own X connection and asks the server which keycodes carry the
 * three keys used; send() then looks a key up there and queues one fake-input request. A caller
 * gives a widget the focus first, since the server delivers keys to whatever window has it, then
 * presses and releases, and runs the event loop with runEventsUntil() until the effect shows.
 * KeyReleased can supply that effect by a callback. Failures are thrown as std::runtime_error.
 */
#include "XKeys.h"

#include <cstdlib>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <stdexcept>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

// The test extension's one request used here, as its protocol lays it out (its header is not installed here).
xcb_extension_t testExtension = {"XTEST", 0};
constexpr quint8 kFakeInput = 2;
constexpr quint8 kKeyPress = 2;
constexpr quint8 kKeyRelease = 3;

// Sent as it lies in memory, so the order and sizes of the fields are the protocol's: 4 + 4 + 4 +
// 4 + 8 + 4 + 8 bytes make 36, with no padding added by the compiler.
struct FakeInputRequest
{
    quint8 majorOpcode; // filled in by xcb, as are the minor opcode and the length
    quint8 minorOpcode;
    quint16 length;
    quint8 type;
    quint8 detail; // the keycode
    quint8 pad0[2];
    quint32 time; // 0: at once
    quint32 root;
    quint8 pad1[8];
    qint16 rootX;
    qint16 rootY;
    quint8 pad2[7];
    quint8 deviceId;
};
static_assert(sizeof(FakeInputRequest) == 36, "the request is nine words");

// The X keysyms of the keys the benchmark types.
constexpr quint32 kKeysymReturn = 0xff0d;
constexpr quint32 kKeysymUp = 0xff52;
constexpr quint32 kKeysymDown = 0xff54;

} // namespace

XKeys::XKeys()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        throw std::runtime_error("keys through the X server need the xcb platform");
    }
    m_connection = x11->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &testExtension);
    if (!extension || !extension->present) {
        throw std::runtime_error("the X server has no XTEST extension");
    }
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;
    // Both ends are included: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, quint8(count)), nullptr);
    if (!mapping) {
        throw std::runtime_error("the X server gave no keyboard mapping");
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    for (int i = 0; i < count; ++i) {
        for (int level = 0; level < mapping->keysyms_per_keycode; ++level) {
            // The table is flat, one run of keysyms for each keycode: with 7 to a keycode, i = 2
            // and level = 1 read entry 15.
            const xcb_keysym_t keysym = keysyms[i * mapping->keysyms_per_keycode + level];
            const int key = keysym == kKeysymDown     ? Qt::Key_Down
                            : keysym == kKeysymUp     ? Qt::Key_Up
                            : keysym == kKeysymReturn ? Qt::Key_Return
                                                      : 0;
            // A keysym can be on several keycodes; the first one found, the lowest, is kept.
            if (key != 0 && !m_keycodes.contains(key)) {
                m_keycodes.insert(key, quint8(setup->min_keycode + i));
            }
        }
    }
    // The reply belongs to the caller, unlike the extension data above, which xcb keeps in its own
    // cache.
    std::free(mapping);
}

void XKeys::press(Qt::Key key)
{
    send(true, key);
}

void XKeys::release(Qt::Key key)
{
    send(false, key);
}

void XKeys::send(bool press, Qt::Key key)
{
    const auto code = m_keycodes.constFind(int(key));
    if (code == m_keycodes.cend()) {
        throw std::runtime_error("the X keyboard has no such key");
    }
    FakeInputRequest request{};
    request.type = press ? kKeyPress : kKeyRelease;
    request.detail = *code;
    request.root = m_root;
    iovec parts[4];
    // xcb uses the two entries before the one it is given for itself, so the request starts at the
    // third and parts + 2 is passed. The last entry is for padding, empty because 36 is already a
    // multiple of four.
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_protocol_request_t info{2, &testExtension, kFakeInput, 1};
    xcb_send_request(m_connection, 0, parts + 2, &info);
    // Without the flush the request could stay in the output buffer while the caller waits for its
    // key.
    xcb_flush(m_connection);
}

void XKeys::focus(QWidget* widget)
{
    QWidget* top = widget->window();
    top->raise();
    widget->setFocus(Qt::OtherFocusReason);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        throw std::runtime_error("keys through the X server need the xcb platform");
    }
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(top->winId()), XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
    const QDeadlineTimer deadline(5000);
    // Both are awaited: the window active and the widget focused in it, or a key could go to
    // something else.
    while (QGuiApplication::focusWindow() != top->windowHandle() || QApplication::focusWidget() != widget) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("the window did not get the X input focus");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Asked again after each round, as the events just handled may have moved the focus.
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void runEventsUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    QTimer wake; // so that the wait for events looks at the deadline now and then
    wake.start(100);
    // The condition is tested first, so when it already holds no event is run.
    while (!done()) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("the keys sent through the X server did not arrive");
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The widget is the parent, so it deletes this object along with itself.
KeyReleased::KeyReleased(QWidget* widget, std::function<void()> released)
    : QObject(widget), m_released(std::move(released))
{
    widget->installEventFilter(this);
}

bool KeyReleased::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        // Runs before the widget handles the release, which the base class then lets through to
        // it.
        m_released();
    }
    return QObject::eventFilter(watched, event);
}
