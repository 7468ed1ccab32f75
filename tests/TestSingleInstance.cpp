#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

const char* const kVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};

void setOrUnset(const char* name, const QString& value)
{
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, QFile::encodeName(value));
    }
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneCopyPerUserAndDisplay_data();
    void oneCopyPerUserAndDisplay();
    void socketInAPrivateFolder_data();
    void socketInAPrivateFolder();

private:
    QMap<QByteArray, QByteArray> m_saved;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSingleInstance::init()
{
    for (const char* name : kVariables) {
        if (qEnvironmentVariableIsSet(name)) {
            m_saved[name] = qgetenv(name);
        }
        qunsetenv(name);
    }
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("run")));
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    setOrUnset("XDG_RUNTIME_DIR", m_dir->filePath(QStringLiteral("run")));
    setOrUnset("XDG_CACHE_HOME", m_dir->filePath(QStringLiteral("cache")));
}

void TestSingleInstance::cleanup()
{
    for (const char* name : kVariables) {
        if (m_saved.contains(name)) {
            qputenv(name, m_saved[name]);
        } else {
            qunsetenv(name);
        }
    }
    m_saved.clear();
    m_dir.reset();
}

void TestSingleInstance::oneCopyPerUserAndDisplay_data()
{
    QTest::addColumn<QString>("running"); // the display of the copy that runs
    QTest::addColumn<QString>("started"); // the display of the later start
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("same display") << ":1"
                                  << ":1" << true;
    QTest::newRow("same display, screen named") << ":1"
                                                << ":1.0" << true;
    QTest::newRow("a remote display, screen named") << "localhost:10.0"
                                                    << "localhost:10" << true;
    QTest::newRow("another display: a copy of its own") << ":1"
                                                        << ":2" << false;
    QTest::newRow("another machine's display of the same number") << "estacao:1"
                                                                  << ":1" << false;
}

// A later start hands over to the copy running on its own display only; another session of the same user
// runs a copy of its own.
void TestSingleInstance::oneCopyPerUserAndDisplay()
{
    QFETCH(QString, running);
    QFETCH(QString, started);
    QFETCH(bool, handedOver);

    setOrUnset("DISPLAY", running);
    SingleInstance first;
    QVERIFY(!first.askRunningCopy());
    first.listen();

    setOrUnset("DISPLAY", started);
    SingleInstance later;
    QCOMPARE(later.askRunningCopy(), handedOver);
}

void TestSingleInstance::socketInAPrivateFolder_data()
{
    QTest::addColumn<QString>("runtimeDir"); // "run": the user's own; "-": unset; "other": another user's
    QTest::addColumn<QString>("expectedFolder");
    QTest::newRow("the session's runtime folder") << "run"
                                                  << "run/zelquimo";
    QTest::newRow("no runtime folder: the cache folder") << "-"
                                                         << "cache/zelquimo";
    QTest::newRow("another user's runtime folder (su, sudo -u): the cache folder") << "other"
                                                                                   << "cache/zelquimo";
}

// The socket lies in a folder that only its user may enter, and Qt has nothing to say about the runtime folder.
void TestSingleInstance::socketInAPrivateFolder()
{
    QFETCH(QString, runtimeDir);
    QFETCH(QString, expectedFolder);
    QString runtime;
    if (runtimeDir == QLatin1String("run")) {
        runtime = m_dir->filePath(QStringLiteral("run"));
    } else if (runtimeDir == QLatin1String("other")) {
        // Root can hand a folder to another user; anyone else meets one in "/".
        runtime = QStringLiteral("/");
        if (::getuid() == 0) {
            runtime = m_dir->filePath(QStringLiteral("outro"));
            QVERIFY(QDir().mkpath(runtime));
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
        }
    }
    setOrUnset("XDG_RUNTIME_DIR", runtime);
    setOrUnset("DISPLAY", QStringLiteral(":7"));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("XDG_RUNTIME_DIR|runtime directory")));

    SingleInstance instance;
    instance.listen();

    const QString folder = m_dir->filePath(expectedFolder);
    QCOMPARE(QFileInfo(instance.serverName()).path(), folder);
    QVERIFY(QFileInfo(instance.serverName()).exists());
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(QFileInfo(folder).ownerId(), ::getuid());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
