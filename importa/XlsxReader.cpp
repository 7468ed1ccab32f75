#include "XlsxReader.h"

#include "ImportError.h"

#include <algorithm>
#include <QHash>
#include <QRegularExpression>
#include <zip.h>

namespace {

// A number cell's value as text. A whole number is given digit for digit from the decimal text the file
// holds, however many digits (a bar code of 13 or 14, also when a writer put it as "7.896016807442E12"),
// never through a double that would round it; any other number with the 15 significant digits a
// spreadsheet shows.
QString numberCellText(const QString& raw)
{
    static const QRegularExpression decimal(
        QStringLiteral("^([-+]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([-+]?[0-9]{1,3}))?$"));
    const QString value = raw.trimmed();
    const QRegularExpressionMatch m = decimal.match(value);
    if (m.hasMatch() && (m.capturedLength(2) > 0 || m.capturedLength(3) > 0)) {
        QString digits = m.captured(2) + m.captured(3);
        // Where the decimal point falls in digits once the exponent is applied.
        const qsizetype point = m.capturedLength(2) + m.captured(4).toInt();
        const QString fraction = digits.mid(point);
        const bool whole = point >= 0 && point <= 30 &&
                           std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == QLatin1Char('0'); });
        if (whole) {
            digits = digits.left(point).leftJustified(point, QLatin1Char('0'));
            qsizetype lead = 0;
            while (lead + 1 < digits.size() && digits[lead] == QLatin1Char('0')) {
                ++lead;
            }
            digits = digits.mid(lead);
            if (digits.isEmpty()) {
                digits = QStringLiteral("0");
            }
            return m.captured(1) == QLatin1String("-") && digits != QLatin1String("0") ? QLatin1Char('-') + digits
                                                                                       : digits;
        }
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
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

// "AB12" -> 27 (columns from 0); -1 when the reference has no letters.
int columnOf(QStringView ref)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z') {
            break;
        }
        column = column * 26 + (u - 'A' + 1);
        ++letters;
    }
    return letters > 0 && column <= 16384 ? column - 1 : -1;
}

} // namespace

XlsxReader::XlsxReader(const QString& path) : m_path(path)
{
    int error = 0;
    m_zip = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString detail = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw ImportError(QStringLiteral("o arquivo .xlsx está corrompido ou incompleto (%1)").arg(detail));
    }
    try {
        readWorkbook();
        readSharedStrings();
    } catch (...) {
        zip_discard(m_zip);
        throw;
    }
}

XlsxReader::~XlsxReader()
{
    closeSheet();
    zip_discard(m_zip);
}

void XlsxReader::damaged(const QString& detail) const
{
    throw ImportError(QStringLiteral("o arquivo .xlsx está corrompido ou incompleto (%1)").arg(detail),
                      m_lastRow > 0 ? m_lastRow + 1 : 0);
}

QByteArray XlsxReader::readEntry(const QString& name, bool required) const
{
    const QByteArray entry = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, entry.constData(), 0, &st) != 0) {
        if (required) {
            throw ImportError(QStringLiteral("o arquivo não é uma planilha .xlsx (falta %1)").arg(name));
        }
        return QByteArray();
    }
    zip_file* file = zip_fopen(m_zip, entry.constData(), 0);
    if (!file) {
        damaged(QString::fromLocal8Bit(zip_strerror(m_zip)));
    }
    QByteArray data;
    char buffer[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
        data.append(buffer, qsizetype(n));
    }
    const QString error = n < 0 ? QString::fromLocal8Bit(zip_file_strerror(file)) : QString();
    zip_fclose(file);
    if (n < 0) {
        damaged(name + QStringLiteral(": ") + error);
    }
    return data;
}

void XlsxReader::readWorkbook()
{
    QHash<QString, QString> targets; // relation id -> entry
    QXmlStreamReader rels(readEntry(QStringLiteral("xl/_rels/workbook.xml.rels"), true));
    while (!rels.atEnd()) {
        if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == QLatin1String("Relationship")) {
            QString target = rels.attributes().value(QLatin1String("Target")).toString();
            target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
            targets.insert(rels.attributes().value(QLatin1String("Id")).toString(), target);
        }
    }
    if (rels.hasError()) {
        damaged(QStringLiteral("xl/_rels/workbook.xml.rels: ") + rels.errorString());
    }
    QXmlStreamReader book(readEntry(QStringLiteral("xl/workbook.xml"), true));
    while (!book.atEnd()) {
        if (book.readNext() == QXmlStreamReader::StartElement && book.name() == QLatin1String("sheet")) {
            QString id;
            for (const QXmlStreamAttribute& a : book.attributes()) {
                if (a.name() == QLatin1String("id")) { // r:id, whatever the prefix
                    id = a.value().toString();
                }
            }
            if (targets.contains(id)) {
                m_sheets.push_back({book.attributes().value(QLatin1String("name")).toString(), targets.value(id)});
            }
        }
    }
    if (book.hasError()) {
        damaged(QStringLiteral("xl/workbook.xml: ") + book.errorString());
    }
    if (m_sheets.empty()) {
        throw ImportError(QStringLiteral("a planilha .xlsx não tem nenhuma folha de dados"));
    }
}

void XlsxReader::readSharedStrings()
{
    const QByteArray data = readEntry(QStringLiteral("xl/sharedStrings.xml"), false);
    if (data.isEmpty()) {
        return;
    }
    QXmlStreamReader xml(data);
    QString current;
    int phonetic = 0; // inside <rPh>: reading hints, not part of the text
    bool inText = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("si")) {
                current.clear();
            } else if (xml.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (xml.name() == QLatin1String("t")) {
                inText = phonetic == 0;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("si")) {
                m_shared << unescape(current);
            } else if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            } else if (xml.name() == QLatin1String("t")) {
                inText = false;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inText) {
                current += xml.text();
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        damaged(QStringLiteral("xl/sharedStrings.xml: ") + xml.errorString());
    }
}

void XlsxReader::closeSheet() noexcept
{
    if (m_file) {
        zip_fclose(m_file);
        m_file = nullptr;
    }
}

void XlsxReader::selectSheet(int index)
{
    closeSheet();
    const QByteArray entry = m_sheets.at(size_t(index)).entry.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, entry.constData(), 0, &st) != 0) {
        damaged(QStringLiteral("falta a folha %1").arg(m_sheets.at(size_t(index)).entry));
    }
    m_entrySize = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    m_file = zip_fopen(m_zip, entry.constData(), 0);
    if (!m_file) {
        damaged(QString::fromLocal8Bit(zip_strerror(m_zip)));
    }
    m_xml.clear();
    m_entryRead = 0;
    m_entryDone = false;
    m_lastRow = 0;
}

int XlsxReader::progress() const
{
    return m_entrySize > 0 ? int(qMin<qint64>(1000, m_entryRead * 1000 / m_entrySize)) : 0;
}

QXmlStreamReader::TokenType XlsxReader::nextToken()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token != QXmlStreamReader::Invalid) {
            return token;
        }
        if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            damaged(m_xml.errorString());
        }
        if (m_entryDone) {
            damaged(QStringLiteral("a folha termina antes do fim"));
        }
        char buffer[1 << 16];
        const zip_int64_t n = zip_fread(m_file, buffer, sizeof buffer);
        if (n < 0) {
            damaged(QString::fromLocal8Bit(zip_file_strerror(m_file)));
        }
        if (n == 0) {
            m_entryDone = true;
            continue;
        }
        m_entryRead += n;
        m_xml.addData(QByteArray(buffer, qsizetype(n)));
    }
}

bool XlsxReader::next(SheetRow& row)
{
    if (!m_file) {
        return false;
    }
    bool inRow = false;
    int column = 0;
    QString type;
    QString value;
    bool capture = false; // inside <v>, or <t> of an inline string outside <rPh>
    int phonetic = 0;
    bool hasValue = false;
    for (;;) {
        const QXmlStreamReader::TokenType token = nextToken();
        if (token == QXmlStreamReader::EndDocument) {
            closeSheet();
            return false;
        }
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("row")) {
                inRow = true;
                row.cells.clear();
                row.terminated = true;
                bool ok = false;
                const int number = m_xml.attributes().value(QLatin1String("r")).toInt(&ok);
                row.number = ok && number > 0 ? number : m_lastRow + 1;
                column = 0;
            } else if (inRow && name == QLatin1String("c")) {
                const int at = columnOf(m_xml.attributes().value(QLatin1String("r")));
                if (at >= 0) {
                    column = at;
                }
                type = m_xml.attributes().value(QLatin1String("t")).toString();
                value.clear();
                hasValue = false;
            } else if (name == QLatin1String("v") || (name == QLatin1String("t") && phonetic == 0)) {
                capture = true;
                hasValue = true;
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (capture) {
                value += m_xml.text();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("v") || name == QLatin1String("t")) {
                capture = false;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (inRow && name == QLatin1String("c")) {
                QString text;
                if (hasValue) {
                    if (type == QLatin1String("s")) {
                        bool ok = false;
                        const int index = value.trimmed().toInt(&ok);
                        if (!ok || index < 0 || index >= m_shared.size()) {
                            damaged(QStringLiteral("texto compartilhado %1 inexistente").arg(value));
                        }
                        text = m_shared.at(index);
                    } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
                        text = unescape(value);
                    } else if (type.isEmpty() || type == QLatin1String("n")) {
                        text = numberCellText(value);
                    } else {
                        text = value; // booleans, errors, dates as written
                    }
                }
                while (row.cells.size() < column) {
                    row.cells << QString();
                }
                if (row.cells.size() == column) {
                    row.cells << text;
                } else {
                    row.cells[column] = text;
                }
                ++column;
            } else if (name == QLatin1String("row")) {
                m_lastRow = row.number;
                return true;
            }
        }
    }
}
