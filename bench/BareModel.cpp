/*
 * Shows a view some columns of the rows a BareEngine fetched, making text only for the cells asked
 * for. The count shown is separate from the rows held, so rows can be appended first and announced
 * later through showAppended, while setRows replaces everything in one reset.
 */
#include "BareModel.h"

QVariant BareModel::data(const QModelIndex& i, int role) const
{
    if (role != Qt::DisplayRole) {
        return {};
    }
    // The view's column is a position in shown: with {1, 2}, column 0 reads column 1 of rows.
    return rows.text(i.row(), shown[size_t(i.column())]);
}

QVariant BareModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < titles.size()) {
        return titles[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void BareModel::setRows(BareEngine::Rows r, std::vector<int> columns)
{
    beginResetModel();
    rows = std::move(r);
    shown = std::move(columns);
    count = rows.count();
    endResetModel();
}

void BareModel::setRows(const std::vector<std::pair<QString, QString>>& pairs)
{
    BareEngine::Rows r;
    r.textColumns(2);
    for (const auto& [first, second] : pairs) {
        r.appendText(first);
        r.appendText(second);
    }
    setRows(std::move(r), {0, 1});
}

void BareModel::showAppended()
{
    if (rows.count() > count) {
        // With 20 rows on show and 50 held, rows 20 to 49 are announced.
        beginInsertRows(QModelIndex(), count, rows.count() - 1);
        count = rows.count();
        endInsertRows();
    }
}
