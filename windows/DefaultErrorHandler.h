#pragma once

#include <exception>
#include <QString>
#include <utility>

/// The application's default handler for errors that leave an event handler: a modal box with an error
/// icon, captioned with the application title, and the event loop goes on.
void showDefaultError(const QString& message);
void showDefaultError(const std::exception& error);

/// Wraps a handler so that an exception it raises goes to the default handler instead of unwinding
/// through Qt's event dispatch: connect(button, &QAbstractButton::clicked, this, guarded(this, &W::Click)).
template <typename Object, typename... Args> auto guarded(Object* object, void (Object::*handler)(Args...))
{
    return [object, handler](auto&&... args) {
        try {
            (object->*handler)(std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            showDefaultError(e);
        }
    };
}
