// The page counts of the first result pages: any bytes give a count that
// is never negative and stays within the bound the parser saturates at.

#include "common/codepage.h"
#include "fuzzcheck.h"
#include "web/pageparsers.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

using namespace quillon::veldtan;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString page = quillon::DecodeIrcLine(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const qint64 count : {PacketnewsPageCount(page), IrcSpyPageCount(page)})
        FUZZ_REQUIRE(count >= 0 && count <= (qint64(1) << 40));
    return 0;
}
