/*
 * Tests RecentFiles, a list of at most ten paths kept newest first and stored one path per line in
 * a file under the test's temporary folder. Each test builds a list on FilePath and changes it
 * with Add or Clear. It then checks both the in-memory Items and what a fresh instance reads back
 * through Load, so every change must reach the file at once. The failure cases point the list at a
 * folder, or cap the file size, so that reading or saving fails.
 */
#include "queue/recentfiles.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace quillon {
namespace {

class RecentFilesTest : public ::testing::Test
{
protected:
    // The file sits in an "ini" subfolder, and the tests that write the file directly use the same
    // relative path.
    QString FilePath() const { return m_dir.filePath(QStringLiteral("ini/recentfiles.xdc")); }
    // Reads the file back through a second instance, so a passing comparison shows the change was
    // saved and not only held in memory; a failed Load is reported but the items are still
    // returned.
    QStringList Reloaded() const
    {
        RecentFiles again(FilePath());
        EXPECT_TRUE(again.Load());
        return again.Items();
    }

    test::TempDir m_dir;
};

TEST_F(RecentFilesTest, MissingFileIsEmptyList)
{
    RecentFiles recent(FilePath());
    EXPECT_TRUE(recent.Load());
    EXPECT_TRUE(recent.Items().isEmpty());
    // Load on an absent file succeeds with an empty list and does not create the file.
    EXPECT_FALSE(QFileInfo::exists(FilePath())); // loading writes nothing
}

TEST_F(RecentFilesTest, NewestFirstAndSavedAtOnce)
{
    RecentFiles recent(FilePath());
    recent.Add(QStringLiteral("/dl/a.avi"));
    recent.Add(QStringLiteral("/dl/b.avi"));
    const QStringList expected{QStringLiteral("/dl/b.avi"), QStringLiteral("/dl/a.avi")};
    EXPECT_EQ(recent.Items(), expected);
    // The stored form is one path per line, newest first, each line ending in a newline, and Add
    // writes it with no separate save call.
    EXPECT_EQ(m_dir.read(QStringLiteral("ini/recentfiles.xdc")), QByteArray("/dl/b.avi\n/dl/a.avi\n"));
    EXPECT_EQ(Reloaded(), expected);
}

TEST_F(RecentFilesTest, EqualEntryMovesToTop)
{
    RecentFiles recent(FilePath());
    for (const char* p : {"/dl/a", "/dl/b", "/dl/c"})
        recent.Add(QString::fromLatin1(p));
    // Re-adding "/dl/a" drops its old entry instead of keeping a duplicate, so the order c, b, a
    // becomes a, c, b.
    recent.Add(QStringLiteral("/dl/a"));
    const QStringList expected{QStringLiteral("/dl/a"), QStringLiteral("/dl/c"), QStringLiteral("/dl/b")};
    EXPECT_EQ(recent.Items(), expected);
    EXPECT_EQ(Reloaded(), expected);
}

TEST_F(RecentFilesTest, KeepsTheNewestTen)
{
    RecentFiles recent(FilePath());
    for (int i = 1; i <= 13; ++i)
        recent.Add(QStringLiteral("/dl/%1").arg(i));
    QStringList expected;
    // Adding 1 to 13 leaves the newest ten, 13 down to 4; the three oldest are dropped.
    for (int i = 13; i >= 4; --i)
        expected << QStringLiteral("/dl/%1").arg(i);
    EXPECT_EQ(recent.Items(), expected);
    EXPECT_EQ(Reloaded(), expected);
}

TEST_F(RecentFilesTest, ClearSavesEmptyList)
{
    RecentFiles recent(FilePath());
    recent.Add(QStringLiteral("/dl/a"));
    recent.Clear();
    EXPECT_TRUE(recent.Items().isEmpty());
    // Clearing leaves the file in place, holding an empty list.
    EXPECT_TRUE(QFileInfo::exists(FilePath()));
    EXPECT_TRUE(Reloaded().isEmpty());
}

TEST_F(RecentFilesTest, LoadSkipsEmptyLinesAndReadsUtf8AndCrLf)
{
    // The leading, repeated and CRLF-ended empty lines must vanish, the multi-byte UTF-8 must
    // decode, and the last line counts even without a newline.
    m_dir.write(QStringLiteral("ini/recentfiles.xdc"),
                "\n/dl/caf\xC3\xA9.avi\r\n\r\n\n/dl/\xE6\x97\xA5\xE6\x9C\xAC.mkv\n/dl/last");
    RecentFiles recent(FilePath());
    ASSERT_TRUE(recent.Load());
    EXPECT_EQ(recent.Items(), (QStringList{QString::fromUtf8("/dl/caf\xC3\xA9.avi"),
                                           QString::fromUtf8("/dl/\xE6\x97\xA5\xE6\x9C\xAC.mkv"),
                                           QStringLiteral("/dl/last")}));
}

TEST_F(RecentFilesTest, LoadKeepsAtMostTen)
{
    QByteArray text;
    for (int i = 0; i < 50; ++i)
        text += "/dl/" + QByteArray::number(i) + "\n";
    m_dir.write(QStringLiteral("ini/recentfiles.xdc"), text);
    RecentFiles recent(FilePath());
    ASSERT_TRUE(recent.Load());
    ASSERT_EQ(recent.Items().size(), RecentFiles::kMaxItems);
    // The file is read newest first, so its first ten lines, "/dl/0" to "/dl/9", are kept and the
    // other forty are dropped.
    EXPECT_EQ(recent.Items().first(), QStringLiteral("/dl/0"));
}

TEST_F(RecentFilesTest, PathsThatAreNotOneLineAreLeftOut)
{
    RecentFiles recent(FilePath());
    recent.Add(QStringLiteral("/dl/a"));
    // An empty path and a path holding a newline are both ignored, because either would break the
    // one-path-per-line file.
    recent.Add(QString());
    recent.Add(QStringLiteral("/dl/two\nlines"));
    EXPECT_EQ(recent.Items(), QStringList{QStringLiteral("/dl/a")});
    EXPECT_EQ(Reloaded(), QStringList{QStringLiteral("/dl/a")});
}

TEST_F(RecentFilesTest, UnreadableFileFailsWithEmptyList)
{
    // The path is a folder: it exists and cannot be read as a file.
    RecentFiles recent(m_dir.path());
    EXPECT_FALSE(recent.Load());
    EXPECT_TRUE(recent.Items().isEmpty());
}

TEST_F(RecentFilesTest, FailedSaveKeepsTheListInMemory)
{
    // Saving onto a folder fails; the menu still shows the file.
    RecentFiles recent(m_dir.path());
    recent.Add(QStringLiteral("/dl/a"));
    EXPECT_EQ(recent.Items(), QStringList{QStringLiteral("/dl/a")});
    EXPECT_TRUE(QFileInfo(m_dir.path()).isDir());
}

TEST_F(RecentFilesTest, SaveThatFailsHalfwayLeavesTheOldFile)
{
    const QByteArray before = "/dl/older\n/dl/oldest\n";
    m_dir.write(QStringLiteral("ini/recentfiles.xdc"), before);
    RecentFiles recent(FilePath());
    ASSERT_TRUE(recent.Load());
    {
        // The disk fills up after a few bytes of the new list.
        test::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Active());
        recent.Add(QStringLiteral("/dl/newest"));
    }
    // The in-memory list takes the new path even though the save failed.
    EXPECT_EQ(recent.Items().first(), QStringLiteral("/dl/newest"));
    EXPECT_EQ(m_dir.read(QStringLiteral("ini/recentfiles.xdc")), before);
    // Only recentfiles.xdc remains in the folder, hidden files included, so the failed save leaves
    // no partial file beside the old one.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("ini"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("recentfiles.xdc")});
}

TEST_F(RecentFilesTest, ReloadReplacesTheList)
{
    RecentFiles recent(FilePath());
    recent.Add(QStringLiteral("/dl/a"));
    m_dir.write(QStringLiteral("ini/recentfiles.xdc"), "/dl/other\n");
    // Load replaces the in-memory list with the file's contents, and the earlier "/dl/a" is gone.
    ASSERT_TRUE(recent.Load());
    EXPECT_EQ(recent.Items(), QStringList{QStringLiteral("/dl/other")});
}

} // namespace
} // namespace quillon
