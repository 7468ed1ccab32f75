#pragma once

#include <QString>

/// Text rules shared by the readers and the mapping.
namespace ListText {

/// Blanks (spaces, tabs, line breaks, no-break spaces) trimmed at both ends and collapsed to one space.
QString collapse(const QString& text);

/// The comparison key of a name: collapsed, accents removed, upper case ("Substância" -> "SUBSTANCIA").
QString fold(const QString& text);

/// True when every character can be stored in a Windows-1252 column and none is a control character.
bool storable(const QString& text);

} // namespace ListText
