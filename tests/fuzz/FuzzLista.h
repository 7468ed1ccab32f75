#pragma once
// What the three list-reader targets share: the input as a file (the readers open paths) and a walk
// through every row of every sheet that checks what any reader promises.
#include "ImportError.h"
#include "SheetReader.h"

#include <cstdint>
#include <cstdlib>
#include <QDir>
#include <QFile>
#include <unistd.h>

namespace FuzzLista {

inline QString write(const uint8_t* data, size_t size, const char* suffix)
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("zelquimo-fuzz-%1%2").arg(::getpid()).arg(QLatin1String(suffix)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
        std::abort();
    }
    return path;
}

// Every row of every sheet, each also through check.
template <class Check> void readAll(SheetReader& reader, qsizetype maxCells, Check check)
{
    for (int sheet = 0; sheet < reader.sheetCount(); ++sheet) {
        reader.sheetName(sheet);
        reader.selectSheet(sheet);
        SheetRow row;
        while (reader.next(row)) {
            if (row.number <= 0 || row.cells.size() > maxCells || reader.progress() < 0 || reader.progress() > 1000) {
                std::abort();
            }
            check(row);
        }
    }
}

// Reads the file as R; ImportError is the expected end of a damaged file.
template <class R, class Check = void (*)(const SheetRow&)>
void run(
    const QString& path, qsizetype maxCells, Check check = [](const SheetRow&) {})
{
    try {
        R reader(path);
        readAll(reader, maxCells, check);
    } catch (const ImportError&) {
    }
    QFile::remove(path);
}

} // namespace FuzzLista
