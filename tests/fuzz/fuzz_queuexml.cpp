// XML queue files come from older installations and from other programs:
// any document after the declaration must load without a crash, expand no
// entity and keep the checks of fuzzqueuefile.h.

#include "fuzzqueuefile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The declaration that makes a file XML, then the fuzzer's document.
    const QByteArray input = QByteArray(quillon::QueueFile::XmlDeclaration) +
                             QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzzqueuefile::Check(input);
    return 0;
}
