/*
 * Checks IniFile. Loading keeps every line, so saving reproduces a hand-edited file byte for byte.
 * Lookups ignore case in section and key names and trim the blanks around keys and values. Writes
 * replace a key in place or add it after the last key of its section, and new sections go at the
 * end after a blank line. Saving goes through a new file that takes the old name, so a failed save
 * leaves the old file and no leftovers, and a file that could not be read is never saved over.
 */
#include "core/inifile.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using quillon::IniFile;
using quillon::test::TempDir;

// A file as a person might leave it: comments, blank lines, an unknown
// section and key, odd spacing, and values full of characters that quoting
// or escaping INI layers would mangle.
const QByteArray kHandEdited = "; written by hand\n"
                               "[settings]\n"
                               "maxtransfers=4\n"
                               "# a comment inside a section\n"
                               "quitmessage=bye = see you, 100% \"really\"  later\n"
                               "  spaced key  =  spaced value  \n"
                               "mysterykey=kept\n"
                               "\n"
                               "[Unknown]\n"
                               "this line has no equals sign\n"
                               "foo=bar\n"
                               "\n"
                               "[ignorelist]\n"
                               "masks=a!*@*,b!c@d\n";

// Each test gets its own temporary folder. LoadText writes settings.ini there and loads it; if
// Load reports an error the test fails, but the object is still returned.
class IniFileTest : public ::testing::Test
{
protected:
    IniFile LoadText(const QByteArray& bytes)
    {
        IniFile ini;
        QString error;
        EXPECT_TRUE(ini.Load(m_dir.write("settings.ini", bytes), &error)) << error.toStdString();
        return ini;
    }

    TempDir m_dir;
};

TEST_F(IniFileTest, SaveKeepsEveryLineByteForByte)
{
    IniFile ini = LoadText(kHandEdited);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(m_dir.read("settings.ini"), kHandEdited);
}

TEST_F(IniFileTest, ValuesAreTakenAsTheyStand)
{
    const IniFile ini = LoadText(kHandEdited);
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    };
    // Names are looked up without regard to case, while values keep inner blanks, quotes, percent
    // signs and further equals signs. Only the first '=' splits a key from its value.
    const Case cases[] = {
        {"settings", "maxtransfers", "4"},
        {"settings", "quitmessage", "bye = see you, 100% \"really\"  later"},
        {"settings", "spaced key", "spaced value"},
        {"SETTINGS", "MaxTransfers", "4"},
        {"unknown", "FOO", "bar"},
        {"ignorelist", "masks", "a!*@*,b!c@d"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> value = ini.Value(c.section, c.key);
        ASSERT_TRUE(value.has_value()) << c.section << "/" << c.key;
        EXPECT_EQ(*value, QString::fromUtf8(c.value)) << c.section << "/" << c.key;
    }
    EXPECT_FALSE(ini.Value("settings", "foo").has_value()); // foo lives in [Unknown] only
    EXPECT_FALSE(ini.Value("settings", "this line has no equals sign").has_value());
    EXPECT_EQ(ini.ReadString("settings", "missing", "dflt"), "dflt");
    // Keys and Sections return names in file order and with the file's spelling, so [Unknown]
    // keeps its capital U, and the line without '=' is not a key.
    EXPECT_EQ(ini.Keys("settings"), QStringList({"maxtransfers", "quitmessage", "spaced key", "mysterykey"}));
    EXPECT_EQ(ini.Sections(), QStringList({"settings", "Unknown", "ignorelist"}));
}

TEST_F(IniFileTest, WritesReplaceInPlaceOrAppendToTheirSection)
{
    IniFile ini = LoadText(kHandEdited);
    ini.WriteString("Settings", "MAXTRANSFERS", "7");         // in place, key keeps its spelling
    ini.WriteString("settings", "newkey", "a=b,c%20\"d\" e"); // after the last key of [settings]
    ini.WriteString("unknown", "foo", "baz");                 // another section, case-insensitive
    ini.WriteString("positions", "left", "200");              // new section at the end
    // DeleteKey reports whether the key was there, so the second call on the same key returns
    // false.
    EXPECT_TRUE(ini.DeleteKey("settings", "MysteryKey"));
    EXPECT_FALSE(ini.DeleteKey("settings", "MysteryKey"));
    ASSERT_TRUE(ini.Save());

    // newkey lands after spaced key, the last key line of [settings], and before the blank line,
    // so the sections stay separated. The new [positions] section gets a blank line before it.
    const QByteArray expected = "; written by hand\n"
                                "[settings]\n"
                                "maxtransfers=7\n"
                                "# a comment inside a section\n"
                                "quitmessage=bye = see you, 100% \"really\"  later\n"
                                "  spaced key  =  spaced value  \n"
                                "newkey=a=b,c%20\"d\" e\n"
                                "\n"
                                "[Unknown]\n"
                                "this line has no equals sign\n"
                                "foo=baz\n"
                                "\n"
                                "[ignorelist]\n"
                                "masks=a!*@*,b!c@d\n"
                                "\n"
                                "[positions]\n"
                                "left=200\n";
    EXPECT_EQ(m_dir.read("settings.ini"), expected);

    // Reloading shows that the appended value reads back unchanged, its extra '=' included.
    IniFile again;
    ASSERT_TRUE(again.Load(ini.Path()));
    EXPECT_EQ(again.Value("settings", "newkey"), QString("a=b,c%20\"d\" e"));
}

TEST_F(IniFileTest, AValueStaysOnOneLine)
{
    IniFile ini = LoadText("[s]\n");
    // CR LF and LF inside a value each become one space, so the value cannot start a new key line:
    // "one\r\ntwo\nthree" is saved as "one two three".
    ini.WriteString("s", "k", "one\r\ntwo\nthree");
    ini.WriteString("s", "after", "x");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(m_dir.read("settings.ini"), "[s]\nk=one two three\nafter=x\n");
}

TEST_F(IniFileTest, ReadsCrLfAndOldCodePagesAndWritesUtf8WithLf)
{
    // One line in UTF-8, one in Windows-1252 ("\xE9" = e acute), CR LF endings.
    IniFile ini = LoadText("[settings]\r\nname=Ren\xC3\xA9\r\nquitmessage=caf\xE9 \x80\r\n");
    // Decoding is decided line by line: the valid UTF-8 line is read as UTF-8, and the other line
    // falls back to the single-byte code page.
    EXPECT_EQ(ini.Value("settings", "name"), QString::fromUtf8("Ren\xC3\xA9"));
    EXPECT_EQ(ini.Value("settings", "quitmessage"), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
    ASSERT_TRUE(ini.Save());
    // The save writes UTF-8 with plain LF endings, even though the file was read with CR LF.
    EXPECT_EQ(m_dir.read("settings.ini"),
              "[settings]\nname=Ren\xC3\xA9\nquitmessage=caf\xC3\xA9 \xE2\x82\xAC\n");
}

TEST_F(IniFileTest, MissingFileIsEmptyAndSaveCreatesIt)
{
    IniFile ini;
    const QString path = m_dir.filePath("ini/settings.ini");
    // A missing file loads as empty and counts as success; Save then creates the missing ini
    // folder.
    ASSERT_TRUE(ini.Load(path));
    EXPECT_TRUE(ini.Sections().isEmpty());
    ini.WriteString("settings", "maxtransfers", "15");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(m_dir.read("ini/settings.ini"), "[settings]\nmaxtransfers=15\n");
}

TEST_F(IniFileTest, UnreadableFileIsAnErrorAndIsNeverSavedOver)
{
    // A folder where the file should be cannot be read, whoever runs the test.
    const QString path = m_dir.filePath("settings.ini");
    ASSERT_TRUE(QDir().mkpath(path));
    IniFile ini;
    QString error;
    EXPECT_FALSE(ini.Load(path, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    ini.WriteString("settings", "maxtransfers", "3");
    // Writes still change the copy in memory, but Save refuses because the load failed, and the
    // folder stays where it is.
    EXPECT_FALSE(ini.Save(&error));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(IniFileTest, SaveReplacesTheFileInsteadOfRewritingIt)
{
    // A hard link still holds the old bytes afterwards: the new text went to a
    // separate file that took the name, so a crash mid-write leaves the old one whole.
    const QByteArray before = "[settings]\nmaxtransfers=4\n";
    IniFile ini = LoadText(before);
    const QString link = m_dir.filePath("link.ini");
    // POSIX ::link returns 0 on success, giving the same file a second name.
    ASSERT_EQ(::link(QFile::encodeName(ini.Path()).constData(), QFile::encodeName(link).constData()), 0);

    ini.WriteString("settings", "maxtransfers", "5");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(m_dir.read("settings.ini"), "[settings]\nmaxtransfers=5\n");
    EXPECT_EQ(m_dir.read("link.ini"), before);
}

using quillon::test::FileSizeLimit;

TEST_F(IniFileTest, FailedSaveLeavesTheOldFile)
{
    const QByteArray before = "[settings]\nmaxtransfers=4\n";
    IniFile ini = LoadText(before);
    // A 4096-character value cannot fit under the 64-byte limit set below, so writing the new file
    // fails.
    ini.WriteString("settings", "quitmessage", QString(4096, QLatin1Char('x')));
    QString error;
    {
        // FileSizeLimit limits file size for its scope. Active() is false where no limit could be
        // set, and the test then stops instead of passing by chance.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(ini.Save(&error));
    }
    // The error names the settings path, not the temporary file.
    EXPECT_TRUE(error.contains(ini.Path())) << error.toStdString();
    EXPECT_EQ(m_dir.read("settings.ini"), before);
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"settings.ini"}));
}

} // namespace

namespace {

// Editors that add a byte-order mark on every save leave several at the start
// of a line; the line still means what it says, before and after a save.
TEST(IniFileBom, RepeatedMarksBeforeASectionHeaderAreIgnored)
{
    quillon::test::TempDir dir;
    // The line x=0 comes before any section. The two marks before [a] must not become part of the
    // header, or x=1 would not be found under "a".
    const QString path = dir.write("bom.ini", "x=0\n\xEF\xBB\xBF\xEF\xBB\xBF[a]\nx=1\n");
    quillon::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.ReadString("a", "x", "missing"), "1");
    ASSERT_TRUE(ini.Save());
    quillon::IniFile again;
    ASSERT_TRUE(again.Load(path));
    // The saved file reads back with the same sections as before the save.
    EXPECT_EQ(again.Sections(), ini.Sections());
    EXPECT_EQ(again.ReadString("a", "x", "missing"), "1");
}

} // namespace
