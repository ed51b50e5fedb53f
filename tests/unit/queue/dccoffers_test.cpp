/*
 * Drives DccOffers, which takes the DCC lines a bot sends (SEND and ACCEPT) for a waiting request
 * and carries them to a finished file on disk. Each fixture test adds a request in Requesting,
 * feeds an offer through XiRCDCC, and checks the request's state, message and transfer fields. It
 * pumps the main thread's events while the receive thread works, because the thread's results
 * reach the request as queued calls. A ScriptedSender on loopback plays the bot's side of an
 * active transfer; cases that are refused, resumed or passive need no sender. The parameterised
 * suites cover address parsing, passive starts, refusals and the checksum decision on finished
 * files.
 */
#include "queue/dccoffers.h"

#include "common/blockingsocket.h"
#include "common/pumpingwait.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/txdccthread.h"
#include "support/peers/peerfiles.h"
#include "unit/common/tracecapture.h"
#include "unit/queue/queuefixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quillon::test {
namespace {

using S = RequestState;

// A DCC sender on loopback: accepts one connection, sends the bytes, reads
// the acknowledgements until the receiver closes or all were acknowledged.
class ScriptedSender
{
public:
    // The address is zeroed, so sin_port is 0 and the kernel picks a free port, which getsockname
    // reads back. The thread starts only after m_port is set, so Port() is valid as soon as the
    // object exists.
    explicit ScriptedSender(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // Shutting down the listening socket wakes an accept that is still waiting when no receiver
    // ever connected, so the join does not hang. The close follows the join so Run never uses a
    // closed descriptor.
    ~ScriptedSender()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }
    quint16 Port() const { return m_port; }

private:
    // Serves exactly one connection; if accept fails, the thread simply ends.
    void Run()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        qsizetype sent = 0;
        while (sent < m_bytes.size()) {
            // MSG_NOSIGNAL makes a send to a closed receiver return an error instead of raising
            // SIGPIPE, which would end the whole test process. A partial send continues from the
            // count already sent.
            const ssize_t n = ::send(fd, m_bytes.constData() + sent, size_t(m_bytes.size() - sent), MSG_NOSIGNAL);
            // On an error or zero the sending stops, and the reading below then ends as soon as
            // recv fails too.
            if (n <= 0) break;
            sent += n;
        }
        // Acknowledgements are read in chunks of 4 bytes and discarded; their values are never
        // checked.
        char ack[4];
        // Normally ends when recv returns 0 because the receiver closed; the cap bounds the thread
        // should the peer keep writing.
        for (int reads = 0; reads < 100000; ++reads)
            if (::recv(fd, ack, sizeof ack, 0) <= 0) break;
        ::close(fd);
    }

    QByteArray m_bytes;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

class DccOffersTest : public QueueFixture
{
protected:
    // Cases run without a completed folder unless they set completeddir again before their offer,
    // and the download folder is created because received files are written there.
    void SetUp() override
    {
        settings.completeddir.clear();
        QueueFixture::SetUp();
        QDir().mkpath(settings.downloaddir);
        dcc = std::make_unique<DccOffers>(*queue);
        dcc->SetTransferTiming(5000, 0);
    }

    // The offer is only taken for a request of the same nick on the same network in a waiting
    // state, so every case starts from Requesting.
    std::shared_ptr<TXiRCRequest> Waiting(const QString& nick = QStringLiteral("bot"))
    {
        auto request = Add(nick);
        request->SetState(S::Requesting, {}, QStringLiteral("Requesting Packet"));
        return request;
    }

    void Offer(const QString& text, const QString& nick = QStringLiteral("bot"), bool secondNetwork = false)
    {
        // The same nick on model.second counts as a different bot (see the unauthorized and ACCEPT
        // tests).
        dcc->XiRCDCC(secondNetwork ? *model.second : *model.first, nick, text, QStringLiteral("u@h"));
    }

    bool WaitForState(const std::shared_ptr<TXiRCRequest>& request, S state)
    {
        // Polls while pumping events, because the end of a transfer reaches the request only
        // through the main thread's event loop.
        return WaitWithMessagePumping([&] { return request->CurrentState() == state; }, 10000);
    }

    std::unique_ptr<DccOffers> dcc;
};

// 2130706433 becomes 127.0.0.1. 4294967296 is 2^32, one past any 32-bit address, so it gives "",
// as do already-dotted text and an empty string.
TEST(DccAddress, DecimalBecomesDotted)
{
    EXPECT_EQ(DccOffers::DottedAddress(QStringLiteral("3232235777")), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(DccOffers::DottedAddress(QStringLiteral("2130706433")), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(DccOffers::DottedAddress(QStringLiteral("4294967296")).isEmpty());
    EXPECT_TRUE(DccOffers::DottedAddress(QStringLiteral("192.168.1.1")).isEmpty());
    EXPECT_TRUE(DccOffers::DottedAddress(QString()).isEmpty());
}

// The host field of an offer: a decimal IPv4 address or IPv6 text, each only
// when it names a possible sender.
struct SenderHostCase
{
    const char* name;
    const char* field;
    const char* host; // "" refused
};

class SenderHosts : public ::testing::TestWithParam<SenderHostCase>
{
};

// Fields and hosts are Latin-1 text compared exactly, so IPv6 results must already be in the
// normalized form.
TEST_P(SenderHosts, AreTheAddressToConnectTo)
{
    const SenderHostCase& c = GetParam();
    EXPECT_EQ(DccOffers::SenderHost(QString::fromLatin1(c.field)), QString::fromLatin1(c.host));
}

// Accepted IPv6 text is rewritten compressed and in lower case ("2001:0DB8:0000:…:0005" becomes
// "2001:db8::5"). A mapped IPv4 address stays in IPv6 form, but the mapped broadcast is refused
// like the plain one. Scope ids, brackets, bad digits and host names are all refused.
INSTANTIATE_TEST_SUITE_P(
    Dcc, SenderHosts,
    ::testing::Values(SenderHostCase{"DecimalIpv4", "3232235777", "192.168.1.1"},
                      SenderHostCase{"DottedIpv4", "192.168.1.1", ""},
                      SenderHostCase{"ZeroIpv4", "0", ""},
                      SenderHostCase{"BroadcastIpv4", "4294967295", ""},
                      SenderHostCase{"Ipv6Loopback", "::1", "::1"},
                      SenderHostCase{"Ipv6Full", "2001:0DB8:0000:0000:0000:0000:0000:0005", "2001:db8::5"},
                      SenderHostCase{"Ipv6Short", "fd00::2", "fd00::2"},
                      SenderHostCase{"Ipv4MappedIpv6", "::ffff:192.168.1.1", "::ffff:192.168.1.1"},
                      SenderHostCase{"Ipv4MappedBroadcast", "::ffff:255.255.255.255", ""},
                      SenderHostCase{"Ipv6Unspecified", "::", ""},
                      SenderHostCase{"Ipv6Multicast", "ff02::1", ""},
                      SenderHostCase{"Ipv6WithInterface", "fe80::1%lo", ""},
                      SenderHostCase{"Ipv6InBrackets", "[::1]", ""},
                      SenderHostCase{"NotAnAddress", "::g", ""},
                      SenderHostCase{"HostName", "bot.example.org", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A passive offer (port 0 and a token) needs an address to announce and a
// free port of "dccportrange"; without either the request goes back like
// any DCC failure, with the reason.
struct PassiveStartCase
{
    const char* name;
    const char* address;
    // Pin the range to a port the test holds already.
    bool portTaken;
    // The state the request must reach right after the offer; TimingOut is how a failed passive
    // start goes back.
    S state;
    const char* message; // %1: the port range
};

void PrintTo(const PassiveStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassiveStarts : public DccOffersTest, public ::testing::WithParamInterface<PassiveStartCase>
{
};

TEST_P(PassiveStarts, ListenOrSayWhyNot)
{
    const PassiveStartCase& c = GetParam();
    // The address announced to the bot; "" leaves nothing to announce, since the fixture's
    // networks have no connection to supply one.
    settings.dccaddress = QString::fromLatin1(c.address);
    // Lives for the whole test, so the pinned port stays taken while the offer is handled.
    ListeningSocket holder;
    if (c.portTaken) {
        ASSERT_TRUE(holder.Listen(false, 40000, 65535));
        // The range shrinks to the single held port, leaving DccOffers no free port to listen on.
        settings.dccportrange = PortRange{holder.Port(), holder.Port()};
    }
    auto request = Waiting();
    // Port 0 followed by the token 42 is what makes this offer passive; 5000 is the announced
    // size.
    Offer(QStringLiteral("SEND passive.bin 16843009 0 5000 42"));
    EXPECT_EQ(request->CurrentState(), c.state) << request->Message.toStdString();
    // %1 becomes the text of the pinned range, so the message names the range the test set up.
    const QString expected = QString::fromLatin1(c.message).replace(QStringLiteral("%1"),
                                                                     PortRangeText(settings.dccportrange));
    EXPECT_TRUE(request->Message.startsWith(expected)) << request->Message.toStdString();
    // The token and the zero port are kept in all three cases, failures included.
    EXPECT_EQ(request->DccToken, QStringLiteral("42"));
    EXPECT_EQ(request->DccPort, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dcc, PassiveStarts,
    ::testing::Values(
        PassiveStartCase{"Listening", "127.0.0.1", false, S::Connecting,
                         "Waiting for the bot to connect (passive DCC, port "},
        // The networks of this fixture have no connection to take an address from.
        PassiveStartCase{"NoAddress", "", false, S::TimingOut,
                         "Error: no address to announce for a passive DCC"},
        PassiveStartCase{"NoFreePort", "127.0.0.1", true, S::TimingOut,
                         "Error: no port free for a passive DCC in %1 ("}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DccOffersTest, ANewFileIsReceivedToTheEnd)
{
    // 300000 bytes, enough that the transfer takes more than one send and several
    // acknowledgements.
    const QByteArray content = PatternBytes(0, 300000);
    ScriptedSender sender(content);
    auto request = Waiting();
    Offer(QStringLiteral("SEND \"My File.avi\" 2130706433 %1 %2").arg(sender.Port()).arg(content.size()));
    // The path is set synchronously inside Offer, before any byte arrives; the quoted name keeps
    // its space and is lower-cased.
    EXPECT_EQ(request->DownloadPath, settings.downloaddir + QStringLiteral("my file.avi"));
    EXPECT_EQ(request->DccHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(request->DccPort, sender.Port());
    EXPECT_EQ(request->FileSize, content.size());
    ASSERT_TRUE(WaitForState(request, S::Done)) << request->Message.toStdString();
    EXPECT_EQ(request->Message, QStringLiteral("DCC File transfer successful"));
    EXPECT_EQ(temp.read(QStringLiteral("downloads/my file.avi")), content);
    EXPECT_EQ(queue->ActiveRequestCount(), 0);
    // The port is cleared once the transfer ends, so a finished request holds no transfer
    // endpoint.
    EXPECT_EQ(request->DccPort, 0);
}

// Stopping a transfer asks the receive thread to end and returns at once:
// the thread's final event follows as a queued call and leaves the state the
// caller set.
TEST_F(DccOffersTest, StoppingATransferRunsNoEventsAndItsEndKeepsTheCallersState)
{
    // The sender holds only 1000 bytes while the offer announces 2000, so the receiver stays in
    // Receiving after the 1000th byte.
    ScriptedSender sender(PatternBytes(0, 1000));
    auto request = Waiting();
    // The sender stops after 1000 of the 2000 bytes and waits.
    Offer(QStringLiteral("SEND one.bin 2130706433 %1 2000").arg(sender.Port()));
    ASSERT_TRUE(WaitWithMessagePumping([&] { return request->Position() == 1000; }, 10000));
    ASSERT_EQ(request->CurrentState(), S::Receiving);

    bool ran = false;
    // Queued to the queue's thread, so ran turns true only when that thread's events are pumped.
    QMetaObject::invokeMethod(
        queue.get(), [&] { ran = true; }, Qt::QueuedConnection);
    // The state is set before StopDCC, the way a cancelling caller does.
    request->SetState(S::Cancelled, {}, QStringLiteral("Forced Disconnected DCC"));
    request->StopDCC();
    // Proves StopDCC returned without pumping events, since the queued lambda has not run.
    EXPECT_FALSE(ran) << "StopDCC ran the main thread's events";

    // Pumping here runs both the lambda and the thread's final event.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return !request->HasRunningThread(); }, 10000));
    EXPECT_TRUE(ran);
    // The final event must leave the caller's Cancelled in place.
    EXPECT_EQ(request->CurrentState(), S::Cancelled);
}

TEST_F(DccOffersTest, ACompletedFolderReceivesTheFileThroughThePerBotFolder)
{
    settings.completeddir = temp.path() + QStringLiteral("/done/");
    // With separatefolder, each bot gets its own subfolder, named from the nick with the backslash
    // and slash removed ("We\\ird/Bot" becomes "WeirdBot").
    settings.separatefolder = true;
    const QByteArray content = PatternBytes(0, 5000);
    ScriptedSender sender(content);
    auto request = Waiting(QStringLiteral("We\\ird/Bot"));
    Offer(QStringLiteral("SEND file.bin 2130706433 %1 %2").arg(sender.Port()).arg(content.size()),
          QStringLiteral("We\\ird/Bot"));
    EXPECT_EQ(request->DownloadPath, settings.downloaddir + QStringLiteral("WeirdBot/file.bin"));
    ASSERT_TRUE(WaitForState(request, S::Done)) << request->Message.toStdString();
    EXPECT_EQ(temp.read(QStringLiteral("done/WeirdBot/file.bin")), content);
    // After the move to the completed folder, the per-bot folder in downloads is gone.
    EXPECT_FALSE(QDir(settings.downloaddir + QStringLiteral("WeirdBot")).exists());
    // The recent list records the completed path, not the download path.
    EXPECT_EQ(queue->Recent().Items().value(0), settings.completeddir + QStringLiteral("WeirdBot/file.bin"));
}

TEST_F(DccOffersTest, AnExistingPartialFileIsResumedWithRollback)
{
    temp.write(QStringLiteral("downloads/part.bin"), PatternBytes(0, 300000));
    auto request = Waiting();
    // The existing 300000 bytes are fewer than the announced 1048576, so a resume is asked for
    // instead of connecting; nothing needs to listen at the offered address.
    Offer(QStringLiteral("SEND part.bin 3232235777 5000 1048576"));
    EXPECT_EQ(request->CurrentState(), S::Resuming);
    EXPECT_EQ(request->Message, QStringLiteral("Requesting DCC resume"));
    EXPECT_TRUE(request->ResumeFile);
    EXPECT_EQ(request->DccHost, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(request->DccPort, 5000);
    EXPECT_FALSE(request->DccThread);
    // No thread yet; the timer runs while the bot's ACCEPT is awaited.
    EXPECT_TRUE(request->TimeoutTimer.isActive());
}

TEST_F(DccOffersTest, AnAcceptStartsTheResumedTransfer)
{
    const QByteArray content = PatternBytes(0, 100000);
    temp.write(QStringLiteral("downloads/part.bin"), content.left(60000));
    auto request = Waiting();
    // The sender starts rollbackbytes before the end of the partial file, matching a receiver that
    // rolls back that far before appending.
    ScriptedSender sender(content.mid(60000 - settings.rollbackbytes));
    Offer(QStringLiteral("SEND part.bin 2130706433 %1 %2").arg(sender.Port()).arg(content.size()));
    ASSERT_EQ(request->CurrentState(), S::Resuming);

    TraceCapture traces;
    // An ACCEPT for a port other than the pending one is ignored and only traced.
    Offer(QStringLiteral("ACCEPT part.bin %1 0").arg(sender.Port() + 1)); // no such port
    EXPECT_EQ(request->CurrentState(), S::Resuming);
    EXPECT_FALSE(traces.Lines().filter(QStringLiteral("[DCC ACCEPT AND INVALID]")).isEmpty());
    // The right port from the same nick on the second network is ignored as well.
    Offer(QStringLiteral("ACCEPT part.bin %1 51808").arg(sender.Port()), QStringLiteral("bot"), true);
    EXPECT_EQ(request->CurrentState(), S::Resuming); // the same nick on another network

    Offer(QStringLiteral("ACCEPT part.bin %1 51808").arg(sender.Port()));
    EXPECT_EQ(request->Message, QStringLiteral("DCC resume accepted, trying to connect"));
    ASSERT_TRUE(WaitForState(request, S::Done)) << request->Message.toStdString();
    // The partial start plus the resumed bytes make up the whole content.
    EXPECT_EQ(temp.read(QStringLiteral("downloads/part.bin")), content);
}

// The completed folder already holds a different file of the same name: it
// is the user's and stays; the finished file goes next to it under a free name.
TEST_F(DccOffersTest, AFileOfTheSameNameInTheCompletedFolderIsKept)
{
    settings.completeddir = temp.path() + QStringLiteral("/done/");
    temp.write(QStringLiteral("done/f.bin"), "the user's own file");
    const QByteArray content = PatternBytes(0, 5000);
    ScriptedSender sender(content);
    auto request = Waiting();
    Offer(QStringLiteral("SEND f.bin 2130706433 %1 %2").arg(sender.Port()).arg(content.size()));
    ASSERT_TRUE(WaitForState(request, S::Done)) << request->Message.toStdString();
    EXPECT_EQ(temp.read(QStringLiteral("done/f.bin")), QByteArray("the user's own file"));
    // The first free name adds " (1)" before the extension.
    EXPECT_EQ(temp.read(QStringLiteral("done/f (1).bin")), content);
    // The request's path and message both name the file under its new name.
    EXPECT_EQ(request->CompletedPath, settings.completeddir + QStringLiteral("f (1).bin"));
    EXPECT_TRUE(request->Message.contains(QStringLiteral("f (1).bin"))) << request->Message.toStdString();
    EXPECT_EQ(queue->Recent().Items().value(0), settings.completeddir + QStringLiteral("f (1).bin"));
}

struct RefusalCase
{
    const char* name;
    const char* offer;              // %1: a port
    const char* existingDownload;   // size of a file already in the download folder, "" none
    const char* existingCompleted;  // size of a file in the completed folder, "" none
    S after;                        // Requesting: not refused, not started
    const char* message;            // request message, or "" when unchanged
    const char* logLine;            // start of a main log line, or ""
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public DccOffersTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusals, AreReportedAndNeverStartATransfer)
{
    const RefusalCase& c = GetParam();
    settings.completeddir = temp.path() + QStringLiteral("/done/");
    // The sizes are text and become files of that many 'x' bytes.
    if (*c.existingDownload) temp.write(QStringLiteral("downloads/f.bin"), QByteArray(QByteArray(c.existingDownload).toInt(), 'x'));
    if (*c.existingCompleted) temp.write(QStringLiteral("done/f.bin"), QByteArray(QByteArray(c.existingCompleted).toInt(), 'x'));
    auto request = Waiting();
    QString offer = QString::fromUtf8(c.offer);
    // 40000 is put in only where the offer has a port; nothing listens there, and none of these
    // offers connects.
    if (offer.contains(QStringLiteral("%1"))) offer = offer.arg(40000);
    Offer(offer);
    EXPECT_EQ(request->CurrentState(), c.after);
    if (*c.message) {
        EXPECT_EQ(request->Message, QString::fromUtf8(c.message));
        // KeepMessage is expected only for cancelling refusals, so the Resuming case must leave it
        // unset.
        EXPECT_EQ(request->KeepMessage, c.after == S::Cancelling);
    }
    if (*c.logLine) {
        ASSERT_FALSE(messages.isEmpty());
        // Compared with the most recent main log line, since a refusal logs last.
        EXPECT_TRUE(messages.last().startsWith(QString::fromUtf8(c.logLine))) << messages.last().toStdString();
    }
    EXPECT_FALSE(request->HasRunningThread());
    if (c.after == S::Cancelling) {
        // A refused offer leaves the request's transfer fields as they were.
        EXPECT_EQ(request->DccHost, QString());
        EXPECT_EQ(request->DccPort, 0);
        EXPECT_EQ(request->DownloadPath, QString());
        EXPECT_EQ(request->CompletedPath, QString());
        EXPECT_EQ(request->FileSize, 0);
    }
}

// SizeBeyondAnyFile is 2^63, one past the largest qint64. In CompleteInDownloads/Completed, an
// existing 100 bytes equal the announced 100. In the last case, the 50 bytes in downloads are less
// than 100 and get resumed; the 40-byte completed file does not stop that. The multicast cases sit
// at the two ends of the multicast range.
INSTANTIATE_TEST_SUITE_P(
    Queue, Refusals,
    ::testing::Values(
        RefusalCase{"DottedHost", "SEND f.bin 192.168.1.1 %1 100", "", "", S::Cancelling,
                    "Invalid host received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid host) (nick=bot network=first)"},
        RefusalCase{"NoHost", "SEND f.bin", "", "", S::Cancelling, "Invalid host received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid host)"},
        RefusalCase{"BadPort", "SEND f.bin 2130706433 12ab 100", "", "", S::Cancelling,
                    "Invalid port received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid port)"},
        // Addresses that are nobody's sender: this machine, broadcast, multicast.
        RefusalCase{"ZeroHost", "SEND f.bin 0 %1 100", "", "", S::Cancelling,
                    "Invalid host received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid host) (nick=bot network=first)"},
        RefusalCase{"BroadcastHost", "SEND f.bin 4294967295 %1 100", "", "", S::Cancelling,
                    "Invalid host received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid host)"},
        RefusalCase{"FirstMulticastHost", "SEND f.bin 3758096384 %1 100", "", "", S::Cancelling,
                    "Invalid host received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid host)"},
        RefusalCase{"LastMulticastHost", "SEND f.bin 4026531839 %1 100", "", "", S::Cancelling,
                    "Invalid host received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid host)"},
        RefusalCase{"WordSize", "SEND f.bin 2130706433 %1 lots", "", "", S::Cancelling,
                    "Invalid size received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid size) (nick=bot network=first)"},
        RefusalCase{"NegativeSize", "SEND f.bin 2130706433 %1 -5", "", "", S::Cancelling,
                    "Invalid size received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid size)"},
        RefusalCase{"SizeBeyondAnyFile", "SEND f.bin 2130706433 %1 9223372036854775808", "", "",
                    S::Cancelling, "Invalid size received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid size)"},
        RefusalCase{"NoSize", "SEND f.bin 2130706433 %1", "", "", S::Cancelling,
                    "Invalid size received -> cancelling",
                    "*** Invalid DCC SEND received! (No or invalid size)"},
        RefusalCase{"CompleteInDownloads", "SEND f.bin 2130706433 %1 100", "100", "", S::Cancelling,
                    "DCC cancelled because file has already fully been downloaded", ""},
        RefusalCase{"CompleteInCompleted", "SEND f.bin 2130706433 %1 100", "", "100", S::Cancelling,
                    "DCC cancelled because file has already fully been downloaded", ""},
        RefusalCase{"SmallerInCompletedIsNoReason", "SEND f.bin 2130706433 %1 100", "50", "40", S::Resuming,
                    "Requesting DCC resume", ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(DccOffersTest, OffersWithoutARequestOfThatBotAreUnauthorized)
{
    auto request = Waiting();
    // A nick with no request at all is refused.
    Offer(QStringLiteral("SEND f.bin 2130706433 40000 100"), QStringLiteral("stranger"));
    // The right nick on the wrong network is refused the same way.
    Offer(QStringLiteral("SEND f.bin 2130706433 40000 100"), QStringLiteral("bot"), true); // other network
    // Exactly one log line per refused offer, and the waiting request is left in Requesting.
    ASSERT_EQ(messages.size(), 2);
    for (const QString& line : messages)
        EXPECT_TRUE(line.startsWith(QStringLiteral("*** Unauthorized DCC SEND received! (No packs of this bot found in queue)")));
    EXPECT_EQ(request->CurrentState(), S::Requesting);
}

TEST_F(DccOffersTest, HostileNamesStayInsideTheDownloadFolder)
{
    for (const QString& name : {QStringLiteral("\"../../evil.bin\""), QStringLiteral("/etc/passwd"),
                                QStringLiteral("..\\..\\x.bin"), QStringLiteral(".."), QString(300, QLatin1Char('a'))}) {
        // Each name gets a fresh queue: clearing and destroying every request leaves the new
        // request as the only one for "bot".
        queue->Clear();
        for (const auto& r : queue->Requests().Snapshot()) queue->DestroyRequest(r);
        auto request = Waiting();
        // No sender is needed, since DownloadPath is fixed when the offer is handled.
        Offer(QStringLiteral("SEND ") + name + QStringLiteral(" 3232235777 40000 100"));
        const QString folder = QDir::cleanPath(settings.downloaddir);
        // The cleaned path must sit under the folder, and its parent must be the folder itself, so
        // neither an escape nor a subfolder passes.
        EXPECT_TRUE(QDir::cleanPath(request->DownloadPath).startsWith(folder + QLatin1Char('/')))
            << request->DownloadPath.toStdString();
        EXPECT_EQ(QFileInfo(request->DownloadPath).absolutePath(), folder) << request->DownloadPath.toStdString();
    }
}

// Sums of the received bytes, worked out here bit by bit (independent of the client's).
QByteArray Crc32Of(const QByteArray& bytes)
{
    // Starts from all ones, as CRC-32 does.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final inversion, then lower-case hex padded to 8 digits, e.g. 0x1234 gives "00001234".
    return QByteArray::number(~crc, 16).rightJustified(8, '0');
}

// None leaves the sum out, Right gives the matching one, Wrong gives a deliberate mismatch.
enum class Sum { None, Right, Wrong };

struct CheckCase
{
    const char* name;
    Sum crcInName;
    Sum md5FromBot;
    bool completedFolder;
    // Whether this request was already fetched again after an earlier mismatch.
    bool refetchedBefore;
    S after;
    TXiRCRequest::FileCheck check;
    const char* aside; // suffix of the kept damaged file, "" when the file stays
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class FinishedFileChecks : public DccOffersTest, public ::testing::WithParamInterface<CheckCase>
{};

// What a finished file's sums decide: the old Done when nothing is known, a
// verified Done on a match, and on a mismatch a kept copy, a Failed request
// that names both sums and is fetched again at once, but only once.
TEST_P(FinishedFileChecks, DecideTheRequestsEnd)
{
    using C = TXiRCRequest::FileCheck;
    const CheckCase& c = GetParam();
    if (c.completedFolder) settings.completeddir = temp.path() + QStringLiteral("/done/");
    const QByteArray content = PatternBytes(0, 70000);
    const QByteArray crc = Crc32Of(content);
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
    // Of two fixed values, the one unequal to the real CRC is taken, so a wrong sum never matches
    // by chance.
    const QByteArray wrongCrc = crc == "89abcdef" ? "01234567" : "89abcdef";
    const QByteArray wrongMd5(32, 'f');
    QString name = QStringLiteral("show_01");
    // The CRC goes into the name in brackets and upper case, the way release names carry it.
    if (c.crcInName != Sum::None)
        name += QStringLiteral(" [") + QString::fromLatin1(c.crcInName == Sum::Right ? crc : wrongCrc).toUpper() +
                QLatin1Char(']');
    name += QStringLiteral(".mkv");

    ScriptedSender sender(content);
    auto request = Waiting();
    // Leaves attempts to spare, so whether a mismatch ends in Failed or Fatal depends on
    // CheckRefetched.
    request->MaxAttempts = 10;
    request->CheckRefetched = c.refetchedBefore;
    if (c.md5FromBot != Sum::None) request->ExpectedMd5 = c.md5FromBot == Sum::Right ? md5 : wrongMd5;
    QList<S> states;
    // Records every state the request passes through, so the Moving step can be checked at the
    // end.
    QObject::connect(queue.get(), &DownloadQueue::requestStateChanged,
                     [&](quint64, RequestState state, RequestState) { states << state; });
    Offer(QStringLiteral("SEND \"%1\" 2130706433 %2 %3").arg(name).arg(sender.Port()).arg(content.size()));
    // Waits for any inactive state, because the outcome differs between cases.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return !IsActiveState(request->CurrentState()); }, 10000))
        << request->Message.toStdString();

    EXPECT_EQ(request->CurrentState(), c.after) << request->Message.toStdString();
    EXPECT_EQ(request->Check, c.check);
    EXPECT_EQ(request->Pack->Verified, c.check == C::Verified);
    EXPECT_EQ(queue->ActiveRequestCount(), 0);
    const QString folder = c.completedFolder ? settings.completeddir : settings.downloaddir;
    // The name is lower-cased on disk, as in the other tests.
    const QString path = folder + name.toLower();
    // In mismatch cases, the original name is gone and the bytes sit under the name plus the
    // suffix; WrongCrcRightMd5 expects ".bad-crc".
    if (*c.aside) {
        EXPECT_FALSE(QFileInfo::exists(path));
        QFile kept(path + QString::fromLatin1(c.aside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << kept.fileName().toStdString();
        EXPECT_EQ(kept.readAll(), content);
        // Both sums of the mismatch are named.
        const bool crcWrong = c.crcInName == Sum::Wrong;
        // The message holds the sum that was expected and the sum the bytes actually have.
        EXPECT_TRUE(request->Message.contains(QString::fromLatin1(crcWrong ? wrongCrc : wrongMd5)))
            << request->Message.toStdString();
        EXPECT_TRUE(request->Message.contains(QString::fromLatin1(crcWrong ? crc : md5)))
            << request->Message.toStdString();
        EXPECT_TRUE(request->CheckRefetched);
        EXPECT_TRUE(messages.join('\n').contains(request->Message)) << messages.join('\n').toStdString();
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll(), content);
        EXPECT_EQ(request->Message.endsWith(QStringLiteral("(verified)")), c.check == C::Verified)
            << request->Message.toStdString();
    }
    if (c.after == S::Failed) {
        // A Failed mismatch is fetched again with no delay.
        EXPECT_EQ(request->RetryDelay, 0);
    }
    // The check itself shows as Moving before the end; without sums it is skipped.
    EXPECT_EQ(states.contains(S::Moving), c.crcInName != Sum::None || c.md5FromBot != Sum::None ||
                                              c.completedFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinishedFileChecks,
    ::testing::Values(
        CheckCase{"NoSums", Sum::None, Sum::None, false, false, S::Done, TXiRCRequest::FileCheck::None, ""},
        CheckCase{"RightCrc", Sum::Right, Sum::None, false, false, S::Done, TXiRCRequest::FileCheck::Verified, ""},
        CheckCase{"RightMd5InCompletedFolder", Sum::None, Sum::Right, true, false, S::Done,
                  TXiRCRequest::FileCheck::Verified, ""},
        CheckCase{"RightBoth", Sum::Right, Sum::Right, false, false, S::Done, TXiRCRequest::FileCheck::Verified, ""},
        CheckCase{"WrongCrc", Sum::Wrong, Sum::None, false, false, S::Failed, TXiRCRequest::FileCheck::Mismatch,
                  ".bad-crc"},
        CheckCase{"WrongMd5InCompletedFolder", Sum::None, Sum::Wrong, true, false, S::Failed,
                  TXiRCRequest::FileCheck::Mismatch, ".bad-md5"},
        CheckCase{"WrongCrcRightMd5", Sum::Wrong, Sum::Right, false, false, S::Failed,
                  TXiRCRequest::FileCheck::Mismatch, ".bad-crc"},
        CheckCase{"WrongCrcAfterARefetch", Sum::Wrong, Sum::None, false, true, S::Fatal,
                  TXiRCRequest::FileCheck::Mismatch, ".bad-crc"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(DccOffersTest, ASecondSendOnARunningPortIsADuplicate)
{
    QByteArray content = PatternBytes(0, 1000);
    ScriptedSender sender(content);
    dcc->SetTransferTiming(5000, 0);
    auto request = Waiting();
    // A second request of the same bot, which the second SEND below could otherwise be taken for.
    auto other = Add(QStringLiteral("bot"), QStringLiteral("#2"));
    request->MaxAttempts = 99;
    // The receiver waits for data the sender never sends beyond its 1000 of 2000 bytes.
    Offer(QStringLiteral("SEND one.bin 2130706433 %1 2000").arg(sender.Port()));
    // The transfer may already have ended, so the wait also accepts finished and failed states.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return request->CurrentState() == S::Receiving ||
                                                    IsFinishedState(request->CurrentState()) ||
                                                    request->CurrentState() == S::Failed; },
                                       10000));
    // Only while the first transfer still runs is there a port for the second offer to duplicate.
    if (request->HasRunningThread()) {
        // Made a waiting request, so it would be a valid target if the duplicate were not
        // detected.
        other->SetState(S::Requesting, {}, {});
        Offer(QStringLiteral("SEND two.bin 2130706433 %1 2000").arg(sender.Port()));
        EXPECT_TRUE(messages.join('\n').contains(QStringLiteral("*** Duplicate DCC SEND received! (nick=bot network=first port=%1)").arg(sender.Port())));
        // The duplicate offer leaves the other request untouched.
        EXPECT_EQ(other->CurrentState(), S::Requesting);
    }
    // Stops the receive thread, so the sender's destructor can join its own thread.
    request->StopDCC();
}

} // namespace
} // namespace quillon::test
