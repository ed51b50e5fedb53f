// irc:// link lists and the links found on web pages: any text goes through
// the link rule and into the database without harm; a kept link is kept as
// it would be kept again, once.

#include "formats/ircurllist.h"
#include "fuzzcheck.h"
#include "tools/bulktools.h"

#include <QCoreApplication>
#include <QSet>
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
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    IrcUrlList links;
    const int added = links.Import(input);
    FUZZ_REQUIRE(added == links.Count());
    QSet<QString> seen;
    for (const QString& link : links.Links()) {
        FUZZ_REQUIRE(IrcUrlList::NormalizeLink(link) == link);
        FUZZ_REQUIRE(!seen.contains(link));
        seen.insert(link);
    }
    TVeldtanDB db;
    const int channels = AddLinks(db, links.Links());
    FUZZ_REQUIRE(channels <= links.Count());
    int total = 0;
    for (int i = 0; i < db.Count(); ++i)
        total += db.ItemAt(i)->ChannelCount();
    FUZZ_REQUIRE(total == channels);
    // Adding the same links again adds nothing.
    FUZZ_REQUIRE(AddLinks(db, links.Links()) == 0);
    return 0;
}
