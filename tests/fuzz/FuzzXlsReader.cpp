// libFuzzer target: the .xls reader over arbitrary bytes. By default as the importer reads, libfreexl in a
// child process: whatever the library does there, the reader here gets rows or an ImportError. The
// child's coverage does not reach the fuzzer, so with ZELQUIMO_FUZZ_XLS_IN_PROCESS=1 the child's part
// runs here instead, to search the library itself (a fault found that way is the library's).
#include "FuzzLista.h"
#include "XlsReader.h"

#include <fcntl.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inProcess = qEnvironmentVariableIntValue("ZELQUIMO_FUZZ_XLS_IN_PROCESS") == 1;
    const QString path = FuzzLista::write(data, size, ".xls");
    if (inProcess) {
        static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        XlsReader::writeSheets(path, sink);
        QFile::remove(path);
    } else {
        FuzzLista::run<XlsReader>(path, 65536);
    }
    return 0;
}
