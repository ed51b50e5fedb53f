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

} // namespace
