// Measures what a user waits for on a large database, each figure beside the floor that the engine and
// the toolkit allow for the same work, measured in the same run with the samples interleaved.
//
//   zelquimo-bench <data folder>      (the folder that holds mxskin99.skn and mxskin49.skn; run it under X)
//
// The program re-runs itself for the start-up children: --filho programa|vazio|motor.

#include "Aguarde.h"
#include "Aparencia.h"
#include "BareEngine.h"
#include "ClassTerapeutica.h"
#include "DataModule.h"
#include "DBGrid.h"
#include "EmbeddedEngine.h"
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

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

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
enum Side { Ours, Toolkit, Engine };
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

double timed(Side side, const std::function<void()>& work)
{
    const qint64 x = xServerCpu();
    const qint64 cpu = cpuNow(CLOCK_PROCESS_CPUTIME_ID);
    const qint64 start = now();
    work();
    const qint64 end = now();
    const double wall = (end - start) / 1e6;
    if (FILE* file = marks()) {
        static const char* const names[] = {"ours", "toolkit", "engine"};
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

[[gnu::noinline]] double timeToolkit(const std::function<void()>& work)
{
    const double wall = timed(Toolkit, work);
    std::atomic_signal_fence(std::memory_order_seq_cst); // keeps this frame on the stack (no tail call)
    return wall;
}

[[gnu::noinline]] double timeEngine(const std::function<void()>& work)
{
    const double wall = timed(Engine, work);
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
// "charset", "P1", "P2 first search", "P2 keystrokes", "P4", "P3 <kind>", "P5 skin", "P5 no skin", "P6 EAN").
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
    const char* const names[] = {"ours", "toolkit floor", "engine floor"};
    for (int side = Ours; side <= Engine; ++side) {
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

// A verdict against the sum of the toolkit's floor and the engine's, each named with its median.
void reportSum(const QString& scenario, const std::vector<double>& ours, const std::vector<double>& toolkit,
               const std::vector<double>& engine, const QString& toolkitWhat, const QString& engineWhat)
{
    report(scenario, median(ours), median(toolkit) + median(engine), 1.2,
           QStringLiteral("%1 %2 + %3 %4")
               .arg(toolkitWhat)
               .arg(median(toolkit), 0, 'f', 2)
               .arg(engineWhat)
               .arg(median(engine), 0, 'f', 2));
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

// ---------------------------------------------------------------------------------------------------------
// The toolkit's floor: a bare table view over the same rows.

class BareModel : public QAbstractTableModel
{
public:
    std::vector<std::pair<QString, QString>> rows;
    int rowCount(const QModelIndex& = {}) const override { return int(rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole) {
            return {};
        }
        return i.column() == 0 ? rows[size_t(i.row())].first : rows[size_t(i.row())].second;
    }
    void setRows(std::vector<std::pair<QString, QString>> r)
    {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
};

struct BareWindow
{
    // The toolkit's own look: the platform style under the program's, without the program's drawing.
    std::unique_ptr<QStyle> style;
    QWidget window;
    QLineEdit* edit;
    QTableView* view;
    QTableView* second;
    BareModel model;
    BareModel secondModel;

    BareWindow()
    {
        window.setWindowTitle(QStringLiteral("floor"));
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        view = new QTableView(&window);
        second = new QTableView(&window);
        layout->addWidget(edit);
        layout->addWidget(view, 1);
        layout->addWidget(second, 1);
        for (QTableView* v : {view, second}) {
            v->setSelectionBehavior(QAbstractItemView::SelectRows);
            v->setSelectionMode(QAbstractItemView::SingleSelection);
            v->verticalHeader()->hide();
            v->setFont(QFont(QStringLiteral("Tahoma"), 8));
        }
        view->setModel(&model);
        second->setModel(&secondModel);
        const auto* programStyle = qobject_cast<const QProxyStyle*>(QApplication::style());
        style.reset(
            QStyleFactory::create(programStyle ? programStyle->baseStyle()->name() : QApplication::style()->name()));
        window.setStyle(style.get());
        for (QWidget* w : window.findChildren<QWidget*>()) {
            w->setStyle(style.get());
        }
        window.move(0, 0);
        window.show();
    }
    // The bare views take the size, row height and column widths of the program's grids, so that they show
    // as many rows and cells; without a second grid the second view is hidden.
    void imitate(const QTableView* first, const QTableView* other = nullptr)
    {
        const std::pair<QTableView*, const QTableView*> pairs[] = {{view, first}, {second, other}};
        for (const auto& [bare, grid] : pairs) {
            bare->setVisible(grid != nullptr);
            if (grid) {
                bare->setFixedSize(grid->size());
                bare->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
                for (int c = 0; c < std::min(2, grid->model()->columnCount()); ++c) {
                    bare->setColumnWidth(c, grid->columnWidth(c));
                }
            }
        }
        window.adjustSize();
    }
    void moveTo(int row)
    {
        const QModelIndex index = model.index(row, 0);
        view->setCurrentIndex(index);
        view->scrollTo(index);
    }
};

// ---------------------------------------------------------------------------------------------------------
// Start-up children: each prints the monotonic time at which it had painted, then ends.

class FirstPaint : public QObject
{
public:
    std::function<bool(QObject*)> wanted;
    bool done = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!done && e->type() == QEvent::Paint && wanted(o)) {
            done = true;
            // After this paint the backing store is flushed; the queued call runs once it is.
            QTimer::singleShot(0, [] {
                std::printf("PINTADO %lld\n", static_cast<long long>(now()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(o, e);
    }
};

int child(int argc, char* argv[])
{
    const QString kind = QString::fromLatin1(argv[2]);
    if (kind == QLatin1String("motor")) {
        BareEngine engine(QFile::encodeName(QFile::decodeName(argv[3]) + QLatin1Char('/') + databaseFileName()),
                          argv[4]);
        engine.run(engineText(kAllProducts), {}, 1000);
        std::printf("PINTADO %lld\n", static_cast<long long>(now()));
        return 0;
    }
    QApplication app(argc, argv);
    FirstPaint probe;
    app.installEventFilter(&probe);
    if (kind == QLatin1String("vazio")) {
        QMainWindow window;
        probe.wanted = [&window](QObject* o) { return o == &window; };
        window.showMaximized();
        return app.exec();
    }
    probe.wanted = [](QObject* o) {
        auto* view = qobject_cast<QAbstractItemView*>(o->parent());
        return view && view->objectName() == QLatin1String("DBGrid1") && view->viewport() == o && view->model() &&
               view->model()->rowCount() > 0;
    };
    return runProgram(app, QString::fromLocal8Bit(argv[3]));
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
    std::function<void(int)> engineDetails; // the details and presentations of a product, bare loop
    BareEngine::Result all;
    std::vector<std::pair<QString, QString>> allRows;
    int total = 0;
    qint64 rawText = 0;
    Query* produtos = nullptr;
    QLineEdit* search = nullptr;
    DBGrid* grid = nullptr;
    BareWindow* floorWindow = nullptr;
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

// P1: start-up in real processes, interleaved.
void benchStartUp(Session& s)
{
    const int rounds = s.rounds;
    const QString& config = s.config;
    const QString& folder = s.folder;
    const char* const charset = s.charset;
    if (wanted(QStringLiteral("P1"))) {
        std::vector<double> ours, toolkit, engine;
        runChild({QStringLiteral("--filho"), QStringLiteral("programa"), config}); // warm the page cache
        for (int r = 0; r < std::max(5, rounds / 2); ++r) {
            ours.push_back(runChild({QStringLiteral("--filho"), QStringLiteral("programa"), config}));
            toolkit.push_back(runChild({QStringLiteral("--filho"), QStringLiteral("vazio")}));
            engine.push_back(
                runChild({QStringLiteral("--filho"), QStringLiteral("motor"), folder, QString::fromLatin1(charset)}));
        }
        report(QStringLiteral("P1 start to first painted rows"), median(ours), median(toolkit) + median(engine), 1.25,
               QStringLiteral("empty QMainWindow %1 + attach & first 1000 rows %2")
                   .arg(median(toolkit), 0, 'f', 1)
                   .arg(median(engine), 0, 'f', 1));
    }
}

// P2: the first search, which fetches the whole list.
void benchFirstSearch(Session& s)
{
    const int rounds = s.rounds;
    BareEngine& bare = *s.bare;
    Query& produtos = *s.produtos;
    QLineEdit* const search = s.search;
    const std::vector<std::pair<QString, QString>>& allRows = s.allRows;
    const BareEngine::Result& all = s.all;
    const int total = s.total;
    const auto& engineDetails = s.engineDetails;
    if (wanted(QStringLiteral("P2 first search"))) {
        scenario = "P2 first search";
        const QString last = allRows.back().first.trimmed();
        std::vector<double> ours, floor;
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
            bare.openAndFetch(engineText(kAllProducts), 1000);
            floor.push_back(timeEngine([&] {
                bare.fetchRest();
                engineDetails(int(all.firstInteger.back()));
            }));
        }
        report(QStringLiteral("P2 first search (fetches the whole list)"), median(ours), median(floor), 1.1,
               QStringLiteral("rest of the list + details, bare loop"));
    }
}

// P2: later keystrokes over the buffered list, names spread across it typed letter by letter.
void benchKeystrokes(Session& s)
{
    Query& produtos = *s.produtos;
    QLineEdit* const search = s.search;
    BareWindow& floorWindow = *s.floorWindow;
    const std::vector<std::pair<QString, QString>>& allRows = s.allRows;
    const int total = s.total;
    if (wanted(QStringLiteral("P2 keystrokes"))) {
        scenario = "P2 keystrokes";
        std::vector<double> ours, floor, locateAlone;
        const int names = 20;
        Query alone(DM->Conexao, DM->Transacao1);
        alone.setSql({kAllProducts});
        alone.open();
        alone.last();
        produtos.last(); // the keystrokes move over the whole list, already buffered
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
                floor.push_back(timeToolkit([&] {
                    QTest::keyClicks(floorWindow.edit, QString(name[i - 1]));
                    floorWindow.moveTo(target);
                    settle();
                }));
                const qint64 t = now();
                alone.locate(QStringLiteral("pro_nome"), key);
                locateAlone.push_back(msSince(t));
            }
        }
        report(QStringLiteral("P2 later keystroke p50"), percentile(ours, 50), percentile(floor, 50), 1.2,
               QStringLiteral("bare line edit + QTableView jump"));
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

// P4: memory of the whole list above idle.
void benchMemory(Session& s)
{
    Query& produtos = *s.produtos;
    const qint64 rawText = s.rawText;
    if (wanted(QStringLiteral("P4"))) {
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
            settle();
            if (r > 0) {
                delta.push_back(double(residentBytes()) - double(idle));
                heap.push_back(double(heapInUse()) - double(idleHeap));
                buffer.push_back(double(produtos.bufferBytes()));
            }
        }
        report(QStringLiteral("P4 memory of the whole list (MB)"), median(delta) / 1e6, rawText / 1e6, 2.0,
               QStringLiteral("raw text bytes; resident growth (row buffer %1 MB, malloc %2 MB)")
                   .arg(median(buffer) / 1e6, 0, 'f', 2)
                   .arg(median(heap) / 1e6, 0, 'f', 2));
    }
}

// P3: drill-downs, each from the row with the most products.
void benchDrillDowns(Session& s)
{
    const int rounds = s.rounds;
    BareEngine& bare = *s.bare;
    Query& produtos = *s.produtos;
    const auto& engineDetails = s.engineDetails;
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
        };
        const QList<Kind> kinds = {
            {QStringLiteral("ingredient"), [] { frmPrincipal->Consul_PrincipioAtivoExecute(); },
             [] { return static_cast<TChildForm*>(frmPrincipioAtivo); }, &DM->qrPrincipioAtivo,
             QStringLiteral("SAL_CODIGO"),
             "select first 1 psa_codigo_sal from produto_sal group by 1 order by count(*) desc", "grdPrincipioAtivo"},
            {QStringLiteral("similar drug"), [] { frmPrincipal->Consul_SimilaresExecute(); },
             [] { return static_cast<TChildForm*>(frmSimilares); }, &DM->qrSimilares, QStringLiteral("SIM_CODIGO"),
             "select first 1 psi_codigo_sim from produto_similar group by 1 order by count(*) desc", "grade"},
            {QStringLiteral("laboratory"), [] { frmPrincipal->Consul_LaboratoriosExecute(); },
             [] { return static_cast<TChildForm*>(frmLaboratorios); }, &DM->qrLaboratorios,
             QStringLiteral("LAB_CODIGO"),
             "select first 1 pro_codigo_lab from produto group by 1 order by count(*) desc", "grdLaboratorios"},
            {QStringLiteral("pathology"), [] { frmPrincipal->Consul_PatologiaExecute(); },
             [] { return static_cast<TChildForm*>(frmPatologias); }, &DM->qrPatologias, QStringLiteral("PAT_CODIGO"),
             "select first 1 prp_codigo_pat from produto_patologia group by 1 order by count(*) desc", "grdPatologias"},
            {QStringLiteral("subgroup"), [] { closingBoxes([] { frmPrincipal->Consul_ClassTeraExecute(); }); },
             [] { return static_cast<TChildForm*>(frmClassTerapeutica); }, &DM->qrSubClassTera,
             QStringLiteral("SAT_CODIGO"),
             "select first 1 psu_codigo_gat * 100000 + psu_codigo_sat from produto_subgrupo group by "
             "psu_codigo_gat, psu_codigo_sat order by count(*) desc",
             nullptr},
        };
        for (const Kind& kind : kinds) {
            if (!wanted(QStringLiteral("P3 ") + kind.name)) {
                continue;
            }
            scenario = "P3 " + kind.name.toUtf8();
            const int most = int(bare.run(kind.most, {}, 1, true).firstInteger.value(0));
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
            std::vector<double> ours, floor;
            int rows = 0;
            for (int r = 0; r < std::max(3, rounds / 2); ++r) {
                window->setStateNormal();
                window->showChild();
                settle();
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
                const QByteArray sql = engineText(frmProdutos->SqlProdutos);
                floor.push_back(timeEngine([&] {
                    const BareEngine::Result first = bare.run(sql, {}, 1000, true);
                    engineDetails(first.firstInteger.isEmpty() ? 0 : int(first.firstInteger.front()));
                }));
            }
            report(QStringLiteral("P3 drill-down, %1 (%2 rows)").arg(kind.name).arg(rows), median(ours), median(floor),
                   1.2, QStringLiteral("bare loop: list's first block + details"));
            window->closeChild();
            settle();
        }
    }
}

// P5: small moves, with the skin and without it.
void benchSmallMoves(Session& s)
{
    const int rounds = s.rounds;
    BareEngine& bare = *s.bare;
    Query& produtos = *s.produtos;
    DBGrid* const grid = s.grid;
    BareWindow& floorWindow = *s.floorWindow;
    const std::vector<std::pair<QString, QString>>& allRows = s.allRows;
    const auto& engineDetails = s.engineDetails;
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

            // Down one row with details.
            scenario = "P5 down (" + tag.toUtf8() + ")";
            std::vector<double> ours, toolkit, engine;
            grid->setFocus();
            floorWindow.model.setRows(
                std::vector<std::pair<QString, QString>>(allRows.begin(), allRows.begin() + 1000));
            floorWindow.imitate(grid);
            floorWindow.moveTo(0);
            for (int i = 0; i < rounds * 2; ++i) {
                skin(withSkin);
                settle();
                ours.push_back(timeOurs([&] {
                    QTest::keyClick(grid, Qt::Key_Down);
                    settle();
                }));
                const int code = produtos.fieldInt(QStringLiteral("PRO_CODIGO"));
                if (withSkin) {
                    skin(false);
                }
                settle();
                toolkit.push_back(timeToolkit([&] {
                    QTest::keyClick(floorWindow.view, Qt::Key_Down);
                    settle();
                }));
                engine.push_back(timeEngine([&] { engineDetails(code); }));
            }
            reportSum(QStringLiteral("P5 down one row with details (%1)").arg(tag), ours, toolkit, engine,
                      QStringLiteral("QTableView"), QStringLiteral("details"));

            // "Todos os Produtos".
            scenario = "P5 Todos os Produtos (" + tag.toUtf8() + ")";
            ours.clear();
            toolkit.clear();
            engine.clear();
            auto* todos = child<QAbstractButton>(frmProdutos, "SpeedButton1");
            for (int i = 0; i < rounds; ++i) {
                skin(withSkin);
                settle();
                ours.push_back(timeOurs([&] {
                    QTest::mouseClick(todos, Qt::LeftButton);
                    settle();
                }));
                if (withSkin) {
                    skin(false);
                }
                settle();
                std::vector<std::pair<QString, QString>> block(allRows.begin(), allRows.begin() + 1000);
                toolkit.push_back(timeToolkit([&] {
                    floorWindow.model.setRows(std::move(block));
                    floorWindow.moveTo(0);
                    settle();
                }));
                engine.push_back(timeEngine([&] {
                    const BareEngine::Result first = bare.run(engineText(kAllProducts), {}, 1000, true);
                    engineDetails(int(first.firstInteger.front()));
                }));
            }
            reportSum(QStringLiteral("P5 \"Todos os Produtos\" (%1)").arg(tag), ours, toolkit, engine,
                      QStringLiteral("QTableView reset"), QStringLiteral("first block & details"));

            // One group move in the classification window.
            scenario = "P5 group move (" + tag.toUtf8() + ")";
            ours.clear();
            toolkit.clear();
            engine.clear();
            closingBoxes([] { frmPrincipal->Consul_ClassTeraExecute(); });
            skin(withSkin);
            settle();
            auto* groups = child<DBGrid>(frmClassTerapeutica, "grdLaboratorios");
            groups->setFocus();
            const int groupCount = DM->qrClassTera.fetchedRowCount();
            std::vector<std::pair<QString, QString>> groupRows;
            for (int g = 0; g < groupCount; ++g) {
                groupRows.emplace_back(DM->qrClassTera.text(g, 1), QString());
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
                const int code = DM->qrClassTera.fieldInt(QStringLiteral("GAT_CODIGO"));
                if (withSkin) {
                    skin(false);
                }
                settle();
                const BareEngine::Result subs = bare.execute(subgroups, code, -1, true);
                std::vector<std::pair<QString, QString>> subRows;
                for (const QString& s : subs.firstText) {
                    subRows.emplace_back(s, QString());
                }
                toolkit.push_back(timeToolkit([&] {
                    QTest::keyClick(floorWindow.view, down ? Qt::Key_Down : Qt::Key_Up);
                    floorWindow.secondModel.setRows(std::move(subRows));
                    settle();
                }));
                engine.push_back(timeEngine([&] { bare.execute(subgroups, code, -1); }));
            }
            reportSum(QStringLiteral("P5 group move, classification (%1)").arg(tag), ours, toolkit, engine,
                      QStringLiteral("two QTableViews"), QStringLiteral("subgroups"));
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

        // Enter on a scanned code in the products window: product, details and presentation painted. The
        // first code fetches the list up to its product; there is no floor, the figures are noted.
        scenario = "P6 scan and Enter";
        frmProdutos->SpeedButton1Click();
        frmProdutos->showChild();
        settle();
        std::vector<double> scans;
        for (int i = 0; i < rounds * 2; ++i) {
            search->blockSignals(true);
            search->setText(codes.firstText[(i * 37) % codes.rows]);
            search->blockSignals(false);
            settle();
            scans.push_back(timeOurs([&] {
                QTest::keyClick(search, Qt::Key_Return);
                settle();
            }));
        }
        note(QStringLiteral("P6 scanned code, Enter to painted: first %1 ms, median %2 ms, max %3 ms")
                 .arg(scans.front(), 0, 'f', 2)
                 .arg(median(scans), 0, 'f', 2)
                 .arg(percentile(scans, 100), 0, 'f', 2));
    }
}

} // namespace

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
    QDir().mkpath(config);
    {
        QFile ini(config + QStringLiteral("/Zelquimo.INI"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(folder).toUtf8());
        QFile login(config + QStringLiteral("/ZelquimoLogin.INI"));
        login.open(QIODevice::WriteOnly);
        login.write("[Conexao]\r\nUsuario=SYSDBA\r\n"); // the embedded engine needs no password
    }
    // As the program does: the engine's lock files in this user's runtime folder (under-x.sh gives each run
    // a private one), its child processes inheriting the setting.
    prepareEmbeddedEngine(config);
    int result = 0;
    try {
        std::printf("| scenario | ours ms | floor ms | ratio | target | verdict | floor\n");
        std::printf("|---|---|---|---|---|---|---\n");

        benchCharset(s);
        benchStartUp(s);

        // ---- The program's windows, in this process, as the program starts them.
        PaintCounter counter;
        app.installEventFilter(&counter);
        frmPrincipal = new TfrmPrincipal;
        Aparencia::prepara(app, frmPrincipal->Skin);
        DM = new TDM;
        // As the program does: every client call runs on the connection's thread while the window waits.
        DM->Conexao.setWaiter(std::make_shared<AguardeWaiter>());
        if (!DM->DataModuleCreate(frmPrincipal->Skin, s.config)) {
            throw std::runtime_error("cannot open the database");
        }
        frmPrincipal->showMaximized();
        settle();
        if (!frmProdutos) {
            frmPrincipal->Consul_ProdutosExecute();
        }
        settle();
        BareEngine bare(s.dbPath, s.charset);
        s.bare = &bare;
        const int details = bare.prepare(kDetails);
        // With a price list the presentations grid reads EAN, class and PMC (parameters: the PMC column, then
        // the product), and the floor runs that statement.
        Query& apresentacoes = frmProdutos->apresentacoes();
        const bool comPrecos = &apresentacoes != &DM->qrApresentacao;
        const int presentations =
            bare.prepare(comPrecos ? engineText(apresentacoes.sql().join(QStringLiteral("\r\n"))) : kPresentations);
        if (comPrecos) {
            ListaPrecos precos(DM->Conexao, DM->Transacao1);
            precos.carrega(DM->aliquotaPmc());
            bare.setParam(presentations, 0, precos.codigoAliquota());
            note(QStringLiteral("presentations grid: EAN, class and %1").arg(precos.tituloPmc()));
        }
        const int subgroups = bare.prepare(kSubgroups);
        s.subgroups = subgroups;
        s.engineDetails = [&bare, details, presentations, comPrecos](int code) {
            bare.execute(details, code, 1);
            if (comPrecos) {
                bare.setParam(presentations, 1, code);
                bare.execute(presentations, {}, -1);
            } else {
                bare.execute(presentations, code, -1);
            }
        };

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
        note(QStringLiteral("paint events seen: %1").arg(paints));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        result = 1;
    }
    delete DM;
    DM = nullptr;
    delete frmPrincipal;
    frmPrincipal = nullptr;
    QDir(config).removeRecursively();
    return result;
}
