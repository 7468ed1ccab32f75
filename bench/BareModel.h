#pragma once

#include "BareEngine.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <utility>
#include <vector>

/// The floors' table model: rows as the bare loop delivered them, some of their columns on show, with no
/// more than a view needs to paint them.
class BareModel : public QAbstractTableModel
{
public:
    BareEngine::Rows rows;
    std::vector<int> shown{0, 1}; // the columns of rows on show
    int count = 0;                // the rows on show
    QStringList titles;           // the columns' titles, when given

    int rowCount(const QModelIndex& = {}) const override { return count; }
    int columnCount(const QModelIndex& = {}) const override { return int(shown.size()); }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void setRows(BareEngine::Rows r, std::vector<int> columns);
    /// Two text columns, as the products list shows them.
    void setRows(const std::vector<std::pair<QString, QString>>& pairs);
    /// The rows appended to rows since they were set come into view.
    void showAppended();
};
