/*
 * Holds the decoded text of an INI file and answers each lookup by scanning that text from the
 * top. The constructor and fromContent both pass their bytes through decode, so readString sees
 * Unicode text either way. Nothing is parsed ahead; with no file the text stays empty and a lookup
 * falls through to its default.
 */
#include "IniFile.h"

#include "BoundedFile.h"

#include <QFileInfo>
#include <QStringList>

namespace {

QString decode(const QByteArray& bytes)
{
    // Files written on Windows are ANSI; modern ones UTF-8. Take UTF-8 when the bytes are valid UTF-8.
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter)) {
        text = QString::fromLatin1(bytes);
    }
    // A leading byte order mark would keep a section header on the first line from starting with
    // "[" in readString.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

QString unquote(const QString& value)
{
    // The length check keeps a lone quote from counting as both ends.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first) {
            return value.mid(1, value.size() - 2);
        }
    }
    return value;
}

} // namespace

IniFile::IniFile(const QString& path)
{
    if (const auto file = readBoundedFile(path)) {
        m_text = decode(file->content);
        m_readableByOthers = file->readableByOthers;
        m_writableByOthers = (QFileInfo(path).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) != 0;
    }
}

IniFile IniFile::fromContent(const QByteArray& content)
{
    IniFile ini;
    ini.m_text = decode(content);
    return ini;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first section of a given name is read.
            if (inSection) {
                return defaultValue;
            }
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a closing bracket the length -1 takes the rest, so "[Preco" still names
            // Preco.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue;
        }
        // The first match wins, and an empty value is returned as empty, not as the default.
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            return unquote(line.mid(eq + 1).trimmed());
        }
    }
    return defaultValue;
}
