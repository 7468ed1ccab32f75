#include "XlsReader.h"

#include "ImportError.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <freexl.h>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// AddressSanitizer reserves terabytes of address space for its shadow, so a bound on the address space
// would stop the child before it starts; under it only the time is bounded.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELQUIMO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZELQUIMO_ASAN)
#define ZELQUIMO_ASAN 1
#endif
#ifdef ZELQUIMO_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// What the child writes, each frame a type byte and numbers in the machine's own order:
//   'N' count, then count names       the sheets, first
//   'S' rows                          a sheet begins (its rows as libfreexl counts them)
//   'R' number, count, count cells    a row that holds some text
//   'E'                               the sheet ends
//   'X' code                          libfreexl failed: the child stops
// Texts are a length and UTF-8. The parent checks every number against these bounds: a child whose memory
// the library damaged may write anything.
constexpr quint32 kMaxCells = 65536;
constexpr quint32 kMaxText = 1 << 20;
constexpr quint32 kMaxSheets = 65536;

constexpr int kExitOutOfMemory = 3;
constexpr int kExitFailed = 4;

[[noreturn]] void damaged(int code)
{
    throw ImportError(
        QStringLiteral("o arquivo .xls está corrompido ou incompleto (código %1 da libfreexl)").arg(code));
}

[[noreturn]] void childFault(const QString& what)
{
    throw ImportError(
        QStringLiteral("a leitura do arquivo .xls %1; o arquivo está danificado ou não é uma planilha comum")
            .arg(what));
}

// Frames written to the pipe in blocks.
class Writer
{
public:
    explicit Writer(int fd) : m_fd(fd) {}

    void type(char t) { m_buffer.append(t); }
    void number(quint32 n) { m_buffer.append(reinterpret_cast<const char*>(&n), sizeof n); }
    void text(const char* utf8)
    {
        const qsizetype size = utf8 ? qsizetype(qMin<size_t>(std::strlen(utf8), kMaxText)) : 0;
        number(quint32(size));
        m_buffer.append(utf8, size);
    }
    // False when the parent has gone.
    bool flush(bool always)
    {
        if (!always && m_buffer.size() < (1 << 16)) {
            return true;
        }
        const char* data = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(left));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            data += n;
            left -= n;
        }
        m_buffer.clear();
        return true;
    }

private:
    int m_fd;
    QByteArray m_buffer;
};

// The text of a cell as the reader hands it on; empty for an empty cell.
QByteArray cellText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QByteArray::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return SheetReader::numberText(cell.value.double_value).toUtf8();
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QByteArray(cell.value.text_value);
    default:
        return QByteArray();
    }
}

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

#ifndef ZELQUIMO_ASAN
// The address space the process holds now, in bytes.
qint64 addressSpace()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return qint64(pages) * sysconf(_SC_PAGESIZE);
}
#endif

} // namespace

int XlsReader::writeSheets(const QString& path, int fd)
{
    Writer out(fd);
    const void* handle = nullptr;
    const auto fail = [&](int code) {
        freexl_close(handle);
        out.type('X');
        out.number(quint32(code));
        out.flush(true);
        return 0;
    };
    int result = freexl_open(path.toLocal8Bit().constData(), &handle);
    if (result != FREEXL_OK) {
        return fail(result);
    }
    unsigned count = 0;
    result = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    if (result != FREEXL_OK) {
        return fail(result); // as when the library runs out of memory in opening the file
    }
    count = qMin<unsigned>(count, kMaxSheets);
    out.type('N');
    out.number(count);
    for (unsigned i = 0; i < count; ++i) {
        const char* name = nullptr;
        freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
        out.text(name);
    }
    for (unsigned sheet = 0; sheet < count; ++sheet) {
        unsigned rows = 0;
        unsigned short columns = 0;
        result = freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet));
        if (result == FREEXL_OK) {
            result = freexl_worksheet_dimensions(handle, &rows, &columns);
        }
        if (result != FREEXL_OK) {
            return fail(result);
        }
        out.type('S');
        out.number(rows);
        QList<QByteArray> cells;
        for (unsigned r = 0; r < rows && r < unsigned(INT_MAX); ++r) {
            cells.clear();
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue cell;
                result = freexl_get_cell_value(handle, r, column, &cell);
                if (result != FREEXL_OK) {
                    return fail(result);
                }
                const QByteArray text = cellText(cell);
                if (!text.isEmpty()) {
                    while (cells.size() < column) {
                        cells << QByteArray();
                    }
                    cells << text;
                }
            }
            if (!cells.isEmpty()) {
                out.type('R');
                out.number(r + 1);
                out.number(quint32(cells.size()));
                for (const QByteArray& text : cells) {
                    out.text(text.constData());
                }
            }
            if (!out.flush(false)) {
                freexl_close(handle);
                return 0;
            }
        }
        out.type('E');
    }
    freexl_close(handle);
    out.flush(true);
    return 0;
}

XlsReader::XlsReader(const QString& path, const Limits& limits) : m_path(path), m_limits(limits)
{
    try {
        start();
    } catch (...) {
        stop(); // no destructor runs for a constructor that throws
        throw;
    }
}

XlsReader::~XlsReader()
{
    stop();
}

void XlsReader::start()
{
    stop();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        childFault(QStringLiteral("não pôde começar: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        childFault(QStringLiteral("não pôde começar: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    if (child == 0) {
        ::close(fds[0]);
        // A fault in the library ends the child as the system ends it, whatever the parent had installed.
        for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE, SIGXCPU, SIGTERM, SIGINT, SIGHUP}) {
            std::signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef ZELQUIMO_ASAN
        // The sanitizer reports a fault here and the child ends; what the parent had asked to run at a
        // fault (a fuzzer saving its input) is not the child's to do.
        __sanitizer_set_death_callback(nullptr);
#else
        const rlim_t space = rlim_t(addressSpace() + m_limits.memory);
        setLimit(RLIMIT_AS, space, space);
#endif
        setLimit(RLIMIT_CPU, rlim_t(m_limits.seconds), rlim_t(m_limits.seconds) + 5);
        int status = kExitFailed;
        try {
            status = writeSheets(m_path, fds[1]);
        } catch (const std::bad_alloc&) {
            status = kExitOutOfMemory;
        } catch (...) {
            status = kExitFailed;
        }
        ::_exit(status); // none of the parent's exit handlers
    }
    ::close(fds[1]);
    m_child = child;
    m_fd = fds[0];
    m_buffer.clear();
    m_at = 0;
    m_sheet = 0;
    m_inRows = false;
    m_rows = 0;
    m_row = 0;

    m_names.clear();
    const char type = take(1).at(0);
    if (type == 'X') {
        libraryFailed();
    }
    if (type != 'N') {
        childFault(QStringLiteral("falhou: o processo que a faz devolveu dados sem sentido"));
    }
    const quint32 count = takeNumber(kMaxSheets);
    for (quint32 i = 0; i < count; ++i) {
        m_names << takeText();
    }
    if (m_names.isEmpty()) {
        stop();
        throw ImportError(QStringLiteral("a planilha .xls não tem nenhuma folha de dados"));
    }
}

void XlsReader::stop() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
    }
}

void XlsReader::libraryFailed()
{
    const int code = int(takeNumber(UINT_MAX));
    stop();
    if (code == FREEXL_INSUFFICIENT_MEMORY) {
        childFault(QStringLiteral("passou do limite de %1 MB de memória").arg(m_limits.memory >> 20));
    }
    damaged(code);
}

void XlsReader::childFailed()
{
    int status = 0;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    pid_t done = -1;
    while ((done = ::waitpid(m_child, &status, 0)) < 0 && errno == EINTR) {
    }
    m_child = -1;
    if (done < 0) {
        childFault(QStringLiteral("falhou: o processo que a faz se perdeu"));
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU) {
            childFault(QStringLiteral("passou do limite de %1 segundos de processamento").arg(m_limits.seconds));
        }
        childFault(QStringLiteral("falhou: a libfreexl, que a faz num processo à parte, terminou com o sinal %1 (%2)")
                       .arg(sig)
                       .arg(QString::fromLocal8Bit(strsignal(sig))));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kExitOutOfMemory) {
        childFault(QStringLiteral("passou do limite de %1 MB de memória").arg(m_limits.memory >> 20));
    }
    childFault(QStringLiteral("falhou: o processo que a faz terminou antes do fim (código %1)").arg(code));
}

QByteArray XlsReader::take(qsizetype size)
{
    while (m_buffer.size() - m_at < size) {
        if (m_fd < 0) {
            childFault(QStringLiteral("falhou: o processo que a faz já terminou"));
        }
        m_buffer.remove(0, m_at);
        m_at = 0;
        char block[1 << 16];
        const ssize_t n = ::read(m_fd, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            childFailed();
        }
        m_buffer.append(block, qsizetype(n));
    }
    const QByteArray bytes = m_buffer.mid(m_at, size);
    m_at += size;
    return bytes;
}

quint32 XlsReader::takeNumber(quint32 maximum)
{
    quint32 n = 0;
    std::memcpy(&n, take(sizeof n).constData(), sizeof n);
    if (n > maximum) {
        stop();
        childFault(QStringLiteral("falhou: o processo que a faz devolveu dados sem sentido"));
    }
    return n;
}

QString XlsReader::takeText()
{
    return QString::fromUtf8(take(takeNumber(kMaxText)));
}

void XlsReader::selectSheet(int index)
{
    if (index < m_sheet) {
        start(); // back to a sheet already begun: read the file anew
    }
    SheetRow skipped;
    while (next(skipped)) {
    }
    while (m_sheet <= index) {
        const char type = take(1).at(0);
        if (type == 'X') {
            libraryFailed();
        }
        if (type != 'S') {
            stop();
            childFault(QStringLiteral("falhou: o processo que a faz devolveu dados sem sentido"));
        }
        m_rows = takeNumber(UINT_MAX);
        m_row = 0;
        m_inRows = true;
        ++m_sheet;
        if (m_sheet <= index) {
            while (next(skipped)) {
            }
        }
    }
}

bool XlsReader::next(SheetRow& row)
{
    if (!m_inRows) {
        return false;
    }
    const char type = take(1).at(0);
    if (type == 'E') {
        m_inRows = false;
        m_row = m_rows;
        return false;
    }
    if (type == 'X') {
        libraryFailed();
    }
    if (type != 'R') {
        stop();
        childFault(QStringLiteral("falhou: o processo que a faz devolveu dados sem sentido"));
    }
    row.number = int(takeNumber(INT_MAX));
    row.terminated = true;
    row.cells.clear();
    const quint32 count = takeNumber(kMaxCells);
    for (quint32 i = 0; i < count; ++i) {
        row.cells << takeText();
    }
    m_row = unsigned(row.number);
    return true;
}
