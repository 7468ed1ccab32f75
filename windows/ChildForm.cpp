#include "ChildForm.h"

#include "DataModule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

TChildForm::TChildForm(const QString& name, const QSize& clientSize, bool centred)
    : m_clientSize(clientSize), m_centred(centred)
{
    setObjectName(name);
    setFixedSize(clientSize);
    // The control that had the focus gets it back when the window is brought back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Minimising hides the controls, which hands the focus on to another control on the way out.
        if (now && isAncestorOf(now) && !(m_subWindow && m_subWindow->isMinimized())) {
            m_foco = now;
        }
    });
}

TChildForm::~TChildForm()
{
    if (FormConsulta == this) {
        FormConsulta = nullptr;
    }
}

void TChildForm::placeIn(QMdiArea* area)
{
    m_subWindow = area->addSubWindow(this, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_subWindow->setAttribute(Qt::WA_DeleteOnClose);
    ajustaMenuDeSistema();
    m_subWindow->setOption(QMdiSubWindow::RubberBandResize, false);
    // The designed client size is the window's; the frame and title bar come around it.
    m_subWindow->ensurePolished();
    const QMargins frame = m_subWindow->contentsMargins();
    m_subWindow->setFixedSize(m_clientSize.grownBy(frame));
    if (m_centred) {
        centre();
        // A window manager maximises the frame after it is shown: follow the work area until the user
        // moves the window.
        area->viewport()->installEventFilter(this);
    }
    m_subWindow->show();
}

void TChildForm::ajustaMenuDeSistema()
{
    // Qt builds the menu in a fixed order: restore, move, size, minimise, maximise, stay on top, a separator,
    // close. A fixed border without a maximise box allows restore, move, minimise and close. The actions stay
    // Qt's own (it enables them as the window state changes); the others leave the menu.
    QMenu* menu = m_subWindow->systemMenu();
    const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
    if (actions.size() != 8) {
        return;
    }
    actions[0]->setText(QStringLiteral("&Restaurar"));
    actions[1]->setText(QStringLiteral("&Mover"));
    actions[3]->setText(QStringLiteral("Mi&nimizar"));
    actions[7]->setText(QStringLiteral("&Fechar"));
    for (const int removed : {2, 4, 5}) {
        menu->removeAction(actions[removed]);
    }
    // Ctrl+F4 closes the active child window on every platform, and no other key does: the platform's
    // close keys (Ctrl+W on Linux) would close it even from a search box.
    actions[7]->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4)});
}

void TChildForm::centre()
{
    const QRect frame(QPoint(0, 0), m_subWindow->size());
    m_centredAt = m_subWindow->mdiArea()->viewport()->rect().center() - frame.center();
    m_subWindow->move(m_centredAt);
}

bool TChildForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_subWindow && watched == m_subWindow->mdiArea()->viewport() &&
        m_subWindow->pos() == m_centredAt && !m_subWindow->isMinimized()) {
        centre();
    }
    return QWidget::eventFilter(watched, event);
}

void TChildForm::showChild()
{
    m_subWindow->show();
    m_subWindow->raise();
    m_subWindow->mdiArea()->setActiveSubWindow(m_subWindow);
    devolveFoco();
    // The first show belongs to the opener that created the window, right after FormCreate.
    if (m_shown) {
        guarded(this, &TChildForm::FormShowAgain)();
    }
    m_shown = true;
}

void TChildForm::setStateNormal()
{
    if (m_subWindow->isMinimized()) {
        m_subWindow->showNormal();
        devolveFoco();
    }
}

void TChildForm::devolveFoco()
{
    // Restoring a minimised subwindow leaves the focus on its frame, where no key does anything.
    if (m_subWindow->mdiArea()->activeSubWindow() != m_subWindow || m_subWindow->isMinimized()) {
        return;
    }
    QWidget* foco = focoAoVoltar();
    if (foco && foco->isVisible() && !foco->hasFocus()) {
        foco->setFocus(Qt::OtherFocusReason);
    }
}

void TChildForm::minimize()
{
    // Qt activates a subwindow as it minimises it; the window the user works in must stay in front.
    QMdiArea* area = m_subWindow->mdiArea();
    QMdiSubWindow* active = area->activeSubWindow();
    m_subWindow->showMinimized();
    if (active && active != m_subWindow) {
        area->setActiveSubWindow(active);
    }
}

bool TChildForm::isMinimizedChild() const
{
    return m_subWindow->isMinimized();
}

void TChildForm::closeChild()
{
    m_subWindow->close();
}

void TChildForm::closeEvent(QCloseEvent* event)
{
    // No child window refuses to close; the subwindow frees itself from the event loop (deleteLater).
    guarded(this, &TChildForm::FormClose)();
    event->accept();
}
