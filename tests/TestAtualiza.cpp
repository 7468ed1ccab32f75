// The importer's window as a clerk uses it: the file dialog opens in the download folder, the chosen list is
// imported off the window's thread with the bar following the rows, the summary and the new database come at the
// end, and a list that cannot be used, a cancel or closing the window leave the database that was there.

#include "Atualiza.h"
#include "DatabaseReader.h"
#include "ListaFixture.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

QString downloads()
{
    return QDir::homePath() + QStringLiteral("/Downloads");
}

QString database()
{
    return userDataFolder() + QLatin1Char('/') + databaseFileName();
}

// Empty when the file cannot be opened. Two missing files would therefore compare equal, which is
// why the tests check that the first hash is not empty.
QByteArray hashOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// Sorted by name, so that the result can be compared with a fixed list.
QStringList productNames()
{
    DatabaseReader reader(database());
    return reader.rows(QStringLiteral("Select pro_nome From Produto Order By pro_nome"), {"PRO_NOME"});
}

QStringList temporaries()
{
    // The names begin with a dot: without QDir::Hidden the list would come back empty even with
    // such files left behind, and the checks on it would prove nothing.
    return QDir(userDataFolder()).entryList({QStringLiteral(".mxskin99.skn.*.tmp")}, QDir::Files | QDir::Hidden);
}

// The list's header and the rows given, as the regulator lays the list out.
ListaFixture listOf(const QList<QStringList>& records)
{
    ListaFixture list = ListaFixture::sample();
    // headerRow is an index, so the + 1 keeps the header itself along with the lines above it; the
    // sample's own data rows go.
    list.rows = list.rows.mid(0, list.headerRow + 1);
    for (const QStringList& record : records) {
        list.appendData(record);
    }
    return list;
}

// One usable row. Its product name, AMOXALFA, is what productNames() must give as long as the list
// imported from this row is the one in the database.
const QStringList kAmoxalfa = {"AMOXICILINA TRI-HIDRATADA",
                               "11.111.111/0001-11",
                               "LABORATÓRIO ALFA LTDA",
                               "7890000000062",
                               "-",
                               "-",
                               "AMOXALFA",
                               "500 MG CAP GEL DURA CT BL AL PLAS INC X 21",
                               "J1C - PENICILINAS DE AMPLO ESPECTRO",
                               "Novo"};

} // namespace

// Each test, and each data row of one, gets a new window and emptied folders from init(). An
// import is started either through the file dialog (choose) or straight through the window's slot
// (importDirectly, for a database that must exist beforehand). It ends with importacaoTerminada,
// which `m_ended` counts; waitForTheEnd() has to come before any look at the result.
class TestAtualiza : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialogOpensInTheDownloadFolder_data();
    void dialogOpensInTheDownloadFolder();
    void chosenListBecomesTheDatabase();
    void barFollowsTheRowsRead();
    void unusableListKeepsTheDatabase_data();
    void unusableListKeepsTheDatabase();
    void unusableLockFolderStopsBeforeTheImport();
    void cancelKeepsTheDatabase_data();
    void cancelKeepsTheDatabase();

private:
    // Chooses the file as the user does: the button, the name typed into the dialog, "Abrir".
    void choose(const QString& name);
    // Imports path through the window's slot and waits for the end.
    void importDirectly(const QString& path);
    void waitForTheEnd();

    std::unique_ptr<TfrmAtualiza> m_window;
    // Watches `m_window`, so it is made after the window and released before it.
    std::unique_ptr<QSignalSpy> m_ended;
};

void TestAtualiza::init()
{
    // Removes what an earlier test left: database, settings, lists and the desktop's folder names.
    // All of it lies under the home and configuration folders the process runs with, so the test
    // needs a home folder whose Downloads and Documentos may be deleted.
    QDir(userDataFolder()).removeRecursively();
    QDir(userConfigFolder()).removeRecursively();
    QDir(downloads()).removeRecursively();
    QDir(QDir::homePath() + QStringLiteral("/Documentos")).removeRecursively();
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/user-dirs.dirs"));
    QVERIFY(QDir().mkpath(downloads()));
    m_window = std::make_unique<TfrmAtualiza>(PastaDados::padrao(QCoreApplication::applicationDirPath()));
    // Attached before any import can start, so that no end is missed.
    m_ended = std::make_unique<QSignalSpy>(m_window.get(), &TfrmAtualiza::importacaoTerminada);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestAtualiza::cleanup()
{
    m_ended.reset();
    m_window.reset();
}

void TestAtualiza::choose(const QString& name)
{
    // The click has to return with the dialog showing: the lines below run only if the window
    // opens it without waiting for its answer.
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("btEscolher")), Qt::LeftButton);
    auto* dialog = m_window->findChild<QFileDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The name Qt gives the edit in its own file dialog; a native dialog has no such child, and
    // the check below would fail.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    // A bare name, resolved in the folder the dialog shows. The list must therefore already lie in
    // downloads().
    QTest::keyClicks(edit, name);
    auto* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    QVERIFY(open && open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
}

void TestAtualiza::waitForTheEnd()
{
    // The count is looked at first because wait() only notices signals that come after it is
    // called: an import that had already ended would otherwise cost the full two minutes and fail.
    QVERIFY(m_ended->count() > 0 || m_ended->wait(120000));
}

void TestAtualiza::importDirectly(const QString& path)
{
    m_window->importa(path);
    waitForTheEnd();
    // Forgets this end. With the count left at 1, the next waitForTheEnd() would return at once,
    // before the import under test had finished.
    m_ended->clear();
}

void TestAtualiza::dialogOpensInTheDownloadFolder_data()
{
    QTest::addColumn<QString>("named");    // the download folder the desktop names, under the home folder; empty: none
    QTest::addColumn<bool>("made");        // the download folder exists (its parent always does)
    QTest::addColumn<QString>("expected"); // under the home folder

    QTest::newRow("Downloads") << QString() << true << "/Downloads";
    // A download folder that does not exist gives the home folder itself, here as an empty suffix.
    QTest::newRow("no download folder yet") << QString() << false << "";
    QTest::newRow("named by the desktop") << "/Documentos/Transferências" << true << "/Documentos/Transferências";
    // The fallback is again the home folder, not /Documentos, although that one exists.
    QTest::newRow("named by the desktop, missing") << "/Documentos/Transferências" << false << "";
}

void TestAtualiza::dialogOpensInTheDownloadFolder()
{
    QFETCH(QString, named);
    QFETCH(bool, made);
    QFETCH(QString, expected);
    QDir(downloads()).removeRecursively(); // init made it for the others
    QString folder = downloads();
    if (!named.isEmpty()) {
        QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/user-dirs.dirs"));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // For the named rows this writes XDG_DOWNLOAD_DIR="$HOME/Documentos/Transferências", the
        // form in which a Linux desktop records its folders and from which QStandardPaths reads
        // them.
        file.write(QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME%1\"\n").arg(named).toUtf8());
        file.close();
        folder = QDir::homePath() + named;
    }
    // The parent is made even when the folder is not. A dialog that fell back to the nearest
    // existing parent would then open in /Documentos and fail the last row.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    if (made) {
        QVERIFY(QDir().mkpath(folder));
    }

    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("btEscolher")), Qt::LeftButton);
    auto* dialog = m_window->findChild<QFileDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Escolher a lista de preços"));
    QCOMPARE(dialog->directory().absolutePath(), QDir::homePath() + expected);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // Leaving the dialog with Escape starts no import, so no end is signalled.
    QCOMPARE(m_ended->count(), 0);
}

void TestAtualiza::chosenListBecomesTheDatabase()
{
    // writeXlsx returns an error text, empty when the file was written.
    QCOMPARE(listOf({kAmoxalfa}).writeXlsx(downloads() + QStringLiteral("/lista.xlsx")), QString());
    choose(QStringLiteral("lista.xlsx"));
    // A QVERIFY that fails inside choose() leaves only choose(), so the test has to ask for itself
    // whether to go on.
    QVERIFY(!QTest::currentTestFailed());
    waitForTheEnd();

    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("lbEstado"))->text(),
             QStringLiteral("Lista de preços atualizada. O Zelquimo mostra a nova lista na próxima vez que for aberto "
                            "(se estiver aberto agora, feche-o e abra-o de novo)."));
    QCOMPARE(m_window->findChild<QLineEdit*>(QStringLiteral("edArquivo"))->text(),
             downloads() + QStringLiteral("/lista.xlsx"));
    const QString summary = m_window->findChild<QPlainTextEdit*>(QStringLiteral("edResumo"))->toPlainText();
    QVERIFY2(summary.startsWith(QStringLiteral("Banco de dados gravado em %1\n").arg(database())), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("\nLista: xlsx, folha \"Planilha1\", cabeçalho na linha 8, 1 linha de "
                                             "dados\nLaboratórios: 1\nProdutos: 1\nApresentações: 1 (0 linhas "
                                             "repetiam uma apresentação)\n")),
             qPrintable(summary));
    QCOMPARE(m_window->findChild<QProgressBar*>()->value(), 1000);
    // After the end the buttons are back as before the import: another list can be chosen and
    // there is nothing to cancel.
    QVERIFY(m_window->findChild<QPushButton*>(QStringLiteral("btEscolher"))->isEnabled());
    QVERIFY(!m_window->findChild<QPushButton*>(QStringLiteral("btCancelar"))->isEnabled());

    // Zelquimo finds it at its next start: the user's settings now name the folder.
    QCOMPARE(productNames(), QStringList{"AMOXALFA"});
    QFile ini(userConfigFolder() + QStringLiteral("/Zelquimo.INI"));
    // Opened without QIODevice::Text, so the bytes are compared as stored and the \r\n line ends
    // are part of what is checked.
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(ini.readAll()), QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(userDataFolder()));
}

void TestAtualiza::barFollowsTheRowsRead()
{
    const QString path = downloads() + QStringLiteral("/grande.xlsx");
    // 6000 rows hold five full steps of 1,024 (the fifth ends at 5,120), enough for several moves
    // of the bar.
    QCOMPARE(ListaFixture::large(6000).writeXlsx(path), QString());
    auto* bar = m_window->findChild<QProgressBar*>();
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("lbEstado"));
    QList<int> duringImport; // the bar's values while the import ran
    QStringList statuses;    // the line under it at each
    // valueChanged comes only when the value differs from the last, so a report that leaves the
    // bar where it is adds nothing to either list.
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
        // Leaves out changes made while no import runs, such as a reset, which could otherwise
        // break the rising order checked below.
        if (m_window->importando()) {
            duringImport << value;
            // Reads the label at the moment the bar moves. The check on the first status therefore
            // also requires the window to set the text before the value.
            statuses << status->text();
        }
    });

    choose(QStringLiteral("grande.xlsx"));
    QVERIFY(!QTest::currentTestFailed());
    waitForTheEnd();

    // Every 1,024 rows while the list is read, then the writing: the bar moves while the window works.
    QVERIFY2(duringImport.size() >= 5, qPrintable(QString::number(duringImport.size())));
    // Equal neighbours cannot occur, so what this rules out is a bar that goes back, for instance
    // when reading gives way to writing.
    for (int i = 1; i < duringImport.size(); ++i) {
        QVERIFY2(duringImport[i] > duringImport[i - 1], qPrintable(QStringLiteral("step %1").arg(i)));
    }
    QCOMPARE(bar->value(), 1000);
    // The file is read ahead of the rows, so the bar may stand still over the last ones; the writing moves it on.
    QVERIFY2(statuses.first() == QStringLiteral("Lendo a lista: 1.024 linhas lidas"), qPrintable(statuses.join('\n')));
    QVERIFY(std::any_of(statuses.begin(), statuses.end(),
                        [](const QString& s) { return s.startsWith(QStringLiteral("Gravando o banco de dados: ")); }));
    const QString summary = m_window->findChild<QPlainTextEdit*>(QStringLiteral("edResumo"))->toPlainText();
    // The summary writes 6000 without a separator, while the status line above writes 1.024 with
    // one.
    QVERIFY2(summary.contains(QStringLiteral(", 6000 linhas de dados\n")), qPrintable(summary));
}

void TestAtualiza::unusableListKeepsTheDatabase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("the government's list")
        << "governo.xlsx"
        << "Este arquivo é a lista de preços ao governo (PMVG); baixe a lista de preços ao consumidor (PMC).\n"
           "O banco de dados não foi alterado: o Zelquimo continua com a lista de antes.";
    QTest::newRow("an empty file") << "vazio.csv"
                                   << "O arquivo " + downloads() +
                                          "/vazio.csv está vazio.\nO banco de dados não foi alterado: o Zelquimo "
                                          "continua com a lista de antes.";
    // This case has a sentence of its own, which already says that the database is unchanged; the
    // line the other two end with is not added.
    QTest::newRow("a header and no row") << "cabecalho.xlsx"
                                         << "Nenhuma linha da lista pôde ser usada; o banco de dados não foi alterado.";
}

void TestAtualiza::unusableListKeepsTheDatabase()
{
    QFETCH(QString, name);
    QFETCH(QString, sentence);
    const QString good = downloads() + QStringLiteral("/lista.xlsx");
    QCOMPARE(listOf({kAmoxalfa}).writeXlsx(good), QString());
    // A good import first: only with a database in place can the test show that the refused list
    // leaves it alone.
    importDirectly(good);
    const QByteArray before = hashOf(database());
    QVERIFY(!before.isEmpty());

    const QString path = downloads() + QLatin1Char('/') + name;
    if (name == QStringLiteral("governo.xlsx")) {
        QCOMPARE(ListaFixture::published(ListaFixture::Published::Government).writeXlsx(path), QString());
    } else if (name == QStringLiteral("vazio.csv")) {
        // Opening for writing creates the file; nothing is written, so it has zero bytes once
        // `empty` goes out of scope.
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else {
        QCOMPARE(listOf({}).writeXlsx(path), QString());
    }
    // Created after the good import and before the bad one, so that it closes and counts only the
    // boxes of the refused list.
    MessageBoxWatcher watcher;
    choose(name);
    QVERIFY(!QTest::currentTestFailed());
    waitForTheEnd();

    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("Atualizar lista de preços"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("A lista de preços não foi importada."));
    QCOMPARE(watcher.boxes[0].informative, sentence);
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("lbEstado"))->text(),
             QStringLiteral("A lista não foi importada. O banco de dados não foi alterado."));
    // Back to 0, although the good import before it had left the bar at 1000.
    QCOMPARE(m_window->findChild<QProgressBar*>()->value(), 0);
    // Compared before productNames() opens the database, since opening a Firebird database can
    // itself change bytes in the file.
    QCOMPARE(hashOf(database()), before);
    QCOMPARE(productNames(), QStringList{"AMOXALFA"});
    QCOMPARE(temporaries(), QStringList());
}

// A lock folder this user cannot use is said before the engine is asked, which would take the shared one.
void TestAtualiza::unusableLockFolderStopsBeforeTheImport()
{
    const QString list = downloads() + QStringLiteral("/lista.xlsx");
    QCOMPARE(listOf({kAmoxalfa}).writeXlsx(list), QString());
    const QByteArray lockFolder = qgetenv("FIREBIRD_LOCK");
    // A path below a regular file, .../lista.xlsx/travas: no user can create a folder there,
    // whatever their rights, so the case does not depend on who runs the test.
    const QString underAFile = list + QStringLiteral("/travas");
    qputenv("FIREBIRD_LOCK", QFile::encodeName(underAFile));
    MessageBoxWatcher watcher;
    m_window->importa(list);
    // Put back as soon as importa() returns, before the wait. The window must therefore look at
    // the lock folder within that call; a later check would see the good folder and the import
    // would go through.
    qputenv("FIREBIRD_LOCK", lockFolder);
    waitForTheEnd();

    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].informative,
             "A pasta de travas do banco de dados não pode ser usada (não existe e não pôde ser criada): " +
                 underAFile + ".\nO banco de dados não foi alterado: o Zelquimo continua com a lista de antes.");
    // Shorter than after a refused list: the status does not mention the database, only the box
    // does.
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("lbEstado"))->text(),
             QStringLiteral("A lista não foi importada."));
    // init() removed the data folder and nothing was imported before, so a database here could
    // only come from the import that had to be stopped.
    QVERIFY(!QFileInfo::exists(database()));
}

void TestAtualiza::cancelKeepsTheDatabase_data()
{
    QTest::addColumn<bool>("closing"); // closes the window instead of pressing "Cancelar"

    QTest::newRow("Cancelar") << false;
    QTest::newRow("closing the window") << true;
}

void TestAtualiza::cancelKeepsTheDatabase()
{
    QFETCH(bool, closing);
    const QString good = downloads() + QStringLiteral("/lista.xlsx");
    QCOMPARE(listOf({kAmoxalfa}).writeXlsx(good), QString());
    importDirectly(good);
    const QByteArray before = hashOf(database());
    QVERIFY(!before.isEmpty());
    // Large enough to be still running when the cancel comes.
    QCOMPARE(ListaFixture::large(3000).writeXlsx(downloads() + QStringLiteral("/grande.xlsx")), QString());

    MessageBoxWatcher watcher;
    choose(QStringLiteral("grande.xlsx"));
    QVERIFY(!QTest::currentTestFailed());
    // Fails if the import ended before it could be cancelled; the rest of the test would then
    // prove nothing.
    QVERIFY(m_window->importando());
    // Before the window has shown a single step: the importer stops at its first.
    if (closing) {
        // close() returns false because the window refuses to go while the import runs. It takes
        // the request as a cancel and hides only after the end, as the check on isVisible() below
        // shows.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
    } else {
        auto* cancel = m_window->findChild<QPushButton*>(QStringLiteral("btCancelar"));
        QVERIFY(cancel->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // One press is enough: the button goes grey at once, while the import may still need a
        // moment to stop.
        QVERIFY(!cancel->isEnabled());
    }
    waitForTheEnd();

    // A cancel is the user's own wish, so unlike a refused list it brings no message box.
    QCOMPARE(watcher.boxes.size(), 0);
    QCOMPARE(m_window->isVisible(), !closing);
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("lbEstado"))->text(),
             QStringLiteral("Importação cancelada. O banco de dados não foi alterado."));
    QCOMPARE(hashOf(database()), before);
    QCOMPARE(productNames(), QStringList{"AMOXALFA"});
    // The half-written database of the cancelled import must be gone too, not just kept out of
    // use.
    QCOMPARE(temporaries(), QStringList());
}

// The window and its dialogs are widgets, so the test needs the QApplication this macro makes.
QTEST_MAIN(TestAtualiza)
#include "TestAtualiza.moc"
