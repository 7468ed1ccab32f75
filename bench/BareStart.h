#pragma once

#include "BareEngine.h"

#include <memory>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

class QMainWindow;
class QWidget;

/// The start-up's floor: one process of bare Qt widgets and the bare client loop that shows what the program
/// shows at its first painted rows. What to show is taken from the program's own windows as they were when
/// their rows were first painted (an untimed run), so the floor needs none of the program's classes.
namespace BareStart {

/// A visible part of the products form, placed in the form.
struct Part
{
    enum Kind : qint32 { Frame, Label, Edit, Button, Table };
    qint32 kind = Frame;
    QString name;
    QRect rect;
    QString font;
    QString text;
    qint32 alignment = 0;
    bool wordWrap = false;
    bool autoFill = false;
    QColor foreground, background;
    qint32 frameStyle = 0;
    QImage icon;            // a button's icon as drawn
    qint32 buttonStyle = 0; // a button's Qt::ToolButtonStyle
    bool autoRaise = false;
    qint32 rowHeight = 0; // a table's rows, titles and column widths
    QStringList titles;
    QList<qint32> widths;
    QString headerFont;
};

/// What the program shows when its first rows are painted, and the statements behind it.
struct Layout
{
    QString title;
    QString font;
    QString barFont;
    qint32 barHeight = 0;
    QColor barColor;
    QColor workColor;
    QStringList actions;     // caption and shortcut, in turn, of every action of the main window
    QList<bool> onTheBar;    // whether each action is on the menu bar
    QList<qint32> iconSizes; // the program icon's sizes
    QString formTitle;
    QRect formWindow; // the products subwindow in the work area
    qint32 formFlags = 0;
    QList<Part> parts;
    QStringList bound; // the labels that show the details' columns, in the statement's order
    QString listName;  // the table that shows the list, and the one that shows the presentations
    QString presentationsName;
    QByteArray listSql, detailsSql, presentationsSql;
    qint32 productParam = 0; // the presentations' parameter that takes the product
    qint32 rateParam = -1;   // and the one that takes the price list's rate code, when it has one
    qint32 rate = 0;
    QList<qint32> presentationColumns;
    qint32 firstRows = 1000;
};

/// The parts of the main window and of the form, as shown.
Layout capture(const QMainWindow* main, const QWidget* form);
void save(const Layout& layout, const QString& path);
Layout load(const QString& path);

/// The floor's window: built, filled from the engine and shown by the constructor.
class Floor
{
public:
    Floor(const Layout& layout, const QByteArray& dbPath, const char* charset);
    ~Floor();
    /// The widget whose first paint ends the start: the list's rows.
    QWidget* listViewport() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace BareStart
