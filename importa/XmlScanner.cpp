/*
 * Splits XML that arrives in blocks from a source function into start, end and text tokens, handed
 * out one per call of next(). Bytes gather in one buffer: m_pos marks the first unconsumed byte,
 * m_end the end of what was read, and fill() moves the rest to the front and reads on. The tag
 * methods parse straight from that buffer and consume nothing until the whole construct is there;
 * otherwise they return NeedMore and start over after a fill(). Names, attribute values and text
 * are mostly views into the buffer, so they hold only until the next call of next(). Input that
 * breaks the rules ends in an exception, thrown by fail() or, for nesting, as TooDeep.
 */
#include "XmlScanner.h"

#include <cstring>
#include <utility>

namespace {

// 64 KiB to begin with; fill() doubles it when a single token does not fit.
constexpr size_t kFirstBuffer = size_t(1) << 16;

// Just the four characters XML counts as white space; std::isspace would also take vertical tab
// and form feed.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte that ends a name: white space, or what comes after a name in a tag.
bool endsName(char c)
{
    return isSpace(c) || c == '>' || c == '/' || c == '=' || c == '<' || c == '"' || c == '\'';
}

// The name that begins at p; p moves past it.
std::string_view readName(const char*& p, const char* end)
{
    const char* begin = p;
    while (p < end && !endsName(*p)) {
        ++p;
    }
    return std::string_view(begin, size_t(p - begin));
}

void skipSpaces(const char*& p, const char* end)
{
    while (p < end && isSpace(*p)) {
        ++p;
    }
}

// The part after the last colon: "x:row" gives "row", and a name without a prefix comes back
// whole. "x:" gives an empty view, which startTag() refuses.
std::string_view localName(std::string_view qualified)
{
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Null when what does not occur, which callers take as a construct whose end has not been read
// yet.
const char* find(const char* begin, const char* end, std::string_view what)
{
    const void* at = memmem(begin, size_t(end - begin), what.data(), what.size());
    return static_cast<const char*>(at);
}

// Whether the bytes from begin to end are what may begin prefix, all of it or the start of it.
bool mayBegin(const char* begin, const char* end, std::string_view prefix)
{
    const size_t n = std::min(size_t(end - begin), prefix.size());
    return std::memcmp(begin, prefix.data(), n) == 0;
}

// A character XML allows in a document.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a code that isXmlChar() has accepted, as decodeText() ensures. For example U+00E9 takes
// the two-byte branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Whether bytes are UTF-8 of characters XML allows (no surrogates, nothing past U+10FFFF, no U+FFFE or
// U+FFFF; the controls are refused where the text is read).
bool isUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t code = 0;
        // C0 and C1 could only begin an overlong form of an ASCII character, so they fall through
        // to the refusal, as do stray continuation bytes and F5 upwards.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are looked
        // at.
        if (n - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
            // 0x20AC.
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // The lower bounds refuse overlong forms, such as E0 80 80 for zero. isXmlChar() takes out
        // the surrogates, U+FFFE and U+FFFF, all of which need three bytes.
        if ((length == 3 && (code < 0x800 || !isXmlChar(code))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

// An excerpt for error messages, at most 40 bytes so that a huge token does not end up in one. The
// cut may fall inside a character, which fromUtf8() then shows as a replacement character.
QString shown(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(std::min<size_t>(bytes.size(), 40)));
}

} // namespace

XmlScanner::XmlScanner(Source source) : m_source(std::move(source)), m_buffer(kFirstBuffer) {}

void XmlScanner::fail(const QString& detail)
{
    throw Malformed{detail};
}

// Gets more bytes behind the unconsumed ones; false once the source has ended. It may move or
// reallocate the buffer, so every pointer and view into it is void afterwards, even when it
// returns false. Offsets relative to m_pos stay right.
bool XmlScanner::fill()
{
    if (m_eof) {
        return false;
    }
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // Full even after the move means that one unfinished token fills the whole buffer, so only a
    // larger one lets it go on. A tag of 100 KiB takes the buffer from 64 to 128 KiB.
    if (m_end == m_buffer.size()) {
        m_buffer.resize(m_buffer.size() * 2);
    }
    const qint64 n = m_source(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
    // An error of the source given as a negative count ends the input like 0 does, and the source
    // is not asked again.
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    // Capped at the room offered, so that m_end stays within the buffer whatever count the source
    // returns.
    m_end += size_t(std::min<qint64>(n, qint64(m_buffer.size() - m_end)));
    return true;
}

// Looks among the attributes of the last start tag by local name, so "id" also finds "r:id"; the
// first match in the tag wins. Namespace declarations are passed over, or "r" would find xmlns:r.
// After an End token there are none. The view is good until the next token.
bool XmlScanner::attribute(std::string_view name, std::string_view& value) const
{
    for (size_t i = 0; i < m_attributeCount; ++i) {
        const Attribute& a = m_attributes[i];
        if (localName(a.name) == name && a.name.substr(0, 6) != "xmlns:") {
            value = a.isDecoded ? std::string_view(a.decoded) : a.raw;
            return true;
        }
    }
    return false;
}

// The scanner does not check names, values or text for valid UTF-8 as it cuts them; that happens
// here. Without the check fromUtf8() would silently put replacement characters in place of bad
// bytes.
QString XmlScanner::toString(std::string_view utf8)
{
    if (!isUtf8(utf8)) {
        fail(QStringLiteral("texto que não é UTF-8 válido: %1").arg(shown(utf8)));
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Whether text can be handed out as a view of the buffer without a copy. A carriage return counts
// as not plain, since decodeText() has to turn it into a line feed.
bool XmlScanner::plainText(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '&' || (c < 0x20 && c != '\t' && c != '\n')) {
            return false;
        }
    }
    return true;
}

// Writes the text into out with line ends normalised and entities resolved. out must not be what
// begin points into, as it is cleared first. The result is never longer than the input, since
// every reference is longer than the UTF-8 it stands for, so the one reserve is enough.
void XmlScanner::decodeText(const char* begin, const char* end, std::string& out, Mode mode)
{
    out.clear();
    out.reserve(size_t(end - begin));
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        // CR LF and a lone CR both become a single line feed, or a single space in an attribute.
        if (c == '\r') {
            if (p + 1 < end && p[1] == '\n') {
                ++p;
            }
            out += mode == Mode::Attribute ? ' ' : '\n';
        } else if (mode == Mode::Attribute && (c == '\t' || c == '\n')) {
            out += ' ';
        } else if (c == '&' && mode != Mode::Cdata) {
            // The semicolon must lie within 32 bytes counted from the '&', which keeps a stray '&'
            // from searching the rest of a long text. In CDATA an '&' is an ordinary character and
            // never gets here.
            const char* semicolon =
                static_cast<const char*>(std::memchr(p, ';', size_t(std::min<ptrdiff_t>(end - p, 32))));
            if (!semicolon) {
                fail(QStringLiteral("'&' sem uma entidade: %1").arg(shown(std::string_view(p, size_t(end - p)))));
            }
            const std::string_view entity(p + 1, size_t(semicolon - p - 1));
            if (entity == "lt") {
                out += '<';
            } else if (entity == "gt") {
                out += '>';
            } else if (entity == "amp") {
                out += '&';
            } else if (entity == "quot") {
                out += '"';
            } else if (entity == "apos") {
                out += '\'';
            } else if (entity.size() >= 2 && entity[0] == '#') {
                // "#x41" leaves the digits "41" and gives 4 * 16 + 1 = 65, the letter A; "#65"
                // gives the same in decimal.
                const bool hex = entity[1] == 'x';
                const std::string_view digits = entity.substr(hex ? 2 : 1);
                char32_t code = 0;
                bool ok = !digits.empty();
                for (const char d : digits) {
                    int v = -1;
                    if (d >= '0' && d <= '9') {
                        v = d - '0';
                    } else if (hex && d >= 'a' && d <= 'f') {
                        v = d - 'a' + 10;
                    } else if (hex && d >= 'A' && d <= 'F') {
                        v = d - 'A' + 10;
                    }
                    // Testing code before it is multiplied keeps it from wrapping round: at most
                    // 0x10FFFF * 16 + 15, which fits in 32 bits. A last digit that takes it past
                    // the range is caught by isXmlChar() below.
                    if (v < 0 || code > 0x10FFFF) {
                        ok = false;
                        break;
                    }
                    code = code * (hex ? 16 : 10) + char32_t(v);
                }
                if (!ok || !isXmlChar(code)) {
                    fail(QStringLiteral("referência a caractere inválida: &%1;").arg(shown(entity)));
                }
                // Appended directly, so a line break written as &#10; stays one even in an
                // attribute, where a literal one becomes a space.
                appendUtf8(out, code);
            } else {
                fail(QStringLiteral("entidade desconhecida: &%1;").arg(shown(entity)));
            }
            p = semicolon;
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
            fail(QStringLiteral("caractere de controle %1 no texto").arg(int(c)));
        } else {
            out += c;
        }
    }
}

XmlScanner::Token XmlScanner::next()
{
    // Second half of an empty element such as <c/>: startTag() returned its Start, and the
    // matching End follows without reading anything. m_name still holds the element's name, as the
    // buffer has not been touched since.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_attributeCount = 0;
        if (m_open.empty()) {
            m_sawRoot = true;
        }
        return Token::End;
    }
    for (;;) {
        if (!m_started) {
            // The byte order mark may come in pieces, so three bytes are gathered first; a shorter
            // input goes on with what there is.
            while (m_end - m_pos < 3 && fill()) {
            }
            const char* p = m_buffer.data() + m_pos;
            const size_t n = m_end - m_pos;
            if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
                m_pos += 3;
            } else if (n >= 2 && (std::memcmp(p, "\xFE\xFF", 2) == 0 || std::memcmp(p, "\xFF\xFE", 2) == 0)) {
                fail(QStringLiteral("codificação UTF-16 não suportada"));
            }
            m_started = true;
        }
        // The input may end only between tokens, with the root element closed. Further calls then
        // return EndOfDocument again.
        if (m_pos == m_end && !fill()) {
            if (!m_open.empty() || !m_sawRoot) {
                fail(QStringLiteral("termina antes do fim"));
            }
            return Token::EndOfDocument;
        }
        const char* base = m_buffer.data();
        if (base[m_pos] == '<') {
            m_scan = 0;
            Token token = Token::Text;
            const Step step = tag(token);
            if (step == Step::Token) {
                return token;
            }
            // A skipped comment or instruction just goes round again. NeedMore does so after a
            // fill(), and with no bytes left the construct can never be completed.
            if (step == Step::NeedMore && !fill()) {
                fail(QStringLiteral("termina antes do fim"));
            }
            continue;
        }
        // Text runs to the next '<' (or to the end of the input, where only white space may be).
        const char* lt = static_cast<const char*>(std::memchr(base + m_pos + m_scan, '<', m_end - m_pos - m_scan));
        if (!lt) {
            // Remembers how much has been searched without finding a '<', so that a long text is
            // not searched from its start after each fill. It counts from m_pos and so survives
            // the move of the bytes.
            m_scan = m_end - m_pos;
            if (fill()) {
                continue;
            }
            base = m_buffer.data(); // the failed fill may still have moved the bytes
        }
        const char* begin = base + m_pos;
        const char* end = lt ? lt : base + m_end;
        m_scan = 0;
        // Consumes the text before it is looked at; the bytes themselves stay in place until the
        // next fill(), so begin and end remain usable.
        m_pos = size_t(end - base);
        if (m_open.empty()) {
            for (const char* p = begin; p < end; ++p) {
                if (!isSpace(*p)) {
                    fail(QStringLiteral("texto fora do elemento raiz: %1")
                             .arg(shown(std::string_view(p, size_t(end - p)))));
                }
            }
            continue;
        }
        if (plainText(begin, end)) {
            m_text = std::string_view(begin, size_t(end - begin));
        } else {
            decodeText(begin, end, m_decoded, Mode::Text);
            m_text = m_decoded;
        }
        return Token::Text;
    }
}

XmlScanner::Step XmlScanner::tag(Token& token)
{
    // The methods called below rely on these two bytes being there when they step over them.
    if (m_end - m_pos < 2) {
        return Step::NeedMore;
    }
    const char second = m_buffer[m_pos + 1];
    if (second == '/') {
        return endTag(token);
    }
    if (second == '?') {
        return instruction();
    }
    if (second == '!') {
        return special(token);
    }
    return startTag(token);
}

// Parses a whole start tag or none of it: m_pos moves only after the closing '>' has been found,
// so after NeedMore the next attempt overwrites the attributes gathered so far.
XmlScanner::Step XmlScanner::startTag(Token& token)
{
    const char* base = m_buffer.data();
    const char* end = base + m_end;
    const char* p = base + m_pos + 1;
    const std::string_view qualified = readName(p, end);
    // A name that reaches the end of the buffer may go on in the next block, so it is not taken
    // yet.
    if (p == end) {
        return Step::NeedMore;
    }
    if (qualified.empty()) {
        fail(QStringLiteral("'<' sem um nome de elemento"));
    }
    if (qualified.front() == ':' || localName(qualified).empty()) {
        fail(QStringLiteral("nome de elemento malformado: <%1").arg(shown(qualified)));
    }
    m_attributeCount = 0;
    bool empty = false;
    for (;;) {
        const char* before = p;
        skipSpaces(p, end);
        if (p == end) {
            return Step::NeedMore;
        }
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 == end) {
                return Step::NeedMore;
            }
            if (p[1] != '>') {
                fail(QStringLiteral("'/' solto na marca <%1>").arg(shown(qualified)));
            }
            p += 2;
            empty = true;
            break;
        }
        // No white space was skipped, as in <c r="A1"t="s">, where the second name follows the
        // quote directly.
        if (p == before) {
            fail(QStringLiteral("atributos sem espaço entre eles na marca <%1>").arg(shown(qualified)));
        }
        const std::string_view attributeName = readName(p, end);
        skipSpaces(p, end);
        if (p == end) {
            return Step::NeedMore;
        }
        if (attributeName.empty() || *p != '=') {
            fail(QStringLiteral("atributo malformado na marca <%1>").arg(shown(qualified)));
        }
        ++p;
        skipSpaces(p, end);
        if (p == end) {
            return Step::NeedMore;
        }
        const char quote = *p;
        if (quote != '"' && quote != '\'') {
            fail(QStringLiteral("valor de atributo sem aspas na marca <%1>").arg(shown(qualified)));
        }
        const char* valueBegin = p + 1;
        // Searching for the quote alone lets a value contain '>' or the other kind of quote.
        const char* valueEnd = static_cast<const char*>(std::memchr(valueBegin, quote, size_t(end - valueBegin)));
        if (!valueEnd) {
            return Step::NeedMore;
        }
        if (std::memchr(valueBegin, '<', size_t(valueEnd - valueBegin))) {
            fail(QStringLiteral("'<' no valor de um atributo da marca <%1>").arg(shown(qualified)));
        }
        // Entries are kept from tag to tag and m_attributeCount says how many are current, so the
        // strings for decoded values can be reused.
        if (m_attributeCount == m_attributes.size()) {
            m_attributes.emplace_back();
        }
        Attribute& a = m_attributes[m_attributeCount++];
        a.name = attributeName;
        a.raw = std::string_view(valueBegin, size_t(valueEnd - valueBegin));
        a.isDecoded = false;
        // Only a value with a reference or a control character is decoded into its own string; the
        // others stay views of the buffer. Tab and line feed count here too, as they become
        // spaces.
        for (const char* v = valueBegin; v < valueEnd; ++v) {
            if (*v == '&' || static_cast<unsigned char>(*v) < 0x20) {
                decodeText(valueBegin, valueEnd, a.decoded, Mode::Attribute);
                a.isDecoded = true;
                break;
            }
        }
        p = valueEnd + 1;
    }
    if (m_open.empty() && m_sawRoot) {
        fail(QStringLiteral("um segundo elemento raiz <%1>").arg(shown(qualified)));
    }
    m_pos = size_t(p - base);
    m_name = localName(qualified);
    // An empty element is not put on m_open: next() delivers its End, and it does not count
    // towards kMaxDepth.
    if (empty) {
        m_pendingEnd = true;
    } else {
        if (m_open.size() == kMaxDepth) {
            throw TooDeep{{QStringLiteral("<%1> no nível %2").arg(shown(qualified)).arg(kMaxDepth + 1)}};
        }
        m_open.emplace_back(qualified);
    }
    token = Token::Start;
    return Step::Token;
}

XmlScanner::Step XmlScanner::endTag(Token& token)
{
    const char* base = m_buffer.data();
    const char* end = base + m_end;
    const char* p = base + m_pos + 2;
    const std::string_view qualified = readName(p, end);
    skipSpaces(p, end);
    if (p == end) {
        return Step::NeedMore;
    }
    if (*p != '>' || qualified.empty()) {
        fail(QStringLiteral("marca de fim malformada: </%1").arg(shown(qualified)));
    }
    // Compares names with their prefix, so </row> does not close <x:row>, although both are
    // reported as "row".
    if (m_open.empty() || m_open.back() != qualified) {
        fail(QStringLiteral("</%1> não fecha o elemento aberto <%2>")
                 .arg(shown(qualified), m_open.empty() ? QString() : shown(m_open.back())));
    }
    m_open.pop_back();
    if (m_open.empty()) {
        m_sawRoot = true;
    }
    m_attributeCount = 0;
    m_pos = size_t(p + 1 - base);
    m_name = localName(qualified);
    token = Token::End;
    return Step::Token;
}

XmlScanner::Step XmlScanner::instruction()
{
    const char* base = m_buffer.data();
    const char* begin = base + m_pos + 2;
    // The search starts behind "<?", so the question mark of "<?>" is not taken for part of the
    // end.
    const char* close = find(begin, base + m_end, "?>");
    if (!close) {
        return Step::NeedMore;
    }
    const std::string_view body(begin, size_t(close - begin));
    // The character after "xml" tells the declaration from other instructions, such as
    // <?xml-stylesheet ...?>, which are skipped unread.
    if (body.substr(0, 4) == "xml " || body.substr(0, 4) == "xml\t" || body.substr(0, 4) == "xml\r" ||
        body.substr(0, 4) == "xml\n") {
        const size_t at = body.find("encoding");
        if (at != std::string_view::npos) {
            size_t q = body.find_first_of("\"'", at);
            // With no opening quote q is npos and so is e, which makes one test cover a missing
            // opening and a missing closing quote.
            const size_t e = q == std::string_view::npos ? q : body.find(body[q], q + 1);
            if (e == std::string_view::npos) {
                fail(QStringLiteral("declaração XML malformada"));
            }
            const QString encoding = shown(body.substr(q + 1, e - q - 1));
            // The scanner works on UTF-8 bytes only. A declaration that names no encoding passes,
            // UTF-8 being the default in XML.
            if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
                fail(QStringLiteral("codificação %1 não suportada").arg(encoding));
            }
        }
    }
    m_pos = size_t(close + 2 - base);
    return Step::Skipped;
}

XmlScanner::Step XmlScanner::special(Token& token)
{
    const char* base = m_buffer.data();
    const char* begin = base + m_pos;
    const char* end = base + m_end;
    constexpr std::string_view comment = "<!--";
    constexpr std::string_view cdata = "<![CDATA[";
    if (mayBegin(begin, end, comment)) {
        // The bytes so far match but end too early: "<!" could still become a comment or CDATA, so
        // nothing is decided yet.
        if (size_t(end - begin) < comment.size()) {
            return Step::NeedMore;
        }
        const char* close = find(begin + comment.size(), end, "-->");
        if (!close) {
            return Step::NeedMore;
        }
        m_pos = size_t(close + 3 - base);
        return Step::Skipped;
    }
    if (mayBegin(begin, end, cdata)) {
        if (size_t(end - begin) < cdata.size()) {
            return Step::NeedMore;
        }
        const char* textBegin = begin + cdata.size();
        const char* close = find(textBegin, end, "]]>");
        if (!close) {
            return Step::NeedMore;
        }
        if (m_open.empty()) {
            fail(QStringLiteral("CDATA fora do elemento raiz"));
        }
        // CDATA comes as a Text token of its own, so the text of one element can arrive in several
        // tokens: a<![CDATA[b]]>c gives three. A comment inside text splits it as well.
        decodeText(textBegin, close, m_decoded, Mode::Cdata);
        m_pos = size_t(close + 3 - base);
        m_text = m_decoded;
        token = Token::Text;
        return Step::Token;
    }
    // A DOCTYPE ends here, so no document can define entities and decodeText() needs to know only
    // the five predefined ones.
    fail(QStringLiteral("declaração não suportada: %1").arg(shown(std::string_view(begin, size_t(end - begin)))));
}
