/*
 * Checks the helpers that turn names coming from a bot into local paths. FixFileName builds a file
 * name from an offered name and the pack description, and BotFolderName builds one folder
 * component from a nick. PathInFolder joins a relative path to a download folder only while the
 * result stays inside that folder. Each helper has a table run through a parameterised suite, plus
 * single tests for NUL, unpaired surrogates and the 255-byte UTF-8 length limit.
 */
#include "queue/offeredfilename.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Description is the pack's description, which takes the place of the offered name whenever that
// name is replaced.
struct NameCase
{
    const char* Description;
    const char* Offered; // UTF-8
    const char* Expected;
};

// Prints only the offered name. The suite has no name generator, so its instances are numbered.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.Offered;
}

// An offered name that starts with lower-case "temp", or is shorter than four characters, is
// replaced by the description, a dot and the offered extension. So "temp.avi" gives "movie" + "."
// + ".avi" = "movie..avi", and "ab", which has no extension, gives "movie.". Everything up to the
// last '/', '\\' or ':' is dropped. ? * < > | and inner quotes become '_', and a result that comes
// out empty, "." or ".." becomes "_".
const NameCase kNames[] = {
    {"movie", "temp.avi", "movie..avi"},
    {"movie", "temp123.avi", "movie..avi"},
    {"movie", "Temp123.avi", "Temp123.avi"}, // "temp" counts in lower case only
    {"movie", "dir\\file.avi", "file.avi"},
    {"movie", "dir/sub:file.avi", "file.avi"},
    {"movie", "x?yz.avi", "x_yz.avi"},
    {"movie", "a*b<c>d|e.avi", "a_b_c_d_e.avi"},
    {"movie", "ab", "movie."},
    {"movie", "abc", "movie."},
    {"movie", "abcd", "abcd"},
    {"movie", "a.b", "movie..b"},
    {"movie", "\"My File.avi\"", "My File.avi"},
    {"movie", "\"in\"side\".avi", "in_side_.avi"},
    {"movie", "../../etc/passwd", "passwd"},
    {"movie", "..\\..\\boot.ini", "boot.ini"},
    {"movie", "..", "movie.."},
    {"", "..", "_"},
    {"", ".", "_"},
    {"", "", "_"},
    {"", "\"\"", "_"},
    {"movie", "dir/", "movie."},
    // The description is made safe as well.
    {"a/b:c", "temp.mkv", "a_b_c..mkv"},
    {"..", "x", "..."},
    {"movie", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.avi", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.avi"},
    {"movie", "tab\there.avi", "tab\there.avi"},
};

class FixFileNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(FixFileNameTest, SafeLocalName)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(FixFileName(QString::fromUtf8(c.Description), QString::fromUtf8(c.Offered)),
              QString::fromUtf8(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Offers, FixFileNameTest, ::testing::ValuesIn(kNames));

TEST(FixFileName, NulBecomesUnderscore)
{
    // A NUL in the middle of the name becomes '_' like any other forbidden character, rather than
    // ending the string.
    const QString offered = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd.avi");
    EXPECT_EQ(FixFileName(QStringLiteral("movie"), offered), QStringLiteral("ab_cd.avi"));
}

TEST(FixFileName, UnpairedSurrogateBecomesUnderscore)
{
    const QString offered = QStringLiteral("abcd") + QChar(0xD800) + QStringLiteral(".avi");
    EXPECT_EQ(FixFileName(QStringLiteral("movie"), offered), QStringLiteral("abcd_.avi"));
}

TEST(FixFileName, LongNameKeepsExtensionWithin255Bytes)
{
    // 1000 + 4 characters are cut to exactly 255 bytes from the name part, so ".avi" survives at
    // the end.
    const QString offered = QString(1000, QLatin1Char('a')) + QStringLiteral(".avi");
    const QString name = FixFileName(QStringLiteral("movie"), offered);
    EXPECT_EQ(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral("a.avi")));
}

TEST(FixFileName, LongNameNeverSplitsACharacter)
{
    // Three-byte and four-byte characters: 255 is not a multiple of either.
    for (const QString& unit : {QString::fromUtf8("\xE6\x97\xA5"), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
        // With ".mkv" taking 4 bytes, 251 bytes remain. 83 three-byte characters fill 249 of them,
        // for 253 in all, and 62 four-byte characters fill 248, for 252 in all; both totals are
        // above 251. The round trip through fromUtf8 proves that no character was cut in half.
        const QString offered = unit.repeated(300) + QStringLiteral(".mkv");
        const QString name = FixFileName(QStringLiteral("movie"), offered);
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), 255);
        EXPECT_GT(bytes.size(), 255 - 4);
        EXPECT_EQ(QString::fromUtf8(bytes), name); // no replacement characters
        EXPECT_TRUE(name.endsWith(QStringLiteral(".mkv")));
        EXPECT_TRUE(name.startsWith(unit));
    }
}

TEST(FixFileName, LongExtensionIsCutWithTheName)
{
    // The extension alone is 400 bytes, so it is cut together with the name rather than kept
    // whole, and the name still begins with "abcd.".
    const QString offered = QStringLiteral("abcd.") + QString(400, QLatin1Char('x'));
    const QString name = FixFileName(QStringLiteral("movie"), offered);
    EXPECT_EQ(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.startsWith(QStringLiteral("abcd.xxx")));
}

TEST(FixFileName, LongDescriptionIsCut)
{
    // "temp.avi" is replaced by the 600-character description, and the result is cut to 255 bytes.
    // Either ending is accepted, so the test does not settle whether the extension survives that
    // cut.
    const QString name = FixFileName(QString(600, QLatin1Char('d')), QStringLiteral("temp.avi"));
    EXPECT_EQ(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral("d..avi")) || name.endsWith(QStringLiteral(".avi")));
}

struct NickCase
{
    const char* Nick;
    const char* Expected;
};

void PrintTo(const NickCase& c, std::ostream* os)
{
    *os << c.Nick;
}

// Slashes and backslashes are removed rather than replaced, so "a/b\\c" gives "abc". A result that
// is empty, "." or ".." becomes "_": "/.." shrinks to ".." and then to "_". "..." is an ordinary
// name and stays.
const NickCase kNicks[] = {
    {"BenchBot", "BenchBot"},
    {"[XDCC]|Bot", "[XDCC]|Bot"},
    {"a/b\\c", "abc"},
    {"..", "_"},
    {".", "_"},
    {"", "_"},
    {"/..", "_"},
    {"\\\\.", "_"},
    {"...", "..."},
};

class BotFolderNameTest : public ::testing::TestWithParam<NickCase>
{
};

TEST_P(BotFolderNameTest, OneComponent)
{
    EXPECT_EQ(BotFolderName(QString::fromUtf8(GetParam().Nick)), QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Nicks, BotFolderNameTest, ::testing::ValuesIn(kNicks));

TEST(BotFolderName, NulRemovedAndLengthCut)
{
    // NUL is removed like the separators are, and 400 characters are cut to 255 bytes.
    EXPECT_EQ(BotFolderName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("ab"));
    EXPECT_EQ(BotFolderName(QString(400, QLatin1Char('n'))).toUtf8().size(), 255);
}

struct PathCase
{
    const char* Folder;
    const char* Relative;
    const char* Expected;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.Folder << " + " << c.Relative;
}

// An empty result is expected whenever the joined path would leave the folder or be the folder
// itself. "../dl2/file.avi" resolves to "/home/u/dl2/file.avi", which begins with the text
// "/home/u/dl" yet is refused, so containment is decided by path component, not by string prefix.
// A leading '/' in the relative part does not make it absolute.
const PathCase kPaths[] = {
    {"/home/u/dl", "bot/file.avi", "/home/u/dl/bot/file.avi"},
    {"/home/u/dl/", "bot/file.avi", "/home/u/dl/bot/file.avi"},
    {"/home/u/dl", "./bot//file.avi", "/home/u/dl/bot/file.avi"},
    {"/home/u/dl", "bot/../file.avi", "/home/u/dl/file.avi"},
    {"/home/u/dl", "../file.avi", ""},
    {"/home/u/dl", "bot/../../file.avi", ""},
    {"/home/u/dl", "../dl2/file.avi", ""},
    {"/home/u/dl", "..", ""},
    {"/home/u/dl", ".", ""},
    {"/home/u/dl", "", ""},
    {"", "file.avi", ""},
    {"/", "file.avi", "/file.avi"},
    {"/home/u/dl", "/etc/passwd", "/home/u/dl/etc/passwd"},
};

class PathInFolderTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(PathInFolderTest, StaysInside)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(PathInFolder(QString::fromUtf8(c.Folder), QString::fromUtf8(c.Relative)),
              QString::fromUtf8(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Paths, PathInFolderTest, ::testing::ValuesIn(kPaths));

} // namespace
} // namespace quillon
