#pragma once

#include "DefaultErrorHandler.h"

#include <QPointer>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;

/// A child window of the main window's work area: a fixed-size form in its own subwindow with a system
/// menu and a minimise box. Closing it runs FormClose and then frees it later, from the event loop, as a
/// posted release; its destructor is where a kind clears its window reference.
class TChildForm : public QWidget
{
    Q_OBJECT

public:
    ~TChildForm() override;

    /// Creates a window of kind T in the work area, shows it, runs its FormCreate (an error there goes to
    /// the default handler and the window stays), and returns it.
    template <typename T> static T* create(QMdiArea* area)
    {
        T* form = new T;
        form->placeIn(area);
        guarded(form, &T::FormCreate)();
        return form;
    }

    QMdiSubWindow* subWindow() const { return m_subWindow; }

    /// Visible, in front of the other child windows and active; the window state is kept.
    void showChild();
    void setStateNormal();
    /// Minimises the window; the active child window stays active.
    void minimize();
    bool isMinimizedChild() const;
    /// A close request, as the close box makes it.
    void closeChild();

signals:
    /// A drill-down needs the products window: the main window makes sure it exists and shows it
    /// (its F1 action), before the signal returns.
    void productsRequested();

protected:
    TChildForm(const QString& name, const QSize& clientSize, bool centred);

    /// The kind's own step when the window closes; the window is freed afterwards.
    virtual void FormClose() {}
    /// The kind's own step when the window is brought forward again after its first show (its key pressed
    /// again, "Consulta Anterior"); an error goes to the default handler.
    virtual void FormShowAgain() {}
    /// The control that takes the focus when the window is brought back: the one that had it last.
    virtual QWidget* focoAoVoltar() { return m_foco; }
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeIn(QMdiArea* area);
    void ajustaMenuDeSistema();
    void devolveFoco();
    void centre();

    QSize m_clientSize;
    bool m_centred;
    QMdiSubWindow* m_subWindow = nullptr;
    QPoint m_centredAt;
    QPointer<QWidget> m_foco;
    bool m_shown = false;
};
