#pragma once

#include <QByteArray>
#include <QString>

/// Reads one value from a Windows-style INI file the way the Windows profile API does: section and key
/// names match without regard to case, blanks around names and values are dropped, a value wrapped in
/// matching quotes loses them, and backslashes are plain characters. A missing file, section or key gives
/// the default.
class IniFile
{
public:
    /// Reads the file once, through readBoundedFile: a file that exists but is not a small regular file
    /// throws FileReadError, whose reason names path.
    explicit IniFile(const QString& path);

    /// The same reader over content already in memory.
    static IniFile fromContent(const QByteArray& content);

    QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;

    /// Whether the file was there and users other than its owner may read it.
    bool readableByOthers() const { return m_readableByOthers; }
    /// Whether the file was there and users other than its owner may change it.
    bool writableByOthers() const { return m_writableByOthers; }

private:
    IniFile() = default;

    QString m_text;
    bool m_readableByOthers = false;
    bool m_writableByOthers = false;
};
