#include "Aguarde.h"

#include "DefaultErrorHandler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmAguarde::TfrmAguarde(PendingCall& call, QWidget* parent) : QDialog(parent), m_call(call)
{
    setObjectName(QStringLiteral("frmAguarde"));
    setWindowTitle(applicationTitle());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_texto = new QLabel(
        call.connecting() ? QStringLiteral("Aguarde… conectando ao banco de dados") : QStringLiteral("Aguarde…"), this);
    m_texto->setObjectName(QStringLiteral("lblAguarde"));
    m_texto->setAlignment(Qt::AlignCenter);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("btnCancelar"));
    m_cancelar->setEnabled(call.cancellable());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_texto);
    layout->addWidget(m_cancelar, 0, Qt::AlignHCenter);
    connect(m_cancelar, &QPushButton::clicked, this, &TfrmAguarde::reject);
    setMinimumWidth(260);
}

void TfrmAguarde::reject()
{
    if (m_cancelando || !m_call.cancellable()) {
        return;
    }
    m_cancelando = true;
    m_texto->setText(QStringLiteral("Cancelando…"));
    m_cancelar->setEnabled(false);
    m_call.cancel(false);
    // A stopped server never answers the cancel: cut the connection then.
    QTimer::singleShot(kAbortAfterMs, this, [this] { m_call.cancel(true); });
}

void TfrmAguarde::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // Alt+F4 reaches the window manager, which closes the active window: the box. It means what it means in
    // the window behind it (the main window ends the program); with none behind, as at start-up, Cancelar.
    QWidget* behind = parentWidget() ? parentWidget()->window() : nullptr;
    if (event->spontaneous() && behind) {
        behind->close();
    } else {
        reject();
    }
}

void AguardeWaiter::wait(PendingCall& call)
{
    if (call.waitFinished(kMomentoMs)) {
        return;
    }
    TfrmAguarde box(call, QApplication::activeWindow());
    // Posted from the call's thread to the application, which outlives every box; the box may be gone by then
    // (the program ends meanwhile).
    call.onFinished([box = QPointer<TfrmAguarde>(&box)] {
        QMetaObject::invokeMethod(
            qApp,
            [box] {
                if (box) {
                    box->done(QDialog::Accepted);
                }
            },
            Qt::QueuedConnection);
    });
    if (call.closing()) {
        box.reject(); // nobody is left to wait for it
    }
    box.exec();
}
