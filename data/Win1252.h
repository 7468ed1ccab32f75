#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

/// Windows-1252, the single-byte character set the database stores its names in and the connection
/// delivers them in. Bytes that the code page leaves undefined map to the C1 control of the same value.
namespace Win1252 {

QString decode(const char* bytes, qsizetype length);
inline QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

/// The text in Windows-1252; nothing when a character has no place in the code page.
std::optional<QByteArray> encode(const QString& text);

/// The byte of the character's upper case (the simple, one-character mapping). A character whose upper
/// case lies outside the code page (the micro sign) stays as it is, so that both sides of a comparison
/// map alike.
unsigned char upper(unsigned char byte);

/// The text upper-cased as upper() maps the stored bytes; nothing when no stored text can match it.
std::optional<QByteArray> upperKey(const QString& text);

/// The byte upper-cased as upper() does and stripped of its accent (Á, Â, Ã, À and Ä are A; Ç is C; Ÿ is Y):
/// the letters a search compares, as the database's Portuguese collation orders them alike.
unsigned char fold(unsigned char byte);

/// The text folded as fold() maps the stored bytes; nothing when no stored text can match it.
std::optional<QByteArray> foldKey(const QString& text);

/// The text in upper case without its accents, for any character (the decomposed text without its marks): how
/// the list's own spellings are compared, blanks left as they are.
QString unaccentedUpper(const QString& text);

} // namespace Win1252
