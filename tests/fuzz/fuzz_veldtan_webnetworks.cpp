// Packetnews' directory and network pages: network pages are addresses
// below the root, each once; channel links name a server and a channel
// without blanks.

#include "common/codepage.h"
#include "fuzzcheck.h"
#include "web/pageparsers.h"

#include <QCoreApplication>
#include <QSet>
#include <cstddef>
#include <cstdint>

using namespace quillon::veldtan;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Built once, on the first call, and kept for every later input.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString page = quillon::DecodeIrcLine(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString root = QStringLiteral("http://root.example/");
    const QStringList networks = PacketnewsNetworkPages(page, root);
    // A repeated address shrinks the set, for example two equal pages give a set of 1 against a
    // list of 2.
    FUZZ_REQUIRE(QSet<QString>(networks.begin(), networks.end()).size() == networks.size());
    for (const QString& network : networks)
        FUZZ_REQUIRE(network.startsWith(root + QStringLiteral("index.php?network_id="), Qt::CaseInsensitive));
    for (const QString& link : PacketnewsChannelLinks(page)) {
        FUZZ_REQUIRE(link.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive));
        const QString channel = link.mid(link.lastIndexOf(u'/') + 1);
        // An empty channel passes only when the link ends in a slash.
        FUZZ_REQUIRE(!channel.isEmpty() || link.endsWith(u'/'));
        // Codes 32 and below are the space and control characters.
        for (const QChar c : channel)
            FUZZ_REQUIRE(c.unicode() > 32);
    }
    return 0;
}
