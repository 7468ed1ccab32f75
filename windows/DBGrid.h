#pragma once

#include "QueryModel.h"

#include <QTableView>

class Query;

/// The data grid of every window: a read-only view over a query with whole-row selection that stays
/// visible without focus, column and row lines, no row indicator, and the Tab key kept by the grid.
/// The query owns the current row: moving in the grid moves the query, and a locate or a reload moves
/// the grid.
class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);

    /// Binds the grid to a query; one column per entry, with the given widths in pixels.
    void setQuery(Query& query, const QList<QueryModel::Column>& columns, const QList<int>& widths);
    QueryModel* queryModel() const { return m_model; }

    /// The title row, in bold dark blue unless told otherwise.
    void setTitleVisible(bool visible);
    void setTitleStyle(bool bold, const QColor& color);
    void setColumnsResizable(bool resizable);

    /// Typing letters into a grid does not search it: a character is the window's to handle.
    void keyboardSearch(const QString& search) override;

    /// A sentence shown across the grid while it has no rows (why it is empty); empty for none.
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return m_placeholder; }

signals:
    /// The left button was released over a data cell (not the title row, not a column border), wherever
    /// it was pressed.
    void cellClicked();
    /// A key was let go while the grid had the focus (auto-repeat excluded: once per real release).
    void keyReleased(int key);
    /// A left double-click anywhere in the grid, the title row included.
    void dblClicked();
    /// A character was typed while the grid had the focus; Enter gives '\r'.
    void keyPressed(QChar character);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followQuery(int row);
    /// Makes row current in the query; a database error goes to the default handler.
    void moveQuery(int row);
    /// The scroll bar moved the view: the current row goes with it.
    void scrollBarAction(int action);
    /// Tells the window that a key pressed here was let go, once no call of the connection runs.
    void releaseKey(int key);
    /// With a screen reader on: once the view has moved, forgets the accessible cells kept so far.
    void forgetAccessibleCells();

    QList<int> m_pressedKeys; // pressed while the grid had the focus, not yet let go

    QPoint m_accessibleView{-1, -1}; // the scroll bars' places when the accessible cells were last forgotten

    QString m_placeholder;
    QueryModel* m_model = nullptr;
    bool m_following = false;
    int m_wheelDelta = 0;
};
