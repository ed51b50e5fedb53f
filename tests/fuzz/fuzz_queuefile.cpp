// Binary queue files are moved between installations and may be cut short
// or made by hand: any bytes after the header must load without a crash
// (see fuzzqueuefile.h for what must hold).

#include "fuzzqueuefile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Most inputs get the header, so the fuzzer spends its time on the records.
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!input.isEmpty() && (input[0] & 1)) input = QByteArray("\0\2", 2) + input.mid(1);
    fuzzqueuefile::Check(input);
    return 0;
}
