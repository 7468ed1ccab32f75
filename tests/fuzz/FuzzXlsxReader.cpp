// libFuzzer target: the .xlsx reader over arbitrary bytes (zip, relations, workbook, shared strings, sheets).
#include "FuzzLista.h"
#include "XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A sheet has at most 16384 columns: no cell reference may put a cell past them.
    FuzzLista::run<XlsxReader>(FuzzLista::write(data, size, ".xlsx"), 16384);
    return 0;
}
