#include "DBGrid.h"

#include "DefaultErrorHandler.h"
#include "Query.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QWheelEvent>

DBGrid::DBGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setTabKeyNavigation(true);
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

    // The selected row stays marked when the grid loses the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void DBGrid::setQuery(Query& query, const QList<QueryModel::Column>& columns, const QList<int>& widths)
{
    delete m_model;
    m_model = new QueryModel(query, columns, this);
    setModel(m_model);
    for (qsizetype i = 0; i < widths.size(); ++i) {
        setColumnWidth(int(i), widths[i]);
    }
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
    QTableView::currentChanged(current, previous);
    if (m_following || !m_model || !current.isValid() || current.row() == m_model->query().currentRow()) {
        return;
    }
    moveQuery(current.row());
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

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Whole rows are selected: Home and End go to the first and the last row, as Ctrl+Home and Ctrl+End do.
    if (m_model && (action == MoveHome || action == MoveEnd)) {
        if (action == MoveEnd) {
            while (m_model->canFetchMore(QModelIndex())) {
                m_model->fetchMore(QModelIndex());
            }
        }
        const int row = action == MoveHome ? 0 : m_model->rowCount() - 1;
        return m_model->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
    }
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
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
    if (!event->isAutoRepeat()) {
        emit keyReleased(event->key());
    }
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
