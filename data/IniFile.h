#pragma once

#include <QString>

/// Reads one value from a Windows-style INI file the way the Windows profile API does: section and key
/// names match without regard to case, blanks around names and values are dropped, a value wrapped in
/// matching quotes loses them, and backslashes are plain characters. A missing file, section or key gives
/// the default.
class IniFile
{
public:
    explicit IniFile(const QString& path);

    QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;

private:
    QString m_path;
};
