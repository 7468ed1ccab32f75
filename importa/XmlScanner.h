#pragma once

#include <functional>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

/// A pull scanner for the XML parts of a spreadsheet, over UTF-8 bytes fed as they are unpacked: start and
/// end tags (an empty element gives both), text with its entities and character references decoded and its
/// line ends made "\n", CDATA sections as text; comments, processing instructions and the XML declaration are
/// skipped. The input comes from outside: whatever it does not understand (a DOCTYPE, an unknown entity, a tag
/// left open, an end tag that does not match, text outside the root element, a byte XML does not allow, a
/// declared encoding other than UTF-8) raises Malformed, and no input reads past what it was given.
///
/// Names come without their namespace prefix. The views it returns stay valid until the next call of next().
class XmlScanner
{
public:
    struct Malformed
    {
        QString detail;
    };
    /// Elements nested deeper than kMaxDepth: no sheet needs it, and each open element costs memory.
    struct TooDeep : Malformed
    {
    };
    static constexpr size_t kMaxDepth = 64;
    enum class Token { Start, End, Text, EndOfDocument };
    /// Reads up to size bytes into buffer and returns how many; 0 at the end of the input.
    using Source = std::function<qint64(char* buffer, qint64 size)>;

    explicit XmlScanner(Source source);

    Token next();
    /// The local name of the Start or End just read.
    std::string_view name() const { return m_name; }
    /// The value of the Start's attribute of that local name, decoded; false when it has none.
    bool attribute(std::string_view name, std::string_view& value) const;
    /// The Text just read, in UTF-8.
    std::string_view text() const { return m_text; }
    /// utf8 as a QString; Malformed when it is not valid UTF-8.
    static QString toString(std::string_view utf8);

private:
    enum class Step { Token, Skipped, NeedMore };
    struct Attribute
    {
        std::string_view name;
        std::string_view raw;
        std::string decoded;
        bool isDecoded = false;
    };

    bool fill();
    Step tag(Token& token);
    Step startTag(Token& token);
    Step endTag(Token& token);
    Step special(Token& token);
    Step instruction();
    // Text: entities decoded, line ends made "\n". Attribute: also white space made spaces. Cdata: no entities.
    enum class Mode { Text, Attribute, Cdata };
    // [begin, end) decoded into out.
    static void decodeText(const char* begin, const char* end, std::string& out, Mode mode);
    static bool plainText(const char* begin, const char* end);
    [[noreturn]] static void fail(const QString& detail);

    Source m_source;
    std::vector<char> m_buffer;
    size_t m_pos = 0;  // the next token's first byte
    size_t m_end = 0;  // bytes in m_buffer
    size_t m_scan = 0; // how far past m_pos a text has been searched for its end
    bool m_eof = false;
    bool m_started = false;          // the byte order mark has been looked at
    bool m_sawRoot = false;          // the root element has begun
    bool m_pendingEnd = false;       // an empty element's End comes next
    std::vector<std::string> m_open; // qualified names of the open elements
    std::string_view m_name;
    std::string_view m_text;
    std::string m_decoded;
    std::vector<Attribute> m_attributes;
    size_t m_attributeCount = 0;
};
