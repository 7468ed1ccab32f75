#include "SheetReader.h"

#include "CsvReader.h"
#include "ImportError.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <cmath>
#include <QFile>
#include <QFileInfo>

namespace {

// A web page saved in the list's place (a server's error or sign-in page): it begins, after white space and
// perhaps a byte-order mark, a declaration or a comment, with markup that names itself HTML.
bool isWebPage(QByteArray head)
{
    if (head.startsWith("\xEF\xBB\xBF")) {
        head.remove(0, 3);
    }
    head = head.trimmed().toLower();
    return head.startsWith('<') && (head.contains("<html") || head.contains("<!doctype html") ||
                                    head.contains("<head") || head.contains("<body"));
}

} // namespace

std::unique_ptr<SheetReader> SheetReader::open(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw ImportError(QStringLiteral("não foi possível abrir o arquivo %1").arg(path));
    }
    const QByteArray head = file.read(1024);
    file.close();
    if (head.isEmpty()) {
        throw ImportError(QStringLiteral("o arquivo %1 está vazio").arg(path));
    }
    if (head.startsWith("PK\x03\x04")) {
        return std::make_unique<XlsxReader>(path);
    }
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        return std::make_unique<XlsReader>(path);
    }
    if (isWebPage(head)) {
        throw ImportError(QStringLiteral("o arquivo é uma página da web, não a planilha: baixe de novo"));
    }
    return std::make_unique<CsvReader>(path);
}

QString SheetReader::numberText(double value)
{
    // The bound keeps the cast within the range of qint64. Whole numbers come out without decimals
    // or exponent: 45000.0 gives "45000", while 17.5 falls through and gives "17.5".
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}
