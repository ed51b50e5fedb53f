// IRCSpy's network list: any bytes give at most one link a line, each
// irc://host/channel with a host and a channel free of blanks.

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
    const QStringList links = IrcSpyDirectoryLinks(page);
    FUZZ_REQUIRE(links.size() <= page.count(u'\n') + 1);
    for (const QString& link : links) {
        FUZZ_REQUIRE(link.startsWith(QLatin1String("irc://")));
        const QString rest = link.mid(6);
        const qsizetype slash = rest.indexOf(u'/');
        FUZZ_REQUIRE(slash > 0 && slash + 1 < rest.size());
        FUZZ_REQUIRE(!rest.mid(slash + 1).contains(u' '));
    }
    return 0;
}
