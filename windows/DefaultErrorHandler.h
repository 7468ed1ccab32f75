#pragma once

#include <exception>
#include <QString>
#include <type_traits>
#include <utility>

/// The application's title as message boxes show it: the executable's name without folder and extension,
/// every letter after the first in lower case.
QString applicationTitle();

/// The application's default handler for errors that leave an event handler: a modal box with an error
/// icon, captioned with the application title, and the event loop goes on.
void showDefaultError(const QString& message);
void showDefaultError(const std::exception& error);

/// An information box: one "OK" button, no icon, captioned with the application title.
void showInformation(const QString& text);

/// Wraps a handler so that an exception it raises goes to the default handler instead of unwinding
/// through Qt's event dispatch: connect(button, &QAbstractButton::clicked, this, guarded(this, &W::Click)).
/// Arguments of the signal that the handler does not take are dropped.
template <typename Object, typename... Args> auto guarded(Object* object, void (Object::*handler)(Args...))
{
    return [object, handler](auto&&... args) {
        try {
            if constexpr (sizeof...(Args) == 0) {
                (object->*handler)();
            } else {
                (object->*handler)(std::forward<decltype(args)>(args)...);
            }
        } catch (const std::exception& e) {
            showDefaultError(e);
        }
    };
}
