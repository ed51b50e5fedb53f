// Links arrive from web pages and the clipboard. For any text: a link that is
// taken has a host, a port from 1 to 65535, lower-case host, channel and bot,
// a pack that starts with "#", and no blanks or control characters in the
// parts that become IRC words; and writing the parts back percent-encoded
// gives the same link again.

#include "fuzzcheck.h"
#include "common/networkname.h"
#include "queue/xdcclink.h"

#include <QUrl>

using namespace quillon;

namespace {

bool HasControlOrBlank(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

QString Encode(const QString& part)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto link = ParseLink(text, &error);
    if (!link) {
        FUZZ_REQUIRE(!error.isEmpty());
        return 0;
    }
    FUZZ_REQUIRE(!link->Host.isEmpty());
    FUZZ_REQUIRE(link->Port >= 1 && link->Port <= 65535);
    FUZZ_REQUIRE(link->Host == link->Host.toLower());
    FUZZ_REQUIRE(link->Channel == link->Channel.toLower());
    FUZZ_REQUIRE(link->Bot == link->Bot.toLower());
    FUZZ_REQUIRE(link->Pack.isEmpty() || link->Pack.startsWith(QLatin1Char('#')));
    for (const QString* word : {&link->Host, &link->Channel, &link->Key, &link->Bot, &link->Pack})
        FUZZ_REQUIRE(!HasControlOrBlank(*word));
    for (const QChar c : link->Description)
        FUZZ_REQUIRE(c.unicode() >= 0x20 && c.unicode() != 0x7F);
    if (link->Scheme == LinkScheme::Irc)
        FUZZ_REQUIRE(link->Bot.isEmpty() && link->Pack.isEmpty() && link->Description.isEmpty());
    (void)NetworkNameOfHost(link->Host);

    // Round trip through the percent-encoded form of an xdcc:// link.
    if (link->Scheme != LinkScheme::Xdcc) return 0;
    const bool v6 = link->Host.contains(QLatin1Char(':'));
    QString again = QStringLiteral("xdcc://") +
                    (v6 ? QLatin1Char('[') + link->Host + QLatin1Char(']') : Encode(link->Host));
    again += QLatin1Char(':') + QString::number(link->Port) + QLatin1Char('/') + Encode(link->Channel);
    if (!link->Key.isEmpty()) again += QLatin1Char('?') + Encode(link->Key);
    again += QLatin1Char('/') + Encode(link->Bot) + QLatin1Char('/') + Encode(link->Pack);
    if (!link->Description.isEmpty()) again += QLatin1Char('/') + Encode(link->Description);
    if (v6 && link->Host.contains(QLatin1Char(']'))) return 0;
    const auto second = ParseLink(again);
    FUZZ_REQUIRE(second);
    FUZZ_REQUIRE(second->Host == link->Host && second->Port == link->Port);
    FUZZ_REQUIRE(second->Channel == link->Channel && second->Key == link->Key);
    FUZZ_REQUIRE(second->Bot == link->Bot && second->Pack == link->Pack);
    FUZZ_REQUIRE(second->Description == link->Description.trimmed() ||
                 second->Description == link->Description);
    return 0;
}
