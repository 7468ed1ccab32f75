/*
 * Checks that a RowBuffer gives back the integers and texts put into it, holds repeated texts
 * without a copy per row, and finds rows by the start of a text and columns by name. Rows go in as
 * the tests' callers would feed them: columns are set first, then each row gets one value per
 * column in column order and is closed with endRow(). Texts enter as Windows-1252 bytes and come
 * back as QString. Memory is judged through heapBytes(), searches through keys that locateKey()
 * makes from typed text.
 */
#include "RowBuffer.h"

#include <QTest>

namespace {

// Encodes a text as Windows-1252, one byte per character. The default branch keeps the low eight
// bits of the code, which is right up to U+00FF (é, U+00E9, becomes 0xE9). A new test text with
// another character above that needs its own case, or it would be silently stored as a different
// letter.
QByteArray win1252(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        // Only the characters these tests use that lie above Latin-1.
        switch (c.unicode()) {
        case 0x20AC:
            bytes += char(0x80);
            break;
        case 0x0160:
            bytes += char(0x8A);
            break;
        case 0x0152:
            bytes += char(0x8C);
            break;
        case 0x017D:
            bytes += char(0x8E);
            break;
        case 0x0161:
            bytes += char(0x9A);
            break;
        case 0x0153:
            bytes += char(0x9C);
            break;
        case 0x017E:
            bytes += char(0x9E);
            break;
        case 0x0178:
            bytes += char(0x9F);
            break;
        case 0x2122:
            bytes += char(0x99);
            break;
        default:
            bytes += char(c.unicode());
        }
    }
    return bytes;
}

// A buffer with a single text column, at index 0, and no rows yet; append() relies on that layout.
RowBuffer textColumn()
{
    RowBuffer rows;
    rows.setColumns({QStringLiteral("NOME")}, {RowBuffer::Kind::Text});
    return rows;
}

void append(RowBuffer& rows, const QString& text)
{
    const QByteArray bytes = win1252(text);
    // The length is passed along with the pointer, so an empty text goes in as length 0.
    rows.appendText(0, bytes.constData(), int(bytes.size()));
    rows.endRow();
}

} // namespace

class TestRowBuffer : public QObject
{
    Q_OBJECT

private slots:
    void testTextsReadBack_data();
    void testTextsReadBack();
    void testGrowthAndNulls();
    void testRepeatedTextsShared();
    void testManyDistinctTextsShared_data();
    void testManyDistinctTextsShared();
    void testFindStartingWith();
    void testLocateKey_data();
    void testLocateKey();
    void testColumnNames();
};

void TestRowBuffer::testTextsReadBack_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("AMOXICILINA");
    QTest::newRow("accented, mixed case") << QStringLiteral("Ácido acetilsalicílico ÇÃÕ çãõ");
    QTest::newRow("trailing blanks kept") << QStringLiteral("AMOXIL   ");
    QTest::newRow("above Latin-1") << QStringLiteral("€ Š Œ Ž š œ ž Ÿ ™");
    // The next two lengths, 126 and 127 bytes, stand on either side of the point where a text's
    // length header changes form, where an error of one would show.
    QTest::newRow("longest short header") << QString(126, QLatin1Char('a'));
    QTest::newRow("first long header") << QString(127, QLatin1Char('b'));
    // Each é takes one byte in Windows-1252, so this is 300 bytes stored, all above 0x7F: a
    // mistake with signed characters would show here.
    QTest::newRow("long text") << QString(300, QChar(0xE9));
}

void TestRowBuffer::testTextsReadBack()
{
    QFETCH(QString, text);

    // The text under test sits between two others, so that a wrong length or offset also shows in
    // a neighbour.
    RowBuffer rows = textColumn();
    append(rows, QStringLiteral("ANTES"));
    append(rows, text);
    append(rows, QStringLiteral("depois"));

    QCOMPARE(rows.text(1, 0), text);
    QCOMPARE(rows.text(0, 0), QStringLiteral("ANTES"));
    QCOMPARE(rows.text(2, 0), QStringLiteral("depois"));
    // Squeezing may change how the rows are held, but not what they read as.
    rows.squeeze();
    QCOMPARE(rows.text(1, 0), text);
}

void TestRowBuffer::testGrowthAndNulls()
{
    RowBuffer rows;
    rows.setColumns({QStringLiteral("CODIGO"), QStringLiteral("NOME")},
                    {RowBuffer::Kind::Integer, RowBuffer::Kind::Text});
    // The second round fills the same buffer after clearRows() without setting the columns again,
    // so clearing has to keep them and leave no trace of the old rows.
    for (int round = 0; round < 2; ++round) {
        const int count = 25000; // many blocks of the query's size
        for (int i = 0; i < count; ++i) {
            // Every seventh value is null. The others soon outgrow 32 bits: i = 2148 gives
            // 2,148,006,444, above the largest 32-bit int.
            rows.appendInteger(0, i % 7 == 0 ? std::nullopt : std::optional<qint64>(qint64(i) * 1000003));
            const QByteArray name = QByteArray::number(i).rightJustified(6, 'N');
            // Every eleventh name goes in with length 0, though the pointer still leads to six
            // bytes: the length alone must decide. Otherwise i = 42 is stored as "NNNN42".
            rows.appendText(1, name.constData(), i % 11 == 0 ? 0 : int(name.size()));
            rows.endRow();
        }
        QCOMPARE(rows.rowCount(), count);
        for (int i = 0; i < count; ++i) {
            const bool null = i % 7 == 0;
            // A null integer reads as 0 through integer() but as an empty text through text(),
            // which is how the two can be told apart. QCOMPARE treats a null and an empty QString
            // as equal, so these checks do not separate those.
            QCOMPARE(rows.integer(i, 0), null ? 0 : qint64(i) * 1000003);
            QCOMPARE(rows.text(i, 0), null ? QString() : QString::number(qint64(i) * 1000003));
            QCOMPARE(rows.text(i, 1), i % 11 == 0 ? QString() : QString::number(i).rightJustified(6, QLatin1Char('N')));
        }
        rows.clearRows();
        QCOMPARE(rows.rowCount(), 0);
        // A closed query gives its rows' memory back.
        QVERIFY2(rows.heapBytes() < 64, qPrintable(QString::number(rows.heapBytes())));
    }
}

void TestRowBuffer::testRepeatedTextsShared()
{
    RowBuffer rows;
    rows.setColumns({QStringLiteral("LAB"), QStringLiteral("NOME"), QStringLiteral("SIGLA")},
                    {RowBuffer::Kind::Text, RowBuffer::Kind::Text, RowBuffer::Kind::Text});
    const int count = 20000;
    qint64 textBytes = 0;
    for (int i = 0; i < count; ++i) {
        // 240 laboratories, each name 40 bytes, repeated on every row; product names all different; short
        // texts each the start of the next ("X", "XX", ...), which a shared copy must not stand for.
        const QByteArray lab = QByteArray("LABORATORIO ") + QByteArray::number(i % 240).rightJustified(28, '0');
        const QByteArray name = "P" + QByteArray::number(i);
        // Lengths run from 1 to 37 and then start again at 1.
        const QByteArray sigla(1 + i % 37, 'X');
        rows.appendText(0, lab.constData(), int(lab.size()));
        rows.appendText(1, name.constData(), int(name.size()));
        rows.appendText(2, sigla.constData(), int(sigla.size()));
        rows.endRow();
        textBytes += lab.size() + name.size() + sigla.size();
    }
    // The memory check below is meant for the squeezed buffer, and the texts are read back after
    // the squeeze to show that it kept them.
    rows.squeeze();
    for (int i = 0; i < count; ++i) {
        QCOMPARE(rows.text(i, 0), QStringLiteral("LABORATORIO ") + QString::number(i % 240).rightJustified(28, '0'));
        QCOMPARE(rows.text(i, 1), QStringLiteral("P") + QString::number(i));
        QCOMPARE(rows.text(i, 2), QString(1 + i % 37, QLatin1Char('X')));
    }
    // Stored once each, the laboratories take a fraction of what their copies would.
    QVERIFY2(rows.heapBytes() < size_t(textBytes) / 2,
             qPrintable(QStringLiteral("%1 bytes held for %2 bytes of text").arg(rows.heapBytes()).arg(textBytes)));
}

void TestRowBuffer::testManyDistinctTextsShared_data()
{
    QTest::addColumn<int>("distinct");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("run"); // rows in a row with the same text

    // Spread over the whole list as a real one's laboratories are: most of them already in its first thousand rows.
    QTest::newRow("400 laboratories") << 400 << 100000 << 1;
    // About 27 rows for each text, against 250 in the case before.
    QTest::newRow("3,700 laboratories") << 3700 << 100000 << 1;
    // 200,000 rows in runs of ten make 20,000 runs, so each text comes in one run only and the
    // sharing has to happen among neighbouring rows.
    QTest::newRow("20,000 names, each on ten rows in a row") << 20000 << 200000 << 10;
}

// However many distinct texts a column has, each is stored once while the rows repeat them: what the rows hold is
// their entries and one copy of each text, not a copy per row.
void TestRowBuffer::testManyDistinctTextsShared()
{
    QFETCH(int, distinct);
    QFETCH(int, count);
    QFETCH(int, run);

    // Since 7919 is a prime that divides none of the counts used, the product visits every text
    // once before repeating any. With 400 texts and a run of 1, rows 0, 1 and 2 give numbers 0,
    // 319 and 238.
    const auto lab = [distinct, run](int row) {
        // Runs visit the texts in a scattered order, each text coming back every `distinct` runs.
        const int which = int((qint64(row / run) * 7919) % distinct);
        return QByteArray("LABORATORIO FARMACEUTICO ") + QByteArray::number(which).rightJustified(15, '0');
    };
    RowBuffer rows = textColumn();
    // The number is padded to 15 digits, so every text has the same 40 bytes and the first can
    // stand for all.
    const int length = int(lab(0).size());
    for (int i = 0; i < count; ++i) {
        const QByteArray text = lab(i);
        rows.appendText(0, text.constData(), int(text.size()));
        rows.endRow();
    }
    rows.squeeze();
    // A step of 97 samples the rows to save time; as it shares no factor with 10, the samples fall
    // on different places within the runs.
    for (int i = 0; i < count; i += 97) {
        QCOMPARE(rows.text(i, 0), QString::fromLatin1(lab(i)));
    }
    // Per row: its entry (4 bytes) and its first key byte; per distinct text: its header and bytes.
    const size_t bound = size_t(count) * 5 + size_t(distinct) * size_t(length + 4) + 1024;
    // For 400 texts the bound is 500,000 + 400 * 44 + 1024 = 518,624 bytes, where a copy per row
    // would need 4,000,000. The 1024 leaves room for fixed costs.
    QVERIFY2(rows.heapBytes() <= bound, qPrintable(QStringLiteral("%1 bytes held for %2 rows of %3 distinct texts")
                                                       .arg(rows.heapBytes())
                                                       .arg(count)
                                                       .arg(distinct)));
}

// The first row from a given one on whose text begins with a key, in rows of no particular order, and again
// after the rows were cleared and others came.
void TestRowBuffer::testFindStartingWith()
{
    RowBuffer rows;
    rows.setColumns({QStringLiteral("NOME")}, {RowBuffer::Kind::Text});
    const auto fill = [&](const QList<QByteArray>& names) {
        for (const QByteArray& name : names) {
            rows.appendText(0, name.constData(), int(name.size()));
            rows.endRow();
        }
    };
    // The key is passed as it stands, without locateKey(), so it has to be in upper case already;
    // the stored names may be in either case.
    const auto find = [&](const char* key, int from) { return rows.findStartingWith(0, QByteArray(key), from); };
    fill({"beta", "", "ALFA", "gama", "alfa 2", "Beta 2"});
    QCOMPARE(find("ALFA", 0), 2);
    QCOMPARE(find("ALFA", 3), 4);
    QCOMPARE(find("ALFA", 5), -1);
    // Starting at row 1 skips "beta" in row 0, so the next match is "Beta 2" in row 5.
    QCOMPARE(find("BETA", 1), 5);
    QCOMPARE(find("GAMA", 0), 3);
    // "gama" is shorter than the key and must not match on the part they share.
    QCOMPARE(find("GAMA 2", 0), -1);
    QCOMPARE(find("DELTA", 0), -1);

    rows.clearRows();
    // Before the clearing this search gave row 2; an answer or search data kept from the old rows
    // would show here or in the next lookups.
    QCOMPARE(find("ALFA", 0), -1);
    fill({"zeta", "alfa"});
    QCOMPARE(find("ALFA", 0), 1);
    QCOMPARE(find("BETA", 0), -1);
}

void TestRowBuffer::testLocateKey_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("matches");

    QTest::newRow("lower-case key") << "BENZETACIL"
                                    << "benz" << true;
    QTest::newRow("lower-case name") << "dipirona sódica"
                                     << "DIPIRONA SÓ" << true;
    QTest::newRow("accented key, accented name") << "ÁCIDO ACETILSALICÍLICO"
                                                 << "ác" << true;
    QTest::newRow("unaccented key, accented name") << "ÁGUA PARA INJETÁVEIS"
                                                   << "AGUA" << true;
    QTest::newRow("unaccented key past an accented word") << "ÁCIDO ACETILSALICÍLICO"
                                                          << "ACIDO A" << true;
    QTest::newRow("accented key, unaccented name") << "AGUA OXIGENADA"
                                                   << "ÁGUA" << true;
    QTest::newRow("accent on another letter of the key") << "ACIDO"
                                                         << "ACIDÓ" << true;
    QTest::newRow("cedilla and tilde dropped") << "SOLUÇÃO"
                                               << "SOLUCA" << true;
    // Folded, the name is ACAO, which differs from ACE at the third letter: dropping accents must
    // not make letters interchangeable.
    QTest::newRow("accented letter is still its letter") << "AÇÃO"
                                                         << "ACE" << false;
    // One stored letter for each key letter, in order; ø counts as an O here.
    QTest::newRow("every vowel's accents") << "àáâãäåèéêëìíîïòóôõöøùúûüýñ"
                                           << "AAAAAAEEEEIIIIOOOOOOUUUUYN" << true;
    QTest::newRow("ligature is no base letter") << "ÆTER"
                                                << "AETER" << false;
    QTest::newRow("cedilla and tilde") << "ação"
                                       << "AÇÃ" << true;
    // The two forms lie far apart in Windows-1252, ÿ at 0xFF and Ÿ at 0x9F, so no fixed offset
    // between lower and upper case covers them.
    QTest::newRow("y with diaeresis") << "ÿ"
                                      << "Ÿ" << true;
    QTest::newRow("y with diaeresis is Y") << "ÿ"
                                           << "Y" << true;
    QTest::newRow("ligature above Latin-1") << "œuvre"
                                            << "ŒU" << true;
    QTest::newRow("s with caron") << "šablona"
                                  << "ŠA" << true;
    QTest::newRow("s with caron is S") << "šablona"
                                       << "SA" << true;
    QTest::newRow("micro sign, typed") << "µg"
                                       << "µG" << true;
    // Upper-casing the micro sign gives the Greek capital mu, U+039C, which Windows-1252 lacks;
    // the key still has to find the stored 0xB5.
    QTest::newRow("micro sign, upper-cased by the box") << "µg" << QString(QChar(0x039C)) << true;
    QTest::newRow("sharp s keeps its case") << "straße"
                                            << "STRAß" << true;
    QTest::newRow("sharp s is not SS") << "straße"
                                       << "STRASSE" << false;
    QTest::newRow("key longer than the name") << "AMOX"
                                              << "AMOXI" << false;
    // Only the start of the text counts, not a match further in.
    QTest::newRow("key inside the name") << "AMOXICILINA"
                                         << "CILINA" << false;
    // Ω has no Windows-1252 byte, so no stored text can begin with it. The test accepts either no
    // key at all or a key that finds nothing.
    QTest::newRow("character outside the code page") << "OMEGA"
                                                     << "Ω" << false;
}

void TestRowBuffer::testLocateKey()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QFETCH(bool, matches);

    RowBuffer rows = textColumn();
    // The tested text is row 2. The rows before it, one unrelated and one empty, must be passed
    // over, so a hit on an empty text would show as row 1.
    append(rows, QStringLiteral("ZZZ"));
    append(rows, QString());
    append(rows, stored);

    const std::optional<QByteArray> k = RowBuffer::locateKey(key);
    // A key that cannot be made counts as not found, the same -1 a search without a match returns.
    const int found = k ? rows.findStartingWith(0, *k, 0) : -1;
    QCOMPARE(found, matches ? 2 : -1);
    if (k) {
        // The test of a single row has to agree with the search over all of them.
        QCOMPARE(rows.textStartsWith(2, 0, *k), matches);
    }
}

// Names are found without regard to case; of two columns of one name (a join's "nome" twice) the first is the
// one found, and a new set of columns forgets the old names.
void TestRowBuffer::testColumnNames()
{
    RowBuffer rows;
    rows.setColumns({QStringLiteral("NOME"), QStringLiteral("codigo"), QStringLiteral("Nome"), QStringLiteral("nome")},
                    {RowBuffer::Kind::Text, RowBuffer::Kind::Integer, RowBuffer::Kind::Text, RowBuffer::Kind::Text});
    const auto text = [&](int column, const QByteArray& bytes) {
        rows.appendText(column, bytes.constData(), int(bytes.size()));
    };
    text(0, "PRIMEIRO");
    rows.appendInteger(1, 7);
    text(2, "SEGUNDO");
    text(3, "TERCEIRO");
    rows.endRow();

    // Column 3 is spelled exactly "nome", yet column 0 is the answer: position decides, not the
    // closer spelling.
    QCOMPARE(rows.indexOf(QStringLiteral("nome")), 0);
    QCOMPARE(rows.indexOf(QStringLiteral("Nome")), 0);
    QCOMPARE(rows.text(0, rows.indexOf(QStringLiteral("NOME"))), QStringLiteral("PRIMEIRO"));
    QCOMPARE(rows.indexOf(QStringLiteral("CODIGO")), 1);
    QCOMPARE(rows.integer(0, rows.indexOf(QStringLiteral("Codigo"))), qint64(7));
    QCOMPARE(rows.indexOf(QStringLiteral("valor")), -1);

    // The columns are replaced while the buffer still holds a row. "nome" must then be unknown,
    // and "valor", unknown just before, must lead to column 0.
    rows.setColumns({QStringLiteral("VALOR")}, {RowBuffer::Kind::Integer});
    QCOMPARE(rows.indexOf(QStringLiteral("nome")), -1);
    QCOMPARE(rows.indexOf(QStringLiteral("valor")), 0);
}

// Nothing here needs a window, so the tests run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestRowBuffer)
#include "TestRowBuffer.moc"
