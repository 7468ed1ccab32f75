/*
 * Converts between Unicode and Windows-1252 and maps single bytes to upper case and to unaccented
 * capitals. The lookups are worked out once from kHigh and Qt's case mapping, and only read
 * afterwards. Stored bytes go through upper and fold, search texts through upperKey and foldKey;
 * both sides read the same tables, so their results compare byte by byte.
 */
#include "Win1252.h"

#include <array>
#include <QHash>

namespace Win1252 {

namespace {

// 0x80..0x9F; the rest of the page is Latin-1.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char16_t toUnicode(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b);
}

struct Tables
{
    QHash<char16_t, unsigned char> fromUnicode; // every character of the page
    std::array<unsigned char, 256> upper{};
    QHash<char16_t, unsigned char> fromUpper; // upper case of every character of the page -> its stored byte
    std::array<unsigned char, 256> fold{};

    Tables()
    {
        for (int b = 0; b < 256; ++b) {
            fromUnicode.insert(toUnicode(uchar(b)), uchar(b));
        }
        for (int b = 0; b < 256; ++b) {
            const char16_t u = QChar(toUnicode(uchar(b))).toUpper().unicode();
            // ÿ (0xFF) upper-cases to U+0178 and so takes byte 0x9F; µ (0xB5) gives U+039C, which
            // the page lacks, and keeps 0xB5.
            upper[size_t(b)] = fromUnicode.value(u, uchar(b));
            // Keyed by the capital even when it lies outside the page, so U+039C leads back to
            // 0xB5. Both a and A insert the same pair.
            fromUpper.insert(u, upper[size_t(b)]);
        }
        // The upper-case letters with an accent, by their base letter; Æ, Ð, Þ and ß have none and stay.
        const struct
        {
            const char* accented;
            char base;
        } bases[] = {{"\xC0\xC1\xC2\xC3\xC4\xC5", 'A'},
                     {"\xC7", 'C'},
                     {"\xC8\xC9\xCA\xCB", 'E'},
                     {"\xCC\xCD\xCE\xCF", 'I'},
                     {"\xD1", 'N'},
                     {"\xD2\xD3\xD4\xD5\xD6\xD8", 'O'},
                     {"\xD9\xDA\xDB\xDC", 'U'},
                     {"\xDD\x9F", 'Y'},
                     {"\x8A", 'S'},
                     {"\x8E", 'Z'}};
        std::array<unsigned char, 256> base{};
        for (int b = 0; b < 256; ++b) {
            base[size_t(b)] = uchar(b);
        }
        for (const auto& letter : bases) {
            for (const char* p = letter.accented; *p != 0; ++p) {
                // The cast matters where char is signed: 0xC0 would be a negative index.
                base[uchar(*p)] = uchar(letter.base);
            }
        }
        for (int b = 0; b < 256; ++b) {
            // Going through upper first lets the list above name capitals only: é (0xE9) becomes É
            // (0xC9), then E.
            fold[size_t(b)] = base[upper[size_t(b)]];
        }
    }
};

const Tables& tables()
{
    // Built on the first call; C++ guarantees a single initialization even when threads race for
    // it.
    static const Tables t;
    return t;
}

} // namespace

QString decode(const char* bytes, qsizetype length)
{
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < length; ++i) {
        out[i] = QChar(toUnicode(uchar(bytes[i])));
    }
    return text;
}

std::optional<QByteArray> encode(const QString& text)
{
    const Tables& t = tables();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // These codes equal their bytes. U+0080 to U+009F must go through the table: U+0081 is
        // found there, U+0080 is not, because byte 0x80 is the euro sign.
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            bytes[i] = char(c);
            continue;
        }
        const auto found = t.fromUnicode.constFind(c);
        if (found == t.fromUnicode.cend()) {
            return std::nullopt;
        }
        bytes[i] = char(found.value());
    }
    return bytes;
}

unsigned char upper(unsigned char byte)
{
    return tables().upper[byte];
}

std::optional<QByteArray> upperKey(const QString& text)
{
    const Tables& t = tables();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto found = t.fromUpper.constFind(text[i].toUpper().unicode());
        if (found == t.fromUpper.cend()) {
            return std::nullopt;
        }
        bytes[i] = char(found.value());
    }
    return bytes;
}

unsigned char fold(unsigned char byte)
{
    return tables().fold[byte];
}

std::optional<QByteArray> foldKey(const QString& text)
{
    std::optional<QByteArray> bytes = upperKey(text);
    if (bytes) {
        const Tables& t = tables();
        for (char& b : *bytes) {
            b = char(t.fold[uchar(b)]);
        }
    }
    return bytes;
}

// Not interchangeable with foldKey: Ø has no decomposition and stays Ø here, where fold gives O.
QString unaccentedUpper(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // Ã decomposes into A and a combining tilde; dropping the tilde leaves the A.
        if (c.category() != QChar::Mark_NonSpacing) {
            out += c;
        }
    }
    return out.toUpper();
}

} // namespace Win1252
