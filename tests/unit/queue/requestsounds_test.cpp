/*
 * Tests RequestSounds, which plays a sound file when a request completes or fails and reports a
 * failed play through a callback. The callback's message names which of the two sounds failed.
 * Most tests run once per kind through a SoundCase parameter: Play picks PlayCompletion or
 * PlayError, and Expected picks the matching message. Bad paths and files that are not sound are
 * reported at once. A valid wave file is reported only on a machine with no audio output, which
 * the tests detect with QMediaDevices and wait for by pumping events.
 */
#include "queue/requestsounds.h"
#include "support/tempdir.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QtEndian>
#include <gtest/gtest.h>

namespace quillon {
namespace {

const QString kOnCompletion = QStringLiteral("Error during playing sound on completion");
const QString kOnError = QStringLiteral("Error during playing sound on error");

// A short mono 16-bit PCM tone.
QByteArray WaveFile()
{
    // Builds 800 mono 16-bit samples at 8000 per second, which is 0.1 s of sound and 1600 bytes of
    // data.
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < 800; ++i) {
        // Flips between +4000 and -4000 every 8 samples, giving a square wave of 500 cycles per
        // second.
        const qint16 v = (i / 8) % 2 ? 4000 : -4000;
        samples.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // The RIFF size counts everything after its own field: 4 bytes of "WAVE", the 24-byte fmt
    // chunk, the 8-byte data header and 1600 sample bytes, so 36 + 1600 = 1636.
    QByteArray w = "RIFF" + le32(36 + samples.size()) + "WAVE";
    // A 16-byte PCM format chunk: format 1, one channel, the rate, a byte rate of rate * 2 because
    // each sample takes two bytes, a block size of 2 and 16 bits per sample.
    w += "fmt " + le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    w += "data" + le32(samples.size()) + samples;
    return w;
}

struct SoundCase
{
    const char* Name;
    bool Completion;
};

// Lets Google Test print a parameter by its name instead of by its raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RequestSoundsTest : public ::testing::TestWithParam<SoundCase>
{
protected:
    void Play(const QString& file)
    {
        if (GetParam().Completion)
            m_sounds.PlayCompletion(file);
        else
            m_sounds.PlayError(file);
    }
    QString Expected() const { return GetParam().Completion ? kOnCompletion : kOnError; }
    // Lets queued signals of the sound run, bounded, until a message arrives.
    void PumpUntilMessage(int milliseconds)
    {
        QDeadlineTimer deadline(milliseconds);
        // Each pass runs events for at most 20 ms, so the loop stops soon after the first message
        // or the deadline.
        while (m_messages.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    test::TempDir m_dir;
    QStringList m_messages;
    // Declared after m_messages, so the list exists before the callback can append to it, and it
    // is destroyed only after m_sounds.
    RequestSounds m_sounds{[this](const QString& text) { m_messages.append(text); }};
};

TEST_P(RequestSoundsTest, EmptyPathDoesNothing)
{
    // An empty path is neither played nor reported, even after queued events run.
    Play(QString());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_P(RequestSoundsTest, MissingFileIsReported)
{
    Play(m_dir.filePath(QStringLiteral("nothing-here.wav")));
    // No events are pumped here, so the missing file must be reported inside the Play call itself.
    EXPECT_EQ(m_messages, QStringList{Expected()});
}

TEST_P(RequestSoundsTest, FolderIsReported)
{
    Play(m_dir.path());
    EXPECT_EQ(m_messages, QStringList{Expected()});
}

TEST_P(RequestSoundsTest, FileThatIsNoSoundIsReported)
{
    const QString path = m_dir.write(QStringLiteral("fake.wav"), "ID3 this is not a wave file at all");
    Play(path);
    EXPECT_EQ(m_messages, QStringList{Expected()});
}

TEST_P(RequestSoundsTest, ShortFileIsReported)
{
    const QString path = m_dir.write(QStringLiteral("short.wav"), "RIFF");
    Play(path);
    EXPECT_EQ(m_messages, QStringList{Expected()});
}

TEST_P(RequestSoundsTest, WaveWithoutAudioOutputIsReportedOnce)
{
    // Playback is attempted on a machine with no output, and its failure comes through queued
    // signals, hence the pumping.
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has an audio output";
    const QString path = m_dir.write(QStringLiteral("tone.wav"), WaveFile());
    Play(path);
    PumpUntilMessage(2000);
    // Exactly one message: the failure is reported once, not once per signal.
    EXPECT_EQ(m_messages, QStringList{Expected()});
}

TEST_P(RequestSoundsTest, WaveWithAudioOutputPlaysWithoutMessage)
{
    if (QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has no audio output";
    const QString path = m_dir.write(QStringLiteral("tone.wav"), WaveFile());
    Play(path);
    // Waits a full second so that a late failure would have time to show up.
    PumpUntilMessage(1000);
    EXPECT_TRUE(m_messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RequestSoundsTest,
                         ::testing::Values(SoundCase{"Completion", true}, SoundCase{"Error", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RequestSounds, EachFailureNamesItsKind)
{
    test::TempDir dir;
    QStringList messages;
    RequestSounds sounds([&](const QString& text) { messages.append(text); });
    sounds.PlayError(dir.filePath(QStringLiteral("a.wav")));
    sounds.PlayCompletion(dir.filePath(QStringLiteral("b.wav")));
    // The messages arrive in call order, and each names its own kind.
    EXPECT_EQ(messages, (QStringList{kOnError, kOnCompletion}));
}

TEST(RequestSounds, ReplacingAndDestroyingWhilePlayingIsSafe)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("tone.wav"), WaveFile());
    QStringList messages;
    {
        RequestSounds sounds([&](const QString& text) { messages.append(text); });
        sounds.PlayCompletion(path);
        sounds.PlayError(path);
        sounds.PlayCompletion(path);
    }
    // Runs anything the destroyed object left queued, so a late callback would land here; the loop
    // accepts any number of messages as long as each names one of the two kinds.
    QCoreApplication::processEvents();
    // Without an output every attempt is reported; with one none is.
    for (const QString& m : messages)
        EXPECT_TRUE(m == kOnCompletion || m == kOnError) << m.toStdString();
}

} // namespace
} // namespace quillon
