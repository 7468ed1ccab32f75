#include "DataModule.h"
#include "SkinData.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The installed program reads its INI files through links in its own folder to the files under the system's
// configuration folder. When the login file is missing, the one to create is where the link leads: that is
// what the program names. A login file that is there is named as the program read it.
class TestLoginInstalado : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aMissingLoginIsNamedWhereTheLinkLeads_data();
    void aMissingLoginIsNamedWhereTheLinkLeads();

private:
    QTemporaryDir m_dir;
};

void TestLoginInstalado::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("dados"));
    const QString built = TestDatabase::create(m_dir.filePath("dados/mxskin99.skn"), QString());
    QVERIFY2(built.isEmpty(), qPrintable(built));
}

void TestLoginInstalado::aMissingLoginIsNamedWhereTheLinkLeads_data()
{
    QTest::addColumn<QByteArray>("login"); // null: the link leads nowhere
    QTest::addColumn<QString>("note");     // %c: the configuration folder, %p: the program's
    QTest::newRow("the login file removed")
        << QByteArray()
        << "Não há arquivo de login (%c/ZelquimoLogin.INI): o programa entrou com o usuário do sistema.";
    QTest::newRow("a login file") << QByteArray("[Conexao]\r\nUsuario=SYSDBA\r\n")
                                  << "Usuário: SYSDBA, de %p/ZelquimoLogin.INI.";
}

void TestLoginInstalado::aMissingLoginIsNamedWhereTheLinkLeads()
{
    QFETCH(QByteArray, login);
    QFETCH(QString, note);
    QTemporaryDir program;
    QTemporaryDir config;
    QVERIFY(program.isValid() && config.isValid());
    QVERIFY(TestDatabase::writeConfig(program.path(), m_dir.filePath("dados")));
    if (!login.isNull()) {
        QFile file(config.filePath("ZelquimoLogin.INI"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(login) == login.size());
    }
    QVERIFY(QFile::link(config.filePath("ZelquimoLogin.INI"), program.filePath("ZelquimoLogin.INI")));
    TDM dm;
    TSkinData skin;
    QVERIFY(dm.DataModuleCreate(skin, program.path()));
    QCOMPARE(dm.loginNote(), QString(note).replace("%c", config.path()).replace("%p", program.path()));
}

QTEST_GUILESS_MAIN(TestLoginInstalado)
#include "TestLoginInstalado.moc"
