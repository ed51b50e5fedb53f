// Search result pages: any bytes give only irc:// channel links, the cut
// keeps a tail of the page and cutting again changes nothing.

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
    const QStringView cut = CutPacketnewsPage(page);
    FUZZ_REQUIRE(page.endsWith(cut));
    FUZZ_REQUIRE(CutPacketnewsPage(cut) == cut);
    for (const QString& link : ResultLinks(cut)) {
        FUZZ_REQUIRE(link.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive));
        FUZZ_REQUIRE(!link.endsWith(u'/'));
    }
    return 0;
}
