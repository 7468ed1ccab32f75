#include "QueryModel.h"

#include "DatabaseError.h"
#include "Query.h"

QueryModel::QueryModel(Query& query, const QList<Column>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(columns), m_fieldIndexes(size_t(columns.size()), -1),
      m_formats(size_t(columns.size()))
{
    connect(&m_query, &Query::afterOpen, this, &QueryModel::queryOpened);
    connect(&m_query, &Query::beforeClose, this, [this] {
        beginResetModel();
        m_resetting = true;
    });
    connect(&m_query, &Query::afterClose, this, [this] {
        m_rowCount = 0;
        m_resetting = false;
        endResetModel();
        emit currentRowChanged(-1);
    });
    connect(&m_query, &Query::rowsFetched, this, &QueryModel::queryRowsFetched);
    connect(&m_query, &Query::backgroundLoadEnded, this, &QueryModel::announceRows);
    connect(&m_query, &Query::afterScroll, this, [this] {
        if (m_query.currentRow() >= m_rowCount) {
            announceRows(); // the views can show the row they are to follow
        }
        emit currentRowChanged(m_query.currentRow());
    });
    // The data module's queries go before the windows at the end: their views, hidden on the way out, may
    // still ask for rows.
    connect(&m_query, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_queryGone = true;
        m_rowCount = 0;
        endResetModel();
    });
    if (m_query.isActive()) {
        queryOpened();
    }
}

void QueryModel::queryOpened()
{
    // A reopen began the reset as its old rows went: the views are laid out once, for the new ones.
    if (!m_resetting) {
        beginResetModel();
    }
    m_resetting = false;
    // Fields are looked up again at each open, since a new text can move or drop one; an unknown
    // name gives -1 and its column shows blank.
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const QString& field = m_columns.at(i).field;
        m_fieldIndexes[size_t(i)] = field.isEmpty() ? -1 : m_query.fieldIndex(field);
    }
    m_rowCount = m_query.fetchedRowCount();
    endResetModel();
    emit currentRowChanged(m_query.currentRow());
}

void QueryModel::queryRowsFetched()
{
    if (m_resetting) {
        return; // a reset is under way; it will count the rows itself
    }
    // Every insert costs the views, and a screen reader's cache of cells, time in proportion to what they hold: the
    // blocks of a background load are announced as the rows told of double, so a long list costs a few inserts,
    // not one per block. What the user fetched, and the list's end, are announced at once.
    const int rows = m_query.fetchedRowCount();
    if (m_query.appendingInBackground() && !m_query.allFetched() && rows - m_rowCount < m_rowCount) {
        return;
    }
    announceRows();
}

void QueryModel::announceRows()
{
    const int rows = m_query.fetchedRowCount();
    if (m_resetting || rows <= m_rowCount) {
        return;
    }
    beginInsertRows(QModelIndex(), m_rowCount, rows - 1);
    m_rowCount = rows;
    endInsertRows();
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

void QueryModel::setColumnFormat(int column, std::function<QString(const QString&)> format, Qt::Alignment alignment)
{
    Format& f = m_formats.at(size_t(column));
    f.text = std::move(format);
    f.alignment = alignment;
    if (m_rowCount > 0) {
        emit dataChanged(index(0, column), index(m_rowCount - 1, column));
    }
}

void QueryModel::setTitleToolTip(int column, const QString& text)
{
    m_formats.at(size_t(column)).titleToolTip = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void QueryModel::setCellData(CellData data)
{
    m_cellData = std::move(data);
    if (m_rowCount > 0) {
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1));
    }
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount) {
        return QVariant();
    }
    if (m_cellData) {
        QVariant value = m_cellData(index.row(), index.column(), role);
        if (value.isValid()) {
            return value;
        }
    }
    const Format& format = m_formats[size_t(index.column())];
    if (role == Qt::TextAlignmentRole && format.alignment) {
        return QVariant::fromValue(format.alignment | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    const int field = m_fieldIndexes[size_t(index.column())];
    if (field < 0) {
        return QString();
    }
    const QString text = m_query.text(index.row(), field);
    return format.text ? format.text(text) : text;
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size()) {
        return m_columns.at(section).title;
    }
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section >= 0 && section < m_columns.size() &&
        !m_formats[size_t(section)].titleToolTip.isEmpty()) {
        return m_formats[size_t(section)].titleToolTip;
    }
    return QVariant();
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_queryGone && m_query.isActive() &&
           (!m_query.allFetched() || m_rowCount < m_query.fetchedRowCount());
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) {
        return;
    }
    if (m_rowCount < m_query.fetchedRowCount()) {
        announceRows(); // rows the load brought and the views were not told of yet come first
        return;
    }
    // Views ask from inside their own event handling, where an exception must not pass.
    try {
        m_query.fetchMore();
    } catch (const DatabaseError& e) {
        emit errorRaised(e.userMessage());
    }
}
