// libFuzzer target: the reader of separated values over arbitrary bytes (encodings, quotes, line ends).
#include "CsvReader.h"
#include "FuzzLista.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A row holds at most one cell per byte, and one more.
    FuzzLista::run<CsvReader>(FuzzLista::write(data, size, ".csv"), qsizetype(size) + 1);
    return 0;
}
