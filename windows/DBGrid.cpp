#include "DBGrid.h"

#include "DefaultErrorHandler.h"
#include "Query.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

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

    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            emit cellClicked();
        }
    });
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
    m_following = true;
    if (row < 0) {
        setCurrentIndex(QModelIndex());
    } else {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = m_model->index(row, column);
        setCurrentIndex(index);
        scrollTo(index);
    }
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !m_model || !current.isValid() || current.row() == m_model->query().currentRow()) {
        return;
    }
    m_following = true;
    m_model->query().moveTo(current.row());
    m_following = false;
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    QTableView::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit keyPressed(QChar(13));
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
