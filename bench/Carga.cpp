// A bounded load run: a private Firebird server on 127.0.0.1 and N clients that each do what a clerk does
// (reload the product list, search it by a prefix, read a product's details and presentations) for a fixed
// time. Reports actions per second and errors, then stops the server.
//
//   zelquimo-carga <data folder> [clients=20] [seconds=30] [port=3062]

#include "DataModule.h"
#include "EmbeddedEngine.h"
#include "FirebirdServer.h"
#include "Paths.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <thread>
#include <vector>

namespace {

// Built once, before main, and only read afterwards, so the client threads can share it without a
// lock.
const QString kAllProducts = TDM::sqlProdutosCabecalho() + TDM::sqlProdutosOrdem();

// What all the clients add to. The counters are atomic and need no lock, while the map of messages
// may be touched only under the mutex as long as clients are running.
struct Totals
{
    std::atomic<long> actions{0};
    std::atomic<long> errors{0};
    std::atomic<long> slowestUs{0};
    std::mutex mutex;
    QMap<QString, int> messages;
};

// Runs a detail query again for another product: the old result is closed before the parameter
// changes, then the statement is prepared and opened.
void reopen(Query& query, qint32 code)
{
    query.close();
    query.setParamInt(QStringLiteral("pCodProduto"), code);
    query.prepare();
    query.open();
}

// Body of one client thread. It has its own data module, hence its own connection, and shares only
// totals. The deadline is looked at between actions, so an action begun just before it still runs
// to its end.
void client(int index, const QString& database, const QString& password, qint64 deadlineMs, Totals& totals)
{
    TDM dm;
    dm.Conexao.setDatabaseName(database);
    dm.Conexao.setLogin(QStringLiteral("SYSDBA"), password);
    // Index + 1 keeps the first client from starting at zero, and the odd multiplier gives each
    // index a different seed. The arithmetic wraps at 32 bits, and the same client draws the same
    // letters in every run.
    quint32 seed = 2654435761u * quint32(index + 1);
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < deadlineMs) {
        QElapsedTimer action;
        action.start();
        try {
            // The step advances before the action runs, so a failed action is not repeated at
            // once: the client goes on to the next kind. Steps 0, 1, 2, 3 are reload, search,
            // details, reload.
            switch (step++ % 3) {
            case 0:
                dm.qrProdutos.close();
                dm.qrProdutos.clearSql();
                dm.qrProdutos.addSql(kAllProducts);
                dm.qrProdutos.prepare();
                dm.qrProdutos.open();
                break;
            case 1: {
                seed = seed * 1103515245u + 12345u;
                // The letter comes from the high bits, since the low bits of such a generator
                // repeat quickly. A shifted value of 27 leaves 1 and gives "B".
                const QString prefix = QString(QChar(u'A' + (seed >> 16) % 26));
                dm.qrProdutos.locate(QStringLiteral("pro_nome"), prefix);
                break;
            }
            default: {
                // The product is whichever row the list stands on after the search of the step
                // before.
                const qint32 code = dm.qrProdutos.fieldInt(QStringLiteral("PRO_CODIGO"));
                reopen(dm.qrDetalhesProd, code);
                reopen(dm.qrApresentacao, code);
                break;
            }
            }
            // Reached only when nothing was thrown: an action counts either here or among the
            // errors, never in both.
            ++totals.actions;
        } catch (const std::exception& e) {
            ++totals.errors;
            const std::lock_guard<std::mutex> lock(totals.mutex);
            // Equal messages share one entry with a count. The cut at 120 characters keeps the
            // report's lines short.
            ++totals.messages[QString::fromUtf8(e.what()).left(120)];
        }
        const long us = long(action.nsecsElapsed() / 1000);
        long slowest = totals.slowestUs.load();
        // A failed exchange reloads slowest, so the loop ends as soon as another thread has stored
        // a longer time. With 900 in hand and 500 read, finding 1000 stored meanwhile stops it.
        while (us > slowest && !totals.slowestUs.compare_exchange_weak(slowest, us)) {
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zelquimo-carga <data folder> [clients=20] [seconds=30] [port=3062]\n");
        return 2;
    }
    const QString database = QFileInfo(args[1] + QLatin1Char('/') + databaseFileName()).absoluteFilePath();
    const int clients = args.size() > 2 ? args[2].toInt() : 20;
    const int seconds = args.size() > 3 ? args[3].toInt() : 30;
    const int port = args.size() > 4 ? args[4].toInt() : 3062;
    // Text that is not a number converts to 0, so it is refused here for the clients and the
    // seconds.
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
        // The thread copies its arguments, so totals goes by std::ref to reach the shared object.
        // The seconds are widened to 64 bits before the multiplication.
        threads.emplace_back(client, i, server.address(database), server.password(), qint64(seconds) * 1000,
                             std::ref(totals));
    }
    // Every client must have ended before the server is stopped, or their last actions would be
    // counted as errors. After the joins totals can be read without the lock.
    for (std::thread& t : threads) {
        t.join();
    }
    // Measured up to the end of the last client, so actions that overran the deadline are divided
    // by the time they really took.
    const double elapsed = clock.elapsed() / 1000.0;
    server.kill();

    std::printf("ações: %ld em %.1f s = %.1f ações/s; erros: %ld; ação mais lenta: %.1f ms\n", totals.actions.load(),
                elapsed, totals.actions.load() / elapsed, totals.errors.load(), totals.slowestUs.load() / 1000.0);
    for (auto it = totals.messages.cbegin(); it != totals.messages.cend(); ++it) {
        std::printf("  %d x %s\n", it.value(), qPrintable(it.key()));
    }
    return totals.errors.load() == 0 ? 0 : 1;
}
