#pragma once

#include "Database.h"

#include <QDialog>

class QLabel;
class QPushButton;

/// The modal "Aguarde…" box shown while a database call takes longer than a moment. Its "Cancelar" asks
/// the engine to cancel the running statement; a server that does not answer within kAbortAfterMs of
/// that has its connection cut. For a connect it stops the lookup of the server's name at once, and an
/// attach when it returns, within the connect time limit. Closing it from the window manager (Alt+F4) closes
/// the window behind it. The box closes itself when the call ends, never before.
class TfrmAguarde : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAguarde(PendingCall& call, QWidget* parent = nullptr);

    static constexpr int kAbortAfterMs = 3000;

    QPushButton* btnCancelar() const { return m_cancelar; }

public slots:
    /// Cancelar: the same as Esc or the close box.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PendingCall& m_call;
    QLabel* m_texto;
    QPushButton* m_cancelar;
    bool m_cancelando = false;
};

/// Waits for database calls on the GUI thread: a call that ends within kMomentoMs is waited for without
/// running any event, so input typed meanwhile is handled afterwards in order, as if the call had
/// blocked; a longer call shows TfrmAguarde, modal, so the windows keep painting while input to them is
/// dropped; what a timer or a signal would ask of the database meanwhile waits until the call has returned
/// (Database::whenIdle). A call that closes the connection is cancelled as soon as the box shows.
class AguardeWaiter : public CallWaiter
{
public:
    static constexpr int kMomentoMs = 400;

    void wait(PendingCall& call) override;
};
