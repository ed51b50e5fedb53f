/*
 * Tests the checksum helpers for downloaded files. They read an expected CRC32 from a file name
 * and an MD5 from a pack info line, compute both sums over a file, word a mismatch, and choose a
 * side name for a file kept apart. Sums come back as lower-case hex, and an empty value means none
 * was found.
 */
#include "queue/filesums.h"

#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quillon::test {
namespace {

struct NameCase
{
    const char* name;
    const char* crc;
};

class NameCrc : public ::testing::TestWithParam<NameCase>
{};

TEST_P(NameCrc, IsTheLastBracketedGroupOfEightHexDigits)
{
    EXPECT_EQ(NameCrc32(QString::fromUtf8(GetParam().name)), QByteArray(GetParam().crc));
}

// When a name has several candidate groups the last one is taken, and digits in upper case come
// back in lower case.
INSTANTIATE_TEST_SUITE_P(
    Names, NameCrc,
    ::testing::Values(NameCase{"[Group] Show - 01 [89ABCDEF].mkv", "89abcdef"},
                      NameCase{"show_01_(0a1b2c3d).avi", "0a1b2c3d"},
                      NameCase{"[12345678] show [720p] [DEADBEEF].mkv", "deadbeef"},
                      NameCase{"show [deadbeef] (CAFEBABE).mkv", "cafebabe"},
                      // Not a CRC group: wrong length, not hex, brackets that do not pair.
                      NameCase{"show [1234567].mkv", ""}, NameCase{"show [123456789].mkv", ""},
                      NameCase{"show [GHIJKLMN].mkv", ""}, NameCase{"show [89ABCDEF).mkv", ""},
                      NameCase{"show 89ABCDEF.mkv", ""}, NameCase{"", ""}));

struct InfoCase
{
    const char* line;
    const char* md5;
};

class InfoMd5 : public ::testing::TestWithParam<InfoCase>
{};

TEST_P(InfoMd5, ComesFromTheMd5sumLineOnly)
{
    EXPECT_EQ(PackInfoMd5(QString::fromUtf8(GetParam().line)), QByteArray(GetParam().md5));
}

// Only an md5sum line followed by exactly 32 hex digits yields a sum. Spaces around it are
// allowed, but a short digest or trailing text yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, InfoMd5,
    ::testing::Values(InfoCase{" md5sum       F1FB2BE7C033B62BEBBD85D3007848E4", "f1fb2be7c033b62bebbd85d3007848e4"},
                      InfoCase{"md5sum f1fb2be7c033b62bebbd85d3007848e4 ", "f1fb2be7c033b62bebbd85d3007848e4"},
                      InfoCase{" md5sum       f1fb2be7c033b62bebbd85d3007848e", ""},
                      InfoCase{" md5sum       f1fb2be7c033b62bebbd85d3007848e4 extra", ""},
                      InfoCase{" Filename     pack.bin", ""}, InfoCase{"", ""}));

class FileSums : public ::testing::Test
{
protected:
    // Each call writes to the same file name and replaces its previous content, then returns the
    // path.
    QString Write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("file.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    TempDir dir;
};

// The check values of both algorithms, and a file that spans several chunks.
TEST_F(FileSums, MatchTheStandardCheckValues)
{
    const ComputedSums small = ComputeFileSums(Write("123456789"), true, true);
    EXPECT_TRUE(small.error.isEmpty());
    EXPECT_EQ(small.crc32, "cbf43926");
    EXPECT_EQ(small.md5, "25f9e794323b453885f5181f1b624d0b");

    // 3 MiB plus 7 bytes makes the read span several chunks; with the MD5 flag false, only the
    // CRC32 is computed.
    const ComputedSums large = ComputeFileSums(Write(QByteArray(3 * 1024 * 1024 + 7, 'a')), true, false);
    EXPECT_EQ(large.crc32.size(), 8);
    EXPECT_TRUE(large.md5.isEmpty());

    // An empty file still yields both sums; its CRC32 is zero written as eight digits.
    const ComputedSums empty = ComputeFileSums(Write({}), true, true);
    EXPECT_EQ(empty.crc32, "00000000");
    EXPECT_EQ(empty.md5, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(FileSums, MissingFileOrStopReportsAnError)
{
    EXPECT_FALSE(ComputeFileSums(dir.filePath(QStringLiteral("none")), true, true).error.isEmpty());
    // A stop callback that returns true makes the computation give up with the error "stopped" and
    // no sums.
    const ComputedSums stopped = ComputeFileSums(Write("abc"), true, true, [] { return true; });
    EXPECT_EQ(stopped.error, QStringLiteral("stopped"));
    EXPECT_TRUE(stopped.crc32.isEmpty());
}

TEST_F(FileSums, MismatchNamesBothSumsOfEachAlgorithm)
{
    ComputedSums actual;
    actual.crc32 = "01234567";
    actual.md5 = "00000000000000000000000000000000";
    // Expected sums are given as CRC32 then MD5. An empty expected value is not compared, and a
    // full match gives an empty string.
    EXPECT_EQ(SumMismatch({"01234567", "00000000000000000000000000000000"}, actual), QString());
    EXPECT_EQ(SumMismatch({"89abcdef", {}}, actual),
              QStringLiteral("CRC32 mismatch: expected 89abcdef, file has 01234567"));
    EXPECT_EQ(SumMismatch({"01234567", "ffffffffffffffffffffffffffffffff"}, actual),
              QStringLiteral("MD5 mismatch: expected ffffffffffffffffffffffffffffffff, file has "
                             "00000000000000000000000000000000"));
    EXPECT_EQ(SumMismatch({"89abcdef", "ffffffffffffffffffffffffffffffff"}, actual).count(QStringLiteral("mismatch")),
              2);
}

TEST_F(FileSums, AsideNamesNeverOverwriteAnEarlierCopy)
{
    const QString path = Write("x");
    // The first free name is the path plus the suffix; each taken name moves on to the next
    // number, starting at .2.
    EXPECT_EQ(AsidePath(path, QStringLiteral(".bad-crc")), path + QStringLiteral(".bad-crc"));
    QFile::copy(path, path + QStringLiteral(".bad-crc"));
    EXPECT_EQ(AsidePath(path, QStringLiteral(".bad-crc")), path + QStringLiteral(".bad-crc.2"));
    QFile::copy(path, path + QStringLiteral(".bad-crc.2"));
    EXPECT_EQ(AsidePath(path, QStringLiteral(".bad-crc")), path + QStringLiteral(".bad-crc.3"));
}

} // namespace
} // namespace quillon::test
