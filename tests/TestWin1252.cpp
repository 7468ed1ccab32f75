#include "Win1252.h"

#include <QTest>

namespace {

// 0x80..0x9F as the code page defines them; its five undefined bytes as the C1 controls of the same value.
const QString kHighHalf = QStringLiteral("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");

// What encode() gives, in hexadecimal, so that a failure shows the bytes.
QString encoded(const QString& text)
{
    const std::optional<QByteArray> bytes = Win1252::encode(text);
    return bytes ? QString::fromLatin1(bytes->toHex(' ')) : QStringLiteral("nothing");
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray everyByte()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b) {
        bytes[b] = char(b);
    }
    return bytes;
}

} // namespace

class TestWin1252 : public QObject
{
    Q_OBJECT

private slots:
    void testBytes80To9F();
    void testEveryByteRoundTrips();
    void testOutsideTheCodePage_data();
    void testOutsideTheCodePage();
};

void TestWin1252::testBytes80To9F()
{
    QCOMPARE(kHighHalf.size(), 32);
    QCOMPARE(Win1252::decode(everyByte().mid(0x80, 32)), kHighHalf);
    QCOMPARE(encoded(kHighHalf), hex(everyByte().mid(0x80, 32)));
}

// Every byte decodes to its character (ASCII and Latin-1 to the code point of the same value, NUL included)
// and encodes back to itself.
void TestWin1252::testEveryByteRoundTrips()
{
    const QByteArray bytes = everyByte();
    const QString text = Win1252::decode(bytes);
    QCOMPARE(text.size(), 256);
    for (int b = 0; b < 256; ++b) {
        const QChar expected = b >= 0x80 && b < 0xA0 ? kHighHalf.at(b - 0x80) : QChar(char16_t(b));
        QVERIFY2(text.at(b) == expected, qPrintable(QString::number(b, 16)));
        QCOMPARE(encoded(QString(text.at(b))), hex(bytes.mid(b, 1)));
    }
    QCOMPARE(encoded(text), hex(bytes));
    QCOMPARE(encoded(QString()), QString());
}

void TestWin1252::testOutsideTheCodePage_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("Greek") << QStringLiteral("Ω");
    QTest::newRow("just above Latin-1") << QStringLiteral("\u0100");
    // The C1 controls whose bytes the code page gives to other characters.
    QTest::newRow("U+0080, whose byte is the euro sign") << QStringLiteral("\u0080");
    QTest::newRow("U+009F, whose byte is Y with diaeresis") << QStringLiteral("\u009F");
    QTest::newRow("replacement character") << QStringLiteral("\uFFFD");
    QTest::newRow("outside the BMP") << QStringLiteral("😀");
    QTest::newRow("one character among storable ones") << QStringLiteral("INTERFERON α-2A");
    QTest::newRow("the last one") << QStringLiteral("ação €\u2031");
}

// A text with any character that has no byte in the code page has no encoding at all: nothing is replaced
// or dropped.
void TestWin1252::testOutsideTheCodePage()
{
    QFETCH(QString, text);
    QCOMPARE(encoded(text), QStringLiteral("nothing"));
}

QTEST_GUILESS_MAIN(TestWin1252)
#include "TestWin1252.moc"
