#pragma once

#include <functional>
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <vector>

class Query;

/// A read-only table over the rows a query has buffered, for the grids. Rows appear as the query fetches
/// them (those of a background load in batches that double); a view that scrolls to the bottom asks for the next
/// block. The query keeps the current row: the model only reports it (currentRowChanged) so that a view can
/// follow.
class QueryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString field; ///< empty: a column bound to no field, always blank
        QString title;
    };

    QueryModel(Query& query, const QList<Column>& columns, QObject* parent = nullptr);

    Query& query() const { return m_query; }

    /// Shows a column's texts through format (money, for one) with an alignment; the query keeps the text
    /// as read, for locating.
    void setColumnFormat(int column, std::function<QString(const QString&)> format, Qt::Alignment alignment = {});
    /// The tooltip of a column's title.
    void setTitleToolTip(int column, const QString& text);
    /// What a cell shows beyond its field's text, from its whole row (a text made of several fields, a
    /// tooltip, a colour): asked first for every role; an invalid value leaves the cell as it would be.
    using CellData = std::function<QVariant(int row, int column, int role)>;
    void setCellData(CellData data);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    /// The query's current row changed; -1 when it has none.
    void currentRowChanged(int row);
    /// A fetch that a view asked for failed; the message is for the application's error handler.
    void errorRaised(const QString& message);

private:
    void queryOpened();
    void queryRowsFetched();
    /// Tells the views of the rows fetched since they were last told.
    void announceRows();

    Query& m_query;
    bool m_queryGone = false; // the query went first: nothing may be asked of it
    QList<Column> m_columns;
    struct Format
    {
        std::function<QString(const QString&)> text;
        Qt::Alignment alignment;
        QString titleToolTip;
    };
    CellData m_cellData;
    std::vector<int> m_fieldIndexes; // query column per model column, -1 for unbound or unknown
    std::vector<Format> m_formats;   // per model column
    bool m_resetting = false;        // between a close's beginning and its end, or a reopen's
    int m_rowCount = 0;              // what the views were told, so inserts are announced before they count
};
