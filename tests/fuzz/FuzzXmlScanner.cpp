// libFuzzer target: the XML scanner of the .xlsx reader over arbitrary bytes. The first byte chooses how many
// bytes each read brings (1 to 256); the rest is the document. Besides memory and undefined behaviour, it
// checks that the tokens do not depend on how the input is cut: read whole and read in pieces, the document
// gives the same tokens, or fails both ways; that starts and ends pair up; and that no element opens below
// the depth limit (an empty one may sit just below it: it is never kept open).
#include "XmlScanner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The tokens of data read chunk bytes at a time, each as a kind letter and its text; false when malformed.
bool scan(const uint8_t* data, size_t size, size_t chunk, std::vector<std::string>& tokens)
{
    size_t at = 0;
    XmlScanner xml([&](char* buffer, qint64 room) {
        const size_t n = std::min({size_t(room), chunk, size - at});
        std::copy_n(data + at, n, buffer);
        at += n;
        return qint64(n);
    });
    long depth = 0;
    try {
        for (;;) {
            const XmlScanner::Token token = xml.next();
            std::string_view value;
            switch (token) {
            case XmlScanner::Token::EndOfDocument:
                if (depth != 0) {
                    std::abort();
                }
                return true;
            case XmlScanner::Token::Start:
                ++depth;
                if (xml.name().empty() || depth > long(XmlScanner::kMaxDepth) + 1) {
                    std::abort();
                }
                tokens.push_back("S" + std::string(xml.name()));
                if (xml.attribute("r", value)) {
                    tokens.push_back("A" + std::string(value));
                    XmlScanner::toString(value);
                }
                break;
            case XmlScanner::Token::End:
                if (--depth < 0 || xml.name().empty()) {
                    std::abort();
                }
                tokens.push_back("E" + std::string(xml.name()));
                break;
            case XmlScanner::Token::Text:
                if (depth <= 0) {
                    std::abort();
                }
                tokens.push_back("T" + std::string(xml.text()));
                XmlScanner::toString(xml.text());
                break;
            }
        }
    } catch (const XmlScanner::Malformed&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t chunk = size_t(data[0]) + 1;
    std::vector<std::string> whole;
    std::vector<std::string> pieces;
    const bool wholeOk = scan(data + 1, size - 1, size, whole);
    const bool piecesOk = scan(data + 1, size - 1, chunk, pieces);
    // Also a malformed document gives the same tokens before it fails.
    if (wholeOk != piecesOk || whole != pieces) {
        std::abort();
    }
    return 0;
}
