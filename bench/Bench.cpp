// Measures what a user waits for on a large database, each figure beside the floor that the engine and
// the toolkit allow for the same work, measured in the same run with the samples interleaved.
//
//   zelquimo-bench <data folder>      (the folder that holds mxskin99.skn and mxskin49.skn; run it under X)
//
// The program re-runs itself for the start-up children: --filho programa|base.

#include "BareEngine.h"
#include "BareModel.h"
#include "BareStart.h"
#include "BuscaProdutos.h"
#include "ClassTerapeutica.h"
#include "DataModule.h"
#include "DBGrid.h"
#include "EmbeddedEngine.h"
#include "Equivalentes.h"
#include "Inicio.h"
#include "Laboratorios.h"
#include "ListaPrecos.h"
#include "Paths.h"
#include "Patologias.h"
#include "Principal.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"
#include "Programa.h"
#include "Similares.h"
#include "SkinData.h"
#include "SqlText.h"
#include "TestDatabase.h"
#include "XKeys.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <malloc.h>
#include <memory>
#include <optional>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const QString kAllProducts = TDM::sqlProdutosCabecalho() + TDM::sqlProdutosOrdem();
const QByteArray kDetails = "Select * From detalhes_produto(?);";
const QByteArray kPresentations = "Select apr_codigo_dosavia, apr_descricao From Apresentacao\r\nWhere (apr_codigo_pro "
                                  "= ?) Order By apr_descricao";
const QByteArray kSubgroups = "Select sat_codigo, sat_nome From subgrupo_acao_terapeutica\r\nWhere (sat_codigo_gat = "
                              "?) Order BY sat_nome";

qint64 now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double msSince(qint64 start)
{
    return (now() - start) / 1e6;
}

qint64 cpuNow(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The parent of a process, from its stat line (after the name in parentheses: state, then parent), or -1.
qint64 parentOf(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

// The X server's CPU time in ns (its schedstat), or -1 when it cannot be found: the process named Xvfb or
// Xorg whose command line names this display, or that shares this process's parent (tests/under-x.sh starts
// both, and its Xvfb picks its own display number).
qint64 xServerCpu()
{
    static QString stat = [] {
        const QByteArray display = qgetenv("DISPLAY");
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!display.isEmpty() && cmdline.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> args = cmdline.readAll().split('\0');
                if ((args.value(0).endsWith("Xvfb") || args.value(0).endsWith("Xorg")) &&
                    (args.contains(display) || parentOf(pid) == ::getppid())) {
                    return QStringLiteral("/proc/%1/schedstat").arg(pid);
                }
            }
        }
        return QString();
    }();
    QFile file(stat);
    if (stat.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return file.readAll().split(' ').value(0).toLongLong();
}

// Where a side's samples spent their time: wall clock, CPU of this process (all its threads: the program, the
// engine, the client library) and CPU of the X server, summed over the samples since the last reset.
struct Spent
{
    double wall = 0, process = 0, xServer = 0;
    int samples = 0;
};
enum Side { Ours, Engine, Floor };
Spent spent[3];

// With ZELQUIMO_BENCH_MARKS naming a file, every sample's side and monotonic start and end (ns) are written
// there, for tools/bench-profile.sh to tell apart what a profiler saw during each side's samples.
QByteArray scenario; // the one running, for the marks

FILE* marks()
{
    static FILE* file = [] {
        const QByteArray path = qgetenv("ZELQUIMO_BENCH_MARKS");
        return path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
    }();
    return file;
}

// Returns once the X server has handled every request sent to it so far, without handling any of our events.
void xRoundTrip()
{
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* const connection = x11->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

double timed(Side side, const std::function<void()>& work)
{
    // A side that draws starts with the X server idle and ends when the server has drawn what it was sent (a
    // round trip after the flush): no sample carries X work left by the one before, which is the other side's.
    const bool drawn = side != Engine;
    if (drawn) {
        xRoundTrip();
    }
    const qint64 x = xServerCpu();
    const qint64 cpu = cpuNow(CLOCK_PROCESS_CPUTIME_ID);
    const qint64 start = now();
    work();
    if (drawn) {
        xRoundTrip();
    }
    const qint64 end = now();
    const double wall = (end - start) / 1e6;
    if (FILE* file = marks()) {
        static const char* const names[] = {"ours", "engine", "floor"};
        std::fprintf(file, "%s %lld %lld %s\n", names[side], static_cast<long long>(start), static_cast<long long>(end),
                     scenario.constData());
        std::fflush(file);
    }
    Spent& s = spent[side];
    s.wall += wall;
    s.process += (cpuNow(CLOCK_PROCESS_CPUTIME_ID) - cpu) / 1e6;
    s.xServer += x < 0 ? 0 : (xServerCpu() - x) / 1e6;
    ++s.samples;
    return wall;
}

// Every timed sample runs inside one of these, so that a profiler can collect ours and each floor apart
// (valgrind --tool=callgrind --toggle-collect='*timeOurs*').
[[gnu::noinline]] double timeOurs(const std::function<void()>& work)
{
    const double wall = timed(Ours, work);
    std::atomic_signal_fence(std::memory_order_seq_cst); // keeps this frame on the stack (no tail call)
    return wall;
}

[[gnu::noinline]] double timeEngine(const std::function<void()>& work)
{
    const double wall = timed(Engine, work);
    std::atomic_signal_fence(std::memory_order_seq_cst); // keeps this frame on the stack (no tail call)
    return wall;
}

// A floor that does the same work as ours with bare parts, the toolkit's and the engine's in one sample.
[[gnu::noinline]] double timeFloor(const std::function<void()>& work)
{
    const double wall = timed(Floor, work);
    std::atomic_signal_fence(std::memory_order_seq_cst); // keeps this frame on the stack (no tail call)
    return wall;
}

QByteArray engineText(const QString& sql)
{
    return adaptSqlForEngine(sql).text.toLatin1();
}

// ---------------------------------------------------------------------------------------------------------
// Figures

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p / 100.0 * double(v.size()))) - (p > 0 ? 1 : 0);
    return v[std::min(i, v.size() - 1)];
}

double median(const std::vector<double>& v)
{
    return percentile(v, 50);
}

struct Line
{
    QString scenario;
    double ours;
    double floor;
    double factor; // the target: ours <= factor * floor
    QString floorWhat;
};
std::vector<Line> lines;

// Which scenarios run: all, or those whose label the pattern given as the third argument matches (labels:
// "charset", "P1", "P2 first search", "P2 keystrokes", "P2 whole list", "P2 background load", "P4", "P3 <kind>", "P5
// skin", "P5 no skin", "P6 EAN", "P7 equivalents").
QRegularExpression only;

bool wanted(const QString& label)
{
    return only.pattern().isEmpty() || only.match(label).hasMatch();
}

void note(const QString& text);

void report(const QString& scenario, double ours, double floor, double factor, const QString& floorWhat)
{
    lines.push_back({scenario, ours, floor, factor, floorWhat});
    // The mean sample of each side, split into what this process and the X server ran; the rest of the
    // wall clock is waiting (for the disk, or for a thread or process that another program held off the CPU).
    QStringList split;
    const char* const names[] = {"ours", "engine floor", "floor"};
    for (int side = Ours; side <= Floor; ++side) {
        const Spent& s = spent[side];
        if (s.samples > 0) {
            split << QStringLiteral("%1 %2 = process CPU %3 + X server CPU %4")
                         .arg(QLatin1String(names[side]))
                         .arg(s.wall / s.samples, 0, 'f', 2)
                         .arg(s.process / s.samples, 0, 'f', 2)
                         .arg(s.xServer / s.samples, 0, 'f', 2);
        }
        spent[side] = Spent();
    }
    const double ratio = floor > 0 ? ours / floor : 0;
    const QString verdict = ours <= factor * floor
                                ? QStringLiteral("PASS")
                                : QStringLiteral("gap %1 (%2 over)")
                                      .arg(ours - factor * floor, 0, 'f', 2)
                                      .arg(QStringLiteral("%1%").arg((ratio / factor - 1) * 100, 0, 'f', 0));
    std::printf("| %-44s | %9.2f | %9.2f | %5.2f | ≤ %.2f | %-22s | %s\n", qPrintable(scenario), ours, floor, ratio,
                factor, qPrintable(verdict), qPrintable(floorWhat));
    std::fflush(stdout);
    if (!split.isEmpty()) {
        note(QStringLiteral("mean ms: ") + split.join(QStringLiteral("; ")));
    }
}

void note(const QString& text)
{
    std::printf("  %s\n", qPrintable(text));
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------------------
// Painting: every sample ends when the window has painted and flushed what changed.

int paints = 0;

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(o, e);
    }
};

void settle()
{
    // Widgets post their update requests; delivering them paints and flushes the backing store.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// The rest of a list that the program reads in the background has come in; untimed, so that it takes no
// processor from the floor's sample that follows.
void backgroundLoadEnded(const Query& list)
{
    while (list.loadingInBackground()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    settle();
}

// ---------------------------------------------------------------------------------------------------------
// The toolkit's floor: bare Qt widgets over the same rows, in a bare MDI area laid out as the program's
// work area, with the size, row height and column widths of the program's grids (BareModel).

// The program's form that holds a widget: the widget of the MDI subwindow it lies in.
QWidget* formOf(const QWidget* w)
{
    QWidget* form = const_cast<QWidget*>(w);
    while (form && !qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        form = form->parentWidget();
    }
    return form;
}

// A bare widget takes the place and size that the program's has in its form.
void placeLike(QWidget* bare, const QWidget* program)
{
    bare->setGeometry(QRect(program->mapTo(formOf(program), QPoint(0, 0)), program->size()));
    bare->show();
}

// A bare subwindow takes the size of the program's subwindow around form.
void placeWindowLike(QMdiSubWindow* bare, const QWidget* programForm)
{
    bare->widget()->setFixedSize(programForm->size());
    bare->setFixedSize(programForm->parentWidget()->size());
}

void gridLike(QTableView* bare, const QTableView* grid)
{
    placeLike(bare, grid);
    bare->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    static_cast<BareModel*>(bare->model())->titles = titles;
    for (int c = 0; c < std::min(bare->model()->columnCount(), grid->model()->columnCount()); ++c) {
        bare->setColumnWidth(c, grid->columnWidth(c));
    }
}

struct BareWindow
{
    // The toolkit's own look: the platform style under the program's, without the program's drawing.
    std::unique_ptr<QStyle> style;
    QMdiArea area;
    // A form like the products window: line edit, list, details strip and a second table.
    QWidget* form;
    QMdiSubWindow* formWindow;
    QLineEdit* edit;
    QTableView* view;
    QFrame* strip;
    std::vector<QLabel*> fields; // the strip's labels that show the details, in the statement's order
    std::vector<QWidget*> plain; // panels, captions and buttons around them
    QTableView* second;
    BareModel model;
    BareModel secondModel;
    // A form like a lookup window: one table.
    QWidget* lookup;
    QMdiSubWindow* lookupWindow;
    QTableView* lookupView;
    BareModel lookupModel;
    // The details' two statements in the bare loop, and the time spent in them since it was last cleared.
    BareEngine* bare = nullptr;
    int details = -1;
    int presentations = -1;
    unsigned productParam = 0; // the presentations' parameter that takes the product
    std::vector<int> presentationColumns{1};
    double engineMs = 0;

    BareWindow()
    {
        area.setWindowTitle(QStringLiteral("floor"));
        const Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        form = new QWidget;
        edit = new QLineEdit(form);
        view = new QTableView(form);
        strip = new QFrame(form);
        second = new QTableView(form);
        formWindow = area.addSubWindow(form, flags);
        lookup = new QWidget;
        lookupView = new QTableView(lookup);
        lookupWindow = area.addSubWindow(lookup, flags);
        for (QTableView* v : {view, second, lookupView}) {
            v->setSelectionBehavior(QAbstractItemView::SelectRows);
            v->setSelectionMode(QAbstractItemView::SingleSelection);
            v->verticalHeader()->hide();
            v->setFont(QFont(QStringLiteral("Tahoma"), 8));
        }
        view->setModel(&model);
        second->setModel(&secondModel);
        lookupView->setModel(&lookupModel);
        const auto* programStyle = qobject_cast<const QProxyStyle*>(QApplication::style());
        style.reset(
            QStyleFactory::create(programStyle ? programStyle->baseStyle()->name() : QApplication::style()->name()));
        area.setStyle(style.get());
        for (QWidget* w : area.findChildren<QWidget*>()) {
            w->setStyle(style.get());
        }
        lookupWindow->hide();
        // The program's main window is maximised: the floor's window lies over it, in the screen's corner and
        // no larger than its subwindows need, so that it hides as little of the program's windows as it can.
        area.setFrameShape(QFrame::NoFrame);
        area.move(0, 0);
        area.show();
    }
    // The work area holds the subwindows placed as the program's around the given forms, no larger, with room
    // below them for a minimised window's bar.
    void fitArea(const std::vector<std::pair<QMdiSubWindow*, const QWidget*>>& windows)
    {
        QRect all;
        for (const auto& [bare, program] : windows) {
            all |= program->parentWidget()->geometry();
        }
        for (const auto& [bare, program] : windows) {
            bare->move(program->parentWidget()->pos() - all.topLeft());
        }
        area.resize(all.width(), all.height() + formWindow->style()->pixelMetric(QStyle::PM_TitleBarHeight) * 2);
    }
    // Two tables placed as the program's two grids in their window, without the line edit and the strip.
    void imitate(const QTableView* first, const QTableView* other = nullptr)
    {
        placeWindowLike(formWindow, formOf(first));
        fitArea({{formWindow, formOf(first)}});
        edit->hide();
        strip->hide();
        for (QWidget* w : plain) {
            w->hide();
        }
        gridLike(view, first);
        second->setVisible(other != nullptr);
        if (other) {
            gridLike(second, other);
        }
    }
    // The products form laid out as the program's products window, in a work area of the program's size.
    void imitateProducts(QWidget* products)
    {
        placeWindowLike(formWindow, products);
        fitArea({{formWindow, products}});
        placeLike(edit, products->findChild<QLineEdit*>(QStringLiteral("LocProduto")));
        gridLike(view, products->findChild<QTableView*>(QStringLiteral("DBGrid1")));
        if (secondModel.shown != presentationColumns) {
            secondModel.setRows(BareEngine::Rows(), presentationColumns);
        }
        gridLike(second, products->findChild<QTableView*>(QStringLiteral("DBGrid2")));
        const auto* panel = products->findChild<QFrame*>(QStringLiteral("panCompl"));
        if (fields.empty()) {
            mirrorPlainParts(products, panel);
            placeLike(strip, panel);
            strip->setAutoFillBackground(panel->autoFillBackground());
            strip->setPalette(panel->palette());
            const QStringList bound = {QStringLiteral("DescProduto"), QStringLiteral("DBText2"),
                                       QStringLiteral("DBText3"), QStringLiteral("DBText4")};
            fields.resize(size_t(bound.size()));
            for (const QLabel* label : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
                auto* bare = new QLabel(strip);
                bare->setStyle(style.get());
                bare->setGeometry(label->geometry());
                bare->setFont(label->font());
                bare->setWordWrap(label->wordWrap());
                bare->setAlignment(label->alignment());
                const qsizetype field = bound.indexOf(label->objectName());
                if (field < 0) {
                    bare->setText(label->text());
                } else {
                    fields[size_t(field)] = bare;
                }
                bare->show();
            }
        }
        edit->show();
        strip->show();
        second->show();
        for (QWidget* w : plain) {
            w->show();
        }
    }
    // The program's plain parts that the window paints whole when it comes to the front (its panels, captions
    // and buttons; not the strip's panel, made apart), mirrored once with bare widgets.
    void mirrorPlainParts(const QWidget* program, const QWidget* strip)
    {
        for (const QWidget* w : program->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(program) || w == strip || strip->isAncestorOf(w)) {
                continue;
            }
            QWidget* bare = nullptr;
            if (const auto* button = qobject_cast<const QToolButton*>(w)) {
                auto* b = new QToolButton(form);
                b->setText(button->text());
                b->setAutoRaise(button->autoRaise());
                b->setToolButtonStyle(button->toolButtonStyle());
                bare = b;
            } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
                bare = new QLabel(label->text(), form);
            } else if (w->metaObject() == &QFrame::staticMetaObject) {
                auto* f = new QFrame(form);
                f->setFrameStyle(static_cast<const QFrame*>(w)->frameStyle());
                bare = f;
            }
            if (bare) {
                bare->setStyle(style.get());
                bare->setFont(w->font());
                placeLike(bare, w);
                plain.push_back(bare);
            }
        }
        // Panels lie under what they hold.
        for (QWidget* w : plain) {
            if (w->metaObject() == &QFrame::staticMetaObject) {
                w->lower();
            }
        }
    }
    // The lookup form laid out as the program's lookup window beside its products window, with rows to show.
    void imitateLookup(const QWidget* products, const QTableView* grid,
                       const std::vector<std::pair<QString, QString>>& rows)
    {
        lookupModel.setRows(rows);
        placeWindowLike(lookupWindow, formOf(grid));
        fitArea({{formWindow, products}, {lookupWindow, formOf(grid)}});
        gridLike(lookupView, grid);
    }
    void moveTo(int row)
    {
        const QModelIndex index = model.index(row, 0);
        view->setCurrentIndex(index);
        view->scrollTo(index);
    }
    // A product list (code, name, laboratory) on show from its first row.
    void showList(BareEngine::Rows rows)
    {
        model.setRows(std::move(rows), {1, 2});
        moveTo(0);
    }
    int codeAt(int row) const { return int(model.rows.integer(row, 0)); }
    // A list loaded as the products window loads one: as many rows as the program's list held when its sample
    // ended (its first block, and what came in the background meanwhile) in the bare loop, the form's title,
    // the list on show from its first row and that product's details.
    void loadList(const QByteArray& sql, const QString& caption, int rows)
    {
        BareEngine::Rows first;
        const qint64 start = now();
        bare->run(sql, {}, std::max(rows, Query::kBufferChunks), false, &first);
        engineMs += msSince(start);
        form->setWindowTitle(caption);
        showList(std::move(first));
        showDetails(model.count > 0 ? codeAt(0) : 0);
    }
    // A product's details as the products window shows them: the two statements, the strip's labels (the
    // name in red when the product has several ingredients) and the presentations in the second table.
    void showDetails(int code)
    {
        const qint64 start = now();
        BareEngine::Rows row, presented;
        bare->execute(details, code, 1, false, &row);
        bare->setParam(presentations, productParam, code);
        bare->execute(presentations, {}, -1, false, &presented);
        engineMs += msSince(start);
        for (size_t i = 0; i < fields.size(); ++i) {
            fields[i]->setText(row.count() > 0 ? row.text(0, int(i)) : QString());
        }
        QPalette palette = fields[0]->palette();
        palette.setColor(QPalette::WindowText, row.count() > 0 && row.integer(0, 4) >= 2
                                                   ? QColor(Qt::red)
                                                   : QGuiApplication::palette().color(QPalette::WindowText));
        fields[0]->setPalette(palette);
        secondModel.setRows(std::move(presented), presentationColumns);
        second->setCurrentIndex(secondModel.index(0, 0));
    }
};

// ---------------------------------------------------------------------------------------------------------
// Start-up children: each prints the monotonic time at which it had painted, then ends.

class FirstPaint : public QObject
{
public:
    std::function<bool(QObject*)> wanted;
    std::function<void()> then; // once painted, before the time is printed
    bool done = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!done && e->type() == QEvent::Paint && wanted(o)) {
            done = true;
            // After this paint the backing store is flushed; the queued call runs once it is.
            QTimer::singleShot(0, [this] {
                const qint64 painted = now();
                if (then) {
                    then();
                }
                std::printf("PINTADO %lld\n", static_cast<long long>(painted));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(o, e);
    }
};

// What the start-up's floor shows and runs: the program's windows as painted, the statements the engine
// received from them.
BareStart::Layout startLayout()
{
    BareStart::Layout layout = BareStart::capture(frmPrincipal, frmProdutos);
    layout.bound = {QStringLiteral("DescProduto"), QStringLiteral("DBText2"), QStringLiteral("DBText3"),
                    QStringLiteral("DBText4")};
    layout.listName = QStringLiteral("DBGrid1");
    layout.presentationsName = QStringLiteral("DBGrid2");
    const auto text = [](const Query& q) { return engineText(q.sql().join(QStringLiteral("\r\n"))); };
    layout.listSql = text(DM->qrProdutos);
    layout.detailsSql = text(DM->qrDetalhesProd);
    const Query& presentations = frmProdutos->apresentacoes();
    layout.presentationsSql = text(presentations);
    // With a price list the presentations read EAN, class and PMC (parameters: the PMC column, then the product).
    if (&presentations != &DM->qrApresentacao) {
        layout.rateParam = 0;
        layout.rate = DM->Precos.codigoAliquota();
        layout.productParam = 1;
        layout.presentationColumns = {1, 2, 3, 4};
    } else {
        layout.presentationColumns = {1};
    }
    layout.firstRows = Query::kBufferChunks;
    return layout;
}

int child(int argc, char* argv[])
{
    const QString kind = QString::fromLatin1(argv[2]);
    QApplication app(argc, argv);
    FirstPaint probe;
    app.installEventFilter(&probe);
    if (kind == QLatin1String("base")) {
        // --filho base <layout> <database> <character set>
        const BareStart::Layout layout = BareStart::load(QString::fromLocal8Bit(argv[3]));
        BareStart::Floor floor(layout, argv[4], argv[5]);
        probe.wanted = [&floor](QObject* o) { return o == floor.listViewport(); };
        return app.exec();
    }
    probe.wanted = [](QObject* o) {
        auto* view = qobject_cast<QAbstractItemView*>(o->parent());
        return view && view->objectName() == QLatin1String("DBGrid1") && view->viewport() == o && view->model() &&
               view->model()->rowCount() > 0;
    };
    // --filho programa <configuration folder> [layout to write once painted]
    if (argc > 4) {
        const QString path = QString::fromLocal8Bit(argv[4]);
        probe.then = [path] { BareStart::save(startLayout(), path); };
    }
    // As main starts the program, with the configuration's folder for the program's.
    const QString config = QString::fromLocal8Bit(argv[3]);
    Inicio::preparaCliente(config);
    return runProgram(app, config);
}

double runChild(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = now();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        throw std::runtime_error("a start-up child did not end");
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("PINTADO ")) {
            return (line.mid(8).toLongLong() - start) / 1e6;
        }
    }
    throw std::runtime_error(("a start-up child reported nothing: " + p.readAllStandardError()).constData());
}

// ---------------------------------------------------------------------------------------------------------

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return size_t(statm.readAll().split(' ').value(1).toLongLong()) * size_t(sysconf(_SC_PAGESIZE));
}

template <typename T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// Closes the information box that the classification window's opener shows.
void closingBoxes(const std::function<void()>& f)
{
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    t.start(20);
    f();
}

// What the scenarios share: the run's settings, and once the program's windows are up, its product list and
// search box beside the bare engine's statements and the whole list as the engine gives it.
struct Session
{
    int rounds = 15;
    QString folder;
    QString config;
    QByteArray dbPath;
    const char* charset = "WIN1252"; // the floor's connection character set
    BareEngine* bare = nullptr;
    int subgroups = 0;
    BareEngine::Result all;
    std::vector<std::pair<QString, QString>> allRows;
    int total = 0;
    qint64 rawText = 0;
    Query* produtos = nullptr;
    QLineEdit* search = nullptr;
    DBGrid* grid = nullptr;
    BareWindow* floorWindow = nullptr;
    std::unique_ptr<QTemporaryDir> copy; // the data for the measuring children
};

// The engine's fastest way to hand over the list: connection character set.
void benchCharset(Session& s)
{
    const QByteArray& dbPath = s.dbPath;
    if (wanted(QStringLiteral("charset"))) {
        std::map<QByteArray, std::vector<double>> times;
        const QList<QByteArray> sets = {"UTF8", "WIN1252", "NONE"};
        for (int r = 0; r < 7; ++r) {
            for (const QByteArray& set : sets) {
                BareEngine e(dbPath, set.constData());
                const qint64 t = now();
                e.run(engineText(kAllProducts), {}, -1);
                times[set].push_back(msSince(t));
            }
        }
        double best = 1e18;
        QStringList said;
        for (const QByteArray& set : sets) {
            said << QStringLiteral("%1 %2 ms").arg(QString::fromLatin1(set)).arg(median(times[set]), 0, 'f', 1);
            if (median(times[set]) < best) {
                best = median(times[set]);
                s.charset = set == "UTF8" ? "UTF8" : set == "NONE" ? "NONE" : "WIN1252";
            }
        }
        note(QStringLiteral("whole list, bare loop by connection character set (median): %1; floor uses %2")
                 .arg(said.join(QStringLiteral(", ")), QString::fromLatin1(s.charset)));
    }
}

// P1: start-up in real processes, interleaved: the program's own start against one bare process that shows the
// same windows, rows and details, laid out as the program's were when its rows were first painted.
void benchStartUp(Session& s)
{
    if (wanted(QStringLiteral("P1"))) {
        const QString layout = s.config + QStringLiteral("/inicio-base.dat");
        const QString database = QFile::decodeName(s.dbPath);
        const QString charset = QString::fromLatin1(s.charset);
        // The untimed first run warms the page cache and takes the layout.
        runChild({QStringLiteral("--filho"), QStringLiteral("programa"), s.config, layout});
        runChild({QStringLiteral("--filho"), QStringLiteral("base"), layout, database, charset});
        std::vector<double> ours, floor;
        for (int r = 0; r < std::max(5, s.rounds / 2); ++r) {
            ours.push_back(runChild({QStringLiteral("--filho"), QStringLiteral("programa"), s.config}));
            floor.push_back(runChild({QStringLiteral("--filho"), QStringLiteral("base"), layout, database, charset}));
        }
        report(QStringLiteral("P1 start to first painted rows"), median(ours), median(floor), 1.25,
               QStringLiteral("one process: main window, menu bar, work area and products form of bare widgets; "
                              "attach, list's first %1 rows and details, bare loop (%2 to %3 ms)")
                   .arg(Query::kBufferChunks)
                   .arg(*std::min_element(floor.begin(), floor.end()), 0, 'f', 1)
                   .arg(*std::max_element(floor.begin(), floor.end()), 0, 'f', 1));
        note(QStringLiteral("P1 ours from %1 to %2 ms")
                 .arg(*std::min_element(ours.begin(), ours.end()), 0, 'f', 1)
                 .arg(*std::max_element(ours.begin(), ours.end()), 0, 'f', 1));
    }
}

// The floor's products form, laid out as the program's products window, with the details' two statements
// compiled once in the bare loop, as the program compiles its own once.
BareWindow& productsFloor(Session& s)
{
    BareWindow& floor = *s.floorWindow;
    if (!floor.bare) {
        BareEngine& bare = *s.bare;
        floor.bare = &bare;
        floor.details = bare.prepare(kDetails);
        // With a price list the presentations grid reads EAN, class and PMC (parameters: the PMC column,
        // then the product).
        const Query& apresentacoes = frmProdutos->apresentacoes();
        if (&apresentacoes == &DM->qrApresentacao) {
            floor.presentations = bare.prepare(kPresentations);
        } else {
            floor.presentations = bare.prepare(engineText(apresentacoes.sql().join(QStringLiteral("\r\n"))));
            bare.setParam(floor.presentations, 0, DM->Precos.codigoAliquota());
            floor.productParam = 1;
            floor.presentationColumns = {1, 2, 3, 4};
        }
    }
    floor.imitateProducts(frmProdutos);
    return floor;
}

// What a floor that shows a product's details is made of, with the median of its time in the engine.
QString floorMadeOf(const QString& what, const std::vector<double>& engine)
{
    return what.arg(median(engine), 0, 'f', 2);
}

// P2: the first search, which fetches the whole list.
void benchFirstSearch(Session& s)
{
    const int rounds = s.rounds;
    BareEngine& bare = *s.bare;
    Query& produtos = *s.produtos;
    QLineEdit* const search = s.search;
    const std::vector<std::pair<QString, QString>>& allRows = s.allRows;
    const int total = s.total;
    if (wanted(QStringLiteral("P2 first search"))) {
        scenario = "P2 first search";
        const QString last = allRows.back().first.trimmed();
        BareWindow& floorWindow = productsFloor(s);
        std::vector<double> ours, floor, engine;
        for (int r = 0; r < std::max(5, rounds / 2); ++r) {
            frmProdutos->SpeedButton1Click();
            search->blockSignals(true);
            search->clear();
            search->blockSignals(false);
            settle();
            ours.push_back(timeOurs([&] {
                search->setText(last);
                settle();
            }));
            if (produtos.fetchedRowCount() != total) {
                throw std::runtime_error("the search did not fetch the whole list");
            }
            const int target = produtos.currentRow();
            // The floor starts as the program did: the list's first block on show, with its first details.
            BareEngine::Rows first;
            bare.openAndFetch(engineText(kAllProducts), 1000, &first);
            floorWindow.showList(std::move(first));
            floorWindow.showDetails(floorWindow.codeAt(0));
            floorWindow.edit->clear();
            settle();
            floorWindow.engineMs = 0;
            floor.push_back(timeFloor([&] {
                floorWindow.edit->setText(last);
                const qint64 start = now();
                bare.fetchRest(&floorWindow.model.rows);
                floorWindow.engineMs += msSince(start);
                floorWindow.model.showAppended();
                floorWindow.moveTo(target);
                floorWindow.showDetails(floorWindow.codeAt(target));
                settle();
            }));
            engine.push_back(floorWindow.engineMs);
        }
        report(QStringLiteral("P2 first search (fetches the whole list)"), median(ours), median(floor), 1.1,
               floorMadeOf(QStringLiteral("bare line edit; rest of the list into a bare table and details, bare loop "
                                          "(%1); jump; label strip and second table"),
                           engine));
    }
}

// P2: later keystrokes over the buffered list, names spread across it typed letter by letter.
void benchKeystrokes(Session& s)
{
    BareEngine& bare = *s.bare;
    Query& produtos = *s.produtos;
    QLineEdit* const search = s.search;
    const std::vector<std::pair<QString, QString>>& allRows = s.allRows;
    const int total = s.total;
    if (wanted(QStringLiteral("P2 keystrokes"))) {
        scenario = "P2 keystrokes";
        std::vector<double> ours, floor, engine, locateAlone;
        const int names = 20;
        Query alone(DM->Conexao, DM->Transacao1);
        alone.setSql({kAllProducts});
        alone.open();
        alone.last();
        produtos.last(); // the keystrokes move over the whole list, already buffered
        BareWindow& floorWindow = productsFloor(s);
        BareEngine::Rows whole;
        bare.run(engineText(kAllProducts), {}, -1, false, &whole);
        floorWindow.showList(std::move(whole));
        for (int n = 0; n < names; ++n) {
            const QString name = allRows[size_t((2 * n + 1) * total / (2 * names))].first.trimmed().toUpper();
            search->clear();
            settle();
            floorWindow.edit->clear();
            for (int i = 1; i <= name.size(); ++i) {
                const QString key = name.left(i);
                const int before = produtos.currentRow();
                ours.push_back(timeOurs([&] {
                    QTest::keyClicks(search, QString(name[i - 1]));
                    settle();
                }));
                const int target = produtos.currentRow();
                floorWindow.moveTo(before);
                settle();
                floorWindow.engineMs = 0;
                floor.push_back(timeFloor([&] {
                    QTest::keyClicks(floorWindow.edit, QString(name[i - 1]));
                    floorWindow.moveTo(target);
                    floorWindow.showDetails(floorWindow.codeAt(target));
                    settle();
                }));
                engine.push_back(floorWindow.engineMs);
                const qint64 t = now();
                alone.locate(QStringLiteral("pro_nome"), key);
                locateAlone.push_back(msSince(t));
            }
        }
        const QString madeOf = floorMadeOf(
            QStringLiteral("bare line edit + table jump + details, bare loop (%1) + label strip + second table"),
            engine);
        report(QStringLiteral("P2 later keystroke p50"), percentile(ours, 50), percentile(floor, 50), 1.2, madeOf);
        report(QStringLiteral("P2 later keystroke p99"), percentile(ours, 99), percentile(floor, 99), 1.2,
               QStringLiteral("same"));
        note(QStringLiteral("keystrokes: %1 samples, max ours %2 ms, max floor %3 ms")
                 .arg(ours.size())
                 .arg(percentile(ours, 100), 0, 'f', 2)
                 .arg(percentile(floor, 100), 0, 'f', 2));
        report(QStringLiteral("P2 locate alone p99"), percentile(locateAlone, 99), 1.0, 1.0,
               QStringLiteral("1 ms (p50 %1, max %2)")
                   .arg(percentile(locateAlone, 50), 0, 'f', 3)
                   .arg(percentile(locateAlone, 100), 0, 'f', 3));
    }
}

// A fresh process of this program that runs one scenario and prints its figures on a line of its own, which is
// returned without its marker: with the accessibility bridge on (a private session bus; asking it for the
// accessibility bus starts that bus, as a desktop with a screen reader has it before the program starts), or
// without. The children open a copy of the data, made once: this process holds the database in its engine.
QByteArray measuringChild(Session& s, const char* variable, const QString& pattern, bool bridge, const char* marker,
                          qint64 limitMs)
{
    if (!s.copy) {
        s.copy = std::make_unique<QTemporaryDir>();
        for (const QString& name : QDir(s.folder).entryList(QDir::Files)) {
            if (!QFile::copy(s.folder + QLatin1Char('/') + name, s.copy->filePath(name))) {
                throw std::runtime_error("cannot copy the data folder for the measuring children");
            }
        }
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    const QStringList args = {QCoreApplication::applicationFilePath(), s.copy->path(), QString::number(s.rounds),
                              pattern};
    if (bridge) {
        env.insert(QStringLiteral("ZELQUIMO_BENCH_PONTE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("dbus-run-session"),
                QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("dbus-send --session --print-reply --dest=org.a11y.Bus "
                                           "/org/a11y/bus org.a11y.Bus.GetAddress >/dev/null && exec \"$@\""),
                            QStringLiteral("sh")} +
                    args);
    } else {
        p.setProcessEnvironment(env);
        p.start(args.front(), args.mid(1));
    }
    if (!p.waitForFinished(int(std::min<qint64>(std::numeric_limits<int>::max(), limitMs)))) {
        p.kill();
        p.waitForFinished();
        throw std::runtime_error(QStringLiteral("a measuring child (%1) did not end").arg(pattern).toStdString());
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith(marker)) {
            return line.mid(int(std::strlen(marker)));
        }
    }
    throw std::runtime_error(QStringLiteral("a measuring child (%1) reported nothing: %2")
                                 .arg(pattern, QString::fromLocal8Bit(p.readAllStandardError()))
                                 .toStdString());
}

// P4: memory of the whole list above idle. Then, in fresh processes of this program, the same with the current
// row walked down the whole list, as a screen reader's user reads it row by row: without, and with the
// accessibility bridge that such a user has on (a session bus with its accessibility bus running).
void benchMemory(Session& s)
{
    Query& produtos = *s.produtos;
    const qint64 rawText = s.rawText;
    if (wanted(QStringLiteral("P4"))) {
        const bool child = qEnvironmentVariableIsSet("ZELQUIMO_BENCH_MEMORIA");
        if (qEnvironmentVariableIsSet("ZELQUIMO_BENCH_PONTE") && !QAccessible::isActive()) {
            throw std::runtime_error("the accessibility bridge did not come up");
        }
        // Resident memory with the list closed, then with all of it fetched and shown; the first round
        // also brings the engine's pages into its cache and is left out.
        std::vector<double> delta, buffer, heap;
        for (int r = 0; r < 4; ++r) {
            produtos.close();
            settle();
            malloc_trim(0);
            const size_t idle = residentBytes();
            const size_t idleHeap = heapInUse();
            produtos.open();
            produtos.last();
            for (int row = 0; child && row < produtos.fetchedRowCount(); ++row) {
                produtos.moveTo(row);
            }
            settle();
            if (r > 0) {
                delta.push_back(double(residentBytes()) - double(idle));
                heap.push_back(double(heapInUse()) - double(idleHeap));
                buffer.push_back(double(produtos.bufferBytes()));
            }
        }
        if (child) {
            // A measuring child: the figure for the parent, and nothing else.
            std::printf("MEMORIA %.0f\n", median(delta));
            return;
        }
        report(QStringLiteral("P4 memory of the whole list (MB)"), median(delta) / 1e6, rawText / 1e6, 1.5,
               QStringLiteral("raw text bytes; resident growth (row buffer %1 MB, malloc %2 MB)")
                   .arg(median(buffer) / 1e6, 0, 'f', 2)
                   .arg(median(heap) / 1e6, 0, 'f', 2));
        const auto measured = [&s](bool bridge) {
            return measuringChild(s, "ZELQUIMO_BENCH_MEMORIA", QStringLiteral("^P4$"), bridge, "MEMORIA ",
                                  // Four walks down the whole list: the time grows with it (some 300 s for 100,000
                                  // products here).
                                  300000LL * std::max(1, s.total / 50000))
                .toDouble();
        };
        const double without = measured(false);
        const double with = measured(true);
        report(QStringLiteral("P4 list walked row by row, bridge on (MB)"), with / 1e6, without / 1e6, 1.2,
               QStringLiteral("the same walk without the accessibility bridge"));
    }
}

// P3: drill-downs, each from the row with the most products.
void benchDrillDowns(Session& s)
{
    const int rounds = s.rounds;
    BareEngine& bare = *s.bare;
    Query& produtos = *s.produtos;
    BareWindow& floorWindow = productsFloor(s);
    {
        struct Kind
        {
            QString name;
            std::function<void()> open;
            std::function<TChildForm*()> window;
            Query* list;
            QString codeField;
            QByteArray most; // the code with the most products
            const char* grid;
            QByteArray largest; // how many products that code has
        };
        const QList<Kind> kinds = {
            {QStringLiteral("ingredient"), [] { frmPrincipal->Consul_PrincipioAtivoExecute(); },
             [] { return static_cast<TChildForm*>(frmPrincipioAtivo); }, &DM->qrPrincipioAtivo,
             QStringLiteral("SAL_CODIGO"),
             "select first 1 psa_codigo_sal from produto_sal group by 1 order by count(*) desc", "grdPrincipioAtivo",
             "select first 1 cast(count(*) as integer) from produto_sal group by psa_codigo_sal order by 1 desc"},
            {QStringLiteral("similar drug"), [] { frmPrincipal->Consul_SimilaresExecute(); },
             [] { return static_cast<TChildForm*>(frmSimilares); }, &DM->qrSimilares, QStringLiteral("SIM_CODIGO"),
             "select first 1 psi_codigo_sim from produto_similar group by 1 order by count(*) desc", "grade",
             "select first 1 cast(count(*) as integer) from produto_similar group by psi_codigo_sim order by 1 desc"},
            {QStringLiteral("laboratory"), [] { frmPrincipal->Consul_LaboratoriosExecute(); },
             [] { return static_cast<TChildForm*>(frmLaboratorios); }, &DM->qrLaboratorios,
             QStringLiteral("LAB_CODIGO"),
             "select first 1 pro_codigo_lab from produto group by 1 order by count(*) desc", "grdLaboratorios",
             "select first 1 cast(count(*) as integer) from produto group by pro_codigo_lab order by 1 desc"},
            {QStringLiteral("pathology"), [] { frmPrincipal->Consul_PatologiaExecute(); },
             [] { return static_cast<TChildForm*>(frmPatologias); }, &DM->qrPatologias, QStringLiteral("PAT_CODIGO"),
             "select first 1 prp_codigo_pat from produto_patologia group by 1 order by count(*) desc", "grdPatologias",
             "select first 1 cast(count(*) as integer) from produto_patologia group by prp_codigo_pat order by 1 desc"},
            {QStringLiteral("subgroup"), [] { closingBoxes([] { frmPrincipal->Consul_ClassTeraExecute(); }); },
             [] { return static_cast<TChildForm*>(frmClassTerapeutica); }, &DM->qrSubClassTera,
             QStringLiteral("SAT_CODIGO"),
             "select first 1 cast(psu_codigo_gat * 100000 + psu_codigo_sat as integer) from produto_subgrupo group by "
             "psu_codigo_gat, psu_codigo_sat order by count(*) desc",
             nullptr,
             "select first 1 cast(count(*) as integer) from produto_subgrupo group by psu_codigo_gat, psu_codigo_sat "
             "order by 1 desc"},
        };
        for (const Kind& kind : kinds) {
            if (!wanted(QStringLiteral("P3 ") + kind.name)) {
                continue;
            }
            scenario = "P3 " + kind.name.toUtf8();
            const int most = int(bare.run(kind.most, {}, 1, true).firstInteger.value(0));
            const int largest = int(bare.run(kind.largest, {}, 1, true).firstInteger.value(0));
            kind.open();
            settle();
            TChildForm* window = kind.window();
            if (kind.grid == nullptr) {
                // Group first, then its subgroup.
                Query& groups = DM->qrClassTera;
                for (int r = 0; groups.moveTo(r) && groups.fieldInt(QStringLiteral("GAT_CODIGO")) != most / 100000;
                     ++r) {
                }
                for (int r = 0; kind.list->moveTo(r) && kind.list->fieldInt(kind.codeField) != most % 100000; ++r) {
                }
            } else {
                for (int r = 0; kind.list->moveTo(r) && kind.list->fieldInt(kind.codeField) != most; ++r) {
                }
            }
            settle();
            // The floor's lookup form takes the place of this window, over rows of its own.
            const auto* lookupGrid = child<QTableView>(window, kind.grid ? kind.grid : "Grade");
            floorWindow.imitateLookup(
                frmProdutos, lookupGrid,
                std::vector<std::pair<QString, QString>>(
                    s.allRows.begin(), s.allRows.begin() + std::ptrdiff_t(std::min<size_t>(1000, s.allRows.size()))));
            std::vector<double> ours, floor, engine;
            int rows = 0;
            for (int r = 0; r < std::max(3, rounds / 2); ++r) {
                window->setStateNormal();
                window->showChild();
                backgroundLoadEnded(produtos);
                ours.push_back(timeOurs([&] {
                    if (kind.grid) {
                        auto* g = child<DBGrid>(window, kind.grid);
                        g->setFocus();
                        QTest::keyClick(g, Qt::Key_Return);
                    } else {
                        frmClassTerapeutica->GradeDblClick();
                    }
                    settle();
                }));
                rows = produtos.fetchedRowCount();
                backgroundLoadEnded(produtos);
                if (produtos.fetchedRowCount() != largest) {
                    throw std::runtime_error(
                        qPrintable(QStringLiteral("the %1 drill-down listed %2 products, not the %3 "
                                                  "of the largest")
                                       .arg(kind.name)
                                       .arg(produtos.fetchedRowCount())
                                       .arg(largest)));
                }
                const QByteArray sql = engineText(frmProdutos->SqlProdutos);
                const QString caption = frmProdutos->windowTitle();
                QMdiSubWindow* const lookupWindow = floorWindow.lookupWindow;
                QMdiSubWindow* const productsWindow = floorWindow.formWindow;
                lookupWindow->showNormal();
                lookupWindow->raise();
                floorWindow.area.setActiveSubWindow(lookupWindow);
                settle();
                floorWindow.engineMs = 0;
                floor.push_back(timeFloor([&] {
                    floorWindow.loadList(sql, caption, rows);
                    productsWindow->show();
                    productsWindow->raise();
                    floorWindow.area.setActiveSubWindow(productsWindow);
                    lookupWindow->showMinimized();
                    floorWindow.area.setActiveSubWindow(productsWindow);
                    settle();
                }));
                engine.push_back(floorWindow.engineMs);
            }
            report(QStringLiteral("P3 drill-down, %1 (%2 of %3 rows)").arg(kind.name).arg(rows).arg(largest),
                   median(ours), median(floor), 1.2,
                   floorMadeOf(
                       QStringLiteral("list's rows as ours held them + details, bare loop (%1); bare MDI: table reset, "
                                      "strip, second table, one window shown, another minimised"),
                       engine));
            if (s.allRows.size() >= 500000 && kind.name != QLatin1String("laboratory")) {
                // At this size no plan gives the first rows sooner: see the benchmark notes.
                note(QStringLiteral("  %1: the engine joins every match and sorts them by name before the first "
                                    "row (no index orders a link's matches by the product's name)")
                         .arg(kind.name));
            }
            window->closeChild();
            floorWindow.lookupWindow->hide();
            settle();
        }
    }
}

// P5: small moves, with the skin and without it.
void benchSmallMoves(Session& s)
{
    XKeys keys;
    const int rounds = s.rounds;
    BareEngine& bare = *s.bare;
    DBGrid* const grid = s.grid;
    BareWindow& floorWindow = *s.floorWindow;
    const int subgroups = s.subgroups;
    {
        const QString skinFile = frmPrincipal->Skin.skinFile();
        auto skin = [&](bool on) {
            frmPrincipal->Skin.setSkinFile(on ? skinFile : skinFile + QStringLiteral(".nenhum"));
            frmPrincipal->Skin.setActive(true);
        };
        for (bool withSkin : {true, false}) {
            const QString tag = withSkin ? QStringLiteral("skin") : QStringLiteral("no skin");
            if (!wanted(QStringLiteral("P5 ") + tag)) {
                continue;
            }
            frmProdutos->SpeedButton1Click();
            frmProdutos->showChild();
            skin(withSkin);
            settle();

            // Down one row with details, the list's background load over: it would run during the floor's
            // samples, the program holding it during its own. The key is pressed and let go through the X
            // server, as a user's: its events come stamped with the server's time, and the sample ends when the
            // details that its release brings are painted.
            scenario = "P5 down (" + tag.toUtf8() + ")";
            std::vector<double> ours, engine, floor;
            backgroundLoadEnded(DM->qrProdutos);
            productsFloor(s);
            const QByteArray firstBlock = engineText(kAllProducts);
            BareEngine::Rows first;
            bare.run(firstBlock, {}, 1000, false, &first);
            floorWindow.showList(std::move(first));
            floorWindow.showDetails(floorWindow.codeAt(0));
            int reloads = 0;
            const QMetaObject::Connection counting =
                QObject::connect(&DM->qrDetalhesProd, &Query::afterOpen, [&reloads] { ++reloads; });
            // The bare window shows a row's details when the key that moved to it is let go, as ours does.
            int floorReleases = 0;
            KeyReleased floorRelease(floorWindow.view, [&] {
                floorWindow.showDetails(floorWindow.codeAt(floorWindow.view->currentIndex().row()));
                ++floorReleases;
            });
            for (int i = 0; i < rounds * 2; ++i) {
                XKeys::focus(grid);
                skin(withSkin);
                settle();
                const int reloadsBefore = reloads;
                ours.push_back(timeOurs([&] {
                    keys.press(Qt::Key_Down);
                    keys.release(Qt::Key_Down);
                    runEventsUntil([&] { return reloads > reloadsBefore; });
                    settle();
                }));
                XKeys::focus(floorWindow.view);
                if (withSkin) {
                    skin(false);
                }
                settle();
                floorWindow.engineMs = 0;
                const int releasesBefore = floorReleases;
                floor.push_back(timeFloor([&] {
                    keys.press(Qt::Key_Down);
                    keys.release(Qt::Key_Down);
                    runEventsUntil([&] { return floorReleases > releasesBefore; });
                    settle();
                }));
                engine.push_back(floorWindow.engineMs);
            }
            QObject::disconnect(counting);
            XKeys::focus(grid);
            settle();
            report(QStringLiteral("P5 down one row with details (%1)").arg(tag), median(ours), median(floor), 1.2,
                   floorMadeOf(QStringLiteral("bare table move + details on the release, bare loop (%1) + label "
                                              "strip + second table; keys through XTEST"),
                               engine));

            // "Todos os Produtos".
            scenario = "P5 Todos os Produtos (" + tag.toUtf8() + ")";
            ours.clear();
            floor.clear();
            engine.clear();
            auto* todos = child<QAbstractButton>(frmProdutos, "SpeedButton1");
            for (int i = 0; i < rounds; ++i) {
                skin(withSkin);
                backgroundLoadEnded(DM->qrProdutos); // the whole list in, as a user finds it after a moment
                ours.push_back(timeOurs([&] {
                    QTest::mouseClick(todos, Qt::LeftButton);
                    settle();
                }));
                const QString caption = frmProdutos->windowTitle();
                const int rows = DM->qrProdutos.fetchedRowCount();
                backgroundLoadEnded(DM->qrProdutos);
                if (withSkin) {
                    skin(false);
                }
                floorWindow.model.setRows(s.allRows); // the bare list, too, goes from the whole list to the new one
                settle();
                floorWindow.engineMs = 0;
                floor.push_back(timeFloor([&] {
                    floorWindow.loadList(firstBlock, caption, rows);
                    settle();
                }));
                engine.push_back(floorWindow.engineMs);
            }
            report(QStringLiteral("P5 \"Todos os Produtos\" (%1)").arg(tag), median(ours), median(floor), 1.2,
                   floorMadeOf(QStringLiteral(
                                   "rows as ours held them + details, bare loop (%1) + bare table reset + label strip "
                                   "+ second table"),
                               engine));

            // One group move in the classification window.
            scenario = "P5 group move (" + tag.toUtf8() + ")";
            ours.clear();
            floor.clear();
            engine.clear();
            closingBoxes([] { frmPrincipal->Consul_ClassTeraExecute(); });
            skin(withSkin);
            settle();
            auto* groups = child<DBGrid>(frmClassTerapeutica, "grdLaboratorios");
            groups->setFocus();
            const int groupCount = DM->qrClassTera.fetchedRowCount();
            std::vector<std::pair<QString, QString>> groupRows;
            std::vector<int> groupCodes;
            for (int g = 0; g < groupCount; ++g) {
                groupRows.emplace_back(DM->qrClassTera.text(g, 1), QString());
                groupCodes.push_back(DM->qrClassTera.text(g, 0).toInt());
            }
            floorWindow.model.setRows(groupRows);
            floorWindow.imitate(groups, child<DBGrid>(frmClassTerapeutica, "Grade"));
            floorWindow.moveTo(0);
            for (int i = 0; i < rounds * 2; ++i) {
                const bool down = (i / (groupCount - 1)) % 2 == 0;
                skin(withSkin);
                settle();
                ours.push_back(timeOurs([&] {
                    QTest::keyClick(groups, down ? Qt::Key_Down : Qt::Key_Up);
                    settle();
                }));
                if (withSkin) {
                    skin(false);
                }
                settle();
                double engineMs = 0;
                floor.push_back(timeFloor([&] {
                    QTest::keyClick(floorWindow.view, down ? Qt::Key_Down : Qt::Key_Up);
                    BareEngine::Rows subRows;
                    const qint64 start = now();
                    bare.execute(subgroups, groupCodes[size_t(floorWindow.view->currentIndex().row())], -1, false,
                                 &subRows);
                    engineMs = msSince(start);
                    floorWindow.secondModel.setRows(std::move(subRows), {1});
                    settle();
                }));
                engine.push_back(engineMs);
            }
            report(QStringLiteral("P5 group move, classification (%1)").arg(tag), median(ours), median(floor), 1.2,
                   floorMadeOf(QStringLiteral("bare table move + subgroups, bare loop (%1) + second table"), engine));
            frmClassTerapeutica->closeChild();
            settle();
        }
        skin(true);
    }
}

// P6: bar codes spread over the database, the indexed lookup alone, then a scan ended by Enter.
void benchBarCodes(Session& s)
{
    const int rounds = s.rounds;
    BareEngine& bare = *s.bare;
    QLineEdit* const search = s.search;
    if (wanted(QStringLiteral("P6 EAN"))) {
        scenario = "P6 EAN lookup";
        ListaPrecos precos(DM->Conexao, DM->Transacao1);
        precos.carrega(DM->aliquotaPmc());
        const BareEngine::Result codes =
            bare.run("Select ean_texto From apresentacao_ean Where Mod(ean_codigo_apr, 997) = 0", {}, -1, true);
        if (!precos.temEans() || codes.rows == 0) {
            throw std::runtime_error("the database holds no bar codes");
        }
        const int lookup = bare.prepare(engineText(precos.qrEan.sql().join(QStringLiteral("\r\n"))));
        std::vector<double> ours, engine;
        int found = 0;
        for (int i = 0; i < codes.rows; ++i) {
            const QString ean = codes.firstText[i];
            ours.push_back(timeOurs([&] { found += precos.localizaEan(ean) ? 1 : 0; }));
            const qint64 value = ean.toLongLong();
            bare.setParam(lookup, 0, int(value / 1000000000));
            bare.setParam(lookup, 1, int(value % 1000000000));
            engine.push_back(timeEngine([&] { bare.execute(lookup, {}, 1); }));
        }
        note(QStringLiteral("%1 codes, %2 found; %3").arg(codes.rows).arg(found).arg(precos.qrEan.plan()));
        report(QStringLiteral("P6 EAN lookup p50"), percentile(ours, 50), 5.0, 1.0,
               QStringLiteral("5 ms (engine loop p50 %1)").arg(percentile(engine, 50), 0, 'f', 3));
        report(QStringLiteral("P6 EAN lookup p99"), percentile(ours, 99), 5.0, 1.0,
               QStringLiteral("5 ms (engine loop p99 %1)").arg(percentile(engine, 99), 0, 'f', 3));

        // Enter on a scanned code in the products window: product, details and presentation painted. With the
        // whole list in, as a moment after the window opens, within a frame at 60 Hz.
        scenario = "P6 scan and Enter, list whole";
        frmProdutos->SpeedButton1Click();
        frmProdutos->showChild();
        const auto scan = [&](int i) {
            search->blockSignals(true);
            search->setText(codes.firstText[(i * 37) % codes.rows]);
            search->blockSignals(false);
        };
        // Enter typed through the X server, as the scanner's last key; the sample ends once its release has
        // come after the work of its press, and what that work changed is painted.
        XKeys keys;
        XKeys::focus(search);
        int releases = 0;
        KeyReleased released(search, [&releases] { ++releases; });
        const auto enter = [&] {
            const int before = releases;
            keys.press(Qt::Key_Return);
            keys.release(Qt::Key_Return);
            runEventsUntil([&] { return releases > before; });
            settle();
        };
        // Right after an open the load is only posted: its end is the last row in, not the load idle.
        const auto wholeList = [] {
            while (!DM->qrProdutos.allFetched()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            settle();
        };
        std::vector<double> whole;
        for (int i = 0; i < rounds * 2; ++i) {
            scan(i);
            wholeList();
            whole.push_back(timeOurs(enter));
        }
        constexpr double kFrameMs = 1000.0 / 60;
        report(QStringLiteral("P6 scan and Enter, list whole, p50"), median(whole), kFrameMs, 1.0,
               QStringLiteral("one frame at 60 Hz"));
        report(QStringLiteral("P6 scan and Enter, list whole, max"), percentile(whole, 100), kFrameMs, 1.0,
               QStringLiteral("one frame at 60 Hz"));

        // The list just reopened, its first block in, the background load off so that the scan alone brings
        // the rest up to the product: against the bare loop fetching the list up to that row and keeping its
        // rows, less its open and first block (as ours had them before the scan), both timed in turn.
        scenario = "P6 scan and Enter, list not whole";
        DM->qrProdutos.setBackgroundLoad(false);
        const int list = bare.prepare(engineText(kAllProducts));
        std::vector<double> partial, fetch;
        double oursSum = 0, fetchSum = 0;
        int largest = 0;
        for (int i = 0; i < rounds * 2; ++i) {
            frmProdutos->SpeedButton1Click();
            scan(i);
            settle();
            partial.push_back(timeOurs(enter));
            const int row = DM->qrProdutos.currentRow();
            largest = std::max(largest, DM->qrProdutos.fetchedRowCount());
            BareEngine::Rows rows, firstRows;
            const double upToRow = timeEngine([&] { bare.execute(list, {}, row + 1, false, &rows); });
            const double open =
                timeEngine([&] { bare.execute(list, {}, std::min(row + 1, Query::kBufferChunks), false, &firstRows); });
            fetch.push_back(std::max(0.0, upToRow - open));
            oursSum += partial.back();
            fetchSum += fetch.back();
        }
        DM->qrProdutos.setBackgroundLoad(true);
        note(QStringLiteral("P6 scan, list not whole: ours median %1 ms, max %2 ms; bare fetch median %3 ms, max %4 "
                            "ms; at most %5 of %6 rows fetched")
                 .arg(median(partial), 0, 'f', 2)
                 .arg(percentile(partial, 100), 0, 'f', 2)
                 .arg(median(fetch), 0, 'f', 2)
                 .arg(percentile(fetch, 100), 0, 'f', 2)
                 .arg(largest)
                 .arg(s.total));
        report(QStringLiteral("P6 scan and Enter, list not whole, sum"), oursSum, fetchSum, 1.2,
               QStringLiteral("bare loop fetching the list up to each product's row, less its first block"));
    }
}

// P7: F6 on a presentation to its equivalents painted, the window made anew each time, against the bare loop
// running the window's two statements and a bare table window showing their rows.
void benchEquivalents(Session& s)
{
    if (!wanted(QStringLiteral("P7 equivalents"))) {
        return;
    }
    scenario = "P7 equivalents";
    BareEngine& bare = *s.bare;
    BareWindow& floorWindow = *s.floorWindow;
    const BareEngine::Result tables = bare.run(
        "Select Cast(Count(*) As Integer) From rdb$relations Where rdb$relation_name = 'APRESENTACAO_EQUIVALENCIA'", {},
        1, true);
    if (tables.firstInteger.value(0) == 0) {
        note(QStringLiteral("P7: the database keeps no equivalents"));
        return;
    }
    // Presentations spread over the list, with the product that shows them.
    BareEngine::Rows picked;
    bare.run("Select e.eqv_codigo_apr, a.apr_codigo_pro From apresentacao_equivalencia e Join apresentacao a"
             " On (a.apr_codigo_dosavia = e.eqv_codigo_apr) Where Mod(e.eqv_codigo_apr, 4999) = 0",
             {}, -1, false, &picked);
    if (picked.count() == 0) {
        throw std::runtime_error("no presentation has equivalents");
    }
    QWindow* const window = frmPrincipal->windowHandle();
    // F6 is the products window's shortcut: the program's window is raised and active before each of its samples.
    auto ativa = [] {
        frmPrincipal->raise();
        frmPrincipal->activateWindow();
        for (int i = 0; i < 200 && QApplication::activeWindow() != frmPrincipal; ++i) {
            settle();
        }
        frmProdutos->showChild();
        settle();
    };
    auto fecha = [] {
        if (frmEquivalentes) {
            frmEquivalentes->closeChild();
        }
        settle();
    };
    // The program's own texts, as the engine receives them.
    frmProdutos->MostraApresentacao(int(picked.integer(0, 1)), int(picked.integer(0, 0)));
    ativa();
    QTest::keyClick(window, Qt::Key_F6);
    settle();
    if (!frmEquivalentes) {
        throw std::runtime_error("F6 opened no equivalents window");
    }
    const int grupo = bare.prepare(engineText(frmEquivalentes->qrGrupo().sql().join(QStringLiteral("\r\n"))));
    const QStringList listSql = frmEquivalentes->qrEquivalentes().sql();
    const int lista = bare.prepare(engineText(listSql.join(QStringLiteral("\r\n"))));
    const bool comPrecos = listSql.join(QLatin1Char(' ')).contains(QLatin1String(":pCodAliquota"));
    const auto* grid = frmEquivalentes->grade();
    floorWindow.imitateLookup(frmProdutos, grid, {});
    fecha();

    std::vector<double> ours, floor, engine;
    int rows = 0;
    for (int i = 0; i < picked.count(); ++i) {
        const int apresentacao = int(picked.integer(i, 0));
        frmProdutos->MostraApresentacao(int(picked.integer(i, 1)), apresentacao);
        ativa();
        ours.push_back(timeOurs([&] {
            QTest::keyClick(window, Qt::Key_F6);
            settle();
        }));
        rows += frmEquivalentes ? frmEquivalentes->qrEquivalentes().fetchedRowCount() : 0;
        fecha();

        QMdiSubWindow* const lookupWindow = floorWindow.lookupWindow;
        lookupWindow->hide();
        floorWindow.area.raise();
        floorWindow.formWindow->raise();
        settle();
        double engineMs = 0;
        floor.push_back(timeFloor([&] {
            const qint64 start = now();
            const BareEngine::Result g = bare.execute(grupo, apresentacao, 1, true);
            BareEngine::Rows found;
            if (comPrecos) {
                bare.setParam(lista, 0, DM->Precos.codigoAliquota());
                bare.setParam(lista, 1, int(g.firstInteger.value(0)));
                bare.setParam(lista, 2, apresentacao);
            } else {
                bare.setParam(lista, 0, int(g.firstInteger.value(0)));
            }
            bare.execute(lista, {}, -1, false, &found);
            engineMs = msSince(start);
            floorWindow.lookupModel.setRows(std::move(found), comPrecos ? std::vector<int>{2, 3, 4, 5, 7, 8}
                                                                        : std::vector<int>{2, 3, 4, 5});
            floorWindow.lookup->setWindowTitle(QStringLiteral("Equivalentes - %1").arg(apresentacao));
            lookupWindow->show();
            lookupWindow->raise();
            floorWindow.area.setActiveSubWindow(lookupWindow);
            floorWindow.lookupView->setCurrentIndex(floorWindow.lookupModel.index(0, 0));
            settle();
        }));
        engine.push_back(engineMs);
    }
    floorWindow.lookupWindow->hide();
    report(
        QStringLiteral("P7 F6 to equivalents painted (%1 rows avg)").arg(rows / picked.count()), median(ours),
        median(floor), 1.2,
        floorMadeOf(QStringLiteral("group + its presentations, bare loop (%1); bare MDI: table window shown"), engine));
}

} // namespace

namespace {

// P9: Enter on words or a registration code in the products window, to the searched list painted with its
// first product's details. The floor runs the same statement in the bare loop, its texts written in (they
// are letters and digits alone), and repaints the bare products form.
void benchWordSearch(Session& s)
{
    BareEngine& bare = *s.bare;
    Query& produtos = *s.produtos;
    QLineEdit* const search = s.search;
    BareWindow& floorWindow = productsFloor(s);
    const BareEngine::Result registro =
        bare.run("Select First 1 Substring(reg_registro From 1 For 9) From apresentacao_registro Where reg_registro Is "
                 "Not Null",
                 {}, 1, true);
    QStringList texts{QStringLiteral("DIPIRONA SODICA"), QStringLiteral("AMOX"), QStringLiteral("ACIDO A")};
    if (registro.rows > 0) {
        texts << registro.firstText.front();
    }
    for (const QString& text : texts) {
        const QString name = QStringLiteral("P9 search %1").arg(text);
        if (!wanted(name)) {
            continue;
        }
        scenario = name.toUtf8();
        std::vector<double> ours, floor, engine;
        int rows = 0;
        for (int r = 0; r < std::max(3, s.rounds / 2); ++r) {
            frmProdutos->SpeedButton1Click();
            frmProdutos->showChild();
            search->blockSignals(true);
            search->setText(text);
            search->blockSignals(false);
            search->setFocus();
            backgroundLoadEnded(produtos);
            ours.push_back(timeOurs([&] {
                QTest::keyClick(search, Qt::Key_Return);
                settle();
            }));
            rows = produtos.fetchedRowCount();
            backgroundLoadEnded(produtos);
            const std::optional<BuscaProdutos> busca =
                text.front().isDigit() ? BuscaProdutos::porRegistro(text) : BuscaProdutos::porPalavras(text);
            QString sql = busca->sql;
            for (const auto& [param, value] : busca->parametros) {
                sql.replace(QLatin1Char(':') + param, QLatin1Char('\'') + value + QLatin1Char('\''));
            }
            const QByteArray engineSql = engineText(sql);
            const QString caption = frmProdutos->windowTitle();
            floorWindow.formWindow->raise();
            settle();
            floorWindow.engineMs = 0;
            floor.push_back(timeFloor([&] {
                floorWindow.loadList(engineSql, caption, rows);
                settle();
            }));
            engine.push_back(floorWindow.engineMs);
        }
        report(QStringLiteral("P9 search %1 (%2 rows)").arg(text).arg(rows), median(ours), median(floor), 1.2,
               floorMadeOf(QStringLiteral("the search's statement + details, bare loop (%1); bare table reset, strip, "
                                          "second table"),
                           engine));
    }
    frmProdutos->SpeedButton1Click();
    settle();
}

} // namespace

// The rest of the product list coming in the background after the window opens: a search typed 1 s after the
// open, and a keystroke and a move down while blocks are still arriving, each against the same once the whole
// list is in.
// P2: the whole list in, from the first rows painted to the last row in the buffer, against the bare loop's fetch of
// the whole list; then the same in a fresh process with the accessibility bridge on and a screen reader's client
// (zelquimo-bench-reader, beside this program) walking the program's tree all along, as one who reads the
// window has it.
void benchWholeListIn(Session& s)
{
    if (!wanted(QStringLiteral("P2 whole list"))) {
        return;
    }
    scenario = "P2 whole list";
    Query& produtos = *s.produtos;
    const bool child = qEnvironmentVariableIsSet("ZELQUIMO_BENCH_CARGA");
    const bool bridge = qEnvironmentVariableIsSet("ZELQUIMO_BENCH_PONTE");
    if (bridge && !QAccessible::isActive()) {
        throw std::runtime_error("the accessibility bridge did not come up");
    }
    QProcess reader;
    if (child && bridge) {
        // The reader reads what a user of the program has on the screen: the floor's windows go.
        s.floorWindow->area.hide();
        settle();
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zelquimo-bench-reader"), {});
        if (!reader.waitForStarted()) {
            throw std::runtime_error("the screen reader's client did not start");
        }
        // Its first walks, before the first round.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    std::vector<double> ours, floor;
    for (int r = 0; r < std::max(5, s.rounds / 2); ++r) {
        frmProdutos->SpeedButton1Click();
        settle(); // the first rows are painted, and the load has begun
        const qint64 start = now();
        while (!produtos.allFetched()) {
            if (!produtos.loadingInBackground()) {
                QCoreApplication::processEvents();
                if (!produtos.allFetched() && !produtos.loadingInBackground()) {
                    throw std::runtime_error("the background load stopped before the end of the list");
                }
                continue;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        ours.push_back(msSince(start));
        settle();
        if (produtos.fetchedRowCount() != s.total) {
            throw std::runtime_error("the background load did not bring the whole list");
        }
        const qint64 t = now();
        s.bare->run(engineText(kAllProducts), {}, -1);
        floor.push_back(msSince(t));
    }
    if (child) {
        if (bridge) {
            reader.terminate();
            reader.waitForFinished();
        }
        std::printf("CARGA %.3f %.3f\n", median(ours), median(floor));
        return;
    }
    const QString floorWhat = QStringLiteral("the whole list, bare loop (%1 to %2 ms)");
    report(QStringLiteral("P2 whole list in after the first paint"), median(ours), median(floor), 1.2,
           floorWhat.arg(*std::min_element(floor.begin(), floor.end()), 0, 'f', 1)
               .arg(*std::max_element(floor.begin(), floor.end()), 0, 'f', 1));
    const QList<QByteArray> figures = measuringChild(s, "ZELQUIMO_BENCH_CARGA", QStringLiteral("^P2 whole list$"), true,
                                                     "CARGA ", 120000LL * std::max(1, s.total / 100000))
                                          .split(' ');
    report(QStringLiteral("P2 whole list in, bridge on, a reader reading"), figures.value(0).toDouble(),
           figures.value(1).toDouble(), 1.2, QStringLiteral("the whole list, bare loop, in the same process"));
}

void benchBackgroundLoad(Session& s)
{
    if (!wanted(QStringLiteral("P2 background load"))) {
        return;
    }
    scenario = "P2 background load";
    const int rounds = s.rounds;
    Query& produtos = *s.produtos;
    QLineEdit* const search = s.search;
    DBGrid* const grid = s.grid;
    const std::vector<std::pair<QString, QString>>& allRows = s.allRows;
    const int total = s.total;
    const auto clearSearch = [&] {
        search->blockSignals(true);
        search->clear();
        search->blockSignals(false);
    };
    const auto loaded = [&] {
        backgroundLoadEnded(produtos);
        if (produtos.fetchedRowCount() != total) {
            throw std::runtime_error("the background load did not bring the whole list");
        }
    };
    const auto waitASecond = [] {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        settle();
    };
    // A name near the end of the list, typed as a user types its first letters.
    const QString far = allRows[size_t(total - 1 - total / 20)].first.trimmed().toUpper().left(4);
    const auto typeFar = [&] {
        QTest::keyClicks(search, far);
        settle();
    };
    {
        std::vector<double> ours, later;
        std::vector<int> rowsAtSearch;
        for (int r = 0; r < std::max(5, rounds / 2); ++r) {
            frmProdutos->SpeedButton1Click();
            clearSearch();
            settle();
            waitASecond();
            rowsAtSearch.push_back(produtos.fetchedRowCount());
            ours.push_back(timeOurs(typeFar));
            loaded();
            clearSearch();
            produtos.first();
            // As long after the last search as the first one came after the open: the list as cold in the caches.
            waitASecond();
            later.push_back(timeFloor(typeFar));
        }
        report(QStringLiteral("P2 search 1 s after the window opens"), median(ours), median(later), 1.2,
               QStringLiteral("the same search, the whole list in"));
        QStringList counts;
        for (const int rows : rowsAtSearch) {
            counts << QString::number(rows);
        }
        note(QStringLiteral("rows in when the search began: %1 of %2")
                 .arg(counts.join(QStringLiteral(", ")))
                 .arg(total));
    }
    // A keystroke in the list's first block and a move down, while the load goes on and once it is done.
    const QString near = allRows[size_t(std::min(total - 1, Query::kBufferChunks / 2))].first.trimmed().toUpper();
    const auto keystroke = [&] {
        QTest::keyClicks(search, near.left(1));
        settle();
    };
    const auto moveDown = [&] {
        QTest::keyClick(grid, Qt::Key_Down);
        settle();
    };
    std::vector<double> keyDuring, keyAfter, downDuring, downAfter;
    for (int r = 0; r < std::max(5, rounds / 2); ++r) {
        frmProdutos->SpeedButton1Click();
        clearSearch();
        QCoreApplication::processEvents(); // the load begins
        bool during = true;
        while (during) {
            during = produtos.loadingInBackground();
            clearSearch();
            (during ? keyDuring : keyAfter).push_back((during ? timeOurs : timeFloor)(keystroke));
            grid->setFocus();
            during = during && produtos.loadingInBackground();
            (during ? downDuring : downAfter).push_back((during ? timeOurs : timeFloor)(moveDown));
            if (!during) {
                loaded();
            } else {
                // The user's pause between actions: the events run until the next block is in. Without one the
                // load, held while each action is answered, would read almost nothing between the samples.
                const int rows = produtos.fetchedRowCount();
                while (produtos.loadingInBackground() && produtos.fetchedRowCount() == rows) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
                settle();
            }
        }
    }
    for (int i = 0; i < rounds; ++i) {
        clearSearch();
        keyAfter.push_back(timeFloor(keystroke));
        grid->setFocus();
        downAfter.push_back(timeFloor(moveDown));
    }
    note(QStringLiteral("during the load: %1 keystrokes, %2 moves down").arg(keyDuring.size()).arg(downDuring.size()));
    report(QStringLiteral("P2 keystroke during the background load"), median(keyDuring), median(keyAfter), 1.2,
           QStringLiteral("the same keystroke, the whole list in"));
    report(QStringLiteral("P2 move down during the background load"), median(downDuring), median(downAfter), 1.2,
           QStringLiteral("the same move, the whole list in"));
}

int main(int argc, char* argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--filho") {
        try {
            return child(argc, argv);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelquimo-bench <data folder> [rounds] [scenario pattern]\n");
        return 2;
    }
    Session s;
    s.folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString& folder = s.folder;
    s.rounds = argc > 2 ? std::max(3, atoi(argv[2])) : 15;
    if (argc > 3) {
        only.setPattern(QString::fromLocal8Bit(argv[3]));
    }
    s.dbPath = QFile::encodeName(folder + QLatin1Char('/') + databaseFileName());
    if (!QFile::exists(folder + QLatin1Char('/') + databaseFileName())) {
        std::fprintf(stderr, "no database in %s\n", qPrintable(folder));
        return 1;
    }
    // The program's configuration, beside a folder of its own.
    s.config = QDir::temp().filePath(QStringLiteral("zelquimo-bench-%1").arg(QCoreApplication::applicationPid()));
    const QString& config = s.config;
    // The embedded engine needs no password.
    if (!QDir().mkpath(config) || !TestDatabase::writeConfig(config, folder) ||
        !TestDatabase::writeLogin(config, QStringLiteral("SYSDBA"))) {
        std::fprintf(stderr, "cannot write the configuration in %s\n", qPrintable(config));
        return 1;
    }
    // As the program does: the engine's lock files in this user's runtime folder (own-world.sh gives each run
    // a private one), its child processes inheriting the setting. The client's signal handlers stay the
    // library's: Ctrl+C ends the benchmark.
    prepareEmbeddedEngine(config);
    int result = 0;
    std::optional<Inicio> inicio;
    try {
        std::printf("| scenario | ours ms | floor ms | ratio | target | verdict | floor\n");
        std::printf("|---|---|---|---|---|---|---\n");

        benchCharset(s);
        benchStartUp(s);

        // ---- The program's windows, in this process, as the program starts them.
        PaintCounter counter;
        app.installEventFilter(&counter);
        inicio.emplace(app);
        if (!inicio->abreBanco(s.config)) {
            throw std::runtime_error("cannot open the database");
        }
        inicio->mostra();
        settle();
        if (!frmProdutos) {
            frmPrincipal->Consul_ProdutosExecute();
        }
        settle();
        BareEngine bare(s.dbPath, s.charset);
        s.bare = &bare;
        // With a price list the presentations grid reads EAN, class and PMC, and the floor runs that statement.
        if (&frmProdutos->apresentacoes() != &DM->qrApresentacao) {
            note(QStringLiteral("presentations grid: EAN, class and %1").arg(DM->Precos.tituloPmc()));
        }
        s.subgroups = bare.prepare(kSubgroups);

        // The whole list as the engine gives it: names, laboratories, codes and raw text bytes.
        s.all = bare.run(engineText(kAllProducts), {}, -1, true);
        const BareEngine::Result& all = s.all;
        std::vector<std::pair<QString, QString>>& allRows = s.allRows;
        {
            // Laboratory names come from a second pass over the same statement, second text column.
            const BareEngine::Result labs = bare.run(
                engineText(QStringLiteral("Select Laboratorio.lab_nome, Produto.pro_nome From Produto Inner Join "
                                          "Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) Order "
                                          "By Produto.pro_nome")),
                {}, -1, true);
            for (int i = 0; i < all.rows; ++i) {
                allRows.emplace_back(all.firstText[i], labs.firstText[i]);
            }
        }
        s.total = all.rows;
        // The raw text is counted as stored, one byte a character, whatever the floor's character set.
        s.rawText = BareEngine(s.dbPath, "WIN1252").run(engineText(kAllProducts), {}, -1).textBytes;
        note(QStringLiteral("%1 products, %2 bytes of text in the list").arg(s.total).arg(s.rawText));

        s.produtos = &DM->qrProdutos;
        s.search = child<QLineEdit>(frmProdutos, "LocProduto");
        s.grid = child<DBGrid>(frmProdutos, "DBGrid1");
        BareWindow floorWindow;
        s.floorWindow = &floorWindow;
        floorWindow.model.setRows(allRows);
        floorWindow.imitate(s.grid);
        settle();

        benchFirstSearch(s);
        benchKeystrokes(s);
        benchMemory(s);
        benchDrillDowns(s);
        benchSmallMoves(s);
        benchBarCodes(s);
        benchEquivalents(s);
        benchWordSearch(s);
        benchWholeListIn(s);
        benchBackgroundLoad(s);
        note(QStringLiteral("paint events seen: %1").arg(paints));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        result = 1;
    }
    inicio.reset();
    QDir(config).removeRecursively();
    return result;
}
