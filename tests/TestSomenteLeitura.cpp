/*
 * Runs the whole program against a small database, drives its windows with keys and clicks, and
 * checks that the data is the same afterwards. The test method creates the database, records its
 * tables and its hash, and installs an event filter before it calls runProgram. On the main
 * window's first show the filter queues the session, which works through the lookups and compares
 * the product list after each drill-down. Alt+F4 then ends the program, runProgram returns, and
 * the recordings are compared. The session reports through a flag, since a failed check inside it
 * only returns from that function.
 */
#include "ClassTerapeutica.h"
#include "DataModule.h"
#include "Laboratorios.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Patologias.h"
#include "Principal.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"
#include "Programa.h"
#include "Similares.h"
#include "TestApp.h"
#include "TestDatabase.h"
#include "WindowProbe.h"

#include <functional>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The links make each drill-down end at one product. For example, NOVALGINA leads to product 2,
// BENEGRIP, and DICLOFENACO POTÁSSICO to product 3, CATAFLAM. Rows that others refer to are
// inserted first, and "SIMILAR" is quoted because it is a reserved word.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'EMS');
INSERT INTO laboratorio VALUES (2, 'MEDLEY');
INSERT INTO produto VALUES (1, 'AMOXIL', 1);
INSERT INTO produto VALUES (2, 'BENEGRIP', 2);
INSERT INTO produto VALUES (3, 'CATAFLAM', 2);
INSERT INTO apresentacao VALUES (10, 1, 'Cápsula 500 mg');
INSERT INTO apresentacao VALUES (20, 2, 'Comprimido');
INSERT INTO sal VALUES (1, 'AMOXICILINA');
INSERT INTO sal VALUES (2, 'DICLOFENACO POTÁSSICO');
INSERT INTO produto_sal VALUES (1, 1);
INSERT INTO produto_sal VALUES (3, 2);
INSERT INTO "SIMILAR" VALUES (1, 'NOVALGINA', 1);
INSERT INTO produto_similar VALUES (2, 1);
INSERT INTO grupo_acao_terapeutica VALUES (1, 'ANALGÉSICOS');
INSERT INTO subgrupo_acao_terapeutica VALUES (1, 1, 'NÃO OPIOIDES');
INSERT INTO produto_subgrupo VALUES (2, 1, 1);
INSERT INTO patologia VALUES (1, 'CEFALEIA');
INSERT INTO patologia VALUES (2, 'FEBRE');
INSERT INTO patologia_ver_tambem VALUES (1, 2);
INSERT INTO produto_patologia VALUES (2, 1);
INSERT INTO produto_patologia VALUES (3, 2);
)sql";

QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Every row of every table of the database, as "TABLE|value|value...", sorted: equal dumps mean equal
// contents whatever order the engine returns rows in.
QStringList dumpTables(const QString& path)
{
    Database database;
    // The transaction is read-only, so taking a dump cannot itself change the rows that are being
    // compared.
    Transaction transaction(database, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                       QStringLiteral("nowait"), QStringLiteral("read")});
    Query tables(database, transaction);
    database.setDatabaseName(path);
    // User tables may carry a null system flag, hence the Coalesce; views are left out because
    // they only repeat table rows. Trim removes the padding of the fixed-width name, which would
    // otherwise end up inside the quotes of the next query.
    tables.setSql({QStringLiteral("Select Trim(rdb$relation_name) As nome From rdb$relations Where "
                                  "Coalesce(rdb$system_flag, 0) = 0 And rdb$view_blr Is Null Order By 1")});
    tables.open();
    QStringList dump;
    for (int t = 0; tables.moveTo(t); ++t) {
        const QString table = tables.fieldText(QStringLiteral("NOME"));
        Query rows(database, transaction);
        // The catalogue gives names in their stored case, so quoting them is exact and also lets
        // the reserved word SIMILAR through.
        rows.setSql({QStringLiteral("Select * From \"%1\"").arg(table)});
        rows.open();
        int count = 0;
        for (int r = 0; rows.moveTo(r); ++r, ++count) {
            QStringList values{table};
            for (int c = 0; c < rows.fieldCount(); ++c) {
                values << rows.fieldText(rows.fieldName(c));
            }
            dump << values.join(QLatin1Char('|'));
        }
        // The count line makes an empty table show up in the dump too, so a table that is added or
        // dropped changes the result.
        dump << QStringLiteral("%1 rows: %2").arg(table).arg(count);
    }
    dump.sort();
    return dump;
}

// Opens the program's windows on the main window's first show, where a user would start.
class FirstShow : public QObject
{
public:
    std::function<void()> session;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && session && qobject_cast<TfrmPrincipal*>(watched)) {
            // The queued call runs from the event loop, after the show event has been handled.
            // Exchanging the function for null lets it start only once, even if the window is
            // shown again.
            QMetaObject::invokeMethod(watched, std::exchange(session, nullptr), Qt::QueuedConnection);
        }
        return false;
    }
};

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    TestApp::refocusMainWindow();
    // The key goes to the widget that has the focus after refocusing, as real typing would;
    // without one, the main window gets it. Posted events are then processed, so that callers see
    // the windows the key opened.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frmPrincipal;
    QTest::keyClick(target, key, modifiers);
    TestApp::processPostedEvents();
}

template <typename T> T* child(QWidget* window, const char* name)
{
    // A null window gives null as well, so callers can check the window and its child together.
    return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Types into a lookup's search box and drills down from the row found with Enter.
void searchAndDrillDown(QWidget* window, const char* searchBox, const char* grid, const QString& typed)
{
    auto* search = child<QLineEdit>(window, searchBox);
    auto* view = child<QAbstractItemView>(window, grid);
    // A failure here returns from this helper alone; the session goes on to its next comparison.
    QVERIFY(search && view);
    QTest::keyClicks(search, typed);
    QTest::keyClick(view, Qt::Key_Return);
    TestApp::processPostedEvents();
}

void backToTheLookup()
{
    QVERIFY(frmProdutos);
    QTest::mouseClick(child<QAbstractButton>(frmProdutos, "SpeedButton3"), Qt::LeftButton);
    TestApp::processPostedEvents();
}

// A user goes through every window, drill-down and button that reads the database, then ends the program.
void session(bool& completed)
{
    // Focus and key handling depend on an active window, so nothing is typed before that.
    QVERIFY(QTest::qWaitForWindowActive(frmPrincipal));
    QVERIFY(frmProdutos);
    auto* products = child<QAbstractItemView>(frmProdutos, "DBGrid1");
    QVERIFY(products);
    QTest::keyClicks(child<QLineEdit>(frmProdutos, "LocProduto"), QStringLiteral("CAT"));
    QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, rowCentre(products, 1));
    QTest::keyClick(products, Qt::Key_Up);
    // Typing "CAT" moves to a row but does not filter: all three products must still be listed.
    QCOMPARE(productRows().size(), 3);

    press(Qt::Key_F2);
    searchAndDrillDown(frmSimilares, "LocSimilar", "grade", QStringLiteral("NOV"));
    QCOMPARE(productRows(), QStringList{QStringLiteral("BENEGRIP | MEDLEY")});
    backToTheLookup();

    press(Qt::Key_F3);
    searchAndDrillDown(frmPrincipioAtivo, "LocPrincipioAtivo", "grdPrincipioAtivo", QStringLiteral("DIC"));
    QCOMPARE(productRows(), QStringList{QStringLiteral("CATAFLAM | MEDLEY")});
    backToTheLookup();

    press(Qt::Key_F4);
    auto* subgroups = child<QAbstractItemView>(frmClassTerapeutica, "Grade");
    QVERIFY(subgroups);
    // This lookup is drilled into by double click; row 0 is the fixture's only subgroup, which
    // holds BENEGRIP.
    QTest::mouseDClick(subgroups->viewport(), Qt::LeftButton, {}, rowCentre(subgroups, 0));
    TestApp::processPostedEvents();
    QCOMPARE(productRows(), QStringList{QStringLiteral("BENEGRIP | MEDLEY")});
    backToTheLookup();

    frmPrincipal->Consul_Laboratorios->trigger();
    TestApp::processPostedEvents();
    searchAndDrillDown(frmLaboratorios, "LocLab", "grdLaboratorios", QStringLiteral("EM"));
    QCOMPARE(productRows(), QStringList{QStringLiteral("AMOXIL | EMS")});

    frmPrincipal->Consul_Patologia->trigger();
    TestApp::processPostedEvents();
    searchAndDrillDown(frmPatologias, "LocPat", "grdPatologias", QStringLiteral("CEF"));
    QCOMPARE(productRows(), QStringList{QStringLiteral("BENEGRIP | MEDLEY")});
    QTest::mouseClick(child<QAbstractButton>(frmProdutos, "btnPatologias"), Qt::LeftButton);
    TestApp::processPostedEvents();
    QTest::mouseClick(child<QAbstractButton>(frmPatologias, "SpeedButton1"), Qt::LeftButton);
    TestApp::processPostedEvents();

    QVERIFY(frmProdutos);
    QTest::mouseClick(child<QAbstractButton>(frmProdutos, "SpeedButton1"), Qt::LeftButton);
    TestApp::processPostedEvents();
    // The list held one product after the drill-down from CEFALEIA; three rows show that the
    // button brought back the full list.
    QCOMPARE(productRows().size(), 3);
    press(Qt::Key_F4, Qt::ControlModifier);
    // Set last, because a failed check above returns early and leaves the flag false.
    completed = true;
}

} // namespace

class TestSomenteLeitura : public QObject
{
    Q_OBJECT

private slots:
    void aSessionThroughEveryWindowChangesNothing_data();
    void aSessionThroughEveryWindowChangesNothing();
};

void TestSomenteLeitura::aSessionThroughEveryWindowChangesNothing_data()
{
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("read-only database: the file stays byte-identical") << true;
    QTest::newRow("read-write database: every table stays the same") << false;
}

void TestSomenteLeitura::aSessionThroughEveryWindowChangesNothing()
{
    QFETCH(bool, readOnly);
    QTemporaryDir exeDir;
    QTemporaryDir dataDir;
    QVERIFY(exeDir.isValid() && dataDir.isValid());
    const QString database = dataDir.filePath(databaseFileName());
    QString error = TestDatabase::create(database, QString::fromUtf8(kFixture));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The switch comes after the fixture is loaded, since a read-only database would refuse the
    // inserts.
    error = TestDatabase::setReadOnly(database, readOnly);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    TestDatabase::writeConfig(exeDir.path(), dataDir.path());
    QVERIFY(TestDatabase::writeLogin(exeDir.path(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")));

    const QStringList tablesBefore = dumpTables(database);
    // Guards against two empty dumps comparing equal. The fixture alone gives 21 rows in 13
    // tables, so at least 34 lines with the counts.
    QVERIFY(tablesBefore.size() > 20);
    const QByteArray bytesBefore = sha256(database);

    MessageBoxWatcher boxes;
    FirstShow observer;
    bool completed = false;
    observer.session = [&completed] {
        session(completed);
        // Ends the program as the user does, whatever happened in the session.
        press(Qt::Key_F4, Qt::AltModifier);
    };
    qApp->installEventFilter(&observer);
    QCOMPARE(runProgram(*qApp, exeDir.path()), 0);
    qApp->removeEventFilter(&observer);

    QVERIFY(completed);
    QVERIFY(!DM && !frmPrincipal);
    // Only the classification window's own message: no error along the way.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Clique no Sub-Grupo para ver produtos"));
    // Bytes are compared for the read-only database alone: in a read-write one, Firebird updates
    // its own bookkeeping pages even when clients only read. The hash is taken before the second
    // dump opens the file again.
    if (readOnly) {
        QCOMPARE(sha256(database), bytesBefore);
    }
    QCOMPARE(dumpTables(database), tablesBefore);
}

QTEST_MAIN(TestSomenteLeitura)
#include "TestSomenteLeitura.moc"
