/*
 * Turns the parts of an .xlsx zip into rows of text. The constructor opens the zip, sets the
 * unpacking limits, then reads the list of sheets and the shared strings; after that selectSheet()
 * opens one sheet's part and next() scans it as far as the end of one row. Bytes flow from read()
 * through an XmlScanner to the code that handles its tokens, and read() counts each block against
 * the limits for the part and for the whole file. The scanner's own exceptions are turned into
 * ImportError before they leave the class.
 */
#include "XlsxReader.h"

#include "ImportError.h"

#include <algorithm>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <zip.h>

namespace {

// A number cell's value as text. A whole number is given digit for digit from the decimal text the file
// holds, however many digits (a bar code of 13 or 14, also when a writer put it as "7.896016807442E12"),
// never through a double that would round it; any other number with the 15 significant digits a
// spreadsheet shows.
// The common numbers without the pattern: digits alone (leading zeros dropped), or a point between digits
// with at most 15 significant digits and no trailing zero, which 15 significant digits give back as written.
bool plainNumberText(std::string_view value, QString& text)
{
    // At most one point is accepted; a sign, an exponent or a second point returns false and
    // leaves the value to the pattern in numberCellText().
    size_t point = std::string_view::npos;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '.' && point == std::string_view::npos) {
            point = i;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    if (point == std::string_view::npos) {
        // The bound of 30 digits is the one numberCellText() sets for whole numbers.
        if (value.empty() || value.size() > 30) {
            return false;
        }
        size_t lead = 0;
        // The last digit stays even when it is a zero, so "000" gives "0".
        while (lead + 1 < value.size() && value[lead] == '0') {
            ++lead;
        }
        text = QString::fromLatin1(value.data() + lead, qsizetype(value.size() - lead));
        return true;
    }
    // Sixteen characters are 15 digits and the point. Values such as "0.5", "1.50" or "12.0" are
    // refused here and take the slower way, which gives "0.5", "1.5" and "12".
    if (value.size() > 16 || point == 0 || point == value.size() - 1 || value.front() == '0' || value.back() == '0') {
        return false;
    }
    text = QString::fromLatin1(value.data(), qsizetype(value.size()));
    return true;
}

// The result is a view into the same bytes, so it lasts only as long as they do.
std::string_view trimmed(std::string_view text)
{
    const QByteArrayView view = QByteArrayView(text.data(), qsizetype(text.size())).trimmed();
    return std::string_view(view.data(), size_t(view.size()));
}

QString numberCellText(std::string_view bytes)
{
    QString plain;
    if (plainNumberText(trimmed(bytes), plain)) {
        return plain;
    }
    const QString raw = XmlScanner::toString(bytes);
    static const QRegularExpression decimal(
        QStringLiteral("^([-+]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([-+]?[0-9]{1,3}))?$"));
    const QString value = raw.trimmed();
    const QRegularExpressionMatch m = decimal.match(value);
    if (m.hasMatch() && (m.capturedLength(2) > 0 || m.capturedLength(3) > 0)) {
        // The integer and fraction digits are joined and the point is kept as a position:
        // "7.896016807442E12" gives the 13 digits 7896016807442 and the point at 1 + 12 = 13, so
        // no fraction is left and the number is whole.
        QString digits = m.captured(2) + m.captured(3);
        // Where the decimal point falls in digits once the exponent is applied.
        const qsizetype point = m.capturedLength(2) + m.captured(4).toInt();
        const QString fraction = digits.mid(point);
        // The upper bound keeps an exponent such as the one in "1E300" from padding the text with
        // hundreds of zeros. A negative point, as in "5E-3" (1 - 3 = -2), means a fraction. Both
        // go on to the conversion through a double.
        const bool whole = point >= 0 && point <= 30 &&
                           std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == QLatin1Char('0'); });
        if (whole) {
            // Zeros fill the places up to the point: "1.5E3" has the digits 15 and the point at 4,
            // which gives "1500".
            digits = digits.left(point).leftJustified(point, QLatin1Char('0'));
            qsizetype lead = 0;
            while (lead + 1 < digits.size() && digits[lead] == QLatin1Char('0')) {
                ++lead;
            }
            digits = digits.mid(lead);
            // Nothing is left when the point comes before all digits and these are zeros, as in
            // ".0".
            if (digits.isEmpty()) {
                digits = QStringLiteral("0");
            }
            // A negative zero loses its sign, so "-0" gives "0".
            return m.captured(1) == QLatin1String("-") && digits != QLatin1String("0") ? QLatin1Char('-') + digits
                                                                                       : digits;
        }
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text that is no number at all is handed on as the file has it, its white space included.
    return ok ? SheetReader::numberText(number) : raw;
}

// Text of the OOXML escapes "_xHHHH_" that stand for characters XML cannot hold.
QString unescape(const QString& text)
{
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters long, with the closing underscore at i + 6. Since the scan
        // goes on after the whole escape, an escaped underscore protects what follows it:
        // "_x005F_x000D_" gives the literal text "_x000D_", not a carriage return.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "AB12" -> 27 (columns from 0); -1 when the reference has no letters or names a column past the last one a
// sheet can have (XFD, the 16384th): more than three letters are refused before they are added up, so no run
// of letters can overflow the count.
int columnOf(std::string_view ref)
{
    constexpr int kLetters = 3;
    constexpr int kColumns = 16384;
    int column = 0;
    int letters = 0;
    for (const char c : ref) {
        const char u = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        if (u < 'A' || u > 'Z') {
            break;
        }
        if (++letters > kLetters) {
            return -1;
        }
        // Letters are digits in base 26 that run from 1 to 26: "XFD" gives 24 * 676 + 6 * 26 + 4 =
        // 16384, the last column allowed.
        column = column * 26 + (u - 'A' + 1);
    }
    // Three letters can still go past the last column ("ZZZ" is 18278), hence the second test.
    return letters > 0 && column <= kColumns ? column - 1 : -1;
}

// Kilobytes are rounded up, so a single byte shows as 1 KB; megabytes are rounded to the nearest.
QString byteText(qint64 bytes)
{
    return bytes < (1 << 20) ? QStringLiteral("%1 KB").arg((bytes + 1023) / 1024)
                             : QStringLiteral("%1 MB").arg((bytes + (1 << 19)) >> 20);
}

} // namespace

// Both limits grow with the file between a floor and a ceiling: 10 KiB gets the floors of 16 and
// 32 MiB, 1 MiB gets 100 and 200 MiB, and 6 MiB gets the ceilings of 256 and 1024 MiB.
XlsxReader::Limits XlsxReader::unpackLimits(qint64 fileSize)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    return {qBound(16 * kMiB, 100 * fileSize, 256 * kMiB), qBound(32 * kMiB, 200 * fileSize, 1024 * kMiB)};
}

XlsxReader::XlsxReader(const QString& path) : m_path(path)
{
    int error = 0;
    m_zip = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString detail = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        // It began as a zip does, so a zip without its directory (which comes last) was cut short.
        if (error == ZIP_ER_NOZIP || error == ZIP_ER_EOF || error == ZIP_ER_INCONS) {
            throw ImportError(QStringLiteral("o arquivo .xlsx está incompleto: baixe de novo"));
        }
        throw ImportError(QStringLiteral("o arquivo .xlsx está corrompido ou incompleto (%1)").arg(detail));
    }
    // The limits must be set before the first part is opened, because openPart() and read() check
    // against them.
    m_fileSize = QFileInfo(path).size();
    m_limits = unpackLimits(m_fileSize);
    try {
        readWorkbook();
        readSharedStrings();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the archive is released
        // here.
        zip_discard(m_zip);
        throw;
    }
}

XlsxReader::~XlsxReader()
{
    // The open part belongs to the archive and is closed before it.
    closePart(m_sheet);
    zip_discard(m_zip);
}

void XlsxReader::damaged(const QString& detail) const
{
    // The row given is the one after the last row read to its end, or 0 while there is none.
    throw ImportError(QStringLiteral("o arquivo .xlsx está corrompido ou incompleto (%1)").arg(detail),
                      m_lastRow > 0 ? m_lastRow + 1 : 0);
}

void XlsxReader::tooDeep(const QString& part) const
{
    throw ImportError(QStringLiteral("o arquivo .xlsx tem elementos aninhados em mais de %1 níveis, o limite, na "
                                     "parte %2: não é uma planilha comum")
                          .arg(XmlScanner::kMaxDepth)
                          .arg(part),
                      m_lastRow > 0 ? m_lastRow + 1 : 0);
}

void XlsxReader::tooLarge(const QString& what, qint64 limit) const
{
    throw ImportError(QStringLiteral("o arquivo .xlsx se descompacta além do limite: %1 passa de %2 (o limite "
                                     "para um arquivo de %3); o arquivo está danificado ou não é uma planilha "
                                     "comum")
                          .arg(what, byteText(limit), byteText(m_fileSize)));
}

void XlsxReader::unpacked(const Part& part, qint64 bytes)
{
    // The caller has already added the bytes to part.read; the total runs over all parts, and a
    // sheet selected again is counted again.
    m_unpacked += bytes;
    if (part.read > m_limits.part) {
        tooLarge(QStringLiteral("a parte %1").arg(part.name), m_limits.part);
    }
    if (m_unpacked > m_limits.total) {
        tooLarge(QStringLiteral("o total das partes lidas"), m_limits.total);
    }
}

// Returns false only when the zip has no such entry, which leaves the caller to decide whether the
// part is required; other failures raise ImportError. After true, part.file is open and the caller
// must see that it is closed.
bool XlsxReader::openPart(const QString& name, Part& part)
{
    // A handle still held by part would be lost when the next line overwrites it.
    closePart(part);
    part = Part();
    part.name = name;
    const QByteArray entry = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, entry.constData(), 0, &st) != 0) {
        return false;
    }
    // The stated size ends a bomb before any of it is unpacked; the bytes counted as they come end one
    // whose directory lies.
    part.size = (st.valid & ZIP_STAT_SIZE) ? qint64(qMin<zip_uint64_t>(st.size, 1ULL << 62)) : 0;
    if (part.size > m_limits.part) {
        tooLarge(QStringLiteral("a parte %1").arg(name), m_limits.part);
    }
    // The stated size is added to what was really unpacked so far, so a part that cannot fit in
    // the total is refused before it is opened.
    if (m_unpacked + part.size > m_limits.total) {
        tooLarge(QStringLiteral("o total das partes lidas"), m_limits.total);
    }
    part.file = zip_fopen(m_zip, entry.constData(), 0);
    if (!part.file) {
        damaged(QString::fromLocal8Bit(zip_strerror(m_zip)));
    }
    return true;
}

// The handle becomes null, so closing a part twice does no harm; the part's name and counts stay
// for messages and progress.
void XlsxReader::closePart(Part& part) noexcept
{
    if (part.file) {
        zip_fclose(part.file);
        part.file = nullptr;
    }
}

qint64 XlsxReader::read(Part& part, char* buffer, qint64 size)
{
    if (part.done) {
        return 0;
    }
    const zip_int64_t n = zip_fread(part.file, buffer, zip_uint64_t(size));
    if (n < 0) {
        damaged(part.name + QStringLiteral(": ") + QString::fromLocal8Bit(zip_file_strerror(part.file)));
    }
    // The end is remembered, so later calls return 0 without asking the zip again.
    if (n == 0) {
        part.done = true;
        return 0;
    }
    part.read += n;
    // This comes after part.read has grown, because unpacked() compares that count with the limit.
    unpacked(part, n);
    return n;
}

// The scanner keeps a reference to part, which must stay in place for as long as the scanner is in
// use.
std::unique_ptr<XmlScanner> XlsxReader::scanner(Part& part)
{
    return std::make_unique<XmlScanner>([this, &part](char* buffer, qint64 size) { return read(part, buffer, size); });
}

// Feeds each token of an open part to handle, except the end of the document, and closes the part
// on every way out. An ImportError from read() or from handle passes through unchanged.
template <class Handle> void XlsxReader::scanPart(Part& part, Handle handle)
{
    try {
        const std::unique_ptr<XmlScanner> xml = scanner(part);
        for (;;) {
            const XmlScanner::Token token = xml->next();
            if (token == XmlScanner::Token::EndOfDocument) {
                break;
            }
            handle(*xml, token);
        }
    } catch (const XmlScanner::TooDeep&) {
        closePart(part);
        tooDeep(part.name);
    } catch (const XmlScanner::Malformed& e) {
        closePart(part);
        damaged(part.name + QStringLiteral(": ") + e.detail);
    } catch (...) {
        closePart(part);
        throw;
    }
    closePart(part);
}

void XlsxReader::readWorkbook()
{
    QHash<QString, QString> targets; // relation id -> entry
    Part part;
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (!openPart(rels, part)) {
        throw ImportError(QStringLiteral("o arquivo não é uma planilha .xlsx (falta %1)").arg(rels));
    }
    scanPart(part, [&targets](XmlScanner& xml, XmlScanner::Token token) {
        std::string_view target;
        std::string_view id;
        if (token == XmlScanner::Token::Start && xml.name() == "Relationship" && xml.attribute("Target", target)) {
            QString entry = xml.toString(target);
            // Zip entries have no leading slash and relative targets start from xl/:
            // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both become
            // "xl/worksheets/sheet1.xml".
            entry = entry.startsWith(QLatin1Char('/')) ? entry.mid(1) : QStringLiteral("xl/") + entry;
            targets.insert(xml.attribute("Id", id) ? xml.toString(id) : QString(), entry);
        }
    });
    const QString book = QStringLiteral("xl/workbook.xml");
    if (!openPart(book, part)) {
        throw ImportError(QStringLiteral("o arquivo não é uma planilha .xlsx (falta %1)").arg(book));
    }
    scanPart(part, [this, &targets](XmlScanner& xml, XmlScanner::Token token) {
        std::string_view id; // r:id, whatever the prefix
        std::string_view name;
        if (token == XmlScanner::Token::Start && xml.name() == "sheet" && xml.attribute("id", id)) {
            const QString key = xml.toString(id);
            // A sheet whose relation has no target is left out, so sheet indexes count only the
            // sheets kept, in workbook order.
            if (targets.contains(key)) {
                m_sheets.push_back({xml.attribute("name", name) ? xml.toString(name) : QString(), targets.value(key)});
            }
        }
    });
    if (m_sheets.empty()) {
        throw ImportError(QStringLiteral("a planilha .xlsx não tem nenhuma folha de dados"));
    }
}

void XlsxReader::SharedStrings::append(const QString& text)
{
    // All texts lie end to end in one string and m_ends holds where each stops: "ab", "" and "cde"
    // are stored as "abcde" with the ends 2, 2 and 5.
    m_text += text;
    m_ends.push_back(m_text.size());
}

// A text begins where the one before it ends. The index is not checked here; cellText() does that
// first.
QString XlsxReader::SharedStrings::at(qsizetype index) const
{
    const qsizetype begin = index > 0 ? m_ends[size_t(index - 1)] : 0;
    return m_text.mid(begin, m_ends[size_t(index)] - begin);
}

void XlsxReader::readSharedStrings()
{
    Part part;
    // A workbook may do without this part. The table then stays empty, and a cell that refers to
    // it is reported as damaged.
    if (!openPart(QStringLiteral("xl/sharedStrings.xml"), part) || part.size == 0) {
        closePart(part);
        return;
    }
    std::string current;
    int phonetic = 0; // inside <rPh>: reading hints, not part of the text
    bool inText = false;
    scanPart(part, [&](XmlScanner& xml, XmlScanner::Token token) {
        switch (token) {
        case XmlScanner::Token::Start:
            if (xml.name() == "si") {
                current.clear();
            } else if (xml.name() == "rPh") {
                ++phonetic;
            } else if (xml.name() == "t") {
                inText = phonetic == 0;
            }
            break;
        case XmlScanner::Token::End:
            if (xml.name() == "si") {
                // Every entry is appended, an empty one too, because cells refer to the texts by
                // position. A text split over several <t> runs has been joined in current by now.
                m_shared.append(unescape(xml.toString(current)));
            } else if (xml.name() == "rPh") {
                --phonetic;
            } else if (xml.name() == "t") {
                inText = false;
            }
            break;
        case XmlScanner::Token::Text:
            if (inText) {
                current += xml.text();
            }
            break;
        case XmlScanner::Token::EndOfDocument:
            break;
        }
    });
}

void XlsxReader::selectSheet(int index)
{
    const QString entry = m_sheets.at(size_t(index)).entry;
    // The old scanner reads through m_sheet, so it goes before openPart() replaces that part.
    m_xml.reset();
    if (!openPart(entry, m_sheet)) {
        damaged(QStringLiteral("falta a folha %1").arg(entry));
    }
    m_xml = scanner(m_sheet);
    m_lastRow = 0;
    m_recent.clear();
}

int XlsxReader::progress() const
{
    // The bytes read can exceed the size the directory states, so the result is capped at 1000.
    return m_sheet.size > 0 ? int(qMin<qint64>(1000, m_sheet.read * 1000 / m_sheet.size)) : 0;
}

bool XlsxReader::next(SheetRow& row)
{
    // No part is open before the first selectSheet() or after the sheet's end, so further calls
    // keep returning false.
    if (!m_sheet.file) {
        return false;
    }
    try {
        return nextRow(row);
    } catch (const XmlScanner::TooDeep&) {
        tooDeep(m_sheet.name);
    } catch (const XmlScanner::Malformed& e) {
        damaged(m_sheet.name + QStringLiteral(": ") + e.detail);
    }
}

QString XlsxReader::cellText(CellType type, int column)
{
    // A column often holds what it held in the row before (a laboratory, a class, "-"): that text again,
    // without converting or allocating it anew.
    constexpr int kRecentColumns = 64;
    Recent* recent = nullptr;
    if (column < kRecentColumns) {
        if (m_recent.size() <= size_t(column)) {
            m_recent.resize(size_t(column) + 1);
        }
        recent = &m_recent[size_t(column)];
        // The type must match as well: "5" is the number 5 in one cell and the sixth shared text
        // in another.
        if (recent->valid && recent->type == type && recent->raw == m_value) {
            return recent->text;
        }
    }
    QString text;
    if (type == CellType::Shared) {
        bool ok = false;
        const std::string_view digits = trimmed(m_value);
        const int index = QByteArrayView(digits.data(), qsizetype(digits.size())).toInt(&ok);
        // This check keeps SharedStrings::at() within its table.
        if (!ok || index < 0 || index >= m_shared.size()) {
            damaged(QStringLiteral("texto compartilhado %1 inexistente")
                        .arg(QString::fromUtf8(m_value.data(), qsizetype(m_value.size()))));
        }
        text = m_shared.at(index);
    } else if (type == CellType::Inline) {
        text = unescape(XmlScanner::toString(m_value));
    } else if (type == CellType::Number) {
        text = numberCellText(m_value);
    } else {
        text = XmlScanner::toString(m_value); // booleans, errors, dates as written
    }
    if (recent) {
        recent->valid = true;
        recent->type = type;
        recent->raw.assign(m_value); // within the capacity it has, mostly
        recent->text = text;
    }
    return text;
}

bool XlsxReader::nextRow(SheetRow& row)
{
    XmlScanner& xml = *m_xml;
    bool inRow = false;
    int column = 0;
    CellType type = CellType::Number;
    bool capture = false; // inside <v>, or <t> of an inline string outside <rPh>
    int phonetic = 0;
    bool hasValue = false;
    std::string_view attribute;
    for (;;) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::Token::EndOfDocument) {
            // Closing the part is what makes later calls of next() return false.
            closePart(m_sheet);
            return false;
        }
        if (token == XmlScanner::Token::Start) {
            const std::string_view name = xml.name();
            if (name == "row") {
                inRow = true;
                row.cells.clear();
                row.terminated = true;
                bool ok = false;
                const int number = xml.attribute("r", attribute)
                                       ? QByteArrayView(attribute.data(), qsizetype(attribute.size())).toInt(&ok)
                                       : 0;
                // A row without a usable number follows the last one read.
                row.number = ok && number > 0 ? number : m_lastRow + 1;
                column = 0;
            } else if (inRow && name == "c") {
                const int at = xml.attribute("r", attribute) ? columnOf(attribute) : -1;
                // A cell without a usable reference keeps the running column, one past the cell
                // before it.
                if (at >= 0) {
                    column = at;
                }
                const std::string_view t = xml.attribute("t", attribute) ? attribute : std::string_view();
                type = t.empty() || t == "n"            ? CellType::Number
                       : t == "s"                       ? CellType::Shared
                       : t == "inlineStr" || t == "str" ? CellType::Inline
                                                        : CellType::Other;
                m_value.clear();
                hasValue = false;
            } else if (name == "v" || (name == "t" && phonetic == 0)) {
                capture = true;
                hasValue = true;
            } else if (name == "rPh") {
                ++phonetic;
            }
        } else if (token == XmlScanner::Token::Text) {
            if (capture) {
                // The value is appended, not assigned, since an inline string may hold several <t>
                // runs.
                m_value += xml.text();
            }
        } else if (token == XmlScanner::Token::End) {
            const std::string_view name = xml.name();
            if (name == "v" || name == "t") {
                capture = false;
            } else if (name == "rPh") {
                --phonetic;
            } else if (inRow && name == "c") {
                const QString text = hasValue ? cellText(type, column) : QString();
                // Cells the file leaves out become empty texts: with only A and D present, two are
                // added here so that D lands at index 3.
                while (row.cells.size() < column) {
                    row.cells << QString();
                }
                if (row.cells.size() == column) {
                    row.cells << text;
                } else {
                    // A reference that repeats or goes back replaces the text already there, so
                    // the later cell wins.
                    row.cells[column] = text;
                }
                ++column;
            } else if (name == "row") {
                // Kept for numbering the next row and for the row that error messages give.
                m_lastRow = row.number;
                return true;
            }
        }
    }
}
