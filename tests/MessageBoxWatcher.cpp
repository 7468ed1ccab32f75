/*
 * Answers message boxes during tests: a filter on the whole application records a box when it is
 * shown, then lets whileOpen see it and closes it with Ok.
 */
#include "MessageBoxWatcher.h"

#include <QApplication>
#include <QEvent>

MessageBoxWatcher::MessageBoxWatcher()
{
    qApp->installEventFilter(this);
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    qApp->removeEventFilter(this);
}

bool MessageBoxWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            boxes << Box{box->windowTitle(), box->text(), box->icon(), box->detailedText(), box->informativeText()};
            // Queued, so the box finishes showing first; if it is destroyed before, the call is
            // dropped.
            QMetaObject::invokeMethod(
                box,
                [this, box] {
                    if (whileOpen) {
                        whileOpen(box);
                    }
                    box->done(QMessageBox::Ok);
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}
