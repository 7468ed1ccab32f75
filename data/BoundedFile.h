#pragma once

#include <optional>
#include <QByteArray>
#include <QString>
#include <stdexcept>

/// A small file that exists but cannot be read whole: not a regular file, too large, or refused by the
/// system. what() and reason() give the cause in Portuguese, naming the path as the caller gave it.
class FileReadError : public std::runtime_error
{
public:
    FileReadError(const QString& path, const QString& reason);

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

/// What a bounded read gives back: the whole content and whether users other than the owner may read it.
struct BoundedFile
{
    QByteArray content;
    bool readableByOthers = false;
};

/// Configuration, login and skin files are small; anything larger is refused.
constexpr qint64 kBoundedFileMaxSize = 1024 * 1024;

/// Reads a configuration-sized file whole. The path is the one the program formed (backslashes allowed);
/// errors name it as given. Only a regular file of at most maxSize bytes is read: a FIFO is never waited
/// on, a device or a folder is refused before anything is read from it, and the checks are made on the
/// opened descriptor, so a file swapped after the check is still caught. A missing file (or a missing
/// folder on its way) gives no value; every other failure throws FileReadError.
std::optional<BoundedFile> readBoundedFile(const QString& path, qint64 maxSize = kBoundedFileMaxSize);
