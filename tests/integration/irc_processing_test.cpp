// What a logged-in network's connection thread answers and reports when a
// real IRC server (ngircd) and a real other user (RawIrcClient) talk to it:
// server PINGs, nick collisions, a kick by a channel operator, CTCP queries.

#include "common/irctext.h"
#include "irc/ircattention.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"
#include "support/ircwiring.h"
#include "support/ngircdsuite.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;

// Unlike the outgoing tests' patterns, these are case-sensitive.
QRegularExpression Re(const QString& pattern)
{
    return QRegularExpression(pattern);
}

class IrcProcessing : public NgircdSuite<>
{
protected:
    IrcProcessing()
    {
        // The kick test reads the memo and the closed list from m_attention.
        m_irc.context.attention = &m_attention;
        // Messages are stored with IRC formatting codes stripped, so tests compare plain strings;
        // the attention memo, by contrast, is compared with coloured text.
        m_irc.context.showMessage = [this](const QString& text) { m_irc.log.append(StripIrcCodes(text)); };
        m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};
        m_irc.settings.fullName = QStringLiteral("Quillon Test");
        // The email and versionReply settings reappear in the FINGER and VERSION answers checked
        // below.
        m_irc.settings.email = QStringLiteral("test@example.org");
        m_irc.settings.versionReply = QStringLiteral("Quillon Test 9");
        m_irc.settings.connectTimeoutMs = 5000;
    }

    // Connects a network with the channel to the server and waits for the login.
    bool LogIn(NgircdServer& server)
    {
        // Each call replaces m_network and m_channel. The network is built directly, outside any
        // registry or connect queue.
        m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
        m_network->SetName(QStringLiteral("testnet"));
        m_network->AddServer(server.host(), server.port());
        m_channel = m_network->AddChannel(QStringLiteral("#quill"));
        m_network->Connect();
        return WaitFor([&] { return m_network->Status() == NetworkStatus::Loggedin; });
    }

    // Runs the main thread's event loop until the condition holds or the wait ends.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            // Each round handles events for at most 20 ms, then rechecks the condition and the
            // deadline.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // Counts lines that contain part, not occurrences; a line holding it twice counts once.
    int LogCount(const QString& part) const
    {
        int count = 0;
        for (const QString& line : m_irc.log)
            count += line.contains(part) ? 1 : 0;
        return count;
    }

    std::string Log() const { return m_irc.log.join('\n').toStdString(); }

    // A single listed nick, replaced in the collision test through m_irc.nicks.Store.
    IrcWiring m_irc{QStringList{QStringLiteral("quilltest")}};
    IrcAttention m_attention{&m_irc.closing};
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_channel;
};

TEST_F(IrcProcessing, ServerPingsAreAnsweredAndTheConnectionLasts)
{
    // The server pings after 5 idle seconds and drops a client whose answer
    // does not come within 5 more: a second PING proves the first was answered.
    NgircdServer::Options options;
    options.pingTimeoutSeconds = 5;
    options.pongTimeoutSeconds = 5;
    NgircdServer ircd(options);
    ASSERT_TRUE(ircd.start()) << ircd.errorString().toStdString();
    m_irc.settings.showPingPong = true;

    ASSERT_TRUE(LogIn(ircd)) << Log();
    // Allows 40 s, beyond the 20 s default, for two pings at a 5 second idle interval plus the
    // login.
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("*** PING/PONG ")) >= 2; }, 40000)) << Log();
    EXPECT_EQ(m_network->Status(), NetworkStatus::Loggedin);
    // Neither a termination nor a socket error may appear while the pings were being answered.
    EXPECT_EQ(LogCount(QStringLiteral("*** Terminated")) + LogCount(QStringLiteral("*** Socket Error")), 0)
        << Log();
    // The PING/PONG line names the server that sent the ping.
    EXPECT_TRUE(m_irc.log.contains(QStringLiteral("*** PING/PONG ") + ircd.serverName())) << Log();
}

TEST_F(IrcProcessing, NickCollisionsAtLoginTakeTheNextListedNickThenARandomOneSilently)
{
    // Two other users hold both listed nicks before we log in.
    RawIrcClient first;
    RawIrcClient second;
    ASSERT_TRUE(first.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(first.login(QStringLiteral("taken1"))) << first.errorString().toStdString();
    ASSERT_TRUE(second.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(second.login(QStringLiteral("taken2"))) << second.errorString().toStdString();
    // Both entries name taken nicks, so both attempts collide and the network falls back to a
    // generated nick.
    m_irc.nicks.Store({QStringLiteral("taken1"), QStringLiteral("taken2:with a note")});

    ASSERT_TRUE(LogIn(*s_irc)) << Log();
    const QString nick = m_network->Nick.get();
    // The generated nick is six letters from a to y.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-y]{6}$")).match(nick).hasMatch())
        << nick.toStdString();
    // NickIndex 2 means both listed entries were used up.
    EXPECT_EQ(m_network->NickIndex.load(), 2);
    // Taken nicks at login are routine: the message log says nothing of them.
    EXPECT_EQ(LogCount(QStringLiteral("Generated Random nick")), 0) << Log();
    EXPECT_EQ(LogCount(QStringLiteral("already in use")), 0) << Log();

    // The server knows us by that nick.
    ASSERT_TRUE(first.send("WHOIS " + nick.toUtf8()));
    EXPECT_TRUE(first.waitForLine(Re(QStringLiteral(" 311 taken1 %1 ").arg(nick))));
}

// The server's statistics at login read as sentences: the counts, then the
// text of the trailing parameter without its ":".
TEST_F(IrcProcessing, ServerStatisticsAtLoginKeepTheirText)
{
    RawIrcClient other;
    ASSERT_TRUE(other.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(other.login(QStringLiteral("counted"))) << other.errorString().toStdString();
    // The other user and its channel make sure the counts come from a populated server.
    ASSERT_TRUE(other.join(QStringLiteral("#formed"))) << other.errorString().toStdString();

    ASSERT_TRUE(LogIn(*s_irc)) << Log();
    const std::pair<const char*, const char*> lines[] = {
        {"254", "^\\d+ channels formed$"},
        {"265", "^\\d+ \\d+ Current local users: \\d+, Max: \\d+$"},
        {"266", "^\\d+ \\d+ Current global users: \\d+, Max: \\d+$"},
    };
    for (const auto& [numeric, pattern] : lines) {
        const QRegularExpression shape(QString::fromLatin1(pattern));
        EXPECT_TRUE(WaitFor([&] {
            for (const QString& line : m_irc.log)
                if (shape.match(line).hasMatch()) return true;
            return false;
        })) << numeric << " not shown as " << pattern << "\n" << Log();
    }
    // No logged line may keep a " :" before a trailing parameter.
    EXPECT_EQ(LogCount(QStringLiteral(" :")), 0) << Log();
}

TEST_F(IrcProcessing, KickByAnOperatorForcesThePartAndNeedsAttention)
{
    RawIrcClient op;
    ASSERT_TRUE(op.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(op.login(QStringLiteral("chanop"))) << op.errorString().toStdString();
    ASSERT_TRUE(op.join(QStringLiteral("#quill"))) << op.errorString().toStdString();

    ASSERT_TRUE(LogIn(*s_irc)) << Log();
    // JOIN is sent raw, not through the channel's own Join, so the status is set to Joining by
    // hand for the echo to move it to Joined.
    m_channel->SetStatus(ChannelStatus::Joining);
    ASSERT_TRUE(m_network->Thread()->Raw(QStringLiteral("JOIN #quill")));
    ASSERT_TRUE(WaitFor([&] { return m_channel->Status() == ChannelStatus::Joined; })) << Log();
    EXPECT_TRUE(m_irc.log.contains(QStringLiteral("*** Successfully joined #quill (Network=testnet)")))
        << Log();
    // Waits until the operator sees our JOIN, so the KICK targets a channel member.
    ASSERT_TRUE(op.waitForLine(Re(QStringLiteral("^:quilltest!\\S+ JOIN :?#quill$"))));

    ASSERT_TRUE(op.send("KICK #quill quilltest :no leechers"));
    ASSERT_TRUE(WaitFor([&] { return m_channel->Status() == ChannelStatus::Left; })) << Log();
    const QString text =
        QStringLiteral("*** You were kicked from #quill by chanop (Reason: no leechers) - autojoin "
                       "disabled (Network=testnet)");
    EXPECT_TRUE(m_channel->ForcedPart.load());
    ASSERT_TRUE(WaitFor([&] { return !m_attention.Memo().isEmpty(); })) << Log();
    // The memo keeps the text wrapped by Col(4, ...), while the message log holds the same text
    // plain.
    EXPECT_EQ(m_attention.Memo(), QStringList{Col(4, text)});
    // The lock is held to the end of the test while the closed list is read.
    auto lock = m_attention.ClosedList().Lock();
    ASSERT_EQ(m_attention.ClosedList().Count(), 1);
    EXPECT_EQ((*m_attention.ClosedList().begin())->Channel, "#quill");
    EXPECT_EQ((*m_attention.ClosedList().begin())->Network, "testnet");
    EXPECT_TRUE(m_irc.log.contains(text)) << Log();
    EXPECT_EQ(m_network->Status(), NetworkStatus::Loggedin);
}

TEST_F(IrcProcessing, CtcpQueriesOfAnotherUserAreAnswered)
{
    ASSERT_TRUE(LogIn(*s_irc)) << Log();
    RawIrcClient asker;
    ASSERT_TRUE(asker.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(asker.login(QStringLiteral("asker"))) << asker.errorString().toStdString();

    const struct
    {
        QByteArray query;
        QString answer; // pattern of the NOTICE text between the byte-1 characters
    } cases[] = {
        {"VERSION", QStringLiteral("VERSION Quillon Test 9")},
        {"PING 1700000000 42", QStringLiteral("PING 1700000000 42")},
        {"TIME", QStringLiteral(
                     "TIME (Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                     "\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}")},
        {"FINGER", QStringLiteral("FINGER Quillon Test \\(test@example\\.org\\) Idle [2-6] seconds")},
    };
    for (const auto& c : cases) {
        // Byte 1 marks both ends of a CTCP query.
        ASSERT_TRUE(asker.send("PRIVMSG quilltest :\x01" + c.query + "\x01"));
        EXPECT_TRUE(asker.waitForLine(
            Re(QStringLiteral("^:quilltest!\\S+ NOTICE asker :\x01") + c.answer + QStringLiteral("\x01$"))))
            << c.query.constData() << ": " << asker.errorString().toStdString();
    }
}

TEST_F(IrcProcessing, LineBreaksInSettingsAndNamesInjectNoCommand)
{
    m_irc.settings.versionReply =
        QStringLiteral("Quillon Test 9\r\nPRIVMSG asker :injected by the version reply");
    m_irc.settings.email = QStringLiteral("test@example.org\nPRIVMSG asker :injected by the e-mail");
    ASSERT_TRUE(LogIn(*s_irc)) << Log();
    RawIrcClient asker;
    ASSERT_TRUE(asker.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(asker.login(QStringLiteral("asker"))) << asker.errorString().toStdString();

    ASSERT_TRUE(asker.send("PRIVMSG quilltest :\x01VERSION\x01"));
    // The literal is split because "\x01FINGER" would read F as part of the hex escape.
    ASSERT_TRUE(asker.send("PRIVMSG quilltest :\x01" "FINGER\x01"));
    // Names from the network list file or a link, and text with a NUL.
    m_network->Join(QStringLiteral("#quill\r\nPRIVMSG asker :injected by a channel name"));
    m_network->Say(QStringLiteral("asker"),
                   QStringLiteral("hello") + QChar(0) + QStringLiteral("PRIVMSG asker :injected after a NUL"));
    m_network->Say(QStringLiteral("asker\rPRIVMSG asker :injected by a target"), QStringLiteral("hi"));
    // Answered after everything above: whatever got through has arrived by now.
    ASSERT_TRUE(asker.send("PRIVMSG quilltest :\x01PING marker\x01"));
    const bool answered =
        bool(asker.waitForLine(Re(QStringLiteral("^:quilltest!\\S+ NOTICE asker :\x01PING marker\x01$"))));
    // The received history is gathered only for the failure message.
    QByteArray received;
    for (const QByteArray& line : asker.history())
        received += line + '\n';
    ASSERT_TRUE(answered) << received.constData() << Log();

    // No received line may contain any of the injected texts.
    for (const QByteArray& line : asker.history())
        EXPECT_FALSE(line.contains("injected")) << line.constData();
    EXPECT_EQ(m_network->Status(), NetworkStatus::Loggedin);
}

TEST_F(IrcProcessing, OurOwnPingComesBackAsTheLagCheckInTheMainLog)
{
    ASSERT_TRUE(LogIn(*s_irc)) << Log();
    // A CTCP PING sent to our own nick comes back through the server. Exactly one reply line is
    // expected in the main log.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(m_network->Thread()->Raw(QStringLiteral("PRIVMSG quilltest :\x01PING %1\x01").arg(now)));
    ASSERT_TRUE(WaitFor([&] {
        return LogCount(QStringLiteral("*** CTCP PING reply from quilltest: ")) == 1;
    })) << Log();
}

} // namespace
