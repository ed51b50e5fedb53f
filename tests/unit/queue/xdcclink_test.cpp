#include "queue/xdcclink.h"
#include "common/networkname.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct LinkCase
{
    const char* Text; // UTF-8
    bool Valid;
    LinkScheme Scheme;
    const char* Host;
    int Port;
    const char* Channel;
    const char* Key;
    const char* Bot;
    const char* Pack;
    const char* Description;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.Text;
}

constexpr auto I = LinkScheme::Irc;
constexpr auto X = LinkScheme::Xdcc;

// An xdcc path is channel, bot, pack, then a description that may itself contain slashes; an irc
// path past the channel is ignored, as are a trailing slash or backslash and surrounding
// whitespace. A channel key follows "?". A bracketed IPv6 host loses its brackets. Schemes must be
// lower case, and ports must be plain digits from 1 to 65535.
const LinkCase kLinks[] = {
    {"irc://irc.example.net:7000/chan/", true, I, "irc.example.net", 7000, "chan", "", "", "", ""},
    {"irc://irc.example.net", true, I, "irc.example.net", 6667, "", "", "", "", ""},
    {"irc://IRC.Example.NET/", true, I, "irc.example.net", 6667, "", "", "", "", ""},
    {"irc://irc.example.net/#Movies?Secret", true, I, "irc.example.net", 6667, "#movies", "Secret", "", "",
     ""},
    {"irc://irc.example.net/chan\\", true, I, "irc.example.net", 6667, "chan", "", "", "", ""},
    {"irc://irc.example.net/chan/extra", true, I, "irc.example.net", 6667, "chan", "", "", "", ""},
    {"xdcc://irc.example.net/chan/SomeBot/12/movie.avi", true, X, "irc.example.net", 6667, "chan", "",
     "somebot", "#12", "movie.avi"},
    {"xdcc://irc.example.net:6697/%23Chan?k3y/Bot/%2312/My%20Movie%20(2020).MKV", true, X, "irc.example.net",
     6697, "#chan", "k3y", "bot", "#12", "My Movie (2020).MKV"},
    {"xdcc://irc.example.net/chan/Bot/#7/a/b.avi", true, X, "irc.example.net", 6667, "chan", "", "bot", "#7",
     "a/b.avi"},
    {"xdcc://irc.example.net/chan/Bot/7/", true, X, "irc.example.net", 6667, "chan", "", "bot", "#7", ""},
    // Only the channel: the caller adds server and channel and queues nothing.
    {"xdcc://irc.example.net/chan", true, X, "irc.example.net", 6667, "chan", "", "", "", ""},
    {"  xdcc://irc.example.net/chan/Bot/1\r\n", true, X, "irc.example.net", 6667, "chan", "", "bot", "#1",
     ""},
    {"irc://[::1]:6668/chan", true, I, "::1", 6668, "chan", "", "", "", ""},
    {"irc://127.0.0.1:1/chan", true, I, "127.0.0.1", 1, "chan", "", "", "", ""},
    {"irc://host:/chan", true, I, "host", 6667, "chan", "", "", "", ""},
    {"xdcc://h/c/b/1/line%0Abreak", true, X, "h", 6667, "c", "", "b", "#1", "line break"},
    // Rejected.
    {"IRC://irc.example.net", false, I, "", 0, "", "", "", "", ""},
    {"Xdcc://irc.example.net/c/b/1", false, I, "", 0, "", "", "", "", ""},
    {"http://irc.example.net/", false, I, "", 0, "", "", "", "", ""},
    {"irc://", false, I, "", 0, "", "", "", "", ""},
    {"irc:///chan", false, I, "", 0, "", "", "", "", ""},
    {"xdcc://:6667/chan/bot/1", false, I, "", 0, "", "", "", "", ""},
    {"irc://irc.example.net:0/chan", false, I, "", 0, "", "", "", "", ""},
    {"irc://irc.example.net:65536/chan", false, I, "", 0, "", "", "", "", ""},
    {"irc://irc.example.net:66a/chan", false, I, "", 0, "", "", "", "", ""},
    {"irc://irc.example.net:+66/chan", false, I, "", 0, "", "", "", "", ""},
    {"irc://[::1/chan", false, I, "", 0, "", "", "", "", ""},
    // Decoded line breaks or blanks would become IRC commands.
    {"xdcc://h/chan%0D%0AQUIT/bot/1", false, I, "", 0, "", "", "", "", ""},
    {"xdcc://h/chan/bot%20x/1", false, I, "", 0, "", "", "", "", ""},
    {"xdcc://h/chan/bot/1%20PRIVMSG", false, I, "", 0, "", "", "", "", ""},
    {"irc://h%20x/chan", false, I, "", 0, "", "", "", "", ""},
    // The pack is "#" and digits: it is the argument of "xdcc send".
    {"xdcc://h/chan/bot/12a", false, I, "", 0, "", "", "", "", ""},
    {"xdcc://h/chan/bot/%23%231", false, I, "", 0, "", "", "", "", ""},
    {"xdcc://h/chan/bot/1234567890", false, I, "", 0, "", "", "", "", ""},
};

// In the description %0A decodes to a space, while a decoded line break or blank in host, channel,
// bot or pack rejects the whole link. A pack of letters, a doubled "#" or too many digits is
// rejected as well.
class ParseLinkTest : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ParseLinkTest, Parts)
{
    const LinkCase& c = GetParam();
    QString error;
    const auto link = ParseLink(QString::fromUtf8(c.Text), &error);
    if (!c.Valid) {
        // gtest builds this message only when the expectation fails, which is exactly when link
        // holds a value.
        EXPECT_FALSE(link.has_value()) << link->Host.toStdString();
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    // On failure the parser's own error is shown.
    ASSERT_TRUE(link.has_value()) << error.toStdString();
    EXPECT_EQ(link->Scheme, c.Scheme);
    EXPECT_EQ(link->Host, QString::fromUtf8(c.Host));
    EXPECT_EQ(link->Port, c.Port);
    EXPECT_EQ(link->Channel, QString::fromUtf8(c.Channel));
    EXPECT_EQ(link->Key, QString::fromUtf8(c.Key));
    EXPECT_EQ(link->Bot, QString::fromUtf8(c.Bot));
    EXPECT_EQ(link->Pack, QString::fromUtf8(c.Pack));
    EXPECT_EQ(link->Description, QString::fromUtf8(c.Description));
}

INSTANTIATE_TEST_SUITE_P(Links, ParseLinkTest, ::testing::ValuesIn(kLinks));

TEST(ParseLink, PortErrorNamesThePort)
{
    QString error;
    // 99999 is above 65535, and the error must quote the number given.
    EXPECT_FALSE(ParseLink(QStringLiteral("irc://h:99999/c"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("99999")));
}

struct HostCase
{
    const char* Host;
    const char* Network;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << c.Host;
}

// The network is the label before the last dot, once a single trailing dot is dropped, so
// "a.b.c.d" gives "c". IP addresses, single labels, hosts with an empty label and the empty host
// come back unchanged.
const HostCase kHosts[] = {
    {"irc.example.net", "example"},
    {"example.net", "example"},
    {"a.b.irc.example.net", "example"},
    {"a.b.c.d", "c"},
    {"irc.сеть.рф", "сеть"},
    {"irc.example.net.", "example"},
    {"localhost", "localhost"},
    {"127.0.0.1", "127.0.0.1"},
    {"::1", "::1"},
    {".net", ".net"},
    {"irc..net", "irc..net"},
    {"", ""},
};

class NetworkNameTest : public ::testing::TestWithParam<HostCase>
{
};

TEST_P(NetworkNameTest, LabelBeforeLastDot)
{
    EXPECT_EQ(NetworkNameOfHost(QString::fromUtf8(GetParam().Host)), QString::fromUtf8(GetParam().Network));
}

INSTANTIATE_TEST_SUITE_P(Hosts, NetworkNameTest, ::testing::ValuesIn(kHosts));

} // namespace
} // namespace quillon
