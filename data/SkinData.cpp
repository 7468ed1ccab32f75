/*
 * Loads a skin's text, turns it into a table of declarations for each selector and answers lookups
 * from it. setActive() reads the file and, when the text differs from the one held, has parse()
 * cut it into rules and hand each declaration to declare(). That function spreads the shorthands
 * over one key per side and part, so value() needs just two hash lookups. Declarations are stored
 * in file order, which is what makes the last one win.
 */
#include "SkinData.h"

#include "BoundedFile.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

// In the order of perSide()'s result: declare() pairs kSides[i] with values[i].
const QStringList kSides = {QStringLiteral("top"), QStringLiteral("right"), QStringLiteral("bottom"),
                            QStringLiteral("left")};

bool isBorderStyle(const QString& token)
{
    static const QStringList styles = {QStringLiteral("none"),   QStringLiteral("hidden"), QStringLiteral("dotted"),
                                       QStringLiteral("dashed"), QStringLiteral("solid"),  QStringLiteral("double"),
                                       QStringLiteral("groove"), QStringLiteral("ridge"),  QStringLiteral("inset"),
                                       QStringLiteral("outset")};
    return styles.contains(token.toLower());
}

// The unit is optional and a digit must come first: "0", "1.5px" and "thin" pass. In a border
// shorthand, a token that is neither a style nor a length is taken as the colour.
bool isLength(const QString& token)
{
    static const QRegularExpression length(QStringLiteral("^(\\d+(\\.\\d+)?(px|pt|em)?|thin|medium|thick)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return length.match(token).hasMatch();
}

/// One value for each side, in the order top, right, bottom, left, from one to four values as written.
QStringList perSide(const QString& value)
{
    const QStringList v = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    switch (v.size()) {
    case 1:
        return {v[0], v[0], v[0], v[0]};
    case 2:
        return {v[0], v[1], v[0], v[1]};
    case 3:
        return {v[0], v[1], v[2], v[1]};
    case 4:
        return v;
    // No value, or more than four, gives an empty list, and declare() then leaves the sides as
    // they were.
    default:
        return {};
    }
}

/// Stores a declaration and, for a shorthand, its parts, in place of what earlier declarations gave them.
void declare(QHash<QString, QString>& declarations, const QString& name, const QString& value)
{
    declarations.insert(name, value);
    if (name == QLatin1String("background")) {
        declarations.insert(QStringLiteral("background-color"), value);
        return;
    }
    const auto side = [&](const QString& s, const QString& part, const QString& v) {
        declarations.insert(QStringLiteral("border-%1-%2").arg(s, part), v);
    };
    // mid(7) drops "border-": "border-top" leaves a side, while "border-color" leaves "color" and
    // goes on to the loop below. "border-top-color" matches neither and stays under its own name,
    // the same key side() writes, so either form can replace the other.
    if (name == QLatin1String("border") ||
        (name.startsWith(QLatin1String("border-")) && kSides.contains(name.mid(7)))) {
        // Each token is told by its form, not its place: "solid 1px red" and "1px solid red" give
        // the same three parts.
        QString width, style, color;
        for (const QString& token : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (isBorderStyle(token)) {
                style = token.toLower();
            } else if (isLength(token)) {
                width = token;
            } else {
                color = token;
            }
        }
        // A shorthand sets every part: what it leaves out goes back to nothing.
        const QStringList sides = name == QLatin1String("border") ? kSides : QStringList{name.mid(7)};
        for (const QString& s : sides) {
            side(s, QStringLiteral("width"), width);
            side(s, QStringLiteral("style"), style.isEmpty() ? QStringLiteral("none") : style);
            side(s, QStringLiteral("color"), color);
        }
        return;
    }
    for (const QString& part : {QStringLiteral("color"), QStringLiteral("width"), QStringLiteral("style")}) {
        if (name == QLatin1String("border-") + part) {
            const QStringList values = perSide(value);
            for (qsizetype i = 0; i < values.size(); ++i) {
                side(kSides[i], part, values[i]);
            }
        }
    }
}

} // namespace

void TSkinData::setActive(bool active)
{
    // Stays empty when switching off or when there is no file. The members change only after the
    // read, so an error leaves the earlier state whole.
    QString styleSheet;
    if (active) {
        // Named as the user wrote the folder; only a small regular file is read.
        try {
            if (const auto file = readBoundedFile(displayPath(m_skinFile))) {
                styleSheet = QString::fromUtf8(file->content);
            }
        } catch (const FileReadError& e) {
            throw std::runtime_error(
                QStringLiteral("Não foi possível ler o arquivo de skin. %1").arg(e.reason()).toStdString());
        }
    }
    m_active = active;
    if (styleSheet != m_styleSheet) {
        m_styleSheet = styleSheet;
        // The rules are replaced before the signal goes out, so a slot that calls value() at once
        // gets the new ones.
        m_rules = parse(m_styleSheet);
        emit styleSheetChanged(m_styleSheet);
    }
}

QString TSkinData::value(const QString& selector, const QString& property) const
{
    return m_rules.value(selector).value(property);
}

QString TSkinData::displayPath(const QString& formedPath)
{
    // The program joins the file name with a backslash; a folder written with slashes gets a slash instead.
    const qsizetype join = formedPath.lastIndexOf(QLatin1Char('\\'));
    if (join < 0) {
        return formedPath;
    }
    // "C:/data\a.skn" has the folder "C:/data", whose last separator is a slash, and becomes
    // "C:/data/a.skn". In "C:/x\data\a.skn" the folder's last separator is a backslash and the
    // path stays as it is.
    const QString folder = formedPath.left(join);
    const qsizetype lastSlash = folder.lastIndexOf(QLatin1Char('/'));
    if (lastSlash >= 0 && lastSlash > folder.lastIndexOf(QLatin1Char('\\'))) {
        return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
               formedPath.mid(join + 1);
    }
    return formedPath;
}

QHash<QString, TSkinData::Declarations> TSkinData::parse(const QString& text)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString sheet = text;
    sheet.remove(comments);

    QHash<QString, Declarations> rules;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = sheet.indexOf(QLatin1Char('{'), at);
        const qsizetype close = open < 0 ? -1 : sheet.indexOf(QLatin1Char('}'), open);
        // A rule whose closing brace is missing is dropped, and the scan ends there.
        if (close < 0) {
            break;
        }
        const QStringList selectors = sheet.mid(at, open - at).split(QLatin1Char(','));
        const QStringList body = sheet.mid(open + 1, close - open - 1).split(QLatin1Char(';'));
        for (const QString& written : selectors) {
            const QString selector = written.simplified();
            if (selector.isEmpty()) {
                continue;
            }
            // A selector met again gets its existing table, so later rules add to it or overwrite
            // it.
            Declarations& declarations = rules[selector];
            for (const QString& item : body) {
                const qsizetype colon = item.indexOf(QLatin1Char(':'));
                // Only the first colon separates, so a value may contain others. The blank piece
                // after the last semicolon has none and is skipped.
                if (colon > 0) {
                    declare(declarations, item.left(colon).trimmed().toLower(), item.mid(colon + 1).simplified());
                }
            }
        }
        at = close + 1;
    }
    return rules;
}
