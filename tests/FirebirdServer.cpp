/*
 * Runs a private Firebird server as a child process under a temporary root folder. The first
 * start() fills that root with links to the package, a configuration and a security database made
 * by isql; each launch then points the server at the root through its environment and tries real
 * logins until one works. Port, password and root are shared by the configuration, the isql script
 * and the login, so they must stay the same for the object's life. Failures travel as text, an
 * empty string meaning success.
 */
#include "FirebirdServer.h"

#include "TestEnvironment.h"

#include <csignal>
#include <firebird/Interface.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// What the private root links or copies comes from here; where this folder does not exist,
// prepareRoot() stops at the character sets.
const char* const kPackageRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

// A short write counts as a failure. Empty content succeeds, since 0 bytes written equals its
// size.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Whether the server answers a login on its own security database.
QString tryAttach(const QString& database, const QString& password)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IStatus* raw = master->getStatus();
    // Turns an error status into an FbException, so the calls below need no check of their own.
    ThrowStatusWrapper status(raw);
    QString error;
    // Declared outside the try, so that it is disposed of after a failure too; still null if
    // getting the builder is what threw.
    IXpbBuilder* dpb = nullptr;
    IProvider* provider = master->getDispatcher();
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_password, password.toUtf8().constData());
        // Seconds for one attempt, so that a server that accepts the connection but stays silent
        // does not hold the caller.
        dpb->insertInt(&status, isc_dpb_connect_timeout, 5);
        IAttachment* attachment = provider->attachDatabase(&status, database.toUtf8().constData(),
                                                           dpb->getBufferLength(&status), dpb->getBuffer(&status));
        attachment->detach(&status);
    } catch (const FbException& e) {
        // Zeroed, and formatStatus() is given one byte less than its size, so the text ends in a
        // zero even when it is cut.
        char text[1024] = {};
        master->getUtilInterface()->formatStatus(text, sizeof text - 1, e.getStatus());
        error = QString::fromUtf8(text);
    }
    if (dpb) {
        dpb->dispose();
    }
    provider->release();
    raw->dispose();
    return error;
}

} // namespace

FirebirdServer::FirebirdServer(int port) : m_port(port)
{
    // A fresh password per server, handed to isql on its standard input only.
    const quint64 r = QRandomGenerator::system()->generate64();
    // Eight digits, padded with zeros: a remainder of 1234 gives "t00001234". With no quote in it,
    // it fits the SQL string in prepareRoot() as it is.
    m_password = QStringLiteral("t%1").arg(r % 100000000, 8, 10, QLatin1Char('0'));
}

FirebirdServer::~FirebirdServer()
{
    // Waits for the process, so the server has let go of its files before m_root, destroyed after
    // m_process, removes the folder.
    kill();
}

QString FirebirdServer::program()
{
    return QStringLiteral("/usr/sbin/firebird");
}

QString FirebirdServer::address(const QString& path) const
{
    // The path goes in last: each arg() works on the result of the one before, so a "%1" within
    // the path is left alone.
    return QStringLiteral("%1/%2:%3").arg(testLoopback()).arg(m_port).arg(path);
}

QString FirebirdServer::dataFolder() const
{
    // prepareRoot() creates it, so it exists only after the first start().
    return m_root.filePath(QStringLiteral("dados"));
}

QString FirebirdServer::prepareRoot()
{
    if (!m_root.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    const QDir root(m_root.path());
    // The package's files, except the configuration, which is our own.
    // The character-set module is copied: loaded through a link it does not find its character sets.
    const QDir packageIntl(QDir(QString::fromLatin1(kPackageRoot)).filePath(QStringLiteral("intl")));
    if (!root.mkpath(QStringLiteral("intl")) ||
        !QFile::copy(packageIntl.filePath(QStringLiteral("libfbintl.so")),
                     root.filePath(QStringLiteral("intl/libfbintl.so"))) ||
        !QFile::link(QFileInfo(packageIntl.filePath(QStringLiteral("fbintl.conf"))).canonicalFilePath(),
                     root.filePath(QStringLiteral("intl/fbintl.conf")))) {
        return QStringLiteral("cannot prepare the character sets");
    }
    // A name the package does not have is skipped; only a link that cannot be made is an error.
    for (const char* name : {"firebird.msg", "plugins", "lib", "UDF", "plugins.conf", "fbtrace.conf"}) {
        const QString target = QDir(QString::fromLatin1(kPackageRoot)).filePath(QLatin1String(name));
        if (QFile::exists(target) &&
            !QFile::link(QFileInfo(target).canonicalFilePath(), root.filePath(QLatin1String(name)))) {
            return QStringLiteral("cannot link %1").arg(target);
        }
    }
    const QString security = root.filePath(QStringLiteral("security3.fdb"));
    // The first arg() fills both %1, the second %2 and %3 together. Port 3051 gives
    // "RemoteServicePort = 3051" and "IpcName = ZELQUIMO_TESTE_3051", which keeps servers on
    // different ports apart.
    const QByteArray conf = QStringLiteral("RemoteBindAddress = %3\n"
                                           "RemoteServicePort = %1\n"
                                           "SecurityDatabase = %2\n"
                                           "ServerMode = Super\n"
                                           "AuthServer = Srp\n"
                                           "UserManager = Srp\n"
                                           "UdfAccess = None\n"
                                           "IpcName = ZELQUIMO_TESTE_%1\n")
                                .arg(m_port)
                                .arg(security, testLoopback())
                                .toUtf8();
    if (!writeFile(root.filePath(QStringLiteral("firebird.conf")), conf) ||
        !writeFile(root.filePath(QStringLiteral("databases.conf")), QByteArray()) || !root.mkpath("lock") ||
        !root.mkpath("dados")) {
        return QStringLiteral("cannot write the server's configuration");
    }

    // SYSDBA in the private security database, through the embedded engine under the same root.
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_root.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root.filePath(QStringLiteral("lock")));
    // Credentials left in the tester's environment would otherwise become isql's defaults.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    isql.setProcessEnvironment(env);
    // -b makes isql stop at the first error and tell it in its exit code, which is checked below.
    isql.start(QStringLiteral(ISQL_FB_PATH), {QStringLiteral("-q"), QStringLiteral("-b")});
    if (!isql.waitForStarted()) {
        return QStringLiteral("cannot start isql");
    }
    isql.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';\n"
                              "CREATE USER SYSDBA PASSWORD '%2' USING PLUGIN Srp;\n"
                              "COMMIT;\n")
                   .arg(security, m_password)
                   .toUtf8());
    // isql ends at the end of its input; left open, it would wait for more until the time below
    // runs out.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0) {
        return QStringLiteral("cannot create the security database: ") + QString::fromUtf8(isql.readAll());
    }
    // Set only after every step worked. The root then serves later starts, so databases and
    // password outlast a kill(), and copy() and link() never meet their own earlier files.
    m_prepared = true;
    return QString();
}

QString FirebirdServer::start()
{
    if (running()) {
        return QString();
    }
    if (!m_prepared) {
        const QString error = prepareRoot();
        if (!error.isEmpty()) {
            return error;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_root.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_root.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), m_root.path());
    m_process.setProcessEnvironment(env);
    // Both streams share one log, appended to so that a restart keeps the earlier output.
    m_process.setStandardOutputFile(m_root.filePath(QStringLiteral("servidor.log")), QIODevice::Append);
    m_process.setStandardErrorFile(m_root.filePath(QStringLiteral("servidor.log")), QIODevice::Append);
    // The server dies with the test, however the test ends.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(program(), {});
    if (!m_process.waitForStarted()) {
        return QStringLiteral("cannot start %1").arg(program());
    }
    return waitUntilReady();
}

QString FirebirdServer::waitUntilReady()
{
    // The server needs a moment to listen: try a login until it works, for at most half a minute.
    const QString security = address(m_root.filePath(QStringLiteral("security3.fdb")));
    QDeadlineTimer deadline(30000);
    QString error;
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            return QStringLiteral("the server ended at start");
        }
        error = tryAttach(security, m_password);
        if (error.isEmpty()) {
            return QString();
        }
        QThread::msleep(50);
    }
    return QStringLiteral("the server does not answer: ") + error;
}

void FirebirdServer::kill()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(pid_t(m_process.processId()), SIGCONT); // a stopped process still dies, but let it go cleanly
    m_process.kill();
    // Collects the ended process, which brings the state back to NotRunning and lets start()
    // launch again.
    m_process.waitForFinished(30000);
}

void FirebirdServer::pause()
{
    // Without a process processId() is 0, and ::kill() on 0 would signal the test's own process
    // group.
    if (running()) {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
    }
}

void FirebirdServer::resume()
{
    // A stopped process still counts as Running for QProcess, so a paused server passes this test.
    if (running()) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
    }
}
