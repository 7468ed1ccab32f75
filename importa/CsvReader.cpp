/*
 * Reads a whole text file into memory, settles its encoding and splits it into rows of cells on
 * request. The constructor refuses UTF-16 and binary content and leaves the decoded text in
 * m_text; selectSheet() picks the separator and rewinds; next() then parses one row from m_pos.
 * Position and line number are kept between calls, so rows come in file order, and choosing a
 * sheet starts the same text again from the top without reading the file a second time.
 */
#include "CsvReader.h"

#include "ImportError.h"
#include "ListText.h"
#include "Win1252.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// A byte-order mark of UTF-16, or most of the first bytes NUL in every second place (the high bytes of
// ASCII characters) and none in the others.
bool isUtf16(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        return true;
    }
    const qsizetype n = qMin<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    if (n < 8) {
        return false;
    }
    qsizetype nul[2] = {0, 0};
    for (qsizetype i = 0; i < n; ++i) {
        nul[i % 2] += bytes[i] == '\0' ? 1 : 0;
    }
    const qsizetype pairs = n / 2;
    // At least three quarters of the pairs: "A;B;" in little-endian order is 8 bytes, 4 pairs,
    // with nul[0] = 0 and nul[1] = 4, and 16 >= 12 holds.
    return (nul[0] == 0 && nul[1] * 4 >= pairs * 3) || (nul[1] == 0 && nul[0] * 4 >= pairs * 3);
}

} // namespace

CsvReader::CsvReader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ImportError(QStringLiteral("não foi possível abrir o arquivo %1").arg(path));
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so a partial read shows only here.
    if (file.error() != QFileDevice::NoError) {
        throw ImportError(QStringLiteral("erro ao ler o arquivo %1: %2").arg(path, file.errorString()));
    }
    // Comes before the NUL test, which UTF-16 text would also fail, but with a message that helps
    // less.
    if (isUtf16(bytes)) {
        throw ImportError(QStringLiteral("o arquivo é um texto em UTF-16: salve o arquivo como UTF-8 ou Windows-1252"));
    }
    // A text file has no NUL byte; anything with one is some other kind of file.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        const int line = int(bytes.left(nul).count('\n')) + 1;
        throw ImportError(
            QStringLiteral("o arquivo não é uma planilha (.xlsx, .xls) nem um texto separado por ';' ou ','"), line);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        m_encoding = QStringLiteral("UTF-8");
        QStringDecoder decoder(QStringDecoder::Utf8);
        m_text = decoder(bytes);
        // The decoder converts when its result is assigned to a QString, so hasError() has an
        // answer only after that.
        if (decoder.hasError()) {
            throw ImportError(QStringLiteral("o arquivo diz ser UTF-8 mas tem bytes que não são UTF-8"));
        }
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        m_text = decoder(bytes);
        m_encoding = QStringLiteral("UTF-8");
        // Without the mark UTF-8 is only a first try: the Windows-1252 bytes E7 E3 ("çã") are not
        // valid UTF-8 and lead here. Plain ASCII stays UTF-8.
        if (decoder.hasError()) {
            m_text = Win1252::decode(bytes);
            m_encoding = QStringLiteral("Windows-1252");
        }
    }
}

QString CsvReader::sheetName(int index) const
{
    return index == 0 ? QStringLiteral("separador ;") : QStringLiteral("separador ,");
}

void CsvReader::selectSheet(int index)
{
    m_separator = index == 0 ? QLatin1Char(';') : QLatin1Char(',');
    m_pos = 0;
    m_line = 1;
}

int CsvReader::progress() const
{
    return m_text.isEmpty() ? 1000 : int(m_pos * 1000 / m_text.size());
}

bool CsvReader::next(SheetRow& row)
{
    const qsizetype size = m_text.size();
    if (m_pos >= size) {
        return false;
    }
    // The line on which the row starts; line feeds inside quotes move m_line on, so the rows after
    // it still match the file.
    row.number = m_line;
    row.cells.clear();
    row.terminated = false;
    QString cell;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the current field began with a quote
    const QChar* text = m_text.constData();
    const QChar quote = QLatin1Char('"');
    const qsizetype rowStart = m_pos;
    auto withinLimits = [&] {
        if (m_pos - rowStart > kMaxRow) {
            throw ImportError(QStringLiteral("a linha passa de %1 caracteres, o limite de uma linha: o arquivo "
                                             "não é uma lista de preços comum")
                                  .arg(kMaxRow),
                              row.number);
        }
        if (cell.size() > kMaxCell) {
            throw ImportError(QStringLiteral("o campo %1 passa de %2 caracteres, o limite de um campo: o arquivo "
                                             "não é uma lista de preços comum")
                                  .arg(row.cells.size() + 1)
                                  .arg(kMaxCell),
                              row.number);
        }
    };
    while (m_pos < size) {
        withinLimits();
        const QChar c = text[m_pos++];
        if (quoted) {
            if (c == quote) {
                if (m_pos < size && text[m_pos] == quote) {
                    cell += quote;
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n')) {
                    ++m_line;
                }
                cell += c;
            }
        } else if (c == quote && cell.isEmpty() && !wasQuoted) {
            // A quote opens a field only as its first character; one met later in an unquoted
            // field is kept as text.
            quoted = true;
            wasQuoted = true;
        } else if (c == m_separator) {
            row.cells << cell;
            cell.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && m_pos < size && text[m_pos] == QLatin1Char('\n')) {
                ++m_pos;
            }
            ++m_line;
            row.terminated = true;
            break;
        } else {
            cell += c;
        }
    }
    if (quoted) {
        throw ImportError(QStringLiteral("o arquivo termina dentro de um campo entre aspas: está truncado"),
                          row.number);
    }
    // The loop tests before it takes each character, so the last one taken is tested here.
    withinLimits();
    // The last cell has no separator after it: "a;b;" gives three cells, and a blank line gives
    // one empty cell.
    row.cells << cell;
    return true;
}
