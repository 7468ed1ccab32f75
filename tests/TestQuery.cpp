/*
 * Checks, against a real Firebird database file, how Query compiles, opens, fetches in blocks,
 * searches and notifies, and what becomes of it when its connection closes or the engine refuses.
 * The first slot to run builds the file in a temporary directory, and the tests then work through
 * a Session of their own, so no connection or transaction passes from one to the next. Slots
 * ending in _data supply the rows that the slot of the same name fetches. Expected numbers lean on
 * the fixture and on 2500 numbered rows, which arrive as blocks of 1000, 1000 and 500. The tables
 * are shared, so a test that writes must leave nothing committed.
 */
#include "Database.h"
#include "DatabaseError.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Transaction options: the latest committed version of a row is read without waiting for a writer,
// and "nowait" turns a lock conflict into an immediate error instead of a hang of the test run.
const QStringList kReadOnly = {"read_committed", "rec_version", "nowait", "read"};
// Differs from kReadOnly in its last option alone, which lets the transaction write.
const QStringList kReadWrite = {"read_committed", "rec_version", "nowait", "write"};

// Rows in codigo order: 1 accented, 2 trailing blanks, 3 NULLs, 4 empty, 5 lower case, 6 mixed case with the
// smallest integer, 7 the largest, 8 a second name beginning "AMOX". Codes in both forms: a 64-bit one whose
// low 32 bits make 1, a NULL before a 0, texts of digits with a leading zero and beginning one another.
const char* const kFixture = R"sql(
CREATE TABLE nomes (codigo INTEGER NOT NULL PRIMARY KEY, nome VARCHAR(60), valor INTEGER);
INSERT INTO nomes VALUES (1, 'ÁCIDO ACETILSALICÍLICO', 10);
INSERT INTO nomes VALUES (2, 'AMOXICILINA   ', -42);
INSERT INTO nomes VALUES (3, NULL, NULL);
INSERT INTO nomes VALUES (4, '', 0);
INSERT INTO nomes VALUES (5, 'dipirona sódica', 5);
INSERT INTO nomes VALUES (6, 'Paracetamol', -2147483648);
INSERT INTO nomes VALUES (7, 'BENZETACIL', 2147483647);
INSERT INTO nomes VALUES (8, 'AMOXIL', 8);

CREATE TABLE escrita (id INTEGER NOT NULL);

CREATE TABLE codigos (ordem INTEGER NOT NULL PRIMARY KEY, codigo BIGINT, texto VARCHAR(20));
INSERT INTO codigos VALUES (1, 4294967297, '0123');
INSERT INTO codigos VALUES (2, NULL, '1234');
INSERT INTO codigos VALUES (3, 1, '123');
INSERT INTO codigos VALUES (4, 0, NULL);
INSERT INTO codigos VALUES (5, -7, '-7');
INSERT INTO codigos VALUES (6, 12, '12');

CREATE TABLE textos (codigo INTEGER NOT NULL PRIMARY KEY, texto VARCHAR(100));
INSERT INTO textos VALUES (1, '€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ');
INSERT INTO textos VALUES (2, ' ¡¢£¤¥¦§¨©ª«¬­®¯°±²³´µ¶·¸¹º»¼½¾¿');
INSERT INTO textos VALUES (3, 'ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ');
)sql";

// A statement that writes and yet returns a row: SUSPEND hands out n = 1, so it runs through
// open() like a select. That lets the tests attempt a write with nothing but Query.
const QString kInsertingSelect = QStringLiteral(
    "EXECUTE BLOCK RETURNS (n INTEGER) AS BEGIN INSERT INTO escrita (id) VALUES (1); n = 1; SUSPEND; END");

// One connection with its transaction; queries built on it must be destroyed first.
struct Session
{
    // The transaction is built on a database that has no name yet. That works because nothing
    // connects here: the connection is made when a query first needs it.
    explicit Session(const QString& path, const QStringList& params = kReadOnly) : transaction(db, params)
    {
        db.setDatabaseName(path);
    }
    // Must stay declared before transaction, which is built on it: members are constructed in this
    // order and destroyed in the reverse one, so the transaction goes while its database still
    // exists.
    Database db;
    Transaction transaction;
};

// Runs in the session's own transaction, so it also counts rows that transaction has inserted and
// not committed. It reconnects if the database was closed. The table name is pasted into the text
// because SQL takes no parameter in that place.
int countRows(Session& s, const QString& table)
{
    Query q(s.db, s.transaction);
    q.setSql({QStringLiteral("select count(*) as n from %1").arg(table)});
    q.open();
    return q.fieldInt(QStringLiteral("n"));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase before the
// rest. A slot named after another with _data added is not a test itself: it fills the table whose
// rows the other one is run with.
class TestQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void testOutlivesItsConnection();

    void testLocate_data();
    void testLocate();
    void testLocateCode_data();
    void testLocateCode();
    void testQueryWithoutRows();
    void testTextParameters_data();
    void testTextParameters();
    void testFieldValues_data();
    void testFieldValues();
    void testFieldIntRange_data();
    void testFieldIntRange();
    void testWin1252Texts_data();
    void testWin1252Texts();
    void testTextOutsideTheCodePage();
    void testUnknownNames();
    void testEngineError();
    void testMissingDatabase();

    void testCompiledOnce();
    void testSameTextKeepsItsStatement_data();
    void testSameTextKeepsItsStatement();
    void testProductListPlans_data();
    void testProductListPlans();
    void testFetchInBlocks();
    void testWaitsForTheConnection_data();
    void testWaitsForTheConnection();
    void testMoveBeyondTheEnd();
    void testExactlyOneBlock();

    void testNotifications();
    void testOpenClose();
    void testReopenSignals();
    void testDatabaseClose();
    void testDatabaseCloseRollsBack();
    void testReadOnlyTransaction();

private:
    // Removes the directory and the database files in it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Set by initTestCase, so it is empty until that slot has run.
    QString m_path;
};

// If a check fails here, Qt Test runs none of the other tests, so they may take the database for
// granted.
void TestQuery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("query.fdb"));
    // The name, the 2500 and the width of 5 give the table muitos with names from N00001 to
    // N02500. The count is chosen to leave a last block that is not full; changing it breaks the
    // block and wait counts further down.
    const QString error =
        TestDatabase::create(m_path,
                             QString::fromUtf8(kFixture) +
                                 TestDatabase::numberedRows(QStringLiteral("muitos"), 2500, QStringLiteral("N"), 5),
                             false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Zero can stand for "not found" because the codes in the fixture begin at 1. The field names are
// in upper case while the query writes them in lower case, so each row also checks that the case
// of a field name does not matter.
void TestQuery::testLocate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("codigo"); // 0: not found

    // The empty text begins every name, and row 4 even holds an empty one, yet an empty key must
    // find nothing.
    QTest::newRow("empty key") << "NOME"
                               << "" << 0;
    // Trailing blanks are dropped from the key, which leaves it empty, and an empty key finds
    // nothing.
    QTest::newRow("key of blanks") << "NOME"
                                   << "   " << 0;
    // Rows 2 and 8 both begin with AMOX; the first in row order wins.
    QTest::newRow("prefix, first of two rows") << "NOME"
                                               << "AMOX" << 2;
    // Row 2 reads AMOXIC at this length, so the scan must pass it and go on to row 8.
    QTest::newRow("longer prefix, later row") << "NOME"
                                              << "AMOXIL" << 8;
    QTest::newRow("whole name stored with trailing blanks") << "NOME"
                                                            << "AMOXICILINA" << 2;
    QTest::newRow("key with trailing blanks") << "NOME"
                                              << "AMOX   " << 2;
    // Tab, carriage return and line feed at the end are dropped from the key just as blanks are.
    QTest::newRow("key with trailing control characters") << "NOME"
                                                          << "amoxil\t\r\n"
                                                          << 8;
    // The key has 12 characters. The stored name has 11 letters and then blanks, so its twelfth
    // character is a blank and not an S.
    QTest::newRow("key longer than the name") << "NOME"
                                              << "AMOXICILINAS" << 0;
    QTest::newRow("lower-case key, upper-case name") << "NOME"
                                                     << "benz" << 7;
    QTest::newRow("upper-case key, lower-case name") << "NOME"
                                                     << "DIPIRONA SÓ" << 5;
    QTest::newRow("mixed-case name") << "NOME"
                                     << "pArAc" << 6;
    QTest::newRow("accented key") << "NOME"
                                  << "ác" << 1;
    QTest::newRow("whole accented name in lower case") << "NOME"
                                                       << "ácido acetilsalicílico" << 1;
    QTest::newRow("unaccented key, accented name") << "NOME"
                                                   << "ACIDO" << 1;
    // Matching must go on correctly after the accented letter and the blank, not stop at the first
    // word.
    QTest::newRow("unaccented key past an accented word") << "NOME"
                                                          << "acido a" << 1;
    // Accents are ignored on both sides: the key has one where the name has none (Í against i) and
    // lacks one where the name has it (O against ó).
    QTest::newRow("accented key, unaccented lower-case name") << "NOME"
                                                              << "DÍPIRONA SODICA" << 5;
    QTest::newRow("accents on both sides, other letters") << "NOME"
                                                          << "ÀCÌDÕ" << 1;
    // Ignoring accents must not make different letters equal: ÁCIDO compares as ACIDO, which still
    // differs from ACIDA in the last letter.
    QTest::newRow("unaccented key, one letter off") << "NOME"
                                                    << "ACIDA" << 0;
    // The key has to match from the start of the name; AMOXICILINA merely contains it.
    QTest::newRow("key inside a name") << "NOME"
                                       << "CILINA" << 0;
    // Blanks are dropped at the end of a key, not at its start, so this one begins with a blank
    // that no name has.
    QTest::newRow("leading blank in key") << "NOME"
                                          << " AMOX" << 0;

    // An integer column: the numbers whose decimal text begins with the key.
    QTest::newRow("integer, first digit") << "VALOR"
                                          << "1" << 1;
    // Rows 2 (-42) and 6 (-2147483648) both have a text that begins with the minus sign; the first
    // is taken.
    QTest::newRow("integer, minus sign alone") << "VALOR"
                                               << "-" << 2;
    QTest::newRow("integer, negative prefix") << "VALOR"
                                              << "-4" << 2;
    // The text of the number is "-42", which begins with the sign, so the digits alone do not
    // match it.
    QTest::newRow("integer, digits of a negative number") << "VALOR"
                                                          << "42" << 0;
    // Row 3 holds NULL and comes first; it must be passed over for the 0 in row 4. That is also
    // the row the test starts on, so a match here brings no scroll signal.
    QTest::newRow("integer, zero is not NULL") << "VALOR"
                                               << "0" << 4;
    // Row 5 holds 5, whose text is "5": the key is compared as text and not converted to a number
    // first.
    QTest::newRow("integer, leading zero") << "VALOR"
                                           << "05" << 0;
    QTest::newRow("integer, two zeros") << "VALOR"
                                        << "00" << 0;
    QTest::newRow("integer, largest") << "VALOR"
                                      << "21474836" << 7;
    QTest::newRow("integer, smallest") << "VALOR"
                                       << "-2147483648" << 6;
    // The first ten digits are the whole of row 7's value, 2147483647; the two more make the key
    // longer than the text it is compared with.
    QTest::newRow("integer, more digits than the number") << "VALOR"
                                                          << "214748364700" << 0;
    // Twenty digits do not fit even in 64 bits. The key must simply find nothing, neither
    // overflowing into some number nor raising an error.
    QTest::newRow("integer, more digits than any number") << "VALOR"
                                                          << "99999999999999999999" << 0;
    // A key that is no number is not an error in an integer column, it only matches no row. Taking
    // its leading digit would wrongly find row 5.
    QTest::newRow("integer, a letter") << "VALOR"
                                       << "5A" << 0;
    QTest::newRow("integer, trailing blanks") << "VALOR"
                                              << "8  " << 8;
}

// A query that a window owns may outlive the connection, which the data module takes with it at the end: it is
// closed as the connection goes, and going itself touches nothing of it (the sanitizer run reads freed memory
// otherwise).
void TestQuery::testOutlivesItsConnection()
{
    // Both are held by pointer so that the session can be destroyed before the query, the reverse
    // of what happens to local variables declared in this order.
    auto s = std::make_unique<Session>(m_path);
    auto q = std::make_unique<Query>(s->db, s->transaction);
    q->setSql({"select codigo, nome from nomes order by codigo"});
    q->open();
    QVERIFY(q->isActive());
    // Destroys the transaction and then the database while the query is open, so the query has to
    // be closed on the way.
    s.reset();
    QVERIFY(!q->isActive());
    // The query's destructor runs with its database and transaction already gone, so it must not
    // use either.
    q.reset();
}

// Besides the result, each row checks the position: a match becomes the current row, and a failed
// search leaves the row and its fields alone and sends no signal.
void TestQuery::testLocate()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(int, codigo);

    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select codigo, nome, valor from nomes order by codigo"});
    q.open();
    // Start on the row with the empty name: a match must come from a scan from the top.
    QVERIFY(q.moveTo(3));
    // Rows count from 0 and the codes from 1, so row 3 is codigo 4.
    QCOMPARE(q.fieldInt("codigo"), 4);
    // Created after the move above, so that it counts the signals of locate alone.
    QSignalSpy scrolled(&q, &Query::afterScroll);

    const bool found = q.locate(field, key);

    QCOMPARE(found, codigo != 0);
    if (found) {
        QCOMPARE(q.fieldInt("codigo"), codigo);
        QCOMPARE(scrolled.count(), codigo == 4 ? 0 : 1); // found on the row it started on: no move
    } else {
        QCOMPARE(q.currentRow(), 3);
        QCOMPARE(q.fieldInt("codigo"), 4);
        QCOMPARE(scrolled.count(), 0);
    }
}

// Row numbers in ordem begin at 1, which leaves 0 free for "not found".
void TestQuery::testLocateCode_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("ordem"); // 0: not found

    QTest::newRow("integer, not one with the same low 32 bits") << "codigo" << 1 << 3;
    // The NULL of row 2 comes before the 0 of row 4. fieldInt reads a NULL as 0, so a search that
    // compared its results would stop two rows too early.
    QTest::newRow("integer, zero is not NULL") << "codigo" << 0 << 4;
    QTest::newRow("integer, negative") << "codigo" << -7 << 5;
    QTest::newRow("integer, the last row") << "codigo" << 12 << 6;
    // 123 is a value of the texto column only, so a hit would mean that the wrong column was
    // searched.
    QTest::newRow("integer, in no row") << "codigo" << 123 << 0;
    // Row 1 holds '0123' and row 2 '1234', and both must be passed over: the first equals 123 as a
    // number and the second begins with it, but neither is the text "123".
    QTest::newRow("text, not with a leading zero") << "texto" << 123 << 3;
    // '1234' and '123' come earlier and begin with 12. Unlike locate, which takes a prefix,
    // locateCode wants the whole text to be equal.
    QTest::newRow("text, not the longer codes it begins") << "texto" << 12 << 6;
    QTest::newRow("text, negative") << "texto" << -7 << 5;
    QTest::newRow("text, in no row") << "texto" << 99 << 0;
    // The column holds a NULL and no '0', so a NULL taken for zero would show as a false match on
    // row 4.
    QTest::newRow("text, zero is not NULL") << "texto" << 0 << 0;
    // An unknown field makes locateCode return false, whereas locate raises a DatabaseError for
    // one, as testUnknownNames checks.
    QTest::newRow("a field the query lacks") << "valor" << 1 << 0;
}

// A code is compared as the value the buffer holds, from the top of the list, wherever the current row is.
void TestQuery::testLocateCode()
{
    QFETCH(QString, field);
    QFETCH(int, code);
    QFETCH(int, ordem);

    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select ordem, codigo, texto from codigos order by ordem"});
    q.open();
    // Starts on ordem 2, a row that no case expects as its answer, so a successful search always
    // moves and sends exactly one scroll signal.
    QVERIFY(q.moveTo(1));
    QSignalSpy scrolled(&q, &Query::afterScroll);

    const bool found = q.locateCode(field, code);

    QCOMPARE(found, ordem != 0);
    QCOMPARE(q.fieldInt("ordem"), found ? ordem : 2);
    QCOMPARE(scrolled.count(), found ? 1 : 0);
}

// The expected codes are joined by blanks in row order; an empty text means that the query opens
// and returns no row.
void TestQuery::testTextParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("codigos"); // "error" when the open must fail

    const QString prefix = QStringLiteral("select codigo from nomes where nome starting with :p order by codigo");
    QTest::newRow("prefix, any case") << prefix << "amox"
                                      << "2 8";
    QTest::newRow("accented text") << prefix << "ÁCIDO"
                                   << "1";
    // Pasted into the statement, this value would close the quotes and make the condition true. As
    // a parameter it is just an odd prefix that no name has.
    QTest::newRow("quotes are text, not SQL") << prefix << "' or '1'='1"
                                              << "";
    // The column is VARCHAR(60), so 60 characters fit its parameter and the query merely finds
    // nothing.
    QTest::newRow("the engine's room") << prefix << QString(60, QLatin1Char('A')) << "";
    // One character more than the column takes must be refused; cutting it to 60 would search for
    // a different text without a word.
    QTest::newRow("longer than the engine's room") << prefix << QString(61, QLatin1Char('A')) << "error";
    // Row 5 does hold the value 5, so an empty result could not be mistaken for the refusal
    // expected here: text given for an integer parameter fails.
    QTest::newRow("text for an integer") << "select codigo from nomes where valor = :p"
                                         << "5"
                                         << "error";
}

// A text parameter travels as text: the engine compares it, nothing of it becomes SQL.
void TestQuery::testTextParameters()
{
    QFETCH(QString, sql);
    QFETCH(QString, value);
    QFETCH(QString, codigos);

    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({sql});
    // The name is given in upper case and stands in the statement as :p. Setting the value does
    // not fail, even in the cases that end in an error; that comes at open.
    q.setParamText(QStringLiteral("P"), value);
    if (codigos == QLatin1String("error")) {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open());
        // A failed open must leave the query closed, not half open.
        QVERIFY(!q.isActive());
        return;
    }
    q.open();
    QCOMPARE(TestDatabase::rowsOf(q, {QStringLiteral("codigo")}).join(QLatin1Char(' ')), codigos);
}

// An open query with no rows is a normal state: reads give "" or 0, moves and searches return
// false, and nothing raises an error.
void TestQuery::testQueryWithoutRows()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select codigo, nome, valor from nomes where codigo < 0"});
    QSignalSpy opened(&q, &Query::afterOpen);
    QSignalSpy scrolled(&q, &Query::afterScroll);

    q.open();

    QVERIFY(q.isActive());
    QVERIFY(q.isEmpty());
    // The open is announced even without rows, but there is no scroll signal since no row becomes
    // current.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(scrolled.count(), 0);
    QCOMPARE(q.fieldText("codigo"), QString(""));
    QCOMPARE(q.fieldInt("codigo"), 0);
    QCOMPARE(q.fieldText("nome"), QString(""));
    QCOMPARE(q.fieldInt("valor"), 0);
    QVERIFY(!q.locate("nome", "A"));
    QVERIFY(!q.next());
    QVERIFY(!q.moveTo(0));
    QCOMPARE(scrolled.count(), 0);
}

// readAsInt is false for texts that are not numbers, because fieldInt raises an error on them.
// NULL and empty text are read both ways and give "" and 0.
void TestQuery::testFieldValues_data()
{
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readAsInt");
    QTest::addColumn<int>("value");

    QTest::newRow("integer as text") << 8 << "codigo"
                                     << "8" << true << 8;
    QTest::newRow("negative integer") << 2 << "valor"
                                      << "-42" << true << -42;
    // Written as a subtraction because 2147483648 does not fit in an int: C++ reads -2147483648 as
    // a minus applied to a literal of a wider type.
    QTest::newRow("smallest integer") << 6 << "valor"
                                      << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("largest integer") << 7 << "VALOR"
                                     << "2147483647" << true << 2147483647;
    QTest::newRow("zero") << 4 << "valor"
                          << "0" << true << 0;
    // curto holds the same -42 cast to SMALLINT, so the value reaches fieldInt from a 2-byte
    // column.
    QTest::newRow("small integer column") << 2 << "curto"
                                          << "-42" << true << -42;
    QTest::newRow("NULL integer") << 3 << "valor"
                                  << "" << true << 0;
    QTest::newRow("NULL text") << 3 << "nome"
                               << "" << true << 0;
    // An empty text reads as 0 and not as an invalid number, unlike a text such as '12a'.
    QTest::newRow("empty text") << 4 << "nome"
                                << "" << true << 0;
    QTest::newRow("accented text") << 1 << "Nome"
                                   << "ÁCIDO ACETILSALICÍLICO" << false << 0;
    QTest::newRow("lower-case text") << 5 << "nome"
                                     << "dipirona sódica" << false << 0;
}

void TestQuery::testFieldValues()
{
    QFETCH(int, codigo);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, readAsInt);
    QFETCH(int, value);

    Session s(m_path);
    Query q(s.db, s.transaction);
    // The CASE keeps rows 6 and 7 from failing: their values do not fit in a SMALLINT, so curto
    // becomes NULL there instead of overflowing the cast.
    q.setSql({"select codigo, nome, valor, case when valor between -32768 and 32767 then cast(valor as smallint) end "
              "as curto "
              "from nomes where codigo = :pCodigo"});
    // Parameter names match without regard to case.
    q.setParamInt("PCODIGO", codigo);
    q.open();
    QCOMPARE(q.fieldInt("codigo"), codigo);

    QCOMPARE(q.fieldText(field), text);
    if (readAsInt) {
        QCOMPARE(q.fieldInt(field), value);
    }
}

// fieldInt hands out 4-byte integers: a 64-bit value or a text outside that range, or a text that is not a whole
// number, is an error that names the field, never a value cut to 32 bits.
void TestQuery::testFieldIntRange_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error"); // "": read fine

    QTest::newRow("largest 4-byte value") << "cast(2147483647 as bigint)" << 2147483647 << "";
    QTest::newRow("smallest 4-byte value") << "cast(-2147483648 as bigint)" << int(-2147483647 - 1) << "";
    // The message begins with the object name of the query and spells the field as the caller did,
    // with a capital, not as the SQL has it.
    const QString tooBig = QStringLiteral("qrGrande: o valor do campo 'Grande' não cabe num inteiro");
    QTest::newRow("one above the largest") << "cast(2147483648 as bigint)" << 0 << tooBig;
    // -2147483649 cut to 32 bits would read as 2147483647, a plausible wrong value.
    QTest::newRow("one below the smallest") << "cast(-2147483649 as bigint)" << 0 << tooBig;
    // 2^32: cut to 32 bits it would read as 0.
    QTest::newRow("a multiple of 2^32") << "cast(4294967296 as bigint)" << 0 << tooBig;
    // The range holds for numbers stored as text too, with the same message as for a BIGINT
    // column.
    QTest::newRow("text above the largest") << "cast('2147483648' as varchar(20))" << 0 << tooBig;
    // Blanks around the number are ignored, on the left as well as on the right.
    QTest::newRow("text of a number with blanks") << "cast(' -42 ' as varchar(20))" << -42 << "";
    QTest::newRow("text that is not a number")
        << "cast('12a' as varchar(20))" << 0 << QStringLiteral("'12a' não é um valor inteiro válido");
}

void TestQuery::testFieldIntRange()
{
    QFETCH(QString, expression);
    QFETCH(int, value);
    QFETCH(QString, error);

    Session s(m_path);
    Query q(s.db, s.transaction);
    // Has to match the name at the start of the expected message.
    q.setObjectName("qrGrande");
    // rdb$database has exactly one row, which makes it the usual source for selecting an
    // expression. The extra column depois shows afterwards that the row can still be read.
    q.setSql({QStringLiteral("select %1 as grande, 7 as depois from rdb$database").arg(expression)});
    q.open();
    QVERIFY(!q.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(q.fieldInt("Grande"), value);
        return;
    }
    try {
        const qint32 read = q.fieldInt("Grande");
        // Reached only if no error was raised; QFAIL then ends the test and shows the value that
        // came back.
        QFAIL(qPrintable(QStringLiteral("read as %1").arg(read)));
    } catch (const DatabaseError& e) {
        QCOMPARE(e.message(), error);
        // Code 0 tells an error found while converting the value from one reported by the engine,
        // whose code is not 0.
        QCOMPARE(e.code(), 0L);
    }
    // The error leaves the row and its other fields as they were.
    QCOMPARE(q.currentRow(), 0);
    QCOMPARE(q.fieldInt("depois"), 7);
}

// Between them the three rows hold the characters of the upper half of Windows-1252, so a wrong
// mapping of a single byte shows up.
void TestQuery::testWin1252Texts_data()
{
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("text");

    // 27 characters for 32 codes: Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and
    // 0x9D.
    QTest::newRow("0x80-0x9F") << 1 << QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    // The no-break space and the soft hyphen are written as escapes because they cannot be seen,
    // or told from their plain look-alikes, in an editor.
    QTest::newRow("0xA0-0xBF") << 2 << QStringLiteral("\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿");
    QTest::newRow("0xC0-0xFF") << 3
                               << QStringLiteral("ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ");
}

void TestQuery::testWin1252Texts()
{
    QFETCH(int, codigo);
    QFETCH(QString, text);

    Session s(m_path);
    Query q(s.db, s.transaction);
    // A literal in the text travels as exactly as the stored column does.
    q.setSql({QStringLiteral("select texto, 'ação ÿ €' as literal from textos where codigo = :c")});
    q.setParamInt("c", codigo);
    q.open();
    QCOMPARE(q.fieldText("texto"), text);
    QCOMPARE(q.fieldText("literal"), QStringLiteral("ação ÿ €"));
    // Lower-casing matters for the third text, where ÀÁÂ becomes àáâ and must still find the row;
    // the first three characters of the others stay as they are.
    QVERIFY(q.locate("texto", text.left(3).toLower()));
}

void TestQuery::testTextOutsideTheCodePage()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    // The Greek letter does not exist in Windows-1252. setSql accepts the text; the error comes at
    // prepare, where it has to be converted for the connection.
    q.setSql({QStringLiteral("select 'Ω' as t from rdb$database")});
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.prepare());
    QVERIFY(!q.isPrepared());
    // A text the connection can carry prepares again.
    q.setSql({QStringLiteral("select 'Ä' as t from rdb$database")});
    q.open();
    QCOMPARE(q.fieldText("t"), QStringLiteral("Ä"));
}

// A wrong name is a mistake in the calling code, so it raises an error even where a known field
// without a row would quietly read as empty.
void TestQuery::testUnknownNames()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setObjectName("qrNomes");
    q.setSql({"select codigo, nome from nomes where codigo = :c order by codigo"});
    // codigo is a column here and c the parameter. The error comes before anything is prepared,
    // since the names are taken from the text itself.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.setParamInt("codigo", 1));
    q.setParamInt("c", 1);
    q.open();

    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.fieldText("valor"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.fieldInt("valor"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.locate("valor", "A"));
    // The open query keeps its row after the errors.
    QCOMPARE(q.fieldInt("codigo"), 1);

    // Without rows a read of a known field gives nothing, an unknown one is still an error.
    q.close();
    q.setParamInt("c", -1);
    q.open();
    QVERIFY(q.isEmpty());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.fieldText("valor"));
}

// An error from the engine must arrive with its message, code and SQLSTATE, and must leave the
// query, the transaction and the connection fit for another statement.
void TestQuery::testEngineError()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select x from rdb$database"});
    try {
        q.prepare();
        QFAIL("prepare succeeded");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().contains("Column unknown"), qPrintable(e.message()));
        // The engine turns unquoted names into upper case, so the x of the statement is reported
        // as X.
        QVERIFY2(e.message().contains("X"), qPrintable(e.message()));
        QCOMPARE(e.code(), 335544569L); // isc_dsql_error
        QCOMPARE(e.sqlState(), QString("42S22"));
        // what() has to carry the same message in UTF-8, which is how fromStdString reads it.
        QCOMPARE(QString::fromStdString(e.what()), e.message());
    }
    QVERIFY(!q.isPrepared());
    // A failed compile is not counted.
    QCOMPARE(q.compileCount(), quint64(0));

    // The connection and the transaction are still usable.
    q.setSql({"select codigo from nomes where codigo = 5"});
    q.open();
    QCOMPARE(q.fieldInt("codigo"), 5);
}

// Building the session does not fail, as nothing connects yet. The first open tries to, and its
// error must name the file.
void TestQuery::testMissingDatabase()
{
    Session s(m_dir.filePath(QStringLiteral("absent.fdb")));
    Query q(s.db, s.transaction);
    q.setSql({"select 1 as n from rdb$database"});
    try {
        q.open();
        QFAIL("open succeeded");
    } catch (const DatabaseError& e) {
        QVERIFY(e.code() != 0);
        QVERIFY2(e.message().contains("absent.fdb"), qPrintable(e.message()));
    }
    QVERIFY(!s.db.connected());
    QVERIFY(!q.isActive());
}

// Follows one query through three texts. Opening again with other parameter values reuses the
// compiled statement; a different text costs one more compile each time.
void TestQuery::testCompiledOnce()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select codigo, nome from nomes", "where codigo = :c"});
    // The names are known straight from the text, before any connection exists.
    QCOMPARE(q.paramNames(), QStringList{"c"});

    for (const int codigo : {1, 5, 7, 2}) {
        q.close();
        q.setParamInt("c", codigo);
        // Compiles on the first pass alone; on the other three the statement is still there and
        // the call does nothing to the count.
        q.prepare();
        q.open();
        QCOMPARE(q.fieldInt("codigo"), codigo);
        QCOMPARE(q.fetchedRowCount(), 1);
    }
    QCOMPARE(q.compileCount(), quint64(1));

    // A new text compiles again; "c" keeps its value (2), the new "limite" has none and compares as NULL.
    q.setSql({"select nome, codigo from nomes where codigo >= :c or codigo = :limite order by codigo"});
    QVERIFY(!q.isActive());
    QVERIFY(!q.isPrepared());
    QCOMPARE(q.paramNames(), (QStringList{"c", "limite"}));
    q.prepare();
    QVERIFY(q.isPrepared());
    q.open();
    QCOMPARE(q.compileCount(), quint64(2));
    QCOMPARE(q.fieldInt("codigo"), 2);
    // Codes 2 to 8 make seven rows. The part with :limite adds none, because a comparison with
    // NULL is not true.
    QCOMPARE(q.fetchedRowCount(), 7);

    // The windows' sequence for a new text.
    q.close();
    q.clearSql();
    QVERIFY(!q.isPrepared());
    q.addSql("select codigo from nomes where codigo = :c");
    q.setParamInt("c", 5);
    q.prepare();
    q.open();
    QCOMPARE(q.compileCount(), quint64(3));
    QCOMPARE(q.fieldInt("codigo"), 5);
    QCOMPARE(q.fetchedRowCount(), 1);
}

// The statement is kept while only the text changes and is given up when another text is compiled.
// So compiles is 1 if nothing was compiled in between, and otherwise 3: the first text, the other
// one, and the first again.
void TestQuery::testSameTextKeepsItsStatement_data()
{
    QTest::addColumn<QString>("between");     // the text set after the first open ("": cleared)
    QTest::addColumn<int>("valueBetween");    // the value then given to "c" (0: none)
    QTest::addColumn<bool>("prepareBetween"); // that text compiled
    QTest::addColumn<bool>("setAsLines");     // the first text set again by setSql, not clearSql and addSql
    QTest::addColumn<quint64>("compiles");    // compiled in all
    QTest::addColumn<int>("codigo");          // the row the first text finds again (0: none)

    const QString same = QStringLiteral("select codigo from nomes where codigo = :c");
    QTest::newRow("cleared, then the same line") << "" << 0 << false << false << quint64(1) << 5;
    QTest::newRow("the same lines set again") << same << 0 << false << true << quint64(1) << 5;
    // The value given under the other text is the newer one.
    QTest::newRow("another text, not compiled")
        << "select nome from nomes where codigo > :c" << 7 << false << true << quint64(1) << 7;
    // Once another text is compiled the first is compiled anew, and what the other text lacked is gone.
    QTest::newRow("another text, compiled") << "select nome from nomes" << 0 << true << true << quint64(3) << 0;
    // Here c exists in both texts, so the 7 given under the other one survives and finds row 7. In
    // the case before, the text in between has no c, the value is lost, and the NULL in its place
    // finds nothing.
    QTest::newRow("another text with c, compiled")
        << "select nome from nomes where codigo < :c" << 7 << true << true << quint64(3) << 7;
}

void TestQuery::testSameTextKeepsItsStatement()
{
    QFETCH(QString, between);
    QFETCH(int, valueBetween);
    QFETCH(bool, prepareBetween);
    QFETCH(bool, setAsLines);
    QFETCH(quint64, compiles);
    QFETCH(int, codigo);

    Session s(m_path);
    Query q(s.db, s.transaction);
    const QString text = QStringLiteral("select codigo from nomes where codigo = :c");
    q.setSql({text});
    q.setParamInt("c", 5);
    q.open();
    QCOMPARE(q.fieldInt("codigo"), 5);

    q.clearSql();
    QVERIFY(!q.isActive());
    // Without its text the query does not count as prepared, although the compiled statement is
    // still held and comes back into use with the same text.
    QVERIFY(!q.isPrepared());
    if (!between.isEmpty()) {
        q.addSql(between);
        // Setting the compiled text again is enough to be prepared, with no call to prepare.
        QCOMPARE(q.isPrepared(), between == text);
    }
    if (valueBetween != 0) {
        q.setParamInt("c", valueBetween);
    }
    if (prepareBetween) {
        q.prepare();
    }

    // Cases with a text in between must go this way, because addSql would append to that text
    // instead of replacing it.
    if (setAsLines) {
        q.setSql({text});
    } else {
        q.addSql(text);
    }
    // Asked before open, which would compile what is missing and hide the difference.
    QCOMPARE(q.isPrepared(), compiles == 1);
    q.open();
    QCOMPARE(q.compileCount(), compiles);
    QCOMPARE(q.fieldCount(), 1);
    // Where no row is expected, codigo is 0, which is also what fieldInt gives without rows; the
    // next line tells the two apart.
    QCOMPARE(q.fieldInt("codigo"), codigo);
    QCOMPARE(q.isEmpty(), codigo == 0);
}

void TestQuery::testProductListPlans_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("wanted");

    // The shared part of both statements; only the condition and the order that follow decide
    // which indexes can serve.
    const QString head = QStringLiteral(
        "Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join Laboratorio on "
        "(Laboratorio.lab_codigo = Produto.pro_codigo_lab) ");
    // The whole list walks the name index: no sort before the first row.
    QTest::newRow("all products") << head + QStringLiteral("Order By Produto.pro_nome")
                                  << QStringLiteral("PRODUTO ORDER IX_PRODUTO_NOME");
    // A laboratory's products are found through the index on their laboratory.
    QTest::newRow("one laboratory") << head + QStringLiteral("Where (Produto.pro_codigo_lab = 7) Order By "
                                                             "Produto.pro_nome")
                                    << QStringLiteral("INDEX (IX_PRODUTO_LAB)");
}

void TestQuery::testProductListPlans()
{
    QFETCH(QString, sql);
    QFETCH(QString, wanted);
    const QString path = m_dir.filePath(QStringLiteral("planos.fdb"));
    // The first data row builds this file and the next one finds it there. The script fills it
    // with 40 laboratories and 4000 products: MOD(i, 40) + 1 gives each laboratory 100. Names made
    // from multiples of 7919 sort differently from the order of insertion, for example 'PRODUTO
    // 15838' before 'PRODUTO 7919'.
    if (!QFile::exists(path)) {
        // Laboratories of about 100 products each among 4,000, as in the real list.
        const QString error = TestDatabase::create(path, QStringLiteral(R"sql(
SET TERM ^;
EXECUTE BLOCK AS
DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 40) DO BEGIN
    INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (:i, 'LABORATORIO ' || :i);
    i = i + 1;
  END
  i = 1;
  WHILE (i <= 4000) DO BEGIN
    INSERT INTO produto (pro_codigo, pro_nome, pro_codigo_lab) VALUES (:i, 'PRODUTO ' || (7919 * :i), MOD(:i, 40) + 1);
    i = i + 1;
  END
END^
SET TERM ;^
)sql"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    Session s(path);
    Query q(s.db, s.transaction);
    q.setSql({sql});
    // The plan is asked for without opening the query, so no row is read.
    const QString plan = q.plan();
    QVERIFY2(plan.contains(wanted), qPrintable(plan));
    // SORT in a plan means that the rows are collected and sorted before the first one can be
    // shown.
    QVERIFY2(!plan.contains(QLatin1String("SORT")), qPrintable(plan));
}

// Rows arrive 1000 at a time and only when a move or a search needs them. rowsFetched then carries
// the first and last of the new rows, counted from 0.
void TestQuery::testFetchInBlocks()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select id, nome from muitos order by id"});
    q.open();
    // Created after open, so it counts the later blocks and not the first.
    QSignalSpy fetched(&q, &Query::rowsFetched);

    QCOMPARE(q.fetchedRowCount(), Query::kBufferChunks);
    QVERIFY(!q.allFetched());
    QCOMPARE(q.fieldText("nome"), QString("N00001"));

    // Row 999 is the last of the first block, so reaching it fetches nothing.
    QVERIFY(q.moveTo(999));
    QCOMPARE(q.fieldInt("id"), 1000);
    QCOMPARE(q.fetchedRowCount(), 1000);
    QCOMPARE(fetched.count(), 0);

    // One row further needs the second block, rows 1000 to 1999.
    QVERIFY(q.moveTo(1000));
    QCOMPARE(q.fieldInt("id"), 1001);
    QCOMPARE(q.fetchedRowCount(), 2000);
    QVERIFY(!q.allFetched());
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.takeFirst(), (QVariantList{1000, 1999}));

    // Row 2399 is in the third block. That one brings 500 rows instead of 1000, which shows that
    // the end is reached without a further call.
    QVERIFY(q.locate("nome", "n02400"));
    QCOMPARE(q.currentRow(), 2399);
    QCOMPARE(q.fieldText("nome"), QString("N02400"));
    QCOMPARE(q.fetchedRowCount(), 2500);
    QVERIFY(q.allFetched());
    // takeFirst emptied the spy above, so this counts the new signal alone.
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.takeFirst(), (QVariantList{2000, 2499}));

    QVERIFY(q.prior());
    QCOMPARE(q.fieldInt("id"), 2399);
    QVERIFY(q.moveTo(0));
    QCOMPARE(q.fieldInt("id"), 1);
    // At the first row prior returns false and stays, as next does at the last row.
    QVERIFY(!q.prior());
    QCOMPARE(q.currentRow(), 0);
    QVERIFY(q.moveTo(2499));
    QVERIFY(!q.next());
    QCOMPARE(q.fieldInt("id"), 2500);
    QCOMPARE(fetched.count(), 0);
}

// Each time the window waits for a call on the connection's thread counts: opening reads the first block in
// the same call, and the call that finds the end of the rows closes the engine's cursor too; a locate or a move
// reads block by block up to the row it needs, no further.
void TestQuery::testWaitsForTheConnection_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("reach"); // "last", "locate KEY", "code N" or "row N"
    QTest::addColumn<int>("rows");      // fetched in the end
    QTest::addColumn<int>("waits");

    // One row is less than a block, so opening brings the row and the end in a single wait.
    QTest::newRow("one row") << "select codigo from nomes where codigo = 5"
                             << "last" << 1 << 1;
    QTest::newRow("no rows") << "select codigo from nomes where codigo = -1"
                             << "last" << 0 << 1;
    // A full block does not tell whether more rows follow, so it takes a second call, which brings
    // none, to find the end.
    QTest::newRow("one block and its end") << "select id from muitos where id <= 1000"
                                           << "last" << 1000 << 2;
    // 1000, 1000 and 500 rows; the short third block is the end.
    QTest::newRow("three blocks") << "select id from muitos"
                                  << "last" << 2500 << 3;

    // 20,000 rows, the last named N00008N02500.
    const QString many = QStringLiteral("select a.id + 2500 * (b.id - 1) as id, b.nome || a.nome as nome "
                                        "from muitos a cross join muitos b where b.id <= 8 order by 1");
    // Name N00001N01500 belongs to row 1500, in the second block; the other eighteen blocks must
    // stay unread.
    QTest::newRow("locate in the next block") << many << "locate N00001N01500" << 2000 << 2;
    // The prefix fits the very last row alone. It is in the twentieth block, which is full, so the
    // end is not yet known and no further call is made.
    QTest::newRow("locate the last") << many << "locate n00008n025" << 20000 << 20;
    // Rows count from 0, so row 1500 has the id 1501.
    QTest::newRow("move into the next block") << many << "row 1500" << 2000 << 2;
    QTest::newRow("locate a code in the next block") << many << "code 1501" << 2000 << 2;
    QTest::newRow("locate a code in the first block") << many << "code 1000" << 1000 << 1;
    // No id is 0, so the search reads 20 full blocks and needs one more call to learn that nothing
    // follows.
    QTest::newRow("locate a code in no row") << many << "code 0" << 20000 << 21;
}

void TestQuery::testWaitsForTheConnection()
{
    QFETCH(QString, sql);
    QFETCH(QString, reach);
    QFETCH(int, rows);
    QFETCH(int, waits);

    // Counts how often the query waits, and still lets the call finish before returning, so the
    // results are the same as without it.
    struct CountingWaiter : CallWaiter
    {
        int waits = 0;
        void wait(PendingCall& call) override
        {
            ++waits;
            call.waitFinished(-1);
        }
    };
    const auto waiter = std::make_shared<CountingWaiter>();
    Session s(m_path);
    s.db.setWaiter(waiter);
    Query q(s.db, s.transaction);
    q.setSql({sql});
    // Connecting and compiling are done here and the counter is set back afterwards, so that what
    // is counted begins with open.
    q.prepare();
    waiter->waits = 0;
    q.open();
    QSignalSpy fetched(&q, &Query::rowsFetched);
    // What follows the first blank: the key, the code or the row number. For "last" it is empty
    // and not used.
    const QString argument = reach.section(QLatin1Char(' '), 1);
    if (reach == QLatin1String("last")) {
        q.last();
        QVERIFY(q.allFetched());
    } else if (reach.startsWith(QLatin1String("locate"))) {
        QVERIFY(q.locate("nome", argument));
        QVERIFY(q.fieldText("nome").startsWith(argument, Qt::CaseInsensitive));
    } else if (reach.startsWith(QLatin1String("code"))) {
        const int code = argument.toInt();
        QCOMPARE(q.locateCode("id", code), code > 0);
        // After the failed search for code 0 the query must still be on its first row, whose id is
        // 1.
        QCOMPARE(q.fieldInt("id"), code > 0 ? code : 1);
    } else {
        QVERIFY(q.moveTo(argument.toInt()));
        QCOMPARE(q.fieldInt("id"), argument.toInt() + 1);
    }
    QCOMPARE(q.fetchedRowCount(), rows);
    QCOMPARE(waiter->waits, waits);
    // The views hear of the rows the reach brought once, however many blocks it took.
    QCOMPARE(fetched.count(), rows > Query::kBufferChunks ? 1 : 0);
    q.close();
}

// A move past the end fetches the remaining rows to find out, but the current row must not change,
// nor a scroll be signalled.
void TestQuery::testMoveBeyondTheEnd()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select id, nome from muitos order by id"});
    q.open();
    QVERIFY(q.moveTo(10));
    QSignalSpy fetched(&q, &Query::rowsFetched);
    QSignalSpy scrolled(&q, &Query::afterScroll);

    // The last of 2500 rows is row 2499, so this is the first one that does not exist.
    QVERIFY(!q.moveTo(2500));
    QCOMPARE(q.currentRow(), 10);
    QCOMPARE(q.fieldInt("id"), 11);
    QCOMPARE(scrolled.count(), 0);
    // The attempt fetched what there was.
    QCOMPARE(q.fetchedRowCount(), 2500);
    QVERIFY(q.allFetched());
    QCOMPARE(fetched.count(), 1);
    // Two blocks were read, 1000 rows and then 500, and are reported as a single range.
    QCOMPARE(fetched.takeFirst(), (QVariantList{1000, 2499}));

    // The numbers are padded to five digits and stay below 10000, so each name begins with N0 and
    // none with N1.
    QVERIFY(!q.locate("nome", "N1"));
    QCOMPARE(q.currentRow(), 10);
    QVERIFY(!q.moveTo(-1));
    QCOMPARE(q.currentRow(), 10);
    QCOMPARE(scrolled.count(), 0);
    QCOMPARE(fetched.count(), 0);
}

// With the rows ending exactly at a block's edge, the end is unknown until another block is asked
// for.
void TestQuery::testExactlyOneBlock()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select id from muitos where id <= 1000 order by id"});
    q.open();
    QSignalSpy fetched(&q, &Query::rowsFetched);
    QCOMPARE(q.fetchedRowCount(), 1000);

    // Asks for a second block, which comes back empty.
    QVERIFY(!q.moveTo(1000));
    QCOMPARE(q.currentRow(), 0);
    QCOMPARE(q.fetchedRowCount(), 1000);
    QVERIFY(q.allFetched());
    // Nothing was added, so the views are told nothing, although the end is now known.
    QCOMPARE(fetched.count(), 0);
    QVERIFY(q.moveTo(999));
    QCOMPARE(q.fieldInt("id"), 1000);
}

void TestQuery::testNotifications()
{
    QStringList events; // outlives q, whose destructor still notifies
    Session s(m_path);
    Query q(s.db, s.transaction);
    connect(&q, &Query::afterOpen, this, [&] { events << "open"; });
    // Reads the field inside the slot, which proves that the new row is already current when the
    // signal goes out.
    connect(&q, &Query::afterScroll, this, [&] { events << QStringLiteral("scroll %1").arg(q.fieldInt("codigo")); });
    connect(&q, &Query::beforeClose, this, [&] { events << "beforeClose"; });
    connect(&q, &Query::afterClose, this, [&] { events << "afterClose"; });
    q.setSql({"select codigo, nome from nomes where codigo > :c order by codigo"});
    q.setParamInt("c", 0);

    q.open();
    QCOMPARE(events, (QStringList{"open", "scroll 1"}));
    events.clear();

    QVERIFY(q.next());
    QVERIFY(q.moveTo(1));    // already there
    QVERIFY(!q.moveTo(100)); // no such row
    QVERIFY(q.locate("nome", "ÁCIDO"));
    QVERIFY(q.locate("nome", "á")); // already there
    QVERIFY(!q.prior());
    q.last();
    // Of the seven calls three change the row: next to 2, locate ÁCIDO back to 1, and last to 8. A
    // call that lands on the current row, or fails, is silent.
    QCOMPARE(events, (QStringList{"scroll 2", "scroll 1", "scroll 8"}));
    events.clear();

    q.open(); // already open
    QCOMPARE(events, QStringList());

    q.close();
    q.close();
    // The second close finds the query closed and sends nothing.
    QCOMPARE(events, (QStringList{"beforeClose", "afterClose"}));
    events.clear();

    q.setParamInt("c", 100);
    q.open();
    // No code is above 100, so the query opens without rows and no scroll follows.
    QCOMPARE(events, QStringList{"open"});
}

void TestQuery::testOpenClose()
{
    Session s(m_path);
    Query q(s.db, s.transaction);
    q.setSql({"select codigo, nome from nomes order by codigo"});
    QSignalSpy opened(&q, &Query::afterOpen);
    q.open();
    QVERIFY(q.moveTo(4));

    // Opening an open query changes nothing: it is not run again and keeps its row. Fresh rows
    // take a close first, or reopen.
    q.open();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(q.currentRow(), 4);

    q.close();
    QVERIFY(!q.isActive());
    QVERIFY(q.isEmpty());
    QCOMPARE(q.fetchedRowCount(), 0);
    // Fields of a closed query read as empty; no error is raised, even though there is no row.
    QCOMPARE(q.fieldText("nome"), QString());
    QCOMPARE(q.fieldInt("codigo"), 0);
    QVERIFY(!q.moveTo(0));
    QVERIFY(!q.locate("nome", "A"));
    // Closing gives up the rows but keeps the compiled statement, which is why the next open
    // leaves the compile count at 1.
    QVERIFY(q.isPrepared());

    q.open();
    QCOMPARE(opened.count(), 2);
    QCOMPARE(q.compileCount(), quint64(1));
    // The query starts again from its first row, not from the row 4 it was on before closing.
    QCOMPARE(q.currentRow(), 0);
    QCOMPARE(q.fieldInt("codigo"), 1);
    QCOMPARE(q.fetchedRowCount(), 8);
}

// A reopen tells its listeners of the old rows going and the new ones coming, never of an empty query between;
// only a reopen that fails says the query closed.
void TestQuery::testReopenSignals()
{
    QStringList heard; // outlives the query, which closes as it goes
    Session s(m_path);
    Query q(s.db, s.transaction);
    // falha picks the row that fails: its code makes the divisor zero. With 0 no row does, as the
    // codes begin at 1. The cast gives the parameter a type of its own.
    q.setSql({"select codigo, 10 / (codigo - cast(:falha as integer)) as quociente from nomes where codigo >= :desde "
              "order by codigo"});
    connect(&q, &Query::beforeClose, this, [&] { heard << "beforeClose"; });
    connect(&q, &Query::afterClose, this, [&] { heard << "afterClose"; });
    connect(&q, &Query::afterOpen, this, [&] { heard << QStringLiteral("afterOpen %1").arg(q.fieldInt("codigo")); });
    connect(&q, &Query::afterScroll, this, [&] { heard << "afterScroll"; });
    q.setParamInt("falha", 0);
    q.setParamInt("desde", 1);

    q.reopen(); // a closed query just opens
    QCOMPARE(heard, QStringList({"afterOpen 1", "afterScroll"}));
    heard.clear();
    q.setParamInt("desde", 3);
    q.reopen();
    // afterClose is missing on purpose: a listener that clears its view on it would flicker
    // between the old rows and the new.
    QCOMPARE(heard, QStringList({"beforeClose", "afterOpen 3", "afterScroll"}));
    QCOMPARE(q.compileCount(), quint64(1));

    heard.clear();
    // desde is still 3, so the rows would be 3, 4, 5 and on, and 10 / (5 - 5) fails in the third
    // of them. By then beforeClose has gone out, so afterClose must follow.
    q.setParamInt("falha", 5); // the fifth row divides by zero as the first block is read
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.reopen());
    QCOMPARE(heard, QStringList({"beforeClose", "afterClose"}));
    QVERIFY(!q.isActive());
    QCOMPARE(q.fetchedRowCount(), 0);

    heard.clear();
    q.setParamInt("falha", 0);
    q.reopen();
    // The failed reopen left the query closed, so this one simply opens it; desde kept its value
    // of 3 through the error.
    QCOMPARE(heard, QStringList({"afterOpen 3", "afterScroll"}));
}

// Closing the database closes its open queries and ends the transaction, but the Query objects
// stay usable and reconnect by themselves.
void TestQuery::testDatabaseClose()
{
    Session s(m_path);
    Query a(s.db, s.transaction);
    Query b(s.db, s.transaction);
    // Prepared but not opened, to show that a query without rows to give up sends no afterClose.
    Query idle(s.db, s.transaction);
    a.setSql({"select codigo from nomes order by codigo"});
    b.setSql({"select id from muitos order by id"});
    idle.setSql({"select nome from nomes"});
    a.open();
    b.open();
    idle.prepare();
    QVERIFY(s.db.connected());
    QVERIFY(s.transaction.inTransaction());
    QSignalSpy closedA(&a, &Query::afterClose);
    QSignalSpy closedIdle(&idle, &Query::afterClose);

    s.db.close();

    QVERIFY(!s.db.connected());
    QVERIFY(!s.transaction.inTransaction());
    QVERIFY(!a.isActive());
    QVERIFY(!b.isActive());
    QVERIFY(a.isEmpty());
    QCOMPARE(closedA.count(), 1);
    QCOMPARE(closedIdle.count(), 0);

    // Opening again reconnects and starts the transaction by itself.
    b.open();
    QVERIFY(s.db.connected());
    QVERIFY(s.transaction.inTransaction());
    QCOMPARE(b.fieldInt("id"), 1);
    QCOMPARE(b.fetchedRowCount(), 1000);
    // Opens without a new call to prepare, although the statement compiled earlier belonged to the
    // connection that was closed.
    idle.open();
    QVERIFY(idle.isActive());

    s.db.close();
    s.db.close(); // closing a closed connection does nothing
    QVERIFY(!s.db.connected());
}

// Nothing here commits, so closing the database must undo the insert. A row left behind would also
// upset testReadOnlyTransaction, which expects the same table to be empty.
void TestQuery::testDatabaseCloseRollsBack()
{
    if (TestDatabase::readOnlyRun()) {
        QSKIP("needs a write to roll back; the database is read-only in this run");
    }
    Session s(m_path, kReadWrite);
    QCOMPARE(countRows(s, "escrita"), 0);
    Query q(s.db, s.transaction);
    q.setSql({kInsertingSelect});
    q.open();
    QCOMPARE(q.fieldInt("n"), 1);
    // The count runs in the same transaction, so it sees the row that is not committed; this
    // proves that there is something to roll back.
    QCOMPARE(countRows(s, "escrita"), 1);

    s.db.close();

    // Connects anew and starts another transaction, so what it counts is what really stayed in the
    // file.
    QCOMPARE(countRows(s, "escrita"), 0);
}

// The engine itself must refuse the write because of the transaction's options; Query sends the
// statement like any other.
void TestQuery::testReadOnlyTransaction()
{
    Session s(m_path, kReadOnly);
    Query q(s.db, s.transaction);
    q.setSql({kInsertingSelect});
    try {
        q.open();
        QFAIL("a write succeeded in the read-only transaction");
    } catch (const DatabaseError& e) {
        QVERIFY(e.code() != 0);
        QVERIFY2(e.message().contains("read-only"), qPrintable(e.message()));
    }
    QVERIFY(!q.isActive());
    QVERIFY(q.isEmpty());
    // The transaction can still be read from after the refused write.
    QCOMPARE(countRows(s, "escrita"), 0);

    // Closes and counts again, so that the result does not rest on the transaction in which the
    // write failed.
    s.db.close();
    QCOMPARE(countRows(s, "escrita"), 0);
}

// Runs the tests without a graphical application, so no display is needed. The include that
// follows brings in the meta-object code for TestQuery, which is needed here because its Q_OBJECT
// class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestQuery)
#include "TestQuery.moc"
