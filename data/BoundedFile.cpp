/*
 * Reads a whole file into memory, up to a size limit, and refuses whatever is not a regular file.
 * The path is examined first, then opened, and the open descriptor is examined again before the
 * reading loop starts. A file that does not exist gives an empty optional, while other failures
 * are thrown as FileReadError with a message for the user. The limit is checked against the
 * reported size and again against the bytes that really arrive.
 */
#include "BoundedFile.h"

#include "Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw FileReadError(path, reason);
}

// The error number comes as an argument because building the messages may itself change errno.
[[noreturn]] void failWithErrno(const QString& path, int error)
{
    if (error == EACCES || error == EPERM) {
        fail(path, QStringLiteral("Sem permissão para ler o arquivo %1.").arg(quoted(path)));
    }
    if (error == ELOOP) {
        fail(path, QStringLiteral("O arquivo %1 é um atalho que não leva a um arquivo.").arg(quoted(path)));
    }
    fail(path, QStringLiteral("Não foi possível ler o arquivo %1 (%2).")
                   .arg(quoted(path), QString::fromLocal8Bit(std::strerror(error))));
}

// Refuses what is not a regular file, by what it is, and a file above the limit.
void checkKind(const QString& path, const struct stat& st, qint64 maxSize)
{
    if (S_ISDIR(st.st_mode)) {
        fail(path, QStringLiteral("%1 é uma pasta, não um arquivo.").arg(quoted(path)));
    }
    if (!S_ISREG(st.st_mode)) {
        fail(path,
             QStringLiteral("%1 não é um arquivo comum (é um dispositivo, um canal ou um soquete).").arg(quoted(path)));
    }
    // A file of exactly maxSize bytes is accepted: with a limit of 100, 100 passes and 101 is
    // refused.
    if (st.st_size > maxSize) {
        fail(path, QStringLiteral("O arquivo %1 é grande demais (%2 bytes; o limite é %3).")
                       .arg(quoted(path))
                       .arg(qint64(st.st_size))
                       .arg(maxSize));
    }
}

// Owns an open descriptor and closes it on every way out, including the exceptions thrown during
// the read. It cannot be copied, as two owners would close the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

FileReadError::FileReadError(const QString& path, const QString& reason)
    : std::runtime_error(reason.toStdString()), m_path(path), m_reason(reason)
{
}

// Sizes are handled as int below, so maxSize + 1 must fit in one.
std::optional<BoundedFile> readBoundedFile(const QString& path, qint64 maxSize)
{
    const QByteArray local = QFile::encodeName(localPath(path));
    if (local.isEmpty()) {
        return std::nullopt;
    }

    // Looking first keeps devices from being opened at all (opening some has effects of its own).
    struct stat st;
    if (::stat(local.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        failWithErrno(path, errno);
    }
    checkKind(path, st, maxSize);

    // Non-blocking: a FIFO put in the file's place after the look must not hold the program.
    const Descriptor fd(::open(local.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // The file may have been removed since the look above; that counts as not existing too.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        failWithErrno(path, errno);
    }
    // Asks about the file actually opened, which may not be the one the path named a moment ago.
    // The checks and the permission bits below rest on this answer.
    if (::fstat(fd.get(), &st) != 0) {
        failWithErrno(path, errno);
    }
    checkKind(path, st, maxSize);

    BoundedFile file;
    // True if the group or everyone else has the read bit: 0644 gives true, 0600 false.
    file.readableByOthers = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
    // The file may grow while it is read: read one byte past the limit to notice.
    QByteArray buffer(int(qMin<qint64>(st.st_size, maxSize) + 1), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // A full buffer is either over the limit or has to grow. With a limit of 10 and a reported
        // size of 4 it starts at 5 bytes, then grows to 10 and to 11; filling the eleventh proves
        // the file too large.
        if (total == buffer.size()) {
            if (total > maxSize) {
                fail(path, QStringLiteral("O arquivo %1 é grande demais (o limite é %2 bytes).")
                               .arg(quoted(path))
                               .arg(maxSize));
            }
            buffer.resize(int(qMin<qint64>(2 * total, maxSize + 1)));
        }
        // There is always room left here, so a result of 0 can only mean the end of the file.
        const ssize_t n = ::read(fd.get(), buffer.data() + total, size_t(buffer.size() - total));
        if (n < 0) {
            if (errno == EINTR) {
                // A signal interrupted the call before any byte came, so the read is simply tried
                // again.
                continue;
            }
            failWithErrno(path, errno);
        }
        if (n == 0) {
            break;
        }
        total += n;
    }
    // Drops the unused tail, which was never initialized.
    buffer.truncate(int(total));
    file.content = buffer;
    return file;
}
