#include "core/atomicfile.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using quillon::WriteFileAtomically;
using quillon::test::FileSizeLimit;
using quillon::test::TempDir;

const QByteArray kOld = "what the file held before\n";

QStringList FilesIn(const TempDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOne)
{
    TempDir dir;
    const QString path = dir.filePath("list.txt");
    ASSERT_TRUE(WriteFileAtomically(path, "first\n"));
    EXPECT_EQ(dir.read("list.txt"), "first\n");
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray()));
    EXPECT_EQ(dir.read("list.txt"), "");
    EXPECT_EQ(FilesIn(dir), QStringList{"list.txt"});
}

// A disk that fills up: the new text may fail in the write itself (more than
// the write buffer) or only when the buffer is flushed (a short text).
class AtomicFileOnFullDisk : public ::testing::TestWithParam<int>
{
};

TEST_P(AtomicFileOnFullDisk, LeavesTheOldFileAndNoLeftovers)
{
    TempDir dir;
    const QString path = dir.write("list.txt", kOld);
    QString error;
    {
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(WriteFileAtomically(path, QByteArray(GetParam(), 'n'), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read("list.txt"), kOld);
    EXPECT_EQ(FilesIn(dir), QStringList{"list.txt"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, AtomicFileOnFullDisk, ::testing::Values(100, 100000));

TEST(AtomicFile, MissingFolderIsAnErrorWithAReason)
{
    TempDir dir;
    QString error;
    EXPECT_FALSE(WriteFileAtomically(dir.filePath("missing/list.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(FilesIn(dir).isEmpty());
}

// A file written piece by piece: the pieces replace the old file only on
// Commit; a writer given up before, or one whose disk fills up mid-way,
// leaves the old file and no temporary file.
TEST(AtomicFileWriter, ReplacesOnlyOnCommit)
{
    TempDir dir;
    const QString path = dir.write("list.txt", kOld);
    {
        quillon::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("new "));
        ASSERT_TRUE(writer.Write("text\n"));
        EXPECT_EQ(dir.read("list.txt"), kOld);
    }
    EXPECT_EQ(dir.read("list.txt"), kOld);
    EXPECT_EQ(FilesIn(dir), QStringList{"list.txt"});
    quillon::AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write("new "));
    ASSERT_TRUE(writer.Write("text\n"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(dir.read("list.txt"), "new text\n");
    EXPECT_EQ(FilesIn(dir), QStringList{"list.txt"});
}

TEST_P(AtomicFileOnFullDisk, WriterLeavesTheOldFileWhenAPieceDoesNotFit)
{
    TempDir dir;
    const QString path = dir.write("list.txt", kOld);
    {
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Active());
        quillon::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.Open());
        bool written = true;
        for (int piece = 0; piece < 4; ++piece)
            written = writer.Write(QByteArray(GetParam() / 4, 'n')) && written;
        EXPECT_FALSE(written && writer.Commit());
        EXPECT_FALSE(writer.Commit());
        EXPECT_FALSE(writer.ErrorString().isEmpty());
    }
    EXPECT_EQ(dir.read("list.txt"), kOld);
    EXPECT_EQ(FilesIn(dir), QStringList{"list.txt"});
}

} // namespace
