#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QAbstractItemView;

// What a user reads off the windows, for the window tests.

/// The texts of one column of a grid, top to bottom.
QStringList column(const QAbstractItemView* grid, int column = 0);
/// The products window's list as "name | laboratory" lines.
QStringList productRows();
/// The object name of the active child window, or "".
QString activeChildName();
/// Where a click lands on a grid row.
QPoint rowCentre(const QAbstractItemView* grid, int row);
