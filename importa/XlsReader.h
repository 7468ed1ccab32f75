#pragma once

#include "SheetReader.h"

#include <QByteArray>
#include <QStringList>
#include <sys/types.h>

/// A legacy Excel workbook (.xls, BIFF in a compound document), read with libfreexl.
///
/// The library is not ours and the file comes from outside, so the parse runs in a child process with
/// limits on its memory and processor time; it hands the rows back over a pipe as they are asked for. A
/// crash or a limit reached there is an ImportError here, never a crash of the importer.
class XlsReader : public SheetReader
{
public:
    struct Limits
    {
        qint64 memory = qint64(1) << 30; // address space the child may add to what it starts with
        int seconds = 60;                // processor time
    };

    explicit XlsReader(const QString& path) : XlsReader(path, Limits()) {}
    XlsReader(const QString& path, const Limits& limits);
    ~XlsReader() override;

    XlsReader(const XlsReader&) = delete;
    XlsReader& operator=(const XlsReader&) = delete;

    int sheetCount() const override { return m_names.size(); }
    QString sheetName(int index) const override { return m_names.at(index); }
    void selectSheet(int index) override;
    bool next(SheetRow& row) override;
    int progress() const override { return m_rows ? int(qint64(m_row) * 1000 / m_rows) : 0; }

    /// Reads path with libfreexl in this process and writes every sheet's rows to fd, in the form the
    /// reader takes them back: what the child runs. Returns the child's exit status.
    static int writeSheets(const QString& path, int fd);

private:
    void start();
    void stop() noexcept;
    // The next bytes from the child; raises the child's failure when it ends early.
    QByteArray take(qsizetype size);
    quint32 takeNumber(quint32 maximum);
    QString takeText();
    // The child ended early (the pipe closed): why, from its exit status.
    [[noreturn]] void childFailed();
    // The child's libfreexl error code follows.
    [[noreturn]] void libraryFailed();

    QString m_path;
    Limits m_limits;
    pid_t m_child = -1;
    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_at = 0;

    QStringList m_names;
    int m_sheet = 0;       // sheets begun so far in the child's stream
    bool m_inRows = false; // inside the rows of sheet m_sheet - 1, its end not yet taken
    unsigned m_rows = 0;
    unsigned m_row = 0;
};
