#include "SqlText.h"

#include <QRegularExpression>

namespace {

// Words the system uses as plain identifiers that Firebird reserves. The tables are created under the
// quoted upper-case name, so quoting the word in a text finds them.
const QStringList kReservedIdentifiers = {QStringLiteral("SIMILAR")};

// The join of a product to its laboratory. Compared with an expression, the product's column stays out of the
// join's choice of index: with an index on it, the engine would otherwise read the laboratories first and
// sort the whole product list instead of walking the index on the names; a filter on the column still finds
// the laboratory's products through it. Adding zero to a code changes no result.
const QRegularExpression
    kLaboratoryJoin(QStringLiteral(R"(Laboratorio\s*\.\s*lab_codigo\s*=\s*Produto\s*\.\s*pro_codigo_lab(?![\w$]))"),
                    QRegularExpression::CaseInsensitiveOption);

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Index just past a literal or quoted identifier that starts at i with the quote character q; a doubled
// quote inside stands for one quote. An unterminated one runs to the end of the text.
qsizetype skipQuoted(const QString& s, qsizetype i, QChar q)
{
    ++i;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

} // namespace

EngineSql adaptSqlForEngine(const QString& sql)
{
    EngineSql out;
    out.text.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = skipQuoted(sql, i, c);
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isIdentPart(sql[end])) {
                ++end;
            }
            out.parameterNames << sql.mid(i + 1, end - i - 1);
            out.text += QLatin1Char('?');
            i = end;
        } else if (isIdentStart(c)) {
            qsizetype end = i + 1;
            while (end < n && isIdentPart(sql[end])) {
                ++end;
            }
            const QString word = sql.mid(i, end - i);
            if (word.compare(QLatin1String("Laboratorio"), Qt::CaseInsensitive) == 0) {
                const QRegularExpressionMatch join = kLaboratoryJoin.match(
                    sql, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
                if (join.hasMatch()) {
                    out.text += join.captured() + QLatin1String(" + 0");
                    i = join.capturedEnd();
                    continue;
                }
            }
            if (kReservedIdentifiers.contains(word, Qt::CaseInsensitive)) {
                // A quoted identifier right beside it would merge with it ("a""b" is one name): keep a blank
                // between them.
                if (out.text.endsWith(QLatin1Char('"'))) {
                    out.text += QLatin1Char(' ');
                }
                out.text += QLatin1Char('"') + word.toUpper() + QLatin1Char('"');
                if (end < n && sql[end] == QLatin1Char('"')) {
                    out.text += QLatin1Char(' ');
                }
            } else {
                out.text += word;
            }
            i = end;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

QStringList splitScript(const QString& script)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const QStringView text(script);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype end = i + 1;
            while (end < n && text[end] != c) {
                ++end;
            }
            current += text.mid(i, end + 1 - i);
            i = end + 1;
        } else if (text.mid(i, terminator.size()) == terminator) {
            const QString statement = current.trimmed();
            current.clear();
            i += terminator.size();
            const QRegularExpressionMatch m = setTerm.match(statement);
            if (m.hasMatch()) {
                terminator = m.captured(1);
            } else if (!statement.isEmpty()) {
                statements << statement;
            }
        } else {
            current += c;
            ++i;
        }
    }
    if (!current.trimmed().isEmpty()) {
        statements << current.trimmed();
    }
    return statements;
}
