/*
 * Picks a reader by the first bytes of a file, not by its extension, and turns numeric values into
 * text.
 */
#include "SheetReader.h"

#include "CsvReader.h"
#include "ImportError.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <cmath>
#include <QFile>
#include <QFileInfo>

std::unique_ptr<SheetReader> SheetReader::open(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw ImportError(QStringLiteral("não foi possível abrir o arquivo %1").arg(path));
    }
    // Eight bytes cover the longer of the two signatures compared below; a file with neither is
    // read as CSV.
    const QByteArray head = file.read(8);
    file.close();
    if (head.isEmpty()) {
        throw ImportError(QStringLiteral("o arquivo %1 está vazio").arg(path));
    }
    if (head.startsWith("PK\x03\x04")) {
        return std::make_unique<XlsxReader>(path);
    }
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) {
        return std::make_unique<XlsReader>(path);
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
