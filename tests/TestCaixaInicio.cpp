#include "DataModule.h"
#include "DBGrid.h"
#include "Inicio.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Principal.h"
#include "Produtos.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// The box of a start that could not open the database: under its fixed sentence, the reason and the file it
// names.
class TestCaixaInicio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theBoxSaysWhyWithThePathWhole();
    void whatTheSettingsHoldWrongIsShownOnce_data();
    void whatTheSettingsHoldWrongIsShownOnce();
    void someoneElsesLoginOthersMayReadIsNoBox();
    void anInvalidRateIsSaidByThePriceColumn_data();
    void anInvalidRateIsSaidByThePriceColumn();
    void aStopAtTheStartSaysTheSettingsToo();
    void aPathThatNamesNoFileIsSaidAlone_data();
    void aPathThatNamesNoFileIsSaidAlone();

private:
    QTemporaryDir m_dados;
    QTemporaryDir m_precos; // a database with the price list
};

void TestCaixaInicio::initTestCase()
{
    QVERIFY(m_dados.isValid());
    const QString built = TestDatabase::create(m_dados.filePath(databaseFileName()), QString());
    QVERIFY2(built.isEmpty(), qPrintable(built));
    QVERIFY(m_precos.isValid());
    const QString lista =
        TestDatabase::create(m_precos.filePath(databaseFileName()),
                             QStringLiteral("INSERT INTO lista_preco VALUES ('lista.xlsx', '2026-12-08');\n"
                                            "INSERT INTO lista_aliquota VALUES (1, '18', 18, 0);\n"));
    QVERIFY2(lista.isEmpty(), qPrintable(lista));
}

void TestCaixaInicio::theBoxSaysWhyWithThePathWhole()
{
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    // Hyphens and slashes, where a line may otherwise break.
    const QString folder = exe.filePath(QStringLiteral("dados-da-farmacia/copia-de-seguranca/base-de-2024"));
    QVERIFY(TestDatabase::writeConfig(exe.path(), folder));

    MessageBoxWatcher boxes;
    QString reason;
    boxes.whileOpen = [&](QMessageBox* box) { reason = box->informativeText(); };
    {
        Inicio inicio(*qApp);
        QVERIFY(!inicio.abreBanco(exe.path()));
    }

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Erro!"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erro ao abrir banco de dados"));
    // The reason's words, then the file it names on a line of its own, whole in the details (how that line is
    // shown when too wide is TestPrincipal::startUpBoxCopiesThePathClean's).
    const QString path = folder + QStringLiteral("/mxskin99.skn");
    QCOMPARE(reason.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Arquivo não encontrado:"));
    QCOMPARE(reason.count(QLatin1Char('\n')), 1);
    QCOMPARE(boxes.boxes[0].details.section(QLatin1Char('\n'), 0, 0), path);
}

void TestCaixaInicio::whatTheSettingsHoldWrongIsShownOnce_data()
{
    QTest::addColumn<QString>("more");     // further sections of Zelquimo.INI
    QTest::addColumn<QString>("password"); // null: no Senha
    QTest::addColumn<int>("loginMode");
    QTest::addColumn<QString>("said"); // %c: Zelquimo.INI, %l: ZelquimoLogin.INI

    const int own = 0600;
    QTest::newRow("TempoConexao negative")
        << "[Conexao]\r\nTempoConexao=-1\r\n"
        << QString() << own << "TempoConexao inválido em %c: \"-1\" (de 1 a 600 segundos); usado: 5 segundos.";
    QTest::newRow("TempoConexao in words")
        << "[Conexao]\r\nTempoConexao=abc\r\n"
        << QString() << own << "TempoConexao inválido em %c: \"abc\" (de 1 a 600 segundos); usado: 5 segundos.";
    QTest::newRow("password others may read")
        << ""
        << "segredo" << 0644
        << "O arquivo de login \"%l\" pode ser lido por outros usuários; deixe-o só para o dono (chmod 600).";
    QTest::newRow("login others may change")
        << "" << QString() << 0622
        << "O arquivo de login \"%l\" pode ser alterado por outros usuários; deixe-o só para o dono (chmod 600).";
    QTest::newRow("password others may read and change")
        << ""
        << "segredo" << 0666
        << "O arquivo de login \"%l\" pode ser lido e alterado por outros usuários; deixe-o só para o dono (chmod "
           "600).";
    QTest::newRow("nothing wrong") << "[Preco]\r\nAliquota=17,5\r\n[Conexao]\r\nTempoConexao=9\r\n"
                                   << "segredo" << own << "";
}

// The program runs on with the default, and says so once where the user looks: a box over the main window as it
// first shows, as well as on standard error.
void TestCaixaInicio::whatTheSettingsHoldWrongIsShownOnce()
{
    QFETCH(QString, more);
    QFETCH(QString, password);
    QFETCH(int, loginMode);
    QFETCH(QString, said);

    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(TestDatabase::writeConfig(exe.path(), m_dados.path(), more));
    // The embedded engine takes the password as given.
    QVERIFY(TestDatabase::writeLogin(exe.path(), QStringLiteral("SYSDBA"), password));
    const QString login = exe.filePath(QStringLiteral("ZelquimoLogin.INI"));
    QCOMPARE(::chmod(QFile::encodeName(login).constData(), mode_t(loginMode)), 0);
    const QString expected =
        QString(said).replace("%c", exe.filePath(QStringLiteral("Zelquimo.INI"))).replace("%l", login);
    if (!expected.isEmpty()) {
        // A warning that does not come fails the test.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Zelquimo: ") + expected));
    }

    MessageBoxWatcher boxes;
    Inicio inicio(*qApp);
    QVERIFY(inicio.abreBanco(exe.path()));
    QCOMPARE(boxes.boxes.size(), 0); // nothing before the window
    inicio.mostra();
    QVERIFY(QTest::qWaitForWindowExposed(frmPrincipal));
    if (expected.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(boxes.boxes.size(), 0);
        return;
    }
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.boxes[0].text, expected);
    QCoreApplication::processEvents();
    QCOMPARE(boxes.boxes.size(), 1);
}

// The system's login file, which every user of a workstation reads (a login that may only read the list): the
// user can do nothing about it, so it is said on standard error alone, never in a box at every start.
void TestCaixaInicio::someoneElsesLoginOthersMayReadIsNoBox()
{
    if (::geteuid() != 0) {
        QSKIP("giving the file to another owner needs root");
    }
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(TestDatabase::writeConfig(exe.path(), m_dados.path()));
    QVERIFY(TestDatabase::writeLogin(exe.path(), QStringLiteral("SYSDBA"), QStringLiteral("segredo")));
    const QString login = exe.filePath(QStringLiteral("ZelquimoLogin.INI"));
    QCOMPARE(::chmod(QFile::encodeName(login).constData(), 0644), 0);
    QCOMPARE(::chown(QFile::encodeName(login).constData(), 65534, 65534), 0);
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Zelquimo: O arquivo de login \"" + login +
                                                  "\" pode ser lido por outros usuários; deixe-o só para o dono "
                                                  "(chmod 600)."));

    MessageBoxWatcher boxes;
    Inicio inicio(*qApp);
    QVERIFY(inicio.abreBanco(exe.path()));
    inicio.mostra();
    QVERIFY(QTest::qWaitForWindowExposed(frmPrincipal));
    QCoreApplication::processEvents();
    QCOMPARE(boxes.boxes.size(), 0);
}

void TestCaixaInicio::anInvalidRateIsSaidByThePriceColumn_data()
{
    QTest::addColumn<QString>("aliquota");
    QTest::addColumn<QString>("tooltip"); // %c: Zelquimo.INI
    const QString lista = QStringLiteral("Lista CMED de 08/12/2026, há 12 dias");
    const QString invalida =
        QStringLiteral(". Aliquota inválida em %c: \"%1\" (uma alíquota como 18 ou 17,5); usada: 18%.");
    QTest::newRow("in words") << "abc" << lista + invalida.arg("abc");
    QTest::newRow("out of range") << "1e308" << lista + invalida.arg("1e308");
    QTest::newRow("negative") << "-12" << lista + invalida.arg("-12");
    QTest::newRow("a rate") << "18" << lista;
}

// The rate is said where its price is shown: the price column's tooltip, as well as on standard error; no box.
void TestCaixaInicio::anInvalidRateIsSaidByThePriceColumn()
{
    QFETCH(QString, aliquota);
    QFETCH(QString, tooltip);
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(TestDatabase::writeConfig(exe.path(), m_precos.path(),
                                      QStringLiteral("[Preco]\r\nAliquota=%1\r\n").arg(aliquota)));
    QVERIFY(TestDatabase::writeLogin(exe.path(), QStringLiteral("SYSDBA")));
    const QString expected = QString(tooltip).replace("%c", exe.filePath(QStringLiteral("Zelquimo.INI")));
    if (expected.contains(QLatin1String("inválida"))) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Zelquimo: ") + expected.section(QStringLiteral(". "), 1)));
    }

    MessageBoxWatcher boxes;
    Inicio inicio(*qApp);
    DM->Precos.setHoje(QDate(2026, 12, 20));
    QVERIFY(inicio.abreBanco(exe.path()));
    inicio.mostra();
    QVERIFY(QTest::qWaitForWindowExposed(frmPrincipal));
    QVERIFY(frmProdutos);
    auto* grade = frmProdutos->findChild<DBGrid*>(QStringLiteral("DBGrid2"));
    QVERIFY(grade);
    QCOMPARE(grade->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("PMC 18%"));
    QCOMPARE(grade->model()->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(), expected);
    QCoreApplication::processEvents();
    QCOMPARE(boxes.boxes.size(), 0);
}

// A start that stops says in its box what the configuration holds wrong as well, under the reason.
void TestCaixaInicio::aStopAtTheStartSaysTheSettingsToo()
{
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(TestDatabase::writeConfig(exe.path(), exe.filePath(QStringLiteral("ausente")),
                                      QStringLiteral("[Conexao]\r\nTempoConexao=abc\r\n")));
    QVERIFY(TestDatabase::writeLogin(exe.path(), QStringLiteral("SYSDBA")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Zelquimo: TempoConexao inválido")));

    MessageBoxWatcher boxes;
    {
        Inicio inicio(*qApp);
        QVERIFY(!inicio.abreBanco(exe.path()));
    }
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erro ao abrir banco de dados"));
    const QStringList lines = boxes.boxes[0].informative.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Arquivo não encontrado:"));
    // The warning's words, on lines no wider than the box.
    const QString aviso = lines.mid(3).join(QLatin1Char(' '));
    QCOMPARE(aviso, "TempoConexao inválido em " + exe.filePath(QStringLiteral("Zelquimo.INI")) +
                        ": \"abc\" (de 1 a 600 segundos); usado: 5 segundos.");
}

void TestCaixaInicio::aPathThatNamesNoFileIsSaidAlone_data()
{
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("reason"); // the reason's line above the path
    QTest::newRow("a NUL") << QStringLiteral("/srv/zel") + QChar(0) + QStringLiteral("quimo")
                           << "O caminho do arquivo é inválido (tem um caractere nulo):";
    const QString longo = QStringLiteral("/srv/") + QString(70000, QLatin1Char('a'));
    QTest::newRow("over 65,535 characters")
        << longo << QStringLiteral("O caminho do arquivo é longo demais (%1 caracteres):").arg(longo.size() + 13);
}

// A Caminho that can name no file: its one sentence in the start-up box, and no box about the skin before it.
void TestCaixaInicio::aPathThatNamesNoFileIsSaidAlone()
{
    QFETCH(QString, caminho);
    QFETCH(QString, reason);
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(TestDatabase::writeConfig(exe.path(), caminho));
    QVERIFY(TestDatabase::writeLogin(exe.path(), QStringLiteral("SYSDBA")));

    MessageBoxWatcher boxes;
    {
        Inicio inicio(*qApp);
        QVERIFY(!inicio.abreBanco(exe.path()));
    }
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erro ao abrir banco de dados"));
    const QStringList lines = boxes.boxes[0].informative.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], reason);
    // The path is shortened to its beginning and its end.
    QVERIFY2(lines[1].size() < 200, qPrintable(QString::number(lines[1].size())));
}

QTEST_MAIN(TestCaixaInicio)
#include "TestCaixaInicio.moc"
