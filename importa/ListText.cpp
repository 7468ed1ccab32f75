#include "ListText.h"

#include "Win1252.h"

namespace ListText {

namespace {

bool isBlank(QChar c)
{
    if (c.unicode() > 0x20 && c.unicode() < 0xA0) { // most characters: one test
        return false;
    }
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QChar(0x00A0) || c == QChar(0x2007) || c == QChar(0x202F);
}

} // namespace

QString collapse(const QString& text)
{
    // Most cells need nothing: single spaces between words, none at the ends.
    bool afterBlank = true;
    // An empty text is not marked clean, and afterBlank starts true so that a leading space fails
    // the scan.
    bool clean = !text.isEmpty();
    for (const QChar c : text) {
        if (isBlank(c)) {
            if (afterBlank || c != QLatin1Char(' ')) {
                clean = false;
                break;
            }
            afterBlank = true;
        } else {
            afterBlank = false;
        }
    }
    if (clean && !afterBlank) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    bool pending = false;
    for (const QChar c : text) {
        if (isBlank(c)) {
            // A blank is only remembered and is written when another character follows, so
            // trailing blanks vanish; leading ones are ignored while out is empty.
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
    return Win1252::unaccentedUpper(collapse(text));
}

bool storable(const QString& text)
{
    for (const QChar c : text) {
        // Controls, and the C1 range where the code page leaves its five undefined bytes.
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            return false;
        }
    }
    return Win1252::encode(text).has_value();
}

} // namespace ListText
