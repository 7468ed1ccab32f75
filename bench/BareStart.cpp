/*
 * Records how a running main window and one of its forms look, and later rebuilds that look from
 * plain Qt widgets filled by a BareEngine. capture walks the live widgets into a flat list of
 * parts, save and load carry the Layout through a file, and Floor turns it back into a window.
 * capture leaves the statements, parameter positions and bound names unset, so they must be filled
 * in before save. Floor queries the data before it makes the form, because the parts take their
 * texts and models from the results.
 */
#include "BareStart.h"

#include "BareModel.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <stdexcept>

namespace BareStart {

// The order of the fields is the file format, with no names or version in it. A field added here
// must be added at the same place in the reading operator, and layouts saved before that no longer
// fit. Streaming the list of parts goes through this pair.
QDataStream& operator<<(QDataStream& out, const Part& p)
{
    return out << p.kind << p.name << p.rect << p.font << p.text << p.alignment << p.wordWrap << p.autoFill
               << p.foreground << p.background << p.frameStyle << p.icon << p.buttonStyle << p.autoRaise << p.rowHeight
               << p.titles << p.widths << p.headerFont;
}

QDataStream& operator>>(QDataStream& in, Part& p)
{
    return in >> p.kind >> p.name >> p.rect >> p.font >> p.text >> p.alignment >> p.wordWrap >> p.autoFill >>
           p.foreground >> p.background >> p.frameStyle >> p.icon >> p.buttonStyle >> p.autoRaise >> p.rowHeight >>
           p.titles >> p.widths >> p.headerFont;
}

namespace {

// The visible parts under w, in the order they lie one over the other; a table, a line edit and a button are
// taken whole.
void collect(const QWidget* form, const QWidget* w, QList<Part>& parts)
{
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        // isVisibleTo asks whether the widget would show if the form did, so the form itself need
        // not be on screen. Child windows such as dialogs are left out.
        if (!c || c->isWindow() || !c->isVisibleTo(form)) {
            continue;
        }
        Part p;
        p.name = c->objectName();
        // Positions are relative to the form, however deep the widget sits: one at (5, 5) inside a
        // container at (100, 40) is recorded at (105, 45). This lets Floor make every part a
        // direct child of the form.
        p.rect = QRect(c->mapTo(form, QPoint(0, 0)), c->size());
        p.font = c->font().toString();
        p.foreground = c->palette().color(c->foregroundRole());
        p.background = c->palette().color(c->backgroundRole());
        p.autoFill = c->autoFillBackground();
        bool whole = true;
        // The order of these tests matters. Tables and labels are QFrames too, so the test for a
        // plain frame must come last or it would take them.
        if (const auto* view = qobject_cast<const QTableView*>(c)) {
            p.kind = Part::Table;
            p.rowHeight = view->verticalHeader()->defaultSectionSize();
            p.headerFont = view->horizontalHeader()->font().toString();
            for (int column = 0; view->model() && column < view->model()->columnCount(); ++column) {
                // Hidden columns are dropped, so titles and widths are indexed by visible column,
                // as the columns of Floor's models are. A table without a model records neither.
                if (!view->isColumnHidden(column)) {
                    p.titles << view->model()->headerData(column, Qt::Horizontal).toString();
                    p.widths << view->columnWidth(column);
                }
            }
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(c)) {
            p.kind = Part::Edit;
            p.text = edit->text();
        } else if (const auto* button = qobject_cast<const QToolButton*>(c)) {
            p.kind = Part::Button;
            p.text = button->text();
            if (!button->icon().isNull()) {
                p.icon = button->icon().pixmap(button->iconSize()).toImage();
            }
            p.buttonStyle = button->toolButtonStyle();
            p.autoRaise = button->autoRaise();
        } else if (const auto* label = qobject_cast<const QLabel*>(c)) {
            p.kind = Part::Label;
            p.text = label->text();
            p.alignment = qint32(label->alignment());
            p.wordWrap = label->wordWrap();
            p.frameStyle = label->frameStyle();
            // A label or frame may hold other widgets. They are collected after it, so they end up
            // above it when the parts are made again in this order.
            whole = false;
        } else if (const auto* frame = qobject_cast<const QFrame*>(c)) {
            p.kind = Part::Frame;
            p.frameStyle = frame->frameStyle();
            whole = false;
        } else {
            collect(form, c, parts); // a plain container: only what it holds is seen
            continue;
        }
        parts << p;
        if (!whole) {
            collect(form, c, parts);
        }
    }
}

// Turns back what QFont::toString wrote during capture.
QFont fontOf(const QString& description)
{
    QFont font;
    font.fromString(description);
    return font;
}

// Makes the widget for a part as a child of form, which owns it. Only what is particular to its
// kind is set here; the constructor of Floor gives every part its geometry, font and palette. Any
// kind without a case of its own becomes a plain frame.
QWidget* bareWidget(const Part& p, QWidget* form)
{
    switch (p.kind) {
    case Part::Table: {
        auto* view = new QTableView(form);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->verticalHeader()->hide();
        // The minimum is set along with the default because the style's own minimum could be
        // larger than the recorded height.
        view->verticalHeader()->setMinimumSectionSize(p.rowHeight);
        view->verticalHeader()->setDefaultSectionSize(p.rowHeight);
        view->horizontalHeader()->setFont(fontOf(p.headerFont));
        return view;
    }
    case Part::Edit:
        return new QLineEdit(p.text, form);
    case Part::Button: {
        auto* button = new QToolButton(form);
        button->setText(p.text);
        if (!p.icon.isNull()) {
            button->setIcon(QIcon(QPixmap::fromImage(p.icon)));
            // The icon is drawn at the size of the stored image, so it is not scaled again.
            button->setIconSize(p.icon.size());
        }
        button->setToolButtonStyle(Qt::ToolButtonStyle(p.buttonStyle));
        button->setAutoRaise(p.autoRaise);
        return button;
    }
    case Part::Label: {
        auto* label = new QLabel(p.text, form);
        label->setAlignment(Qt::Alignment(p.alignment));
        label->setWordWrap(p.wordWrap);
        label->setFrameStyle(p.frameStyle);
        return label;
    }
    default: {
        auto* frame = new QFrame(form);
        frame->setFrameStyle(p.frameStyle);
        return frame;
    }
    }
}

} // namespace

// The form must already have a parent widget, because the window's geometry and flags are taken
// from that parent and not from the form.
Layout capture(const QMainWindow* main, const QWidget* form)
{
    Layout l;
    l.title = main->windowTitle();
    l.font = main->font().toString();
    const QMenuBar* bar = main->menuBar();
    l.barFont = bar->font().toString();
    l.barHeight = bar->height();
    l.barColor = bar->palette().color(QPalette::Window);
    for (QAction* action : main->actions()) {
        // Two strings per action, but one flag: action 3 has its text at 6, its shortcut at 7 and
        // its place in onTheBar at 3.
        l.actions << action->text() << action->shortcut().toString();
        l.onTheBar << bar->actions().contains(action);
    }
    // Without an MDI area, workColor keeps its default.
    if (const auto* area = main->findChild<QMdiArea*>()) {
        l.workColor = area->background().color();
    }
    for (const QSize& size : main->windowIcon().availableSizes()) {
        l.iconSizes << size.width();
    }
    l.formTitle = form->windowTitle();
    l.formWindow = form->parentWidget()->geometry();
    l.formFlags = qint32(form->parentWidget()->windowFlags());
    collect(form, form, l.parts);
    return l;
}

// Writes the fields in a fixed order that load repeats; the two must be changed together. An
// existing file is overwritten.
void save(const Layout& l, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the start-up floor's layout");
    }
    QDataStream out(&file);
    out << l.title << l.font << l.barFont << l.barHeight << l.barColor << l.workColor << l.actions << l.onTheBar
        << l.iconSizes << l.formTitle << l.formWindow << l.formFlags << l.parts << l.bound << l.listName
        << l.presentationsName << l.listSql << l.detailsSql << l.presentationsSql << l.productParam << l.rateParam
        << l.rate << l.presentationColumns << l.firstRows;
}

// Reads the fields in exactly the order save wrote them, since nothing in the file tells one from
// another.
Layout load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the start-up floor's layout");
    }
    Layout l;
    QDataStream in(&file);
    in >> l.title >> l.font >> l.barFont >> l.barHeight >> l.barColor >> l.workColor >> l.actions >> l.onTheBar >>
        l.iconSizes >> l.formTitle >> l.formWindow >> l.formFlags >> l.parts >> l.bound >> l.listName >>
        l.presentationsName >> l.listSql >> l.detailsSql >> l.presentationsSql >> l.productParam >> l.rateParam >>
        l.rate >> l.presentationColumns >> l.firstRows;
    return l;
}

// Members are destroyed from the last to the first: the engine, then the models, then the window
// with its views. The models own their rows, so they do not need the engine once filled.
struct Floor::Parts
{
    QMainWindow window;
    QTableView* list = nullptr;
    BareModel listModel, presentationsModel;
    std::unique_ptr<BareEngine> engine; // attached until the process ends, as the program's connection
};

// Needs a running QApplication. The font is registered before any widget is given one, so that the
// recorded descriptions can find it. Throws when the layout holds no product list.
Floor::Floor(const Layout& l, const QByteArray& dbPath, const char* charset) : m(std::make_unique<Parts>())
{
    // The program's fonts and icon, loaded as any Qt program loads them: an outline Tahoma that fontconfig
    // does not know of, and the icon's files.
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        const QString tahoma =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("wine/fonts/tahoma.ttf"));
        if (!tahoma.isEmpty()) {
            QFontDatabase::addApplicationFont(tahoma);
        }
    }
    QIcon icon;
    for (int size : l.iconSizes) {
        icon.addFile(QStringLiteral(":/zelquimo/icons/zelquimo-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);

    QMainWindow& window = m->window;
    window.setWindowTitle(l.title);
    window.setFont(fontOf(l.font));
    auto* bar = new QMenuBar(&window);
    bar->setFont(fontOf(l.barFont));
    bar->setFixedHeight(l.barHeight);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, l.barColor);
    bar->setPalette(barPalette);
    // Steps through the pairs of text and shortcut; i / 2 gives the action's number, and a missing
    // flag counts as not on the bar.
    for (qsizetype i = 0; i + 1 < l.actions.size(); i += 2) {
        auto* action = new QAction(l.actions[i], &window);
        action->setShortcut(QKeySequence(l.actions[i + 1]));
        action->setShortcutContext(Qt::ApplicationShortcut);
        // Adding the action to the window keeps its shortcut working even when the bar does not
        // show it.
        window.addAction(action);
        if (l.onTheBar.value(i / 2)) {
            bar->addAction(action);
        }
    }
    window.setMenuBar(bar);
    auto* area = new QMdiArea(&window);
    area->setBackground(l.workColor);
    window.setCentralWidget(area);

    // The list's first rows and the first product's details, through the bare loop.
    m->engine = std::make_unique<BareEngine>(dbPath, charset);
    BareEngine& engine = *m->engine;
    BareEngine::Rows first, details, presented;
    // run frees its statement once the first rows are in. The two below are prepared separately,
    // so their parameters can be set before they are executed.
    engine.run(l.listSql, {}, l.firstRows, false, &first);
    const int detailsStatement = engine.prepare(l.detailsSql);
    const int presentations = engine.prepare(l.presentationsSql);
    // A negative position means that the statement has no such parameter.
    if (l.rateParam >= 0) {
        engine.setParam(presentations, unsigned(l.rateParam), l.rate);
    }
    // Column 0 of the list is the product's code. An empty list gives 0, and both statements are
    // still executed.
    const int code = first.count() > 0 ? int(first.integer(0, 0)) : 0;
    engine.execute(detailsStatement, code, 1, false, &details);
    // The code need not be the first parameter here, so it is set by position. execute is then
    // given no value, which would otherwise go into the first parameter.
    engine.setParam(presentations, unsigned(l.productParam), code);
    engine.execute(presentations, {}, -1, false, &presented);

    // The products form, its parts where the program's lie.
    auto* form = new QWidget;
    form->setWindowTitle(l.formTitle);
    // One slot per bound name, at the index of its column in details; a slot stays null when no
    // part has that name.
    std::vector<QLabel*> fields(size_t(l.bound.size()), nullptr);
    // Widgets made later lie over earlier ones, so following the recorded order restores the
    // stacking.
    for (const Part& p : l.parts) {
        QWidget* w = bareWidget(p, form);
        w->setGeometry(p.rect);
        w->setFont(fontOf(p.font));
        QPalette palette = w->palette();
        palette.setColor(w->foregroundRole(), p.foreground);
        // The background is set only where the original filled its own; elsewhere the form shows
        // through.
        if (p.autoFill) {
            palette.setColor(w->backgroundRole(), p.background);
            w->setAutoFillBackground(true);
        }
        w->setPalette(palette);
        const qsizetype field = l.bound.indexOf(p.name);
        if (field >= 0) {
            // Bound names must belong to labels, as the cast is not checked. The third name, index
            // 2, shows column 2 of details, and a product without details clears the captured
            // text.
            fields[size_t(field)] = static_cast<QLabel*>(w);
            fields[size_t(field)]->setText(details.count() > 0 ? details.text(0, int(field)) : QString());
        }
        if (p.kind == Part::Table && (p.name == l.listName || p.name == l.presentationsName)) {
            auto* view = static_cast<QTableView*>(w);
            const bool isList = p.name == l.listName;
            BareModel& model = isList ? m->listModel : m->presentationsModel;
            model.titles = p.titles;
            // The rows are moved into the model, so each of the two names may occur only once
            // among the parts. The list shows columns 1 and 2 and keeps the code in column 0 out
            // of view.
            model.setRows(std::move(isList ? first : presented),
                          isList ? std::vector<int>{1, 2}
                                 : std::vector<int>(l.presentationColumns.begin(), l.presentationColumns.end()));
            view->setModel(&model);
            // The widths come after setModel, because the header has no columns to size before it.
            for (int c = 0; c < p.widths.size(); ++c) {
                view->setColumnWidth(c, p.widths[c]);
            }
            // In an empty model this index is invalid, and no row becomes current.
            view->setCurrentIndex(model.index(0, 0));
            if (isList) {
                m->list = view;
            }
        }
    }
    // The name in red when the product has several ingredients, as the program shows it.
    if (details.count() > 0 && details.integer(0, 4) >= 2 && !fields.empty() && fields[0]) {
        // Starts from the label's own palette, so only the text colour changes. The first bound
        // name is the one coloured, when column 4 of details is 2 or more.
        QPalette palette = fields[0]->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        fields[0]->setPalette(palette);
    }
    // The area takes ownership of the form through the subwindow, so both go when the window does.
    QMdiSubWindow* sub = area->addSubWindow(form, Qt::WindowFlags(l.formFlags));
    sub->setGeometry(l.formWindow);
    sub->show();
    // listViewport uses the list without a check, so a Floor without one must not be completed.
    if (!m->list) {
        throw std::runtime_error("the start-up floor's layout has no product list");
    }
    window.showMaximized();
    window.activateWindow();
}

// Defined here because destroying Parts needs its full definition, which only this source has.
Floor::~Floor() = default;

// The widget the list's rows are painted on, not the table around it. It belongs to the window and
// is valid only as long as this Floor.
QWidget* Floor::listViewport() const
{
    return m->list->viewport();
}

} // namespace BareStart
