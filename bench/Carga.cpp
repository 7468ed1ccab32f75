// A bounded load run: a private Firebird server on 127.0.0.1 and N clients that each do what a clerk does
// (reload the product list, search it by a prefix, read a product's details and presentations) for a fixed
// time. Reports actions per second and errors, then stops the server.
//
//   zelquimo-carga <data folder> [clients=20] [seconds=30] [port=3062]
//   zelquimo-carga --balcao <data folder> [clients=10] [samples=60] [port=3062]
//
// The second form times one workstation's keystroke and drill-down alone on the server, then again while the
// other clients each do one action a second, as counters do.

#include "DataModule.h"
#include "EmbeddedEngine.h"
#include "FirebirdServer.h"
#include "Paths.h"
#include "Query.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <thread>
#include <vector>

namespace {

// Built once before main runs and only read afterwards, so the client threads share it without a
// lock.
const QString kAllProducts = TDM::sqlProdutosCabecalho() + TDM::sqlProdutosOrdem();

// What the client threads of a load run share. The atomics are updated after each action, while
// the map and the sample vectors are touched only under the mutex, until main reads them once the
// threads are joined.
struct Totals
{
    std::atomic<long> actions{0};
    std::atomic<long> errors{0};
    std::atomic<long> slowestUs{0};
    std::mutex mutex;
    // Error text cut to 120 characters -> how often it came, so a failure that repeats takes one
    // line of the report.
    QMap<QString, int> messages;
    // Each kind's times in ms: the list reloaded, a search in it, a product's details and presentations.
    std::vector<double> kinds[3];
};

// Takes the nearest rank in a sorted copy, so the caller's samples keep their order. With 60
// samples, p 0.5 gives 29.5 + 0.5 = index 30, and p 0.99 gives 58.41 + 0.5, cut to index 58, the
// second largest. No samples give 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void reopen(Query& query, qint32 code)
{
    query.close();
    query.setParamInt(QStringLiteral("pCodProduto"), code);
    query.prepare();
    query.open();
}

// The body of one load thread. It has a data module of its own, hence its own connection, and
// shares only the totals. The deadline is looked at between actions, so the last action may end
// after it.
void client(int index, const QString& database, const QString& password, qint64 deadlineMs, Totals& totals)
{
    TDM dm;
    dm.Conexao.setDatabaseName(database);
    dm.Conexao.setLogin(QStringLiteral("SYSDBA"), password);
    // Unsigned arithmetic wraps by design: each client gets a different sequence, the same on
    // every run. The + 1 keeps client 0 from starting at zero.
    quint32 seed = 2654435761u * quint32(index + 1);
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    std::vector<double> kinds[3];
    while (clock.elapsed() < deadlineMs) {
        QElapsedTimer action;
        action.start();
        // The order matters: the list is opened first, then searched, then the details are read
        // for the row it stands on. A failed action still moves on to the next kind.
        const int kind = step++ % 3;
        try {
            switch (kind) {
            case 0:
                dm.qrProdutos.close();
                dm.qrProdutos.clearSql();
                dm.qrProdutos.addSql(kAllProducts);
                dm.qrProdutos.prepare();
                dm.qrProdutos.open();
                break;
            case 1: {
                seed = seed * 1103515245u + 12345u;
                // The letter comes from the upper half of the seed because the low bits of such a
                // generator repeat after a short period. A remainder of 2 gives C.
                const QString prefix = QString(QChar(u'A' + (seed >> 16) % 26));
                dm.qrProdutos.locate(QStringLiteral("pro_nome"), prefix);
                break;
            }
            default: {
                const qint32 code = dm.qrProdutos.fieldInt(QStringLiteral("PRO_CODIGO"));
                reopen(dm.qrDetalhesProd, code);
                reopen(dm.qrApresentacao, code);
                break;
            }
            }
            // Reached only when nothing was thrown, so actions and errors together make the number
            // of attempts.
            ++totals.actions;
        } catch (const std::exception& e) {
            ++totals.errors;
            const std::lock_guard<std::mutex> lock(totals.mutex);
            ++totals.messages[QString::fromUtf8(e.what()).left(120)];
        }
        // Failed actions are timed as well, so they count in the medians and in the slowest time.
        const long us = long(action.nsecsElapsed() / 1000);
        kinds[kind].push_back(double(us) / 1000.0);
        long slowest = totals.slowestUs.load();
        // Raises the shared maximum without a lock. When the exchange fails, slowest is reloaded
        // with the current value: with us at 900 and slowest at 500, another thread's 1200 makes
        // it fail, and the loop then ends because 900 is not greater.
        while (us > slowest && !totals.slowestUs.compare_exchange_weak(slowest, us)) {
        }
    }
    // The samples are gathered in the thread and merged once at the end, so that waiting for this
    // lock does not slow the actions.
    const std::lock_guard<std::mutex> lock(totals.mutex);
    for (int k = 0; k < 3; ++k) {
        totals.kinds[k].insert(totals.kinds[k].end(), kinds[k].begin(), kinds[k].end());
    }
}

// A workstation at a counter: the whole list fetched, as the products window keeps it, and a query of its own
// for the drill-downs, as the lookup windows replace the list's text.
class Balcao
{
public:
    Balcao(const QString& database, const QString& password) : m_drill(m_dm.Conexao, m_dm.Transacao1)
    {
        m_dm.Conexao.setDatabaseName(database);
        m_dm.Conexao.setLogin(QStringLiteral("SYSDBA"), password);
        m_dm.qrProdutos.setSql({kAllProducts});
        m_dm.qrProdutos.prepare();
        m_dm.qrProdutos.open();
        // Going to the last row makes the query fetch the whole list, which rows() and nameAt()
        // then count on.
        m_dm.qrProdutos.last();
        m_drill.setObjectName(QStringLiteral("qrDrill"));
    }

    int rows() const { return m_dm.qrProdutos.fetchedRowCount(); }
    // Moves the list's current row as a side effect, so a later down() goes on from there.
    QString nameAt(int row)
    {
        m_dm.qrProdutos.moveTo(row);
        return m_dm.qrProdutos.fieldText(QStringLiteral("PRO_NOME"));
    }

    /// A keystroke in "Localizar": the row located in the list, its details and presentations read.
    void keystroke(const QString& prefix)
    {
        m_dm.qrProdutos.locate(QStringLiteral("pro_nome"), prefix);
        details(m_dm.qrProdutos);
    }
    /// Down in the grid: the next row's details.
    void down()
    {
        // Past the last row it starts again at the first, so a workstation can go on for as long
        // as the run lasts.
        if (!m_dm.qrProdutos.next()) {
            m_dm.qrProdutos.moveTo(0);
        }
        details(m_dm.qrProdutos);
    }
    /// Enter on an ingredient: its products' first block, then the first one's details.
    void drillDown(qint32 ingredient)
    {
        m_drill.close();
        // The ingredient is written into the text, not bound as a parameter, so each call sets a
        // new statement and has to prepare it again. The main list is left on its row, since the
        // drill-down has its own query.
        m_drill.setSql({TDM::sqlProdutosCabecalho() +
                        QStringLiteral("Inner Join Produto_Sal on (Produto_Sal.psa_codigo_pro = produto.pro_codigo) "
                                       "Where (produto_sal.psa_codigo_sal = %1) ")
                            .arg(ingredient) +
                        TDM::sqlProdutosOrdem()});
        m_drill.prepare();
        m_drill.open();
        details(m_drill);
    }

private:
    // Reads the details and presentations for the current row of the given list, either the main
    // one or the drill-down. With an empty list nothing is read, and the two queries keep what
    // they had.
    void details(Query& list)
    {
        if (list.isEmpty()) {
            return;
        }
        const qint32 code = list.fieldInt(QStringLiteral("PRO_CODIGO"));
        for (Query* q : {&m_dm.qrDetalhesProd, &m_dm.qrApresentacao}) {
            q->setParamInt(QStringLiteral("pCodProduto"), code);
            q->prepare();
            // This is the query's own reopen, not the free function above.
            q->reopen();
        }
    }

    // Must stay declared before m_drill, which is constructed from its connection and transaction
    // and has to be destroyed before them.
    TDM m_dm;
    Query m_drill;
};

// Wall time of one call in milliseconds. An exception from the work passes through, so no sample
// is stored for it.
double msOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// The measured workstation's samples: keystrokes over names spread across the list, and drill-downs on the
// ingredient with the most products, a pause between them as a user makes.
void sampleBalcao(Balcao& balcao, qint32 ingredient, int samples, std::vector<double>& keys,
                  std::vector<double>& drills)
{
    const int rows = balcao.rows();
    for (int i = 0; i < samples; ++i) {
        // Multiplying by 7 jumps about the list instead of walking it. With 60 samples and 1001
        // rows, i = 1 gives 1000 * 7 / 59 = row 118, and i = 9 gives 63 % 60 = 3, so row 50. The
        // 64-bit product cannot overflow on a long list, and the max avoids dividing by zero for a
        // single sample. The name is read before the clock starts.
        const QString prefix =
            balcao.nameAt(int(qint64(rows - 1) * ((i * 7) % samples) / std::max(1, samples - 1))).left(4);
        keys.push_back(msOf([&] { balcao.keystroke(prefix); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        drills.push_back(msOf([&] { balcao.drillDown(ingredient); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Measures the same workstation twice, alone and then under load, and compares the medians.
// Returns 1 when the server does not start or anything throws, in this thread or in another
// workstation's; a ratio over the target does not change the result.
int runBalcao(const QString& database, int clients, int samples, int port)
{
    FirebirdServer server(port);
    const QString started = server.start();
    // start() answers with an error text; an empty one means that the server runs.
    if (!started.isEmpty()) {
        std::fprintf(stderr, "zelquimo-carga: %s\n", qPrintable(started));
        return 1;
    }
    const QString address = server.address(database);
    std::printf("Servidor Firebird próprio em 127.0.0.1/%d; 1 estação medida, depois com %d outras a uma ação "
                "por segundo\n",
                port, clients);
    std::fflush(stdout);
    int failures = 0;
    try {
        // Kept open through both phases, so the two sets of times come from the same connection
        // and differ by the load.
        Balcao measured(address, server.password());
        // The drill-down as the benchmark takes it: the ingredient with the most products; the others drill
        // down on every ingredient in turn.
        TDM probe;
        probe.Conexao.setDatabaseName(address);
        probe.Conexao.setLogin(QStringLiteral("SYSDBA"), server.password());
        Query q(probe.Conexao, probe.Transacao1);
        q.setSql({QStringLiteral("Select psa_codigo_sal, Count(*) As n From produto_sal Group By 1 Order By 2 Desc")});
        q.prepare();
        q.open();
        // The rows come ordered by descending count, so the first one is the ingredient with the
        // most products.
        const qint32 most = q.fieldInt(QStringLiteral("PSA_CODIGO_SAL"));
        QList<qint32> ingredients;
        for (bool more = !q.isEmpty(); more; more = q.next()) {
            ingredients << q.fieldInt(QStringLiteral("PSA_CODIGO_SAL"));
        }
        q.close();

        std::vector<double> idleKeys, idleDrills, busyKeys, busyDrills;
        sampleBalcao(measured, most, 5, idleKeys, idleDrills); // warm the caches, untimed
        // Drops the five warm-up samples of each kind, so that the medians rest on the second pass
        // alone.
        idleKeys.clear();
        idleDrills.clear();
        sampleBalcao(measured, most, samples, idleKeys, idleDrills);

        // The other counters: each one action a second (a search, the next row's details, a drill-down, in
        // turn), their seconds spread over the second.
        std::atomic<bool> stop{false};
        std::atomic<long> actions{0};
        std::atomic<long> errors{0};
        // Counts the workstations that have loaded their list or failed to, which is what the main
        // thread waits for before it measures.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            // The number c is copied because the loop changes it while the thread runs. The rest
            // is shared by reference and has to outlive the threads.
            threads.emplace_back([&, c] {
                try {
                    Balcao other(address, server.password());
                    ++ready;
                    // Spreads the start over a second: of 10 clients, number 3 waits 300 ms after
                    // its own list has loaded.
                    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000 * c / clients);
                    quint32 seed = 2654435761u * quint32(c + 1);
                    // The flag is read only here, so a thread that is asleep when it is set still
                    // does one more action.
                    for (int k = 0; !stop; ++k) {
                        std::this_thread::sleep_until(next);
                        // Counted from the due time and not from the end of the action, so the
                        // rate stays at one a second. After an action longer than a second, the
                        // next ones follow without a pause until the thread has caught up.
                        next += std::chrono::seconds(1);
                        seed = seed * 1103515245u + 12345u;
                        switch (k % 3) {
                        case 0:
                            other.keystroke(other.nameAt(int((seed >> 8) % quint32(other.rows()))).left(4));
                            break;
                        case 1:
                            other.down();
                            break;
                        default:
                            other.drillDown(ingredients.value(int((seed >> 8) % quint32(ingredients.size()))));
                            break;
                        }
                        ++actions;
                    }
                } catch (const std::exception& e) {
                    // An exception ends this workstation for good, so each one adds at most one
                    // error.
                    ++errors;
                    std::fprintf(stderr, "cliente %d: %s\n", c, e.what());
                    ++ready;
                }
            });
        }
        while (ready < clients) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Longer than the largest starting offset, which is under a second, so each of the others
        // has reached its first due time when the measuring starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Taken so that the reported rate covers only the measured interval, without the actions
        // done before it.
        const long before = actions.load();
        QElapsedTimer busy;
        busy.start();
        sampleBalcao(measured, most, samples, busyKeys, busyDrills);
        const double seconds = double(busy.elapsed()) / 1000.0;
        const long during = actions.load() - before;
        stop = true;
        // The joins come before the errors are read and before the variables the threads refer to
        // go away.
        for (std::thread& t : threads) {
            t.join();
        }
        failures = int(errors.load());

        const auto line = [](const char* what, const std::vector<double>& idle, const std::vector<double>& busy) {
            // The floor keeps an idle median of 0 from dividing by zero. Medians of 10 ms alone
            // and 11.5 ms with the others give 1.15 and PASS; 13 ms gives 1.30 and over.
            const double ratio = percentile(busy, 0.5) / std::max(1e-9, percentile(idle, 0.5));
            std::printf("| %s | %.2f (p99 %.2f) | %.2f (p99 %.2f) | %.2f | ≤ 1.20 | %s |\n", what,
                        percentile(idle, 0.5), percentile(idle, 0.99), percentile(busy, 0.5), percentile(busy, 0.99),
                        ratio, ratio <= 1.2 ? "PASS" : "over");
        };
        std::printf(
            "| ação da estação medida | sozinha ms | com as outras ms | razão das medianas | alvo | veredito |\n"
            "|---|---|---|---|---|---|\n");
        line("tecla em Localizar (localiza + detalhes)", idleKeys, busyKeys);
        line(qPrintable(QStringLiteral("drill-down, princípio ativo %1 (1.000 linhas + detalhes)").arg(most)),
             idleDrills, busyDrills);
        std::printf("  as outras %d estações: %.1f ações/s enquanto a medida media (%ld até o fim); erros: %d\n",
                    clients, double(during) / std::max(0.001, seconds), actions.load(), failures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelquimo-carga: %s\n", e.what());
        failures = 1;
    }
    // Outside the try, so the server is stopped after a failure too, and after the measured
    // workstation and the probe have been destroyed.
    server.kill();
    return failures == 0 ? 0 : 1;
}

} // namespace

// Chooses between the two forms by the first argument. The exit status is 2 for bad arguments, 1
// for a failed run and 0 for one without errors.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--balcao")) {
        const QString database = QFileInfo(args[2] + QLatin1Char('/') + databaseFileName()).absoluteFilePath();
        const int clients = args.size() > 3 ? args[3].toInt() : 10;
        const int samples = args.size() > 4 ? args[4].toInt() : 60;
        const int port = args.size() > 5 ? args[5].toInt() : 3062;
        // Zero other clients is accepted here: the waits then end at once, and the second phase
        // measures the workstation alone again.
        if (!QFileInfo::exists(database) || clients < 0 || samples < 1) {
            std::fprintf(stderr, "zelquimo-carga: no database at %s, or bad counts\n", qPrintable(database));
            return 2;
        }
        prepareEmbeddedEngine(QCoreApplication::applicationDirPath());
        return runBalcao(database, clients, samples, port);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zelquimo-carga <data folder> [clients=20] [seconds=30] [port=3062]\n");
        return 2;
    }
    const QString database = QFileInfo(args[1] + QLatin1Char('/') + databaseFileName()).absoluteFilePath();
    const int clients = args.size() > 2 ? args[2].toInt() : 20;
    const int seconds = args.size() > 3 ? args[3].toInt() : 30;
    const int port = args.size() > 4 ? args[4].toInt() : 3062;
    // toInt() turns text that is not a number into 0, so such a count is refused here as well.
    if (!QFileInfo::exists(database) || clients < 1 || seconds < 1 || seconds > 3600) {
        std::fprintf(stderr, "zelquimo-carga: no database at %s, or bad counts\n", qPrintable(database));
        return 2;
    }

    // The client library set up as the program sets it up, though every client here reaches the server.
    prepareEmbeddedEngine(QCoreApplication::applicationDirPath());

    FirebirdServer server(port);
    const QString started = server.start();
    if (!started.isEmpty()) {
        std::fprintf(stderr, "zelquimo-carga: %s\n", qPrintable(started));
        return 1;
    }
    std::printf("Servidor Firebird próprio em 127.0.0.1/%d; %d clientes por %d s\n", port, clients, seconds);
    std::fflush(stdout);

    Totals totals;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // The thread copies its arguments, so the totals go by std::ref: they hold atomics and a
        // mutex, which cannot be copied. Each client counts the time from its own start, 30 s
        // being passed as 30000 ms.
        threads.emplace_back(client, i, server.address(database), server.password(), qint64(seconds) * 1000,
                             std::ref(totals));
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The real time up to the last join, connecting and late last actions included, so the rate is
    // divided by this and not by the seconds asked for.
    const double elapsed = clock.elapsed() / 1000.0;
    server.kill();

    std::printf("ações: %ld em %.1f s = %.1f ações/s; erros: %ld; ação mais lenta: %.1f ms\n", totals.actions.load(),
                elapsed, totals.actions.load() / elapsed, totals.errors.load(), totals.slowestUs.load() / 1000.0);
    const char* names[3] = {"lista inteira", "busca na lista", "detalhes + apresentações"};
    // The threads are joined, so the samples are read without the lock. A p of 1.0 gives the last
    // index, the maximum.
    for (int k = 0; k < 3; ++k) {
        std::printf("  %s: mediana %.2f ms, p99 %.2f ms, máximo %.2f ms (%zu)\n", names[k],
                    percentile(totals.kinds[k], 0.5), percentile(totals.kinds[k], 0.99),
                    percentile(totals.kinds[k], 1.0), totals.kinds[k].size());
    }
    // The map is ordered by its key, so the messages come out by text and not by how often they
    // occurred.
    for (auto it = totals.messages.cbegin(); it != totals.messages.cend(); ++it) {
        std::printf("  %d x %s\n", it.value(), qPrintable(it.key()));
    }
    return totals.errors.load() == 0 ? 0 : 1;
}
