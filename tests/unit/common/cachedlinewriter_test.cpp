/*
 * Tests a writer that holds added lines in memory, each as UTF-8 ending in CR LF, and appends them
 * to its file. It writes when the held bytes exceed a threshold, or when the interval since
 * opening or since the last write has passed, checked on AddLine and FlushIfDue. Flush, Close and
 * destruction also write. The fixture passes in a clock, so tests move time by hand. Further cases
 * cover a failed open, lines added from many threads, and Trace output going to a writer only
 * while it is set.
 */
#include "common/cachedlinewriter.h"
#include "common/trace.h"
#include "support/tempdir.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using quillon::CachedLineWriter;

namespace {

class CachedLineWriterTest : public ::testing::Test
{
protected:
    // A writer on "log.txt" with a clock the test moves by hand.
    bool Open(qint64 intervalMs, qint64 thresholdBytes)
    {
        // The clock reads m_now on every call, so a change to m_now affects the next check.
        return m_writer.Open(Path(), intervalMs, thresholdBytes, [this] { return m_now; });
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("log.txt")); }
    QByteArray File() const { return m_dir.read(QStringLiteral("log.txt")); }

    quillon::test::TempDir m_dir;
    qint64 m_now = 1000;
    CachedLineWriter m_writer;
};

TEST_F(CachedLineWriterTest, WritesWhenMoreThanThresholdIsHeld)
{
    ASSERT_TRUE(Open(60000, 10));
    m_writer.AddLine(QStringLiteral("abcd")); // 6 bytes with CR LF
    m_writer.AddLine(QStringLiteral("ab"));   // 10: not more than the threshold
    EXPECT_EQ(File(), QByteArray());
    // Exactly 10 bytes are held, equal to the threshold, which is not more, so nothing is written
    // yet.
    EXPECT_EQ(m_writer.HeldBytes(), 10);
    m_writer.AddLine(QString()); // 12
    EXPECT_EQ(File(), QByteArray("abcd\r\nab\r\n\r\n"));
    EXPECT_EQ(m_writer.HeldBytes(), 0);
}

TEST_F(CachedLineWriterTest, WritesWhenIntervalHasPassed)
{
    ASSERT_TRUE(Open(30000, 1 << 20));
    m_writer.AddLine(QStringLiteral("one"));
    m_now += 29999;
    m_writer.AddLine(QStringLiteral("two"));
    // FlushIfDue returns true whether or not it wrote, so the file content is what shows a write.
    EXPECT_TRUE(m_writer.FlushIfDue());
    EXPECT_EQ(File(), QByteArray());

    m_now += 1; // 30000 since opening
    m_writer.AddLine(QStringLiteral("three"));
    EXPECT_EQ(File(), QByteArray("one\r\ntwo\r\nthree\r\n"));

    // The owner's timer: due again 30000 after that write, with no new line needed.
    m_writer.AddLine(QStringLiteral("four"));
    // The interval now counts from the write at 31000, so nothing is due until 61000.
    m_now += 29999;
    EXPECT_TRUE(m_writer.FlushIfDue());
    EXPECT_EQ(File(), QByteArray("one\r\ntwo\r\nthree\r\n"));
    m_now += 1;
    EXPECT_TRUE(m_writer.FlushIfDue());
    EXPECT_EQ(File(), QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n"));
}

TEST_F(CachedLineWriterTest, CloseAndDestructionWriteHeldLines)
{
    ASSERT_TRUE(Open(30000, 20480));
    m_writer.AddLine(QStringLiteral("Привет"));
    EXPECT_TRUE(m_writer.Close());
    // The file holds the line's UTF-8 bytes followed by CR LF.
    EXPECT_EQ(File(), QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n"));
    // Lines added after Close are dropped, not held.
    m_writer.AddLine(QStringLiteral("after close"));
    EXPECT_FALSE(m_writer.IsOpen());

    {
        // Opened with the default interval and threshold; leaving the scope writes the held line.
        CachedLineWriter second;
        ASSERT_TRUE(second.Open(Path()));
        second.AddLine(QStringLiteral("appended"));
    }
    EXPECT_TRUE(File().endsWith("\r\nappended\r\n"));
    EXPECT_FALSE(File().contains("after close"));
}

TEST_F(CachedLineWriterTest, OpenCreatesMissingFileAndAppendsToExisting)
{
    ASSERT_TRUE(Open(30000, 20480));
    EXPECT_TRUE(QFile::exists(Path()));
    m_writer.Close();

    // Text already in the file is kept: Open appends and does not truncate.
    m_dir.write(QStringLiteral("log.txt"), "earlier\r\n");
    ASSERT_TRUE(Open(30000, 20480));
    m_writer.AddLine(QStringLiteral("later"));
    m_writer.Flush();
    EXPECT_EQ(File(), QByteArray("earlier\r\nlater\r\n"));
}

TEST_F(CachedLineWriterTest, OpenFailsInMissingFolder)
{
    EXPECT_FALSE(m_writer.Open(m_dir.filePath(QStringLiteral("no/such/folder/log.txt"))));
    EXPECT_FALSE(m_writer.IsOpen());
    m_writer.AddLine(QStringLiteral("dropped"));
    // A writer that failed to open holds nothing.
    EXPECT_EQ(m_writer.HeldBytes(), 0);
}

TEST_F(CachedLineWriterTest, LinesFromManyThreadsStayWhole)
{
    // Without a clock the writer uses real time; the small threshold forces many writes while the
    // threads add lines.
    ASSERT_TRUE(m_writer.Open(Path(), 30000, 512)); // steady clock; the threshold forces writes
    constexpr int threads = 4;
    constexpr int lines = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < lines; ++i)
                m_writer.AddLine(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    }
    for (std::thread& w : workers)
        w.join();
    m_writer.Close();

    QStringList written = QString::fromUtf8(File()).split(QStringLiteral("\r\n"));
    // Splitting on CR LF leaves one empty item after the last line.
    ASSERT_EQ(written.size(), threads * lines + 1);
    EXPECT_EQ(written.takeLast(), QString());
    written.sort();
    written.removeDuplicates();
    // After duplicates are removed every line is still there, so none was split, merged or
    // repeated.
    EXPECT_EQ(written.size(), threads * lines);
    for (const QString& line : written)
        EXPECT_TRUE(line.startsWith(QStringLiteral("thread "))) << line.toStdString();
}

TEST_F(CachedLineWriterTest, TracesGoToTheWriterWhileSet)
{
    ASSERT_TRUE(Open(30000, 20480));
    // No writer is set yet, so this line goes nowhere.
    quillon::Trace(QStringLiteral("[Before] -> not set"));
    quillon::SetTraceWriter(&m_writer);
    quillon::Trace(QStringLiteral("[TxIrcNetwork.Connect] -> irc.example.net"));
    quillon::SetTraceWriter(nullptr);
    quillon::Trace(QStringLiteral("[After] -> not set"));
    m_writer.Flush();
    EXPECT_EQ(File(), QByteArray("[TxIrcNetwork.Connect] -> irc.example.net\r\n"));
}

} // namespace
