// A network's connection thread over TLS to ngircd's TLS port, with
// certificates made for each test: the certificate check, pinning, a trust
// store of the test's own, the host name check, and a refusal the user can act
// on.

#include "common/blockingsocket.h"
#include "common/certfingerprint.h"
#include "irc/linereader.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "support/ircwiring.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"
#include "support/peers/testcertificates.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr int kWaitMs = 20000;

enum class Certificate {
    SelfSigned,          // for "localhost", signed by itself
    ByAuthority,         // for "localhost", signed by the test's own authority
    ByAuthorityElsewhere // signed by that authority, but for another name
};
enum class Pin { None, Right, Wrong };

struct TlsCase
{
    const char* name;
    Certificate certificate;
    Pin pin;
    bool loggedIn;
    const char* reason; // in the refusal: X509_verify_cert_error_string's words
};

void PrintTo(const TlsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Points OpenSSL's default trust file at a file for the life of the object.
class TrustFile
{
public:
    explicit TrustFile(const QString& path) : m_old(qgetenv("SSL_CERT_FILE")), m_had(qEnvironmentVariableIsSet("SSL_CERT_FILE"))
    {
        qputenv("SSL_CERT_FILE", QFile::encodeName(path));
    }
    ~TrustFile()
    {
        if (m_had)
            qputenv("SSL_CERT_FILE", m_old);
        else
            qunsetenv("SSL_CERT_FILE");
    }

private:
    QByteArray m_old;
    bool m_had;
};

class IrcTls : public ::testing::TestWithParam<TlsCase>
{
protected:
    IrcTls()
    {
        // As the program runs: a SIGPIPE would end it, whatever the shell
        // that started the test ignores.
        std::signal(SIGPIPE, SIG_DFL);
        m_irc.settings.fullName = QStringLiteral("Quillon Test");
        m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};
        m_irc.settings.connectTimeoutMs = 10000;
        m_irc.context.logsFolder = m_logs.path() + QLatin1Char('/');
    }

    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QString NetworkLog(TxIrcNetwork& network)
    {
        network.CloseLog();
        QFile file(network.LogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempDir m_logs;
    TestCertificates m_certificates;
    IrcWiring m_irc{QStringList{QStringLiteral("tlsuser")}};
};

TEST_P(IrcTls, CertificateDecidesWhetherTheNetworkLogsIn)
{
    const TlsCase& c = GetParam();
    const auto authority = m_certificates.authority(QStringLiteral("authority"));
    ASSERT_TRUE(authority) << m_certificates.errorString().toStdString();
    std::optional<CertificateFiles> served;
    switch (c.certificate) {
    case Certificate::SelfSigned:
        served = m_certificates.selfSigned(QStringLiteral("server"), {QStringLiteral("localhost")});
        break;
    case Certificate::ByAuthority:
        served = m_certificates.signedBy(*authority, QStringLiteral("server"), {QStringLiteral("localhost")});
        break;
    case Certificate::ByAuthorityElsewhere:
        served = m_certificates.signedBy(*authority, QStringLiteral("server"), {QStringLiteral("irc.elsewhere.test")});
        break;
    }
    ASSERT_TRUE(served) << m_certificates.errorString().toStdString();
    const QString fingerprint = m_certificates.sha256Fingerprint(served->certFile);
    ASSERT_FALSE(fingerprint.isEmpty()) << m_certificates.errorString().toStdString();

    NgircdServer::Options options;
    options.tlsCertFile = served->certFile;
    options.tlsKeyFile = served->keyFile;
    NgircdServer ircd(options);
    ASSERT_TRUE(ircd.start()) << ircd.errorString().toStdString();

    // Only the test's authority is trusted, never what the machine trusts.
    const TrustFile trust(authority->certFile);
    auto network = m_irc.AddNetwork(QStringLiteral("tlsnet"), QStringLiteral("localhost"), ircd.tlsPort());
    auto server = network->FindServer(QStringLiteral("localhost"));
    server->Tls.Enabled = true;
    // Pasted as users copy it from tools: lower case, no colons.
    if (c.pin == Pin::Right)
        server->Tls.Fingerprint = *NormalizeCertFingerprint(fingerprint.toLower().remove(QLatin1Char(':')));
    if (c.pin == Pin::Wrong) server->Tls.Fingerprint = *NormalizeCertFingerprint(QString(64, QLatin1Char('a')));
    ASSERT_TRUE(network->OpenLog());

    network->Connect();
    if (c.loggedIn) {
        ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }))
            << m_irc.LogText().toStdString() << NetworkLog(*network).toStdString();
        auto channel = network->AddChannel(QStringLiteral("#tls"));
        channel->Join();
        EXPECT_TRUE(WaitFor([&] { return channel->Status() == ChannelStatus::Joined; }))
            << "the JOIN went out and its echo came back over TLS";
        network->Disconnect();
        const QString log = NetworkLog(*network);
        EXPECT_TRUE(log.contains(QStringLiteral("TLS connection to localhost"))) << log.toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("pinned fingerprint")), c.pin == Pin::Right) << log.toStdString();
        return;
    }

    ASSERT_TRUE(WaitFor([&] { return !network->HasRunningThread() && network->Status() == NetworkStatus::Disconnected; }))
        << m_irc.LogText().toStdString();
    EXPECT_FALSE(network->LoggedIn.load());
    // The user sees why, and what to pin, in the network's log and the message log.
    const QString log = NetworkLog(*network);
    const QString refusal = QStringLiteral("TLS certificate of localhost refused: %1 (SHA-256 fingerprint %2)")
                                .arg(QString::fromLatin1(c.reason), fingerprint);
    EXPECT_TRUE(log.contains(refusal)) << log.toStdString();
    EXPECT_TRUE(m_irc.LogText().contains(refusal)) << m_irc.LogText().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("received -> "))) << "nothing was read from a refused server";
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, IrcTls,
    ::testing::Values(
        TlsCase{"SelfSignedUnpinned", Certificate::SelfSigned, Pin::None, false, "self-signed certificate"},
        TlsCase{"SelfSignedPinned", Certificate::SelfSigned, Pin::Right, true, ""},
        TlsCase{"SelfSignedOtherPin", Certificate::SelfSigned, Pin::Wrong, false, "self-signed certificate"},
        TlsCase{"TrustedAuthority", Certificate::ByAuthority, Pin::None, true, ""},
        TlsCase{"TrustedAuthorityWrongName", Certificate::ByAuthorityElsewhere, Pin::None, false, "hostname mismatch"}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

// ngircd with a self-signed certificate for "localhost", and a socket in
// TLS mode on its TLS port.
class TlsSocket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the program runs: a SIGPIPE would end it.
        std::signal(SIGPIPE, SIG_DFL);
        const auto served = certificates.selfSigned(QStringLiteral("server"), {QStringLiteral("localhost")});
        ASSERT_TRUE(served) << certificates.errorString().toStdString();
        certFile = served->certFile;
        NgircdServer::Options options;
        options.tlsCertFile = served->certFile;
        options.tlsKeyFile = served->keyFile;
        ircd = std::make_unique<NgircdServer>(options);
        ASSERT_TRUE(ircd->start()) << ircd->errorString().toStdString();
        ASSERT_TRUE(socket.Connect(ircd->host(), ircd->tlsPort(), 10000)) << socket.LastErrorText().toStdString();
        ASSERT_TRUE(socket.StartTls(QStringLiteral("localhost"), 10000)) << socket.LastErrorText().toStdString();
    }

    TestCertificates certificates;
    QString certFile;
    std::unique_ptr<NgircdServer> ircd;
    BlockingSocket socket;
};

// The socket's TLS mode on its own: one thread reads while two others send
// lines through the same session, every line reaches another user whole, and
// Abort ends a read that waits without a time limit.
TEST_F(TlsSocket, ReaderAndTwoWritersShareTheSessionAndAbortEndsTheRead)
{
    RawIrcClient watcher;
    ASSERT_TRUE(watcher.connectToHost(ircd->host(), ircd->port()));
    ASSERT_TRUE(watcher.login(QStringLiteral("watcher")));
    ASSERT_TRUE(watcher.join(QStringLiteral("#shared")));

    const TlsSession::PeerCheck peer = socket.TlsPeer();
    EXPECT_FALSE(peer.verified);
    EXPECT_EQ(peer.problem, "self-signed certificate");
    EXPECT_EQ(peer.fingerprint, certificates.sha256Fingerprint(certFile));

    std::mutex mutex;
    std::condition_variable changed;
    bool joined = false;
    LineReader::Result end = LineReader::Result::Line;
    std::thread reader([&] {
        LineReader lines(socket);
        QByteArray line;
        // Bounded: far more lines than the server sends here.
        for (int i = 0; i < 100000; ++i) {
            const LineReader::Result result = lines.ReadLine(line, -1);
            std::lock_guard lock(mutex);
            if (result != LineReader::Result::Line) {
                end = result;
                break;
            }
            if (line.contains(" JOIN ")) joined = true;
            changed.notify_all();
        }
        changed.notify_all();
    });
    // From here on a failure must still reach the Abort and the join below.
    bool ready = socket.SendAll("NICK tlsuser\r\nUSER tlsuser 0 * :TLS test\r\nJOIN #shared\r\n");
    {
        std::unique_lock lock(mutex);
        ready = ready && changed.wait_for(lock, std::chrono::seconds(20), [&] { return joined; });
    }
    EXPECT_TRUE(ready) << "logged in and joined over TLS";

    constexpr int kLinesPerWriter = 50;
    const auto write = [&](int writer) {
        for (int i = 0; i < kLinesPerWriter; ++i)
            socket.SendAll(QStringLiteral("PRIVMSG #shared :w%1-%2\r\n").arg(writer).arg(i).toUtf8());
    };
    QSet<QString> seen;
    if (ready) {
        std::thread first(write, 1);
        std::thread second(write, 2);
        first.join();
        second.join();
        for (int i = 0; i < 2 * kLinesPerWriter; ++i) {
            const QRegularExpressionMatch match = watcher.waitForMatch(
                QRegularExpression(QStringLiteral("^:tlsuser!\\S+ PRIVMSG #shared :(w[12]-\\d+)$")));
            if (!match.hasMatch()) break;
            seen.insert(match.captured(1));
        }
    }
    EXPECT_EQ(seen.size(), 2 * kLinesPerWriter) << "every line arrived whole";

    // The reader waits without a time limit; Abort ends it.
    socket.Abort();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return end != LineReader::Result::Line; }));
        EXPECT_EQ(end, LineReader::Result::Error);
    }
    reader.join();
    EXPECT_EQ(socket.LastError(), ECONNABORTED);
}

// A server that goes away while lines are sent: the send fails, and the
// program (which leaves SIGPIPE at its default) lives on.
TEST_F(TlsSocket, ServerHangingUpFailsTheSendInsteadOfEndingTheProgram)
{
    ircd->stop();
    // The first sends may still fit into the socket's buffer; the peer's
    // reset makes a later one fail. Bounded.
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) failed = !socket.SendAll(QByteArray(1024, 'x') + "\r\n");
    EXPECT_TRUE(failed);
    socket.Close();
}

} // namespace
