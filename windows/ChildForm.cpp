#include "ChildForm.h"

#include "DataModule.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

TChildForm::TChildForm(const QString& name, const QSize& clientSize, bool centred)
    : m_clientSize(clientSize), m_centred(centred)
{
    setObjectName(name);
    setFixedSize(clientSize);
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
    // The toolkit's key for closing the active child window is Ctrl+F4, and only that: on Linux the system
    // menu would also take Ctrl+W, even from a search box.
    if (QMenu* menu = m_subWindow->systemMenu()) {
        for (QAction* action : menu->actions()) {
            if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4))) {
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
            }
        }
    }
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
}

void TChildForm::setStateNormal()
{
    if (m_subWindow->isMinimized()) {
        m_subWindow->showNormal();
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
