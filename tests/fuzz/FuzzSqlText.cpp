// libFuzzer target: the adaptation of query texts for the engine (named parameters, reserved names).
// Besides memory and undefined behaviour, it checks the result against a plain reading of the text:
// the adapted text must read as the same tokens, with each parameter turned into "?" and each reserved
// word into its quoted name, so no rewrite can merge or split what is around it.
#include "SqlText.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

enum class Kind { Quoted, Comment, Parameter, Word, Other };

struct Token
{
    Kind kind;
    QString text;
    bool operator==(const Token& other) const { return kind == other.kind && text == other.text; }
};

bool identStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool identPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

std::vector<Token> tokens(const QString& s)
{
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        qsizetype end = i + 1;
        Kind kind = Kind::Other;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            kind = Kind::Quoted;
            // A doubled quote stands for one; an unterminated one runs to the end.
            while (end < n) {
                if (s[end] == c) {
                    if (end + 1 < n && s[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            kind = Kind::Comment;
            end = s.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            kind = Kind::Comment;
            end = s.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && identStart(s[i + 1])) {
            kind = Kind::Parameter;
            while (end < n && identPart(s[end])) {
                ++end;
            }
        } else if (identStart(c)) {
            kind = Kind::Word;
            while (end < n && identPart(s[end])) {
                ++end;
            }
        }
        out.push_back({kind, s.mid(i, end - i)});
        i = end;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const EngineSql engine = adaptSqlForEngine(sql);

    std::vector<Token> expected;
    QStringList names;
    for (const Token& token : tokens(sql)) {
        if (token.kind == Kind::Parameter) {
            names << token.text.mid(1);
            expected.push_back({Kind::Other, QStringLiteral("?")});
        } else if (token.kind == Kind::Word && token.text.compare(QLatin1String("similar"), Qt::CaseInsensitive) == 0) {
            expected.push_back({Kind::Quoted, QStringLiteral("\"SIMILAR\"")});
        } else {
            expected.push_back(token);
        }
    }
    // Blanks that the adaptation may add between tokens do not change their reading.
    std::vector<Token> actual;
    for (const Token& token : tokens(engine.text)) {
        if (!(token.kind == Kind::Other && token.text == QLatin1String(" "))) {
            actual.push_back(token);
        }
    }
    std::vector<Token> expectedWithoutBlanks;
    for (const Token& token : expected) {
        if (!(token.kind == Kind::Other && token.text == QLatin1String(" "))) {
            expectedWithoutBlanks.push_back(token);
        }
    }
    if (engine.parameterNames != names || actual != expectedWithoutBlanks) {
        std::abort();
    }
    // The adapted text is final: adapting it again changes nothing.
    const EngineSql again = adaptSqlForEngine(engine.text);
    if (again.text != engine.text || !again.parameterNames.isEmpty()) {
        std::abort();
    }
    return 0;
}
