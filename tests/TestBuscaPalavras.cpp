/*
 * Runs the product search's own statements against a real database, with no window open, and
 * compares the names they list. initTestCase() builds one database in a temporary directory; the
 * tests then open connections of their own on it, in read-only transactions, so the expected lists
 * rest on the fixture's rows alone. BuscaProdutos turns typed text or digits into a probe, a list
 * statement and their parameters, and products() runs both statements with the same values. The
 * splitting into words is checked twice over one table of examples, in the program and in the
 * database procedure.
 */
#include "BuscaProdutos.h"
#include "Database.h"
#include "Palavras.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Sem Lab's laboratory row is missing, so no list shows it. Products 1 and 4 share a product registration
// (their presentations' first nine digits); Água para Injetáveis has no ingredient.
const char* const kFixture = R"sql(
INSERT INTO laboratorio VALUES (1, 'Medley Farmacêutica');
INSERT INTO laboratorio VALUES (2, 'EMS');
INSERT INTO laboratorio VALUES (3, 'Aché Laboratórios');
INSERT INTO sal VALUES (1, 'Dipirona Sódica');
INSERT INTO sal VALUES (2, 'Amoxicilina Tri-Hidratada');
INSERT INTO sal VALUES (3, 'Cafeína');
INSERT INTO sal VALUES (4, 'Ácido Acetilsalicílico');
INSERT INTO produto VALUES (1, 'Novalgina', 1);
INSERT INTO produto VALUES (2, 'Amoxil 500', 2);
INSERT INTO produto VALUES (3, 'Dorflex', 1);
INSERT INTO produto VALUES (4, 'Aspirina', 3);
INSERT INTO produto VALUES (5, 'Água para Injetáveis', 2);
INSERT INTO produto VALUES (6, 'Sem Lab', 9);
INSERT INTO produto_sal VALUES (1, 1);
INSERT INTO produto_sal VALUES (2, 2);
INSERT INTO produto_sal VALUES (3, 1);
INSERT INTO produto_sal VALUES (3, 3);
INSERT INTO produto_sal VALUES (4, 4);
INSERT INTO produto_sal VALUES (6, 1);
INSERT INTO apresentacao VALUES (10, 1, 'Novalgina 500mg');
INSERT INTO apresentacao VALUES (20, 2, 'Amoxil 500mg');
INSERT INTO apresentacao VALUES (40, 4, 'Aspirina 100mg');
INSERT INTO apresentacao VALUES (41, 4, 'Aspirina 500mg');
INSERT INTO apresentacao_registro VALUES (10, '1000000010011', '500000000000001', 0, NULL);
INSERT INTO apresentacao_registro VALUES (20, '1000000020011', '500000000000002', 0, NULL);
INSERT INTO apresentacao_registro VALUES (40, '1000000010029', NULL, 0, NULL);
INSERT INTO apresentacao_registro VALUES (41, '1000000010037', '500000000000041', 0, NULL);
EXECUTE PROCEDURE monta_palavras;
)sql";

// Firebird transaction options: rows are read as last committed even while another transaction is
// changing them, a lock conflict fails at once rather than waiting, and writes are refused.
const QStringList kReadOnly = {"read_committed", "rec_version", "nowait", "read"};

} // namespace

class TestBuscaPalavras : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with the _data slot of the same name and runs it once for each row, so
    // the two must be renamed together.
    void wordsAsTheIndexKeepsThem_data();
    void wordsAsTheIndexKeepsThem();
    void searchByWords_data();
    void searchByWords();
    void searchByRegistration_data();
    void searchByRegistration();

private:
    /// The products the search lists, by name; first checks that its probe finds one exactly when it does.
    QStringList products(const BuscaProdutos& busca);

    // The directory and the database in it are removed when the test object is destroyed, so
    // connections must not outlive it.
    QTemporaryDir m_dir;
    QString m_path;
};

// A failure here makes Qt Test skip the test functions, which could find no database at m_path.
void TestBuscaPalavras::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("busca.fdb"));
    const QString error = TestDatabase::create(m_path, QString::fromUtf8(kFixture));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QStringList TestBuscaPalavras::products(const BuscaProdutos& busca)
{
    Database db;
    db.setDatabaseName(m_path);
    Transaction transaction(db, kReadOnly);
    Query prova(db, transaction);
    prova.setSql({busca.prova});
    Query q(db, transaction);
    q.setSql({busca.sql});
    // The two statements get the same names and values, so a parameter added to one of them has to
    // exist in the other as well.
    for (const auto& [nome, valor] : busca.parametros) {
        prova.setParamText(nome, valor);
        q.setParamText(nome, valor);
    }
    prova.open();
    q.open();
    const QStringList names = TestDatabase::rowsOf(q, {QStringLiteral("PRO_NOME")});
    // QCOMPARE leaves its function with a bare return when it fails, which a function returning a
    // QStringList cannot hold. The lambda takes that return: the failure is recorded and the names
    // still go back to the caller.
    [&] { QCOMPARE(prova.isEmpty(), names.isEmpty()); }();
    return names;
}

void TestBuscaPalavras::wordsAsTheIndexKeepsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("accents and case") << "Dipirona Sódica" << QStringList{"DIPIRONA", "SODICA"};
    QTest::newRow("hyphen") << "Amoxicilina Tri-Hidratada" << QStringList{"AMOXICILINA", "TRI", "HIDRATADA"};
    // Letters and digits stay together in one word, while the slash, comma, blank and percent sign
    // separate: 500mg/5ml gives 500MG and 5ML, and 0,5% gives 0 and 5.
    QTest::newRow("digits and units") << "ácido 500mg/5ml, 0,5%" << QStringList{"ACIDO", "500MG", "5ML", "0", "5"};
    QTest::newRow("every accented vowel, n and c")
        << "àáâãäåçèéêëìíîïñòóôõöøùúûüýÿ" << QStringList{"AAAAAACEEEEIIIINOOOOOOUUUUYY"};
    QTest::newRow("capitals above Latin-1") << "šž ŠŽŸ" << QStringList{"SZ", "SZY"};
    // Only æ and œ change here, to their capitals. QString::toUpper() alone would not do for the
    // rest, since it makes SS of ß.
    QTest::newRow("letters with no base letter")
        << "æter straße µg ª º œ" << QStringList{"ÆTER", "STRAßE", "µG", "ª", "º", "Œ"};
    QTest::newRow("punctuation only") << " , - / ( ) ' \"" << QStringList{};
    QTest::newRow("quotes split words") << "D'ÁGUA" << QStringList{"D", "AGUA"};
    // The five letters past the fortieth are dropped; they do not start a second word.
    QTest::newRow("a long word is cut at 40")
        << QString(45, QLatin1Char('x')) << QStringList{QString(40, QLatin1Char('X'))};
    QTest::newRow("repeats kept") << "Ácido ácido" << QStringList{"ACIDO", "ACIDO"};
}

// The program splits and folds what is typed as the database's procedure splits and folds the names it
// indexes: both give the same words.
void TestBuscaPalavras::wordsAsTheIndexKeepsThem()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);

    // The comparison includes order and repeats, here and for the procedure's rows below.
    QCOMPARE(Palavras::palavras(text), words);

    Database db;
    db.setDatabaseName(m_path);
    Transaction transaction(db, kReadOnly);
    Query q(db, transaction);
    q.setSql({QStringLiteral("Select palavra From palavras_texto(:pTexto)")});
    q.setParamText(QStringLiteral("pTexto"), text);
    q.open();
    // Firebird keeps unquoted names in capitals, hence PALAVRA for the column the statement calls
    // palavra.
    QCOMPARE(TestDatabase::rowsOf(q, {QStringLiteral("PALAVRA")}), words);
}

void TestBuscaPalavras::searchByWords_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // in name order

    QTest::newRow("beginning of a name") << "NOVAL" << QStringList{"Novalgina"};
    QTest::newRow("a later word of a name") << "INJETAVEIS" << QStringList{"Água para Injetáveis"};
    QTest::newRow("accent left out of a name") << "AGUA" << QStringList{"Água para Injetáveis"};
    // Presentations such as Novalgina 500mg also hold a word beginning with 500, yet only the
    // product name counts.
    QTest::newRow("digits of a name") << "500" << QStringList{"Amoxil 500"};
    // Sem Lab has this ingredient too, and is left out because laboratory 9 has no row.
    QTest::newRow("word of an ingredient, no accent typed") << "SODICA" << QStringList{"Dorflex", "Novalgina"};
    QTest::newRow("word of an ingredient, accent typed") << "SÓDICA" << QStringList{"Dorflex", "Novalgina"};
    QTest::newRow("whole ingredient") << "DIPIRONA SODICA" << QStringList{"Dorflex", "Novalgina"};
    QTest::newRow("ingredient after a hyphen") << "AMOXICILINA TRI" << QStringList{"Amoxil 500"};
    QTest::newRow("accent typed where the name has none") << "ÁSPIRINA" << QStringList{"Aspirina"};
    QTest::newRow("word of a maker") << "MEDLEY" << QStringList{"Dorflex", "Novalgina"};
    QTest::newRow("maker, accent left out") << "ACHE" << QStringList{"Aspirina"};
    QTest::newRow("name and ingredient") << "DORFLEX CAFEINA" << QStringList{"Dorflex"};
    QTest::newRow("ingredient and maker") << "ACIDO LABORATORIOS" << QStringList{"Aspirina"};
    QTest::newRow("word order does not count") << "EMS AGUA" << QStringList{"Água para Injetáveis"};
    // Each typed word may match in a different place: DIP begins the ingredient's DIPIRONA and MED
    // the maker's MEDLEY.
    QTest::newRow("prefixes of two words") << "DIP MED" << QStringList{"Dorflex", "Novalgina"};
    // Novalgina has only dipirona and the caffeine belongs to Dorflex, so no single product has
    // both words.
    QTest::newRow("every word must be there") << "NOVALGINA CAFEINA" << QStringList{};
    QTest::newRow("inside a word is no beginning") << "LGINA" << QStringList{};
    QTest::newRow("nothing begins so") << "XAROPE" << QStringList{};
    // The text splits into AGUA, OR, 1 and 1. Água para Injetáveis has the first, but no word of
    // it begins with OR or 1.
    QTest::newRow("quotes are no SQL") << "ÁGUA' OR '1'='1" << QStringList{};
    QTest::newRow("a product without its laboratory") << "SEM" << QStringList{};
}

void TestBuscaPalavras::searchByWords()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);

    const std::optional<BuscaProdutos> busca = BuscaProdutos::porPalavras(typed);
    QVERIFY(busca);
    // What was typed travels as parameters only.
    for (const QString& word : Palavras::palavras(typed)) {
        // Words of one or two characters, such as OR or 1, are let through because the statement's
        // own text may contain them.
        QVERIFY2(!busca->sql.contains(word, Qt::CaseInsensitive) || word.size() < 3, qPrintable(word));
    }
    QCOMPARE(products(*busca), found);
}

void TestBuscaPalavras::searchByRegistration_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QStringList>("found");

    // Presentations 10, 40 and 41 begin with these nine digits. The last two belong to Aspirina,
    // which must still be listed once.
    QTest::newRow("product registration, 9 digits") << "100000001" << QStringList{"Aspirina", "Novalgina"};
    QTest::newRow("presentation registration, 13 digits") << "1000000020011" << QStringList{"Amoxil 500"};
    QTest::newRow("GGREM, 15 digits") << "500000000000041" << QStringList{"Aspirina"};
    QTest::newRow("registration nobody has") << "100000009" << QStringList{};
    // These are the first 13 digits of the fixture's GGREM codes, so a search by the beginning of
    // a code would wrongly list products.
    QTest::newRow("13 digits are no GGREM") << "5000000000000" << QStringList{};
    // This is presentation 10's registration, 1000000010011, with two zeros added: the length
    // decides which code is compared.
    QTest::newRow("15 digits are no registration") << "100000001001100" << QStringList{};
}

void TestBuscaPalavras::searchByRegistration()
{
    QFETCH(QString, digits);
    QFETCH(QStringList, found);

    const std::optional<BuscaProdutos> busca = BuscaProdutos::porRegistro(digits);
    QVERIFY(busca);
    QVERIFY(!busca->sql.contains(digits));
    QCOMPARE(products(*busca), found);
    // Eight digits are one short of a product registration, and porRegistro() then returns no
    // search at all.
    QVERIFY(!BuscaProdutos::porRegistro(digits.left(8)));
}

// The guiless main creates no GUI application, so this test runs without a display.
QTEST_GUILESS_MAIN(TestBuscaPalavras)
#include "TestBuscaPalavras.moc"
