#include "DBGrid.h"

#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "Query.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

DBGrid::DBGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setTabKeyNavigation(true);
    // The view scrolls by whole rows, and its scroll bar moves the current row, as in a data grid.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &DBGrid::scrollBarAction);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->viewport()->installEventFilter(this);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setTitleStyle(true, QColor(0, 0, 160));
    // The selected row stays marked without the focus, paler: the program's style gives its colours.
}

void DBGrid::setQuery(Query& query, const QList<QueryModel::Column>& columns, const QList<int>& widths)
{
    delete m_model;
    m_model = new QueryModel(query, columns, this);
    setModel(m_model);
    {
        // Each width would have the view repaint its columns on a timer, after the first paint of a window
        // that is being made: a second paint of the whole grid. One update now goes with that first paint.
        const QSignalBlocker quiet(horizontalHeader());
        for (qsizetype i = 0; i < widths.size(); ++i) {
            setColumnWidth(int(i), widths[i]);
        }
    }
    updateGeometries();
    viewport()->update();
    connect(m_model, &QueryModel::currentRowChanged, this, &DBGrid::followQuery);
    connect(m_model, &QueryModel::errorRaised, this, [](const QString& message) { showDefaultError(message); });
    followQuery(query.currentRow());
}

void DBGrid::setTitleVisible(bool visible)
{
    horizontalHeader()->setVisible(visible);
}

void DBGrid::setTitleStyle(bool bold, const QColor& color)
{
    QFont titleFont(QStringLiteral("Tahoma"), 8);
    titleFont.setBold(bold);
    horizontalHeader()->setFont(titleFont);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView { color: %1; }").arg(color.name()));
}

void DBGrid::setColumnsResizable(bool resizable)
{
    horizontalHeader()->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void DBGrid::followQuery(int row)
{
    if (m_following) {
        return;
    }
    const QScopedValueRollback<bool> following(m_following, true);
    if (row < 0) {
        setCurrentIndex(QModelIndex());
    } else {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = m_model->index(row, column);
        setCurrentIndex(index);
        scrollTo(index);
    }
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    forgetAccessibleCells();
    QTableView::currentChanged(current, previous);
    if (m_following || !m_model || !current.isValid() || current.row() == m_model->query().currentRow()) {
        return;
    }
    moveQuery(current.row());
}

void DBGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    forgetAccessibleCells();
    QTableView::selectionChanged(selected, deselected);
}

void DBGrid::forgetAccessibleCells()
{
    // The toolkit keeps the accessible object of every cell that the current row or the selection announced,
    // until the model resets: a walk down a long list would keep one for every row. Before the next cell is
    // announced, those of a view that has since moved are let go; a screen reader asks again for the ones on
    // show. The current cell is announced after this, so the one it was told of stays.
    if (!QAccessible::isActive()) {
        return;
    }
    const QPoint view(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (view == m_accessibleView) {
        return;
    }
    m_accessibleView = view;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(this);
    if (grid && grid->tableInterface()) {
        QAccessibleTableModelChangeEvent forget(this, QAccessibleTableModelChangeEvent::ModelReset);
        grid->tableInterface()->modelChange(&forget);
    }
}

void DBGrid::moveQuery(int row)
{
    // A move can reload a dependent query (the subgroups follow their group); its error is shown, the grid
    // stays usable and the program goes on.
    const QScopedValueRollback<bool> following(m_following, true);
    try {
        m_model->query().moveTo(row);
    } catch (const std::exception& e) {
        showDefaultError(e);
    }
}

void DBGrid::keyboardSearch(const QString&) {}

void DBGrid::setPlaceholderText(const QString& text)
{
    if (text == m_placeholder) {
        return;
    }
    m_placeholder = text;
    viewport()->update();
}

void DBGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_placeholder.isEmpty() || (model() && model()->rowCount() > 0)) {
        return;
    }
    QPainter painter(viewport());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(8, 6, -8, -6), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     m_placeholder);
}

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (!m_model) {
        return QTableView::moveCursor(action, modifiers);
    }
    const QModelIndex current = currentIndex();
    // Whole rows are selected: Home and End go to the first and the last row, as Ctrl+Home and Ctrl+End do.
    if (action == MoveHome || action == MoveEnd) {
        if (action == MoveEnd) {
            while (m_model->canFetchMore(QModelIndex())) {
                m_model->fetchMore(QModelIndex());
            }
        }
        const int row = action == MoveHome ? 0 : m_model->rowCount() - 1;
        return m_model->index(row, current.isValid() ? current.column() : 0);
    }
    // Tab on the last cell stays there, and so does Shift+Tab on the first: the list does not wrap around.
    if (current.isValid() && action == MoveNext && current.column() == m_model->columnCount() - 1 &&
        current.row() == m_model->rowCount() - 1) {
        if (!m_model->canFetchMore(QModelIndex())) {
            return current;
        }
        m_model->fetchMore(QModelIndex());
    }
    if (current.isValid() && action == MovePrevious && current.column() == 0 && current.row() == 0) {
        return current;
    }
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    if (!m_pressedKeys.contains(event->key())) {
        m_pressedKeys.append(event->key());
    }
    QTableView::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter types a carriage return; Ctrl+Enter a line feed; Alt+Enter nothing.
        if (!(event->modifiers() & Qt::AltModifier)) {
            emit keyPressed(QChar(event->modifiers() & Qt::ControlModifier ? 10 : 13));
        }
    } else if (!event->text().isEmpty()) {
        emit keyPressed(event->text().front());
    }
}

void DBGrid::keyReleaseEvent(QKeyEvent* event)
{
    QTableView::keyReleaseEvent(event);
    // A held key repeats as pairs of a release and a press, both flagged by the window system (X sends them
    // with one time stamp, and the toolkit flags the pair): only the real release at the end counts.
    if (event->isAutoRepeat()) {
        return;
    }
    // Only a key pressed here counts: the release of the key that closed a message box, or that moved the
    // focus here, reaches the grid without its press, and reloading on it would open the next box.
    if (!m_pressedKeys.removeOne(event->key())) {
        return;
    }
    releaseKey(event->key());
}

void DBGrid::releaseKey(int key)
{
    // A release that reaches the grid inside a call's wait (an event sent to it while the wait's box runs its
    // loop) is reported once that call has returned: the window's handler reads the database. The connection,
    // not the grid's query: the data module goes first at the end.
    if (DM && DM->Conexao.busy()) {
        DM->Conexao.whenIdle(this, [this, key] { releaseKey(key); });
        return;
    }
    emit keyReleased(key);
}

void DBGrid::focusInEvent(QFocusEvent* event)
{
    // A key held while the focus came here was pressed elsewhere.
    m_pressedKeys.clear();
    QTableView::focusInEvent(event);
}

void DBGrid::scrollBarAction(int action)
{
    const QModelIndex current = currentIndex();
    if (!m_model || !current.isValid()) {
        return;
    }
    const QScrollBar* bar = verticalScrollBar();
    int row = current.row();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        row += 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        row -= 1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        row += bar->pageStep();
        break;
    case QAbstractSlider::SliderPageStepSub:
        row -= bar->pageStep();
        break;
    default: // dragging the thumb, or to either end
        row += bar->sliderPosition() - bar->value();
        break;
    }
    // The row stays among the rows on show at the bar's new place (the bar counts whole rows).
    const int top = bar->sliderPosition();
    const int shown = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()));
    row = qBound(top, row, top + shown - 1);
    row = qBound(0, row, m_model->rowCount() - 1);
    if (row == current.row()) {
        return;
    }
    // The bar places the view itself once this returns; the view must not jump to the row first.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    setCurrentIndex(m_model->index(row, current.column()));
    setAutoScroll(autoScroll);
}

void DBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        emit cellClicked();
    }
}

void DBGrid::wheelEvent(QWheelEvent* event)
{
    // The wheel moves the current row, one row a notch, as the arrow keys do.
    if (!m_model || m_model->query().isEmpty()) {
        QTableView::wheelEvent(event);
        return;
    }
    m_wheelDelta += event->angleDelta().y();
    const int notches = m_wheelDelta / QWheelEvent::DefaultDeltasPerStep;
    m_wheelDelta -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) {
        const int current = currentIndex().isValid() ? currentIndex().row() : 0;
        int row = qMax(0, current - notches);
        while (row >= m_model->rowCount() && m_model->canFetchMore(QModelIndex())) {
            m_model->fetchMore(QModelIndex());
        }
        row = qMin(row, m_model->rowCount() - 1);
        setCurrentIndex(m_model->index(row, currentIndex().isValid() ? currentIndex().column() : 0));
    }
    event->accept();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit dblClicked();
    }
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The title row belongs to the grid too: a double-click there acts on the current row.
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit dblClicked();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}
