/*
 * Upper-cases a line edit's text as its validator and, as an event filter on the same box,
 * swallows Alt+character keys.
 */
#include "UpperCaseValidator.h"

#include <QKeyEvent>
#include <QLineEdit>

UpperCaseValidator::UpperCaseValidator(QObject* parent) : QValidator(parent)
{
    if (auto* box = qobject_cast<QLineEdit*>(parent)) {
        box->installEventFilter(this);
    }
}

QValidator::State UpperCaseValidator::validate(QString& input, int& /*position*/) const
{
    // The length never changes: "maçã" becomes "MAÇÃ", and ß, with no single-character capital
    // mapping, stays ß.
    for (QChar& c : input) {
        c = c.toUpper();
    }
    // No text is refused, only rewritten.
    return Acceptable;
}

bool UpperCaseValidator::eventFilter(QObject* watched, QEvent* event)
{
    // The actions' shortcuts (Alt+F4) were matched before the box sees the key.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        // Alt pressed alone has empty text and passes through.
        if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !key->text().isEmpty() &&
            key->text().front().isPrint()) {
            return true;
        }
    }
    return QValidator::eventFilter(watched, event);
}
