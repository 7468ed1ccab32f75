#include "DataModule.h"
#include "SkinData.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// The connect's time limit against the system's own resolver: in a mount namespace of the test's own, the
// resolver's configuration names a name server on a loopback address that reads every query and never
// answers, and lets the resolver wait 30 seconds for each of two rounds.
class TestResolvedor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectTimeLimitCoversTheNameLookup_data();
    void connectTimeLimitCoversTheNameLookup();

private:
    /// Queries that reached the silent name server so far.
    int queriesReceived();

    QTemporaryDir m_dir;
    int m_nameServer = -1;
    int m_queries = 0;
};

void TestResolvedor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        QSKIP("a private mount namespace is not permitted here (it needs root, as in CI)");
    }
    const QString conf = m_dir.filePath("resolv.conf");
    const QByteArray resolver = testLoopback().toLatin1();
    QVERIFY(writeFile(conf, "nameserver " + resolver + "\noptions timeout:30 attempts:2\n"));
    if (::mount(QFile::encodeName(conf).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        QSKIP("/etc/resolv.conf cannot be replaced in this namespace");
    }
    m_nameServer = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    QCOMPARE(::inet_pton(AF_INET, resolver.constData(), &address.sin_addr), 1);
    if (::bind(m_nameServer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        QSKIP("port 53 of a loopback address cannot be taken here");
    }
}

void TestResolvedor::cleanupTestCase()
{
    if (m_nameServer >= 0) {
        ::close(m_nameServer);
    }
}

int TestResolvedor::queriesReceived()
{
    char query[512];
    while (::recv(m_nameServer, query, sizeof query, 0) > 0) {
        ++m_queries;
    }
    return m_queries;
}

void TestResolvedor::connectTimeLimitCoversTheNameLookup_data()
{
    QTest::addColumn<QString>("caminho");
    QTest::newRow("host/port:path") << "servidor.zelquimo.test/3050:/srv/zelquimo";
    QTest::newRow("the engine's URL form") << "inet://servidor.zelquimo.test:3050/srv/zelquimo";
}

void TestResolvedor::connectTimeLimitCoversTheNameLookup()
{
    QFETCH(QString, caminho);
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(TestDatabase::writeConfig(exe.path(), caminho, QStringLiteral("[Conexao]\r\nTempoConexao=1\r\n")));
    const int before = queriesReceived();
    QVERIFY(TestDatabase::writeLogin(exe.path(), QStringLiteral("SYSDBA"), QStringLiteral("x")));

    TDM dm;
    TSkinData skin;
    QVERIFY(!dm.DataModuleCreate(skin, exe.path()));
    QCOMPARE(dm.openFailureReason(), QString("O nome do servidor não pôde ser resolvido: servidor.zelquimo.test"));
    // The resolver was asked, and the program had given up before the resolver's own first wait ran out:
    // only the first round of queries (one per address family) had been sent.
    const int queries = queriesReceived() - before;
    QVERIFY2(queries >= 1 && queries <= 2, qPrintable(QString::number(queries)));
}

QTEST_GUILESS_MAIN(TestResolvedor)
#include "TestResolvedor.moc"
