/*
 * Checks which start of the program finds a running copy and where the socket goes, using real
 * sockets in a throwaway folder. init runs before each data row and points the two XDG variables
 * into that folder; cleanup drops both helper objects afterwards. The test methods set DISPLAY
 * before they construct a SingleInstance. One plays two starts of the program with two objects in
 * a single process, the other looks at the socket's path and at the mode and owner of its folder.
 */
#include "SingleInstance.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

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
    std::unique_ptr<ScopedEnvironment> m_environment;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSingleInstance::init()
{
    m_environment = std::make_unique<ScopedEnvironment>(
        std::initializer_list<const char*>{"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"});
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("run")));
    // Qt expects mode 0700 on a runtime folder and may warn about wider rights, and
    // socketInAPrivateFolder fails on such a warning.
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ScopedEnvironment::set("XDG_RUNTIME_DIR", m_dir->filePath(QStringLiteral("run")));
    ScopedEnvironment::set("XDG_CACHE_HOME", m_dir->filePath(QStringLiteral("cache")));
}

void TestSingleInstance::cleanup()
{
    m_environment.reset();
    m_dir.reset();
}

void TestSingleInstance::oneCopyPerUserAndDisplay_data()
{
    QTest::addColumn<QString>("running"); // the display of the copy that runs
    QTest::addColumn<QString>("started"); // the display of the later start
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("same display") << ":1"
                                  << ":1" << true;
    // The screen number takes no part in the match: ":1" and ":1.0" both mean display 1, so the
    // later start finds the first copy.
    QTest::newRow("same display, screen named") << ":1"
                                                << ":1.0" << true;
    QTest::newRow("a remote display, screen named") << "localhost:10.0"
                                                    << "localhost:10" << true;
    QTest::newRow("another display: a copy of its own") << ":1"
                                                        << ":2" << false;
    // The host part does count: "estacao:1" and ":1" share the number 1 but not the machine, so
    // the later start gets false.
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

    ScopedEnvironment::set("DISPLAY", running);
    SingleInstance first;
    // Nothing listens yet in the folder that init has just made, so the first object must get
    // false here.
    QVERIFY(!first.askRunningCopy());
    first.listen();

    // The first object stays in scope to the end of the method, so it is still listening when the
    // later one asks.
    ScopedEnvironment::set("DISPLAY", started);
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
        runtime = anotherUsersFolder(m_dir->path());
        QVERIFY(!runtime.isEmpty());
    }
    ScopedEnvironment::set("XDG_RUNTIME_DIR", runtime);
    ScopedEnvironment::set("DISPLAY", QStringLiteral(":7"));
    // This comes before the object is constructed, so a warning from its constructor fails the row
    // as well as one from listen.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("XDG_RUNTIME_DIR|runtime directory")));

    SingleInstance instance;
    instance.listen();

    const QString folder = m_dir->filePath(expectedFolder);
    QCOMPARE(QFileInfo(instance.serverName()).path(), folder);
    QVERIFY(QFileInfo(instance.serverName()).exists());
    // The mask keeps the group and other bits alone: 0700 leaves nothing and passes, while 0750
    // leaves read and execute for the group and fails.
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(QFileInfo(folder).ownerId(), ::getuid());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
