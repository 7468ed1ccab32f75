// libFuzzer target: the reader of separated values over arbitrary bytes (encodings, quotes, line ends). Besides
// what every list reader promises, no field comes longer than the reader's limit.
#include "CsvReader.h"
#include "FuzzLista.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A row holds at most one cell per byte, and one more.
    FuzzLista::run<CsvReader>(FuzzLista::write(data, size, ".csv"), qsizetype(size) + 1, [](const SheetRow& row) {
        for (const QString& cell : row.cells) {
            if (cell.size() > CsvReader::kMaxCell) {
                std::abort();
            }
        }
    });
    return 0;
}
