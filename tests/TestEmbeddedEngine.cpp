/*
 * Checks which values prepareEmbeddedEngine() leaves in FIREBIRD_LOCK and FIREBIRD. init() unsets
 * the variables that could sway the outcome and makes a new scratch folder before a test or data
 * row runs; the test then lays out folders, files and variables, calls the function and reads the
 * environment back. No database is opened: the database files are empty and differ by presence,
 * place and permission bits. cleanup() then gives the process its own variables back.
 */
#include "EmbeddedEngine.h"
#include "Paths.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

class TestEmbeddedEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Qt Test pairs a slot with the "_data" slot of the same name and runs it once per row, so the
    // two must be renamed together.
    void lockFolderIsTheUsers_data();
    void lockFolderIsTheUsers();
    void sharedOpeningOnlyForADatabaseNobodyMayWrite_data();
    void sharedOpeningOnlyForADatabaseNobodyMayWrite();
    void unreadableConfigurationOpensTheDefaultWay();
    void theUsersOwnConfigurationDecides();

private:
    // A pointer, so that init() can start a new one for the next row and cleanup() can end it,
    // which is what puts the saved values back.
    std::unique_ptr<ScopedEnvironment> m_environment;
    // Renewed between rows: a folder left by one row, such as cache/zelquimo, would otherwise
    // satisfy the next one's check.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEmbeddedEngine::init()
{
    // The list type is spelled out because make_unique cannot deduce one from a bare braced list.
    // A variable that a test sets has to be named here, or its old value is not restored.
    m_environment = std::make_unique<ScopedEnvironment>(std::initializer_list<const char*>{
        "FIREBIRD", "FIREBIRD_LOCK", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"});
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestEmbeddedEngine::cleanup()
{
    // The variables go back first, so that none still names the scratch folder when it is deleted.
    m_environment.reset();
    m_dir.reset();
}

void TestEmbeddedEngine::lockFolderIsTheUsers_data()
{
    // Folders are relative to a scratch folder; "-" leaves the variable unset, "/..." is used as it is.
    QTest::addColumn<QString>("presetLock");
    // "other" is not a folder name: the test replaces it with the result of anotherUsersFolder().
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<QString>("cacheHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the session's runtime folder") << "-"
                                                  << "run"
                                                  << "cache"
                                                  << "run/zelquimo";
    QTest::newRow("no runtime folder: the cache folder") << "-"
                                                         << "-"
                                                         << "cache"
                                                         << "cache/zelquimo";
    QTest::newRow("a runtime folder that does not exist: the cache folder") << "-"
                                                                            << "/nonexistent/run"
                                                                            << "cache"
                                                                            << "cache/zelquimo";
    QTest::newRow("another user's runtime folder (su, sudo -u): the cache folder") << "-"
                                                                                   << "other"
                                                                                   << "cache"
                                                                                   << "cache/zelquimo";
    // The runtime folder is usable in this row, so only the preset value can explain the expected
    // result.
    QTest::newRow("a lock folder already set stays") << "/srv/locks"
                                                     << "run"
                                                     << "cache"
                                                     << "/srv/locks";
}

void TestEmbeddedEngine::lockFolderIsTheUsers()
{
    QFETCH(QString, presetLock);
    QFETCH(QString, runtimeDir);
    QFETCH(QString, cacheHome);
    QFETCH(QString, expected);
    const QDir scratch(m_dir->path());
    // absoluteFilePath() leaves an absolute path alone and puts the scratch folder before the
    // rest: "run/zelquimo" becomes <scratch>/run/zelquimo. "-" gives a null string, which
    // ScopedEnvironment::set() takes as unset.
    const auto place = [&](const QString& value) {
        return value == QLatin1String("-") ? QString() : scratch.absoluteFilePath(value);
    };
    // Only "run" is made beforehand. "cache" is not, so the rows that end in cache/zelquimo also
    // show that the missing parent folder gets created.
    QVERIFY(scratch.mkpath(QStringLiteral("run")));
    ScopedEnvironment::set("FIREBIRD_LOCK", place(presetLock));
    const QString runtime =
        runtimeDir == QLatin1String("other") ? anotherUsersFolder(m_dir->path()) : place(runtimeDir);
    // Empty is right only where the row asks for no runtime folder. For "other" it means that the
    // folder could not be made, and the row would silently repeat the "no runtime folder" case.
    QVERIFY(!runtime.isEmpty() || runtimeDir == QLatin1String("-"));
    ScopedEnvironment::set("XDG_RUNTIME_DIR", runtime);
    ScopedEnvironment::set("XDG_CACHE_HOME", place(cacheHome));

    prepareEmbeddedEngine(m_dir->path());

    const QString lock = qEnvironmentVariable("FIREBIRD_LOCK");
    QCOMPARE(lock, place(expected));
    // A preset folder is taken as it is and need not exist. One chosen by the function must exist
    // and be closed to group and others: 0700 passes, 0750 fails on the group's read and execute
    // bits.
    if (presetLock == QLatin1String("-")) {
        QVERIFY(QFileInfo(lock).isDir());
        QCOMPARE(QFile::permissions(lock) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }
}

void TestEmbeddedEngine::sharedOpeningOnlyForADatabaseNobodyMayWrite_data()
{
    QTest::addColumn<bool>("engineSettings"); // the folder "firebird" beside the executable, as installed
    QTest::addColumn<QString>("caminho");     // "data": the scratch data folder
    QTest::addColumn<int>("databaseMode");    // -1: no database file
    QTest::addColumn<QString>("presetFirebird");
    QTest::addColumn<bool>("shared");
    QTest::newRow("nobody may write the database: shared") << true << "data" << 0444 << QString() << true;
    QTest::newRow("readable by its owner only, nobody may write: shared")
        << true << "data" << 0400 << QString() << true;
    QTest::newRow("its owner may write: one process at a time") << true << "data" << 0644 << QString() << false;
    // One write bit in any of the three digits is enough to rule out sharing: 0464 gives it to the
    // group alone, 0446 in the next row to the others alone.
    QTest::newRow("its group may write: one process at a time") << true << "data" << 0464 << QString() << false;
    QTest::newRow("others may write: one process at a time") << true << "data" << 0446 << QString() << false;
    QTest::newRow("no engine settings beside the program") << false << "data" << 0444 << QString() << false;
    QTest::newRow("no database file") << true << "data" << -1 << QString() << false;
    // A read-only database file still lies in the scratch data folder, so this row shows that the
    // configured path decides, not a file that happens to be there.
    QTest::newRow("a server's database") << true << "servidor:/dados" << 0444 << QString() << false;
    QTest::newRow("engine settings already chosen stay") << true << "data" << 0444 << "/srv/fb" << false;
}

void TestEmbeddedEngine::sharedOpeningOnlyForADatabaseNobodyMayWrite()
{
    QFETCH(bool, engineSettings);
    QFETCH(QString, caminho);
    QFETCH(int, databaseMode);
    QFETCH(QString, presetFirebird);
    QFETCH(bool, shared);

    QDir scratch(m_dir->path());
    // The folder exe/firebird is made in every row, also where engineSettings is false: what
    // counts is the firebird.conf inside it.
    QVERIFY(scratch.mkpath(QStringLiteral("exe/firebird")) && scratch.mkpath(QStringLiteral("data")));
    const QString exe = scratch.filePath(QStringLiteral("exe"));
    if (engineSettings) {
        QFile conf(exe + QStringLiteral("/firebird/firebird.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
    }
    const QString data = scratch.filePath(QStringLiteral("data"));
    // "data" is replaced by the scratch folder's path; another value, such as "servidor:/dados",
    // is written as it stands.
    TestDatabase::writeConfig(exe, caminho == QLatin1String("data") ? data : caminho);
    if (databaseMode >= 0) {
        const QString database = data + QLatin1Char('/') + databaseFileName();
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Owner, group and others as octal digits, turned into Qt's flags.
        QFile::Permissions permissions;
        const QFile::Permission read[] = {QFile::ReadOwner, QFile::ReadGroup, QFile::ReadOther};
        const QFile::Permission write[] = {QFile::WriteOwner, QFile::WriteGroup, QFile::WriteOther};
        for (int who = 0; who < 3; ++who) {
            // The owner's digit is the leftmost, hence the shift of 6, 3 and 0 bits. 0464 gives 4,
            // 6 and 4: read for all three, write for the group.
            const int digit = (databaseMode >> (3 * (2 - who))) & 7;
            if (digit & 4) {
                permissions |= read[who];
            }
            if (digit & 2) {
                permissions |= write[who];
            }
        }
        // Set after the file is created and closed, since a user other than root could not open a
        // 0444 file for writing.
        QVERIFY(QFile::setPermissions(database, permissions));
    }
    // A null preset unsets the variable.
    ScopedEnvironment::set("FIREBIRD", presetFirebird);

    prepareEmbeddedEngine(exe);

    // When sharing is ruled out, the variable must be as it was before the call. An unset one
    // reads back as a null string, equal to the null preset.
    const QString expected = shared ? exe + QStringLiteral("/firebird") : presetFirebird;
    QCOMPARE(qEnvironmentVariable("FIREBIRD"), expected);
}

// A configuration that must not be read (here a FIFO, which would block a plain read) is left to the data
// module to report; the engine keeps its default opening, and nothing is thrown before the program starts.
void TestEmbeddedEngine::unreadableConfigurationOpensTheDefaultWay()
{
    QDir scratch(m_dir->path());
    QVERIFY(scratch.mkpath(QStringLiteral("exe/firebird")));
    const QString exe = scratch.filePath(QStringLiteral("exe"));
    QFile conf(exe + QStringLiteral("/firebird/firebird.conf"));
    // With the settings file in place, the configuration is the only thing left that can keep
    // FIREBIRD unset.
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Mode 0600 lets the owner read it, so permissions are not the obstacle. With no writer on the
    // other end, a plain open for reading would hang the test instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(exe + QStringLiteral("/Zelquimo.INI")).constData(), 0600), 0);
    ScopedEnvironment::set("FIREBIRD", QString());

    prepareEmbeddedEngine(exe);

    QCOMPARE(qEnvironmentVariable("FIREBIRD"), QString());
}

// The user's own Zelquimo.INI, not the one beside the program, names the database the decision is about.
void TestEmbeddedEngine::theUsersOwnConfigurationDecides()
{
    QDir scratch(m_dir->path());
    for (const char* folder : {"exe/firebird", "config/zelquimo", "sistema", "proprio"}) {
        QVERIFY(scratch.mkpath(QLatin1String(folder)));
    }
    const QString exe = scratch.filePath(QStringLiteral("exe"));
    QFile conf(exe + QStringLiteral("/firebird/firebird.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The two databases call for opposite answers: the owner may write the one in "sistema", which
    // leaves FIREBIRD unset, and nobody may write the one in "proprio", which sets it. The final
    // check therefore tells which configuration was read.
    const struct
    {
        const char* folder;
        QFile::Permissions permissions;
    } databases[] = {{"sistema", QFile::ReadOwner | QFile::WriteOwner}, {"proprio", QFile::ReadOwner}};
    for (const auto& database : databases) {
        QFile file(scratch.filePath(QLatin1String(database.folder) + QLatin1Char('/') + databaseFileName()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(database.permissions));
    }
    TestDatabase::writeConfig(exe, scratch.filePath(QStringLiteral("sistema")));
    TestDatabase::writeConfig(scratch.filePath(QStringLiteral("config/zelquimo")),
                              scratch.filePath(QStringLiteral("proprio")));
    // Makes config/zelquimo the user's configuration folder. Without it the test would depend on
    // the home folder of whoever runs it.
    ScopedEnvironment::set("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")));
    ScopedEnvironment::set("FIREBIRD", QString());

    prepareEmbeddedEngine(exe);

    QCOMPARE(qEnvironmentVariable("FIREBIRD"), exe + QStringLiteral("/firebird"));
}

// Starts a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestEmbeddedEngine)
#include "TestEmbeddedEngine.moc"
