#include "ConnectionThread.h"

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <QStringList>
#include <QTest>
#include <thread>

// The connection's thread, on plain calls that note when they run. Its rules, and the case that pins each:
// 1. the user's calls go before the background calls queued, each kind in the order it came: testUserCallsFirst;
// 2. while the background is held no background step starts, the user's calls run, the release lets the
//    background go on: testHold;
// 3. a background call still queued, or queued again between its steps, can be withdrawn and then never runs:
//    testWithdraw, testWithdrawBetweenSteps;
// 4. a step running when a user's call comes is told to end, and goes on after that call: testStepEndsForUserCall;
//    stopSteps() ends the call after its step: testStopSteps;
// 5. the end lets the user's calls already handed over finish, and runs no background call left: testEnd.
// Every wait here is for a call to end or for a call's own signal, never for a time.

namespace {

// What the calls did, in the order the connection's thread did it.
class Log
{
public:
    void add(const QString& entry)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries << entry;
    }
    QStringList take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_entries, {});
    }

private:
    std::mutex m_mutex;
    QStringList m_entries;
};

std::shared_ptr<ConnectionCall> makeCall(std::function<void()> work)
{
    return std::make_shared<ConnectionCall>(std::move(work), nullptr, ConnectionCall::Kind::Ordinary);
}

std::shared_ptr<ConnectionCall> logging(Log& log, const QString& name)
{
    return makeCall([&log, name] { log.add(name); });
}

// Keeps the connection's thread until it is opened, so that what is queued meanwhile meets one decision of the
// thread's. Opened at the latest when it goes: a failed case still ends.
class Gate
{
public:
    Gate() : m_state(std::make_shared<State>()) { m_state->opened = m_state->open.get_future().share(); }
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    /// A call that passes the gate.
    std::shared_ptr<ConnectionCall> call()
    {
        return makeCall([state = m_state] { pass(*state); });
    }
    /// Inside a call: tells that it has come, then waits for the gate to open.
    void pass() { pass(*m_state); }
    void waitBegan() { m_state->began.get_future().wait(); }
    void open()
    {
        if (!m_state->isOpen.exchange(true)) {
            m_state->open.set_value();
        }
    }

private:
    struct State
    {
        std::promise<void> began;
        std::promise<void> open;
        std::shared_future<void> opened;
        std::atomic<bool> isOpen{false};
    };
    static void pass(State& state)
    {
        state.began.set_value();
        state.opened.wait();
    }
    std::shared_ptr<State> m_state;
};

// A background step that reads "rows" until the thread tells it to end, as a block read's step does. A case
// that fails leaves early: its steps end then too, so that the thread's end does not wait for them.
class Steps
{
public:
    explicit Steps(const ConnectionThread& thread) : m_thread(thread) {}
    ~Steps() { m_left = true; }
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

    void readUntilTold() const
    {
        while (!m_thread.backgroundShouldYield() && !m_left) {
            std::this_thread::yield();
        }
    }

private:
    const ConnectionThread& m_thread;
    std::atomic<bool> m_left{false};
};

} // namespace

class TestConnectionThread : public QObject
{
    Q_OBJECT

private slots:
    void testUserCallsFirst_data();
    void testUserCallsFirst();
    void testHold();
    void testWithdraw();
    void testWithdrawBetweenSteps();
    void testStepEndsForUserCall();
    void testStopSteps();
    void testEnd();
};

void TestConnectionThread::testUserCallsFirst_data()
{
    QTest::addColumn<QStringList>(
        "queued"); // handed over in this order while the thread is busy: u… user, b… background
    QTest::addColumn<QStringList>("ran");

    QTest::newRow("background queued first") << QStringList{"b1", "u1"} << QStringList{"u1", "b1"};
    QTest::newRow("interleaved") << QStringList{"b1", "u1", "b2", "u2"} << QStringList{"u1", "u2", "b1", "b2"};
    QTest::newRow("user's calls in their order") << QStringList{"u1", "u2", "u3"} << QStringList{"u1", "u2", "u3"};
    QTest::newRow("background calls in their order") << QStringList{"b1", "b2", "b3"} << QStringList{"b1", "b2", "b3"};
}

void TestConnectionThread::testUserCallsFirst()
{
    QFETCH(QStringList, queued);
    QFETCH(QStringList, ran);

    Log log;
    ConnectionThread thread;
    Gate gate;
    thread.start(gate.call());
    gate.waitBegan();
    std::vector<std::shared_ptr<ConnectionCall>> calls;
    quint64 background = 0;
    for (const QString& name : queued) {
        calls.push_back(logging(log, name));
        if (name.startsWith(QLatin1Char('u'))) {
            thread.start(calls.back());
        } else {
            thread.startInBackground(calls.back());
            ++background;
        }
    }
    QCOMPARE(thread.backgroundCallsStarted(), quint64(0));
    gate.open();
    for (const auto& call : calls) {
        QVERIFY(call->waitFinished(-1));
    }
    QCOMPARE(log.take(), ran);
    QCOMPARE(thread.backgroundCallsStarted(), background);
}

// The moment a step ends the thread decides what comes next, while this case is on its way to hand over its call;
// each round gives a thread that ignored the hold another such moment.
void TestConnectionThread::testHold()
{
    constexpr int kRounds = 10;
    struct Round
    {
        std::promise<void> stepRunning;
        std::promise<void> stepEnded;
        int steps = 0; // on the connection's thread
    };
    // What the calls share outlives the thread: a failed case leaves with a step running or queued.
    Log log;
    std::atomic<bool> held{false};
    std::atomic<int> startedWhileHeld{0};
    std::deque<Round> rounds;
    ConnectionThread thread;
    const Steps rows(thread);
    for (int i = 0; i < kRounds; ++i) {
        Round& round = rounds.emplace_back();
        const auto stepped = makeCall([&] {
            ++round.steps;
            if (held) {
                ++startedWhileHeld;
            }
            log.add(QStringLiteral("step %1").arg(round.steps));
            if (round.steps == 1) {
                round.stepRunning.set_value();
                rows.readUntilTold();
            }
        });
        stepped->setMore([&] {
            if (round.steps == 1) {
                round.stepEnded.set_value();
            }
            return round.steps < 2;
        });
        thread.startInBackground(stepped);
        round.stepRunning.get_future().wait();
        QVERIFY(!thread.backgroundShouldYield());

        held = true;
        thread.holdBackground(true);
        QVERIFY(thread.backgroundShouldYield());
        // The running step ends and is queued again; held, it does not go on.
        round.stepEnded.get_future().wait();
        const auto user = logging(log, QStringLiteral("user"));
        thread.start(user);
        QVERIFY(user->waitFinished(-1));
        const auto later = makeCall([&] {
            if (held) {
                ++startedWhileHeld;
            }
            log.add(QStringLiteral("later"));
        });
        thread.startInBackground(later);
        const auto user2 = logging(log, QStringLiteral("user 2"));
        thread.start(user2);
        QVERIFY(user2->waitFinished(-1));
        QCOMPARE(log.take(), (QStringList{"step 1", "user", "user 2"}));
        QCOMPARE(thread.backgroundCallsStarted(), quint64(3 * i + 1));
        QVERIFY(thread.hasBackground());
        QVERIFY(thread.backgroundShouldYield());

        held = false;
        thread.holdBackground(false);
        QVERIFY(!thread.backgroundShouldYield());
        QVERIFY(stepped->waitFinished(-1));
        QVERIFY(later->waitFinished(-1));
        QCOMPARE(startedWhileHeld.load(), 0);
        QCOMPARE(log.take(), (QStringList{"step 2", "later"}));
        QCOMPARE(thread.backgroundCallsStarted(), quint64(3 * i + 3));
    }
}

void TestConnectionThread::testWithdraw()
{
    Log log;
    ConnectionThread thread;
    {
        Gate gate;
        thread.start(gate.call());
        gate.waitBegan();
        const auto first = logging(log, QStringLiteral("first"));
        const auto second = logging(log, QStringLiteral("second"));
        const auto third = logging(log, QStringLiteral("third"));
        for (const auto& call : {first, second, third}) {
            thread.startInBackground(call);
        }
        QVERIFY(thread.withdraw(second));
        QVERIFY(!thread.withdraw(second)); // no longer queued
        QVERIFY(!thread.withdraw(logging(log, QStringLiteral("never handed over"))));
        QVERIFY(thread.hasBackground());
        gate.open();
        QVERIFY(first->waitFinished(-1));
        QVERIFY(third->waitFinished(-1));
        QVERIFY(!thread.withdraw(first)); // it has run
        QVERIFY(!second->waitFinished(0));
        QCOMPARE(log.take(), (QStringList{"first", "third"}));
        QCOMPARE(thread.backgroundCallsStarted(), quint64(2));
    }

    // Withdrawn, the last background call leaves none behind.
    {
        Gate gate;
        thread.start(gate.call());
        gate.waitBegan();
        const auto only = logging(log, QStringLiteral("only"));
        thread.startInBackground(only);
        QVERIFY(thread.hasBackground());
        QVERIFY(thread.withdraw(only));
        QVERIFY(!thread.hasBackground());
    }
}

// A call done in steps is queued again between them: withdrawn then, its next step never runs.
void TestConnectionThread::testWithdrawBetweenSteps()
{
    Log log;
    std::promise<void> stepRunning;
    int steps = 0;
    ConnectionThread thread;
    const Steps rows(thread);
    const auto stepped = makeCall([&] {
        log.add(QStringLiteral("step %1").arg(++steps));
        if (steps == 1) {
            stepRunning.set_value();
            rows.readUntilTold();
        }
    });
    stepped->setMore([] { return true; });
    thread.startInBackground(stepped);
    stepRunning.get_future().wait();
    QVERIFY(!thread.withdraw(stepped)); // running
    // The user's call ends the step, which is queued again before the call runs; held, it stays queued.
    thread.holdBackground(true);
    const auto user = logging(log, QStringLiteral("user"));
    thread.start(user);
    QVERIFY(user->waitFinished(-1));
    QVERIFY(thread.withdraw(stepped));
    QVERIFY(!thread.hasBackground());
    thread.holdBackground(false);
    const auto after = logging(log, QStringLiteral("after"));
    thread.start(after);
    QVERIFY(after->waitFinished(-1));
    QCOMPARE(log.take(), (QStringList{"step 1", "user", "after"}));
    QVERIFY(!stepped->waitFinished(0));
    QCOMPARE(thread.backgroundCallsStarted(), quint64(1));
}

void TestConnectionThread::testStepEndsForUserCall()
{
    Log log;
    std::promise<void> stepRunning;
    int steps = 0;
    ConnectionThread thread;
    const Steps rows(thread);
    const auto stepped = makeCall([&] {
        log.add(QStringLiteral("step %1").arg(++steps));
        if (steps == 1) {
            stepRunning.set_value();
            rows.readUntilTold();
            log.add(QStringLiteral("step 1 told to end"));
        }
    });
    stepped->setMore([&] { return steps < 2; });
    thread.startInBackground(stepped);
    stepRunning.get_future().wait();
    QVERIFY(!thread.backgroundShouldYield());

    const auto user = logging(log, QStringLiteral("user"));
    thread.start(user);
    QVERIFY(user->waitFinished(-1));
    // Nothing waits any more, nothing holds: a step may read on.
    QVERIFY(!thread.backgroundShouldYield());
    QVERIFY(stepped->waitFinished(-1));
    QCOMPARE(log.take(), (QStringList{"step 1", "step 1 told to end", "user", "step 2"}));
    QCOMPARE(thread.backgroundCallsStarted(), quint64(2));
}

void TestConnectionThread::testStopSteps()
{
    Log log;
    std::atomic<int> asked{0};
    int steps = 0;
    bool notified = false;
    ConnectionThread thread;
    Gate gate;
    const auto stepped = makeCall([&] {
        log.add(QStringLiteral("step %1").arg(++steps));
        if (steps == 1) {
            gate.pass();
        }
    });
    stepped->setMore([&] {
        ++asked;
        return true;
    });
    stepped->onFinished([&] { notified = true; });
    thread.startInBackground(stepped);
    gate.waitBegan();
    stepped->stopSteps();
    gate.open();
    QVERIFY(stepped->waitFinished(-1));
    QVERIFY(notified);
    QVERIFY(!stepped->error());
    QCOMPARE(asked.load(), 0);
    const auto barrier = logging(log, QStringLiteral("user"));
    thread.start(barrier);
    QVERIFY(barrier->waitFinished(-1));
    QCOMPARE(log.take(), (QStringList{"step 1", "user"}));
    QVERIFY(!thread.hasBackground());
}

void TestConnectionThread::testEnd()
{
    Log log;
    auto thread = std::make_unique<ConnectionThread>();
    Gate gate;
    const auto running = gate.call();
    thread->start(running);
    gate.waitBegan();
    const auto waiting = logging(log, QStringLiteral("waiting"));
    thread->start(waiting);
    thread->holdBackground(true);
    const auto background = logging(log, QStringLiteral("background"));
    thread->startInBackground(background);

    // The end comes while one call runs and another waits for it.
    std::promise<void> ending;
    std::thread ender([&] {
        ending.set_value();
        thread.reset();
    });
    ending.get_future().wait();
    gate.open();
    ender.join();

    QVERIFY(running->waitFinished(0));
    QVERIFY(waiting->waitFinished(0));
    QVERIFY(!background->waitFinished(0));
    QCOMPARE(log.take(), QStringList{"waiting"});
}

QTEST_GUILESS_MAIN(TestConnectionThread)
#include "TestConnectionThread.moc"
