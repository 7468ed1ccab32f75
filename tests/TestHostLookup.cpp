#include "HostLookup.h"
#include "TestEnvironment.h"

#include <future>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool bindOver(const QString& file, const char* target)
{
    return ::mount(QFile::encodeName(file).constData(), target, nullptr, MS_BIND, nullptr) == 0;
}

QString resultName(HostLookup::Result result)
{
    switch (result) {
    case HostLookup::Result::Found:
        return QStringLiteral("Found");
    case HostLookup::Result::NotFound:
        return QStringLiteral("NotFound");
    case HostLookup::Result::TimedOut:
        return QStringLiteral("TimedOut");
    case HostLookup::Result::Cancelled:
        return QStringLiteral("Cancelled");
    }
    return QString();
}

// A resolver that answers only when released; the test releases it when it has seen what it needs, so no
// lookup waits on a clock. asked is set when the resolver begins.
struct Stalled
{
    std::promise<void> asked;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    HostLookup::Resolver resolver()
    {
        auto begun = std::make_shared<std::promise<void>>(std::move(asked));
        return [begun, released = released](const QString&) {
            begun->set_value();
            released.wait();
            return QStringList{testLoopback()};
        };
    }
};

// Far enough that only a broken lookup reaches it: it then ends with a result instead of hanging.
Clock::time_point guard()
{
    return Clock::now() + std::chrono::seconds(60);
}

} // namespace

// The name lookup of a connect: the numeric and /etc/hosts answers of the system's resolver, and the
// deadline and Cancelar around any resolver. No query leaves the machine: names come from a hosts file of
// the test's own, in a mount namespace of its own, with the name service told to read files only.
class TestHostLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void testIsNumeric_data();
    void testIsNumeric();
    void testSystemResolver_data();
    void testSystemResolver();
    void testResult_data();
    void testResult();
    void testDeadlinePassed();
    void testCancelWhileResolving();
    void testCancelBeforeLookup();

private:
    QTemporaryDir m_dir;
    QString m_noHostsFile; // why the hosts file of the test's own could not be put in place
};

void TestHostLookup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_noHostsFile = QStringLiteral("a private mount namespace is not permitted here (it needs root, as in CI)");
        return;
    }
    const QByteArray loopback = testLoopback().toLatin1();
    const QString hosts = m_dir.filePath(QStringLiteral("hosts"));
    const QString nsswitch = m_dir.filePath(QStringLiteral("nsswitch.conf"));
    const QString resolv = m_dir.filePath(QStringLiteral("resolv.conf"));
    // One name with an address of each family, the first listed twice.
    QVERIFY(writeFile(hosts, loopback + " servidor.zelquimo.test\n::1 servidor.zelquimo.test\n" + loopback +
                                 " servidor.zelquimo.test\n"));
    QVERIFY(writeFile(nsswitch, "hosts: files\n"));
    // Should the name service ask a server all the same, it would ask one that is not there, on loopback.
    QVERIFY(writeFile(resolv, "nameserver " + loopback + "\noptions timeout:1 attempts:1\n"));
    if (!bindOver(hosts, "/etc/hosts") || !bindOver(nsswitch, "/etc/nsswitch.conf") ||
        !bindOver(resolv, "/etc/resolv.conf")) {
        m_noHostsFile = QStringLiteral("/etc/hosts, /etc/nsswitch.conf or /etc/resolv.conf cannot be replaced here");
    }
}

void TestHostLookup::testIsNumeric_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("numeric");

    QTest::newRow("IPv4") << "127.0.0.1" << true;
    QTest::newRow("IPv6 loopback") << "::1" << true;
    QTest::newRow("IPv6 written out") << "fe80:0:0:0:0:0:0:1" << true;
    QTest::newRow("IPv4 inside IPv6") << "::ffff:127.0.0.1" << true;
    QTest::newRow("a name") << "servidor.zelquimo.test" << false;
    QTest::newRow("localhost is a name") << "localhost" << false;
    QTest::newRow("starts with digits") << "127.0.0.1.servidor" << false;
    QTest::newRow("with a port") << "127.0.0.1/3050" << false;
    QTest::newRow("empty") << "" << false;
}

void TestHostLookup::testIsNumeric()
{
    QFETCH(QString, host);
    QFETCH(bool, numeric);
    QCOMPARE(HostLookup::isNumeric(host), numeric);
}

void TestHostLookup::testSystemResolver_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("fromHostsFile");
    QTest::addColumn<QStringList>("addresses"); // in any order

    QTest::newRow("numeric IPv4") << "127.0.0.1" << false << QStringList{"127.0.0.1"};
    QTest::newRow("the test's loopback address") << testLoopback() << false << QStringList{testLoopback()};
    QTest::newRow("numeric IPv6") << "::1" << false << QStringList{"::1"};
    QTest::newRow("a name of both families, one listed twice")
        << "servidor.zelquimo.test" << true << QStringList{testLoopback(), "::1"};
    QTest::newRow("an unknown name") << "desconhecido.zelquimo.test" << true << QStringList();
}

// Each address once, as text the client takes.
void TestHostLookup::testSystemResolver()
{
    QFETCH(QString, host);
    QFETCH(bool, fromHostsFile);
    QFETCH(QStringList, addresses);
    if (fromHostsFile && !m_noHostsFile.isEmpty()) {
        QSKIP(qPrintable(m_noHostsFile));
    }
    QStringList found = HostLookup::systemResolver(host);
    found.sort();
    addresses.sort();
    QCOMPARE(found, addresses);
}

void TestHostLookup::testResult_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("found") << "servidor"
                           << "Found" << QStringList{testLoopback(), "::1"};
    QTest::newRow("an unknown name") << "outro"
                                     << "NotFound" << QStringList();
}

// The resolver's answer for the name asked, in its order.
void TestHostLookup::testResult()
{
    QFETCH(QString, host);
    QFETCH(QString, result);
    QFETCH(QStringList, addresses);

    HostLookup lookup([](const QString& name) {
        return name == QLatin1String("servidor") ? QStringList{testLoopback(), "::1"} : QStringList();
    });
    QStringList found;
    QCOMPARE(resultName(lookup.lookup(host, guard(), found)), result);
    QCOMPARE(found, addresses);
}

// A resolver that has not answered by the deadline: the lookup gives up, and says so rather than that the
// name is unknown.
void TestHostLookup::testDeadlinePassed()
{
    Stalled stalled;
    {
        HostLookup lookup(stalled.resolver());
        QStringList found;
        QCOMPARE(resultName(lookup.lookup("servidor", Clock::now(), found)), QStringLiteral("TimedOut"));
        QCOMPARE(found, QStringList());
    }
    // The resolver answers after the lookup and its object are gone.
    stalled.release.set_value();
}

// Cancelar from another thread ends a lookup whose resolver has not answered.
void TestHostLookup::testCancelWhileResolving()
{
    Stalled stalled;
    std::future<void> asked = stalled.asked.get_future();
    HostLookup lookup(stalled.resolver());
    QStringList found;
    std::future<HostLookup::Result> result =
        std::async(std::launch::async, [&] { return lookup.lookup("servidor", guard(), found); });
    asked.wait();
    lookup.cancel();
    QCOMPARE(resultName(result.get()), QStringLiteral("Cancelled"));
    QCOMPARE(found, QStringList());
    stalled.release.set_value();
}

// A Cancelar that comes before the lookup begins ends it all the same, even when the resolver would answer.
void TestHostLookup::testCancelBeforeLookup()
{
    HostLookup lookup([](const QString&) { return QStringList{testLoopback()}; });
    lookup.cancel();
    QStringList found;
    QCOMPARE(resultName(lookup.lookup("servidor", guard(), found)), QStringLiteral("Cancelled"));
    QCOMPARE(found, QStringList());
}

QTEST_GUILESS_MAIN(TestHostLookup)
#include "TestHostLookup.moc"
