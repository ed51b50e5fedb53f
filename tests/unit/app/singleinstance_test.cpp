/*
 * Tests the guard that keeps one running instance per data home. The first start claims the home's
 * lock file, writes its pid and socket path into it, and listens on a local socket. A later start
 * of the same home connects, sends its texts as one length-framed message and ends. The holder
 * keeps what arrives until StartDelivering, then emits activationRequested and argumentsReceived.
 * Later starts run on their own thread through RunLaterStart, while this thread serves the
 * holder's socket in SpinUntil. Other cases cover a stale lock, a holder that never answers, a
 * refused hand-over, malformed frames and the peer user check.
 */
#include "app/handoverframe.h"
#include "framelengthfield.h"
#include "app/singleinstance.h"
#include "common/cachedlinewriter.h"
#include "common/trace.h"
#include "core/userprompt.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using quillon::DefaultAnswerPrompt;
using quillon::HandOverFrame;
using quillon::SingleInstance;
using Outcome = SingleInstance::Outcome;

namespace {

// Upper bound on every wait in this file, so a case that hangs fails instead of blocking the run.
constexpr int kBoundMs = 20000;

// Serves this thread's events until done() or the bound.
bool SpinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kBoundMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Deferred deletes are sent here as well, so sockets released with deleteLater are freed
        // while the test spins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A short sleep keeps the loop from spinning the CPU between rounds.
        QThread::msleep(2);
    }
    // The condition is checked once more, so one that is met just as the deadline passes still
    // counts.
    return done();
}

// A later start of the program: runs on its own thread (its waits block)
// while this thread serves the holder's socket.
struct LaterStart
{
    Outcome outcome = Outcome::Failed;
    QString detail;
    bool peerHasWindow = false;
    // Stays empty when the Claim path is used; only TakeHome yields an exit code.
    std::optional<int> code;
    QStringList told;
};

// useTakeHome picks between TakeHome, which fills the code and the prompt's messages, and Claim,
// which fills the outcome and its detail text.
LaterStart RunLaterStart(const QString& home, const QStringList& texts, bool hasWindow, bool useTakeHome,
                         SingleInstance::Timeouts timeouts = {})
{
    // Everything is captured by copy, so the worker thread keeps its own home, texts and timeouts
    // and builds its own SingleInstance.
    auto future = std::async(std::launch::async, [=] {
        LaterStart result;
        SingleInstance later(home);
        later.SetTimeouts(timeouts);
        later.SetHasWindow(hasWindow);
        if (useTakeHome) {
            DefaultAnswerPrompt prompt;
            result.code = later.TakeHome(texts, prompt);
            result.told = prompt.told;
            // TakeHome gives no outcome, so it is derived from whether this start became the
            // owner.
            result.outcome = later.IsOwner() ? Outcome::Owner : Outcome::HandedOver;
        } else {
            result.outcome = later.Claim(texts, true, &result.detail);
        }
        result.peerHasWindow = later.PeerHasWindow();
        return result;
    });
    // The later start's own waits are bounded, so get() below always returns.
    SpinUntil([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return future.get();
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    SingleInstanceTest()
    {
        // These short bounds keep the failing cases quick; the silent-holder test lowers answerMs
        // further, to 300.
        m_timeouts.findOwnerMs = 300;
        m_timeouts.answerMs = 10000;
        m_timeouts.peerMs = 200;
    }

    QString Home() const { return m_dir.filePath("home"); }

    quillon::test::TempDir m_dir;
    SingleInstance::Timeouts m_timeouts;
};

TEST_F(SingleInstanceTest, TheFirstStartHoldsTheHomeAndTellsLaterStartsWhereItListens)
{
    SingleInstance first(Home());
    first.SetTimeouts(m_timeouts);
    ASSERT_EQ(first.Claim({}), Outcome::Owner);
    EXPECT_TRUE(first.IsOwner());
    EXPECT_TRUE(first.ServerError().isEmpty()) << first.ServerError().toStdString();
    // The socket name is derived from the home's canonical path, so the check builds it the same
    // way.
    const QString canonical = QFileInfo(Home()).canonicalFilePath();
    EXPECT_TRUE(first.ServerPath().endsWith(QLatin1Char('/') + SingleInstance::ServerName(canonical)))
        << first.ServerPath().toStdString();
    // Both lines end in a newline; later starts read this text to find the holder.
    const QByteArray lock = m_dir.read("home/quillon.lock");
    EXPECT_TRUE(lock.contains("pid=" + QByteArray::number(qint64(::getpid())) + "\n")) << lock.constData();
    EXPECT_TRUE(lock.contains("socket=" + QFile::encodeName(first.ServerPath()) + "\n")) << lock.constData();
    // Only the user may connect.
    EXPECT_EQ(QFileInfo(first.ServerPath()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

struct HandOverCase
{
    const char* name;
    QStringList texts;
    bool holderHasWindow;
    bool laterHasWindow;
    QString told; // "%1" stands for the home; empty: the later start tells nothing
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const HandOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class SingleInstanceHandOver : public SingleInstanceTest, public ::testing::WithParamInterface<HandOverCase>
{
};

TEST_P(SingleInstanceHandOver, ALaterStartHandsItsTextsToTheHolderAndEndsWithZero)
{
    const HandOverCase& c = GetParam();
    SingleInstance holder(Home());
    holder.SetTimeouts(m_timeouts);
    holder.SetHasWindow(c.holderHasWindow);
    ASSERT_EQ(holder.Claim({}), Outcome::Owner);
    // Delivery is on before the later start connects, so its message is signalled as soon as it is
    // read.
    holder.StartDelivering();
    QSignalSpy raised(&holder, &SingleInstance::activationRequested);
    QSignalSpy received(&holder, &SingleInstance::argumentsReceived);

    const LaterStart later = RunLaterStart(Home(), c.texts, c.laterHasWindow, true, m_timeouts);
    // A later start that handed over ends with exit code 0.
    ASSERT_EQ(later.code, std::optional<int>(0));
    EXPECT_EQ(later.outcome, Outcome::HandedOver);
    // The holder tells the later start whether it has a window; this decides which message the
    // later start shows.
    EXPECT_EQ(later.peerHasWindow, c.holderHasWindow);
    if (c.told.isEmpty())
        EXPECT_TRUE(later.told.isEmpty()) << later.told.join('|').toStdString();
    else
        EXPECT_EQ(later.told, QStringList{c.told.arg(QFileInfo(Home()).absoluteFilePath())});

    // The signals fire only when this thread processes the holder's socket, so the test spins
    // until they do.
    ASSERT_TRUE(SpinUntil([&] { return raised.count() > 0; }));
    EXPECT_EQ(raised.count(), 1);
    // Empty texts only raise the holder; no argumentsReceived is emitted.
    if (c.texts.isEmpty()) {
        EXPECT_EQ(received.count(), 0);
    } else {
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toStringList(), c.texts);
    }
}

// A link and a file path containing a space, to show that each text arrives as one whole item.
const QStringList kTexts{"xdcc://irc.example.net/chan/SomeBot/12/movie.avi", "/home/u/queue one.qvl"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleInstanceHandOver,
    ::testing::Values(
        HandOverCase{"nothingToAWindow",
                     {},
                     true,
                     true,
                     "Quillon is already running on %1; its window was brought to the front."},
        HandOverCase{"nothingToAHeadlessHolder",
                     {},
                     false,
                     false,
                     "Quillon is already running on %1 (without a window)."},
        // A browser's click starts the window face: the holder's window comes forward, no box pops up.
        HandOverCase{"linksFromAWindowStart", kTexts, true, true, ""},
        HandOverCase{"linksFromAHeadlessStart", kTexts, true, false,
                     "Quillon is already running on %1; handed over to it: " + kTexts.join(' ')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleInstanceTest, WhatArrivesBeforeTheHolderIsReadyIsDeliveredWhenItIs)
{
    SingleInstance holder(Home());
    holder.SetTimeouts(m_timeouts);
    ASSERT_EQ(holder.Claim({}), Outcome::Owner);
    QSignalSpy raised(&holder, &SingleInstance::activationRequested);
    QSignalSpy received(&holder, &SingleInstance::argumentsReceived);

    // Claim is used here, without a window on either side.
    const LaterStart later = RunLaterStart(Home(), {"irc://irc.example.net/chan"}, false, false, m_timeouts);
    EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.detail.toStdString();
    // The hand-over has already finished, yet nothing is signalled while delivery is off.
    QCoreApplication::processEvents();
    EXPECT_EQ(raised.count(), 0);
    EXPECT_EQ(received.count(), 0);

    // StartDelivering emits the held message at once, as the counts checked right after it show.
    holder.StartDelivering();
    EXPECT_EQ(raised.count(), 1);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"irc://irc.example.net/chan"});
}

TEST_F(SingleInstanceTest, AnotherHomeRunsFreely)
{
    SingleInstance first(m_dir.filePath("one"));
    SingleInstance second(m_dir.filePath("two"));
    ASSERT_EQ(first.Claim({}), Outcome::Owner);
    ASSERT_EQ(second.Claim({}), Outcome::Owner);
    // Two homes get two locks and two sockets, so neither start sees the other.
    EXPECT_NE(first.ServerPath(), second.ServerPath());
    EXPECT_FALSE(first.ServerPath().isEmpty());
}

TEST_F(SingleInstanceTest, ALockAndSocketLeftByAnEndedInstanceAreTakenOver)
{
    QString socketPath;
    {
        // The scope ends here, so the lock is released before the test fakes what a killed holder
        // would leave.
        SingleInstance ended(Home());
        ASSERT_EQ(ended.Claim({}), Outcome::Owner);
        socketPath = ended.ServerPath();
    }
    // What a killed instance leaves: its lock file text and a socket file nobody listens on.
    m_dir.write("home/quillon.lock", "pid=999999\nsocket=" + QFile::encodeName(socketPath) + "\n");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The address is zeroed first, so the memcpy below leaves sun_path terminated; the length
    // check keeps room for that terminator.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Bound but never listening: the file exists, yet any connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath));

    SingleInstance next(Home());
    next.SetTimeouts(m_timeouts);
    // The lock is free, so the claim succeeds, and the leftover socket file does not stop the new
    // server from listening.
    ASSERT_EQ(next.Claim({}), Outcome::Owner);
    EXPECT_TRUE(next.ServerError().isEmpty()) << next.ServerError().toStdString();
    EXPECT_TRUE(m_dir.read("home/quillon.lock").contains("pid=" + QByteArray::number(qint64(::getpid()))));
    next.StartDelivering();
    QSignalSpy raised(&next, &SingleInstance::activationRequested);
    // The new holder really serves: a later start hands over to it.
    EXPECT_EQ(RunLaterStart(Home(), {}, false, false, m_timeouts).outcome, Outcome::HandedOver);
}

// The lock file stays held by a process that does not answer: this test
// holds it, with or without a socket that is never served.
struct SilentCase
{
    const char* name;
    bool listens;
};

void PrintTo(const SilentCase& c, std::ostream* os)
{
    *os << c.name;
}

class SingleInstanceSilentHolder : public SingleInstanceTest, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(SingleInstanceSilentHolder, IsReportedAndTheHomeIsLeftAlone)
{
    // The test itself plays the foreign holder: it takes the flock and writes the lock text.
    ASSERT_TRUE(QDir().mkpath(Home()));
    const QString lockPath = Home() + "/quillon.lock";
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes the test fail instead of blocking if the lock is already held.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QLocalServer hung;
    QByteArray text = "pid=4242\n";
    if (GetParam().listens) {
        // This server never accepts, because this thread runs no event loop during TakeHome.
        ASSERT_TRUE(hung.listen(m_dir.filePath("hung.sock")));
        text += "socket=" + QFile::encodeName(hung.fullServerName()) + "\n";
    }
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());

    SingleInstance later(Home());
    SingleInstance::Timeouts timeouts = m_timeouts;
    // A short answer bound, so waiting on the silent holder ends quickly.
    timeouts.answerMs = 300;
    later.SetTimeouts(timeouts);
    DefaultAnswerPrompt prompt;
    // This thread never serves the hung socket: the later start's own bounds end the wait.
    EXPECT_EQ(later.TakeHome({"irc://irc.example.net/chan"}, prompt), std::optional<int>(1));
    EXPECT_FALSE(later.IsOwner());
    ASSERT_EQ(prompt.told.size(), 1);
    EXPECT_TRUE(prompt.told.at(0).contains("does not answer")) << prompt.told.at(0).toStdString();
    EXPECT_TRUE(prompt.told.at(0).contains("process 4242")) << prompt.told.at(0).toStdString();

    // The later start created nothing in the home and left the holder's lock text unchanged.
    EXPECT_EQ(QDir(Home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"quillon.lock"});
    EXPECT_EQ(m_dir.read("home/quillon.lock"), text);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleInstanceSilentHolder,
                         ::testing::Values(SilentCase{"nobodyListens", false},
                                           SilentCase{"listensButNeverReplies", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleInstanceTest, AStartThatMayNotHandOverRefusesAHeldHome)
{
    SingleInstance holder(Home());
    ASSERT_EQ(holder.Claim({}), Outcome::Owner);
    holder.StartDelivering();
    QSignalSpy raised(&holder, &SingleInstance::activationRequested);

    SingleInstance later(Home());
    DefaultAnswerPrompt prompt;
    // The third argument forbids handing over, so the held home is refused with code 1 instead of
    // being passed to the holder.
    EXPECT_EQ(later.TakeHome({}, prompt, false), std::optional<int>(1));
    ASSERT_EQ(prompt.told.size(), 1);
    EXPECT_TRUE(prompt.told.at(0).contains("needs the data home to itself"))
        << prompt.told.at(0).toStdString();
    QCoreApplication::processEvents();
    // The refused start never contacted the holder, so it was not raised.
    EXPECT_EQ(raised.count(), 0);
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainWhenTheHolderEnds)
{
    {
        SingleInstance holder(Home());
        ASSERT_EQ(holder.Claim({}), Outcome::Owner);
    }
    SingleInstance next(Home());
    // Destruction releases the lock, so a new start in the same process claims it.
    EXPECT_EQ(next.Claim({}), Outcome::Owner);
}

struct BadPeerCase
{
    const char* name;
    QByteArray bytes;
    const char* trace;
};

void PrintTo(const BadPeerCase& c, std::ostream* os)
{
    *os << c.name;
}

class SingleInstanceBadPeer : public SingleInstanceTest, public ::testing::WithParamInterface<BadPeerCase>
{
};

TEST_P(SingleInstanceBadPeer, IsDroppedWithATraceAndTheHolderStillServesOthers)
{
    quillon::CachedLineWriter debugLog;
    ASSERT_TRUE(debugLog.Open(m_dir.filePath("debug.log")));
    // Routes the holder's trace lines to debug.log, where each case's expected trace is looked
    // for.
    quillon::SetTraceWriter(&debugLog);

    SingleInstance holder(Home());
    holder.SetTimeouts(m_timeouts);
    ASSERT_EQ(holder.Claim({}), Outcome::Owner);
    holder.StartDelivering();
    QSignalSpy raised(&holder, &SingleInstance::activationRequested);

    QLocalSocket peer;
    peer.connectToServer(holder.ServerPath());
    ASSERT_TRUE(peer.waitForConnected(kBoundMs));
    if (!GetParam().bytes.isEmpty()) {
        peer.write(GetParam().bytes);
        ASSERT_TRUE(peer.waitForBytesWritten(kBoundMs));
    }
    // The holder closes the connection itself.
    EXPECT_TRUE(SpinUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    // The holder sends nothing back to a bad peer.
    EXPECT_TRUE(peer.readAll().isEmpty());
    EXPECT_EQ(raised.count(), 0);

    // A proper later start is still served.
    EXPECT_EQ(RunLaterStart(Home(), {}, false, false, m_timeouts).outcome, Outcome::HandedOver);
    EXPECT_TRUE(SpinUntil([&] { return raised.count() == 1; }));

    // The writer is unset before it is closed, so no trace goes to a closed writer.
    quillon::SetTraceWriter(nullptr);
    debugLog.Close();
    const QByteArray log = m_dir.read("debug.log");
    EXPECT_TRUE(log.contains(GetParam().trace)) << log.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleInstanceBadPeer,
    ::testing::Values(BadPeerCase{"silent", {}, "sent no whole message in time"},
                      BadPeerCase{"halfAFrame", HandOverFrame::Encode({"irc://irc.example.net/chan"}).left(9),
                                  "sent no whole message in time"},
                      BadPeerCase{"oversize",
                                  FrameLengthField(quint32(HandOverFrame::kMaxPayloadBytes) + 1) + QByteArray(64, 'x'),
                                  "message of a later start ignored"},
                      BadPeerCase{"otherVersion", FrameLengthField(6) + QByteArray("\x07", 1) + FrameLengthField(1) + "a",
                                  "message of a later start ignored"},
                      BadPeerCase{"notUtf8",
                                  FrameLengthField(7) + QByteArray("\x01", 1) + FrameLengthField(2) + QByteArray("\xc3\x28", 2),
                                  "message of a later start ignored"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(SingleInstancePeer, OnlyASocketOfThisUserCounts)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Both ends of a socketpair belong to this process, so the peer is this user.
    EXPECT_TRUE(quillon::SingleInstance::PeerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    // No socket, no peer to vouch for.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // A pipe is not a socket, so there are no peer credentials to check.
    EXPECT_FALSE(quillon::SingleInstance::PeerIsThisUser(pipeEnds[0]));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // An invalid descriptor is answered with false.
    EXPECT_FALSE(quillon::SingleInstance::PeerIsThisUser(-1));
}

} // namespace
