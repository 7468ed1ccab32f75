/*
 * Reads the grids and child windows through their models and Qt's own widgets, so that tests can
 * compare what is shown as plain strings.
 */
#include "WindowProbe.h"

#include "DBGrid.h"
#include "Principal.h"
#include "Produtos.h"

#include <QMdiArea>
#include <QMdiSubWindow>

QStringList column(const QAbstractItemView* grid, int column)
{
    QStringList texts;
    const QAbstractItemModel* model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        texts << model->index(row, column).data().toString();
    }
    return texts;
}

QStringList productRows()
{
    auto* grid = frmProdutos ? frmProdutos->findChild<DBGrid*>(QStringLiteral("DBGrid1")) : nullptr;
    if (!grid) {
        // The marker line makes a failed comparison tell a missing grid from an empty one, which
        // gives no lines.
        return {QStringLiteral("(no product grid)")};
    }
    QStringList rows;
    const QStringList names = column(grid, 0);
    const QStringList labs = column(grid, 1);
    for (int i = 0; i < names.size(); ++i) {
        rows << names[i] + QStringLiteral(" | ") + labs[i];
    }
    return rows;
}

QString activeChildName()
{
    QMdiSubWindow* active = frmPrincipal->mdiArea->activeSubWindow();
    return active && active->widget() ? active->widget()->objectName() : QString();
}

QPoint rowCentre(const QAbstractItemView* grid, int row)
{
    // The point is in viewport coordinates, so clicks must be sent to the grid's viewport.
    return grid->visualRect(grid->model()->index(row, 0)).center();
}
