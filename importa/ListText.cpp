#include "ListText.h"

namespace ListText {

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the undefined bytes.
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QChar(0x00A0) || c == QChar(0x2007) || c == QChar(0x202F);
}

} // namespace

QString collapse(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pending = false;
    for (const QChar c : text) {
        if (isBlank(c)) {
            pending = !out.isEmpty();
            continue;
        }
        if (pending) {
            out += QLatin1Char(' ');
            pending = false;
        }
        out += c;
    }
    return out;
}

QString fold(const QString& text)
{
    const QString decomposed = collapse(text).normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out += c;
        }
    }
    return out.toUpper();
}

bool storable(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            continue;
        }
        bool found = false;
        for (const char16_t h : kHigh) {
            if (h != 0 && h == u) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u < 0xA0) {
            *p++ = QChar(kHigh[u - 0x80] ? kHigh[u - 0x80] : char16_t(0xFFFD));
        } else {
            *p++ = QChar(u);
        }
    }
    return out;
}

} // namespace ListText
