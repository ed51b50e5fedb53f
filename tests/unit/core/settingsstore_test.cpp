/*
 * Checks SettingsStore, which reads the [settings] section of an INI file into a Settings value.
 * It fills in defaults, corrects some values in memory and some in the file too, and asks or tells
 * the user through a UserPrompt. The fixture makes a home with ini and downloads folders, writes
 * each body under a [settings] header, and reads the file back with IniFile to see what the store
 * changed. DefaultAnswerPrompt records every question and message, and NoPrompt answers every
 * question with No. Further tests cover the nick list, DNS servers, ignore masks, the enciphered
 * proxy password, window positions and passive DCC.
 */
#include "core/inifile.h"
#include "core/settingsstore.h"
#include "core/stringcipher.h"
#include "core/userprompt.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

using quillon::DefaultAnswerPrompt;
using quillon::FirewallType;
using quillon::FirewallWhat;
using quillon::IniFile;
using quillon::Positions;
using quillon::PortRange;
using quillon::Settings;
using quillon::SettingsStore;
using quillon::UserPrompt;
using quillon::test::TempDir;

// Records like DefaultAnswerPrompt but answers every question with No.
class NoPrompt : public DefaultAnswerPrompt
{
public:
    // Calls the base first so the question is still recorded in asked, then overrides the answer.
    bool askYesNo(Kind kind, const QString& text, bool defaultAnswer) override
    {
        DefaultAnswerPrompt::askYesNo(kind, text, defaultAnswer);
        return false;
    }
};

// Compared word for word with the questions the store asks, so any change to the prompt wording
// must be made here too.
const char* const kDownloadQuestion =
    "Default download dir doesn't exist. Would you like to create this dir?";
const char* const kCompletedQuestion =
    "Default completed dir doesn't exist. Would you like to create this dir?";

class SettingsStoreTest : public ::testing::Test
{
protected:
    // MissingKeysTakeTheirDefaults expects the default download dir to be home/downloads/, beside
    // the ini folder made here.
    SettingsStoreTest()
    {
        QDir().mkpath(m_dir.filePath("home/ini"));
        QDir().mkpath(m_dir.filePath("home/downloads"));
    }

    QString SettingsPath() const { return m_dir.filePath("home/ini/settings.ini"); }
    // The store reads DNS servers from resolv.conf in the temporary folder; most tests never
    // create that file.
    SettingsStore Store() const { return SettingsStore(SettingsPath(), m_dir.filePath("resolv.conf")); }

    // Every body goes under a [settings] header written first, so cases list only their key lines.
    void WriteSettings(const QByteArray& body)
    {
        m_dir.write("home/ini/settings.ini", "[settings]\n" + body);
    }
    QByteArray FileBytes() const { return m_dir.read("home/ini/settings.ini"); }

    // Reads the file afresh with IniFile, so it sees what the store wrote to disk rather than what
    // it holds. nullopt means the key is absent.
    std::optional<QString> FileValue(const QString& key, const QString& section = "settings") const
    {
        IniFile ini;
        EXPECT_TRUE(ini.Load(SettingsPath()));
        return ini.Value(section, key);
    }

    // Builds a new store on each call, so each read starts from the file alone.
    Settings Read(const QByteArray& body)
    {
        WriteSettings(body);
        SettingsStore store = Store();
        return store.ReadSettings(m_prompt).settings;
    }

    TempDir m_dir;
    // Its questions take their default answer, which the folder tests show creates the folder.
    DefaultAnswerPrompt m_prompt;
};

TEST_F(SettingsStoreTest, FirstStartWritesTheFirstStartValues)
{
    SettingsStore store = Store();
    ASSERT_FALSE(QFileInfo::exists(SettingsPath()));
    const QString downloads = m_dir.filePath("home/downloads");
    QString error;
    // The download folder is passed without a slash; the file must get it with a trailing slash.
    ASSERT_TRUE(store.WriteDefaultSettings(downloads, &error)) << error.toStdString();

    const std::pair<const char*, QString> expected[] = {
        {"name", "your_name"},       {"email", "your_email"},      {"downloaddir", downloads + "/"},
        {"completeddir", ""},        {"maxtransfers", "15"},       {"maxretries", "999"},
        {"timeout1", "180"},         {"timeout3", "240"},          {"retrydelay1", "30"},
        {"retrydelay4", "30"},       {"maxbandwidthenabled", "0"}, {"maxbandwidth", "12"},
        {"rollbackenabled", "1"},    {"rollbackbytes", "8192"},    {"allowprivatemessages", "0"},
        {"showpingpong", "0"},       {"identenabled", "0"},        {"identsystem", "UNIX"},
        {"identname", "ident_name"}, {"identport", "113"},         {"color1", "255"},
        {"color2", "7463168"},       {"color6", "16777215"},       {"minimizetotray", "1"},
        {"fastaddirclinks", "1"},    {"firststart", "1"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(FileValue(key), value) << key;
    // Keys the first start must not write, so that reading them falls back to their defaults.
    for (const char* absent : {"nicks", "cipherpassphrase", "firewallpass", "dnsservers", "secondstart"})
        EXPECT_FALSE(FileValue(absent).has_value()) << absent;

    // Reading them back corrects the first-start retry delays at once.
    const Settings s = store.ReadSettings(m_prompt).settings;
    EXPECT_EQ(s.maxtransfers, 15);
    EXPECT_EQ(s.name, "your_name");
    EXPECT_EQ(s.color[1], "7463168");
    EXPECT_EQ(s.downloaddir, downloads + "/");
    EXPECT_TRUE(s.fastaddirclinks);
    // The file holds 30 for retrydelay1 and retrydelay4, and values below 150 are raised to 150.
    // retrydelay2, absent from the expected list above, reads 150 in the file afterwards, so the
    // raised values are written back.
    EXPECT_EQ(s.retrydelay, (std::array<int, 4>{150, 150, 150, 150}));
    EXPECT_EQ(FileValue("retrydelay2"), "150");
    // No folder question is asked, because the download folder exists and completeddir is empty.
    EXPECT_TRUE(m_prompt.asked.isEmpty());
}

TEST_F(SettingsStoreTest, MissingKeysTakeTheirDefaults)
{
    const Settings s = Read("");
    // A default-constructed Settings supplies the expected arrays, so this test follows any change
    // to those defaults.
    const Settings d;
    EXPECT_EQ(s.maxtransfers, 2);
    EXPECT_EQ(s.maxretries, 999);
    // timeout3 defaults to 240 and the other three to 180.
    EXPECT_EQ(s.timeout, (std::array<int, 4>{180, 180, 240, 180}));
    EXPECT_EQ(s.retrydelay, d.retrydelay);
    EXPECT_EQ(s.color, d.color);
    EXPECT_EQ(s.color[1], "973905");
    EXPECT_EQ(s.timestampsformat, "[hh:mm]");
    EXPECT_EQ(s.identport, "113");
    EXPECT_EQ(s.firewallport, 1080);
    EXPECT_TRUE(s.rememberpos);
    EXPECT_TRUE(s.disableac);
    EXPECT_FALSE(s.colrecord);
    EXPECT_TRUE(s.colscore2);
    EXPECT_EQ(s.actioninterval, (std::array<int, 4>{30, 60, 30, 60}));
    EXPECT_EQ(s.requestdelay, 5);
    EXPECT_EQ(s.channelaction, (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(s.defaultloadonstartup, "tarvik.xml");
    EXPECT_EQ(s.cipherpassphrase, quillon::DefaultCipherPassphrase());
    EXPECT_EQ(s.downloaddir, m_dir.filePath("home/downloads/"));
    // A read with every key missing writes nothing; the defaults stay in memory only.
    EXPECT_EQ(FileBytes(), "[settings]\n");
}

// One key of the file, what the client uses, and what the file holds afterwards.
struct CorrectionCase
{
    // One key=value line, written under [settings].
    const char* line;
    // Picks out of the Settings read the field that the line may correct.
    std::function<int(const Settings&)> field;
    int inMemory;
    const char* key;
    // What FileValue must return afterwards; it equals the line's own value when the correction
    // holds for the run only.
    const char* inFile;
};

class SettingsCorrection : public SettingsStoreTest, public ::testing::WithParamInterface<CorrectionCase>
{
};

TEST_P(SettingsCorrection, IsAppliedInMemoryAndInTheFileWhereDue)
{
    const CorrectionCase& c = GetParam();
    const Settings s = Read(QByteArray(c.line) + "\n");
    EXPECT_EQ(c.field(s), c.inMemory) << c.line;
    EXPECT_EQ(FileValue(c.key), QString(c.inFile)) << c.line;
}

// Timeouts below 1 become 60 in memory and in the file, and retry delays below 150 become 150 in
// both. requestdelay and actioninterval are clamped for the run only, and the file keeps its text:
// actioninterval2=500 is used as 300 but still reads 500 from the file. actioninterval1 and 2 are
// raised to at least 1, while 3 and 4 fall back to their defaults of 30 and 60 when 0.
INSTANTIATE_TEST_SUITE_P(
    Corrections, SettingsCorrection,
    ::testing::Values(
        CorrectionCase{"timeout2=0", [](const Settings& s) { return s.timeout[1]; }, 60, "timeout2", "60"},
        CorrectionCase{"timeout4=-5", [](const Settings& s) { return s.timeout[3]; }, 60, "timeout4", "60"},
        CorrectionCase{"timeout1=1", [](const Settings& s) { return s.timeout[0]; }, 1, "timeout1", "1"},
        CorrectionCase{"retrydelay3=30", [](const Settings& s) { return s.retrydelay[2]; }, 150,
                       "retrydelay3", "150"},
        CorrectionCase{"retrydelay1=149", [](const Settings& s) { return s.retrydelay[0]; }, 150,
                       "retrydelay1", "150"},
        CorrectionCase{"retrydelay4=151", [](const Settings& s) { return s.retrydelay[3]; }, 151,
                       "retrydelay4", "151"},
        // The pause before a request: 0 to 300 seconds, corrected for the run only.
        CorrectionCase{"requestdelay=0", [](const Settings& s) { return s.requestdelay; }, 0, "requestdelay", "0"},
        CorrectionCase{"requestdelay=300", [](const Settings& s) { return s.requestdelay; }, 300, "requestdelay",
                       "300"},
        CorrectionCase{"requestdelay=301", [](const Settings& s) { return s.requestdelay; }, 300, "requestdelay",
                       "301"},
        CorrectionCase{"requestdelay=-2", [](const Settings& s) { return s.requestdelay; }, 0, "requestdelay",
                       "-2"},
        // The clean-up intervals are corrected for the run only.
        CorrectionCase{"actioninterval3=0", [](const Settings& s) { return s.actioninterval[2]; }, 30,
                       "actioninterval3", "0"},
        CorrectionCase{"actioninterval4=0", [](const Settings& s) { return s.actioninterval[3]; }, 60,
                       "actioninterval4", "0"},
        // An empty-channel age of 0 would make every channel just joined empty.
        CorrectionCase{"actioninterval1=0", [](const Settings& s) { return s.actioninterval[0]; }, 1,
                       "actioninterval1", "0"},
        CorrectionCase{"actioninterval2=-3", [](const Settings& s) { return s.actioninterval[1]; }, 1,
                       "actioninterval2", "-3"},
        CorrectionCase{"actioninterval2=500", [](const Settings& s) { return s.actioninterval[1]; }, 300,
                       "actioninterval2", "500"},
        CorrectionCase{"actioninterval3=301", [](const Settings& s) { return s.actioninterval[2]; }, 300,
                       "actioninterval3", "301"},
        CorrectionCase{"actioninterval1=300", [](const Settings& s) { return s.actioninterval[0]; }, 300,
                       "actioninterval1", "300"}));

TEST_F(SettingsStoreTest, FirewallValuesMapToTheirModes)
{
    // Unknown values fall back to Socks4, as 7 and 0 show.
    const std::pair<const char*, FirewallType> types[] = {
        {"1", FirewallType::Socks4}, {"2", FirewallType::Socks5}, {"3", FirewallType::Http},
        {"7", FirewallType::Socks4}, {"0", FirewallType::Socks4},
    };
    for (const auto& [value, expected] : types)
        EXPECT_EQ(Read(QByteArray("firewalltype=") + value + "\n").firewalltype, expected) << value;

    // Values 1 to 4 map in order; 5 and -1 both give None.
    const std::pair<const char*, FirewallWhat> whats[] = {
        {"1", FirewallWhat::None}, {"2", FirewallWhat::Dcc},  {"3", FirewallWhat::Server},
        {"4", FirewallWhat::Both}, {"5", FirewallWhat::None}, {"-1", FirewallWhat::None},
    };
    for (const auto& [value, expected] : whats)
        EXPECT_EQ(Read(QByteArray("firewallwhat=") + value + "\n").firewallwhat, expected) << value;
}

TEST_F(SettingsStoreTest, KeysOfOlderVersionsAreRemovedAndTheRestKept)
{
    // Each key is written with the value 1. All must be gone after a read, while the comment,
    // maxtransfers and the unknown mykey stay in their order.
    const char* const upgradeKeys[] = {"dnsserver",
                                       "download_file",
                                       "download_file_exists",
                                       "download_file_default",
                                       "download_file_exists_default",
                                       "proxy",
                                       "proxyusername",
                                       "proxypassword",
                                       "displaycutoff",
                                       "autoaddtofavorite",
                                       "fastclose"};
    QByteArray body = "; my settings\nmaxtransfers=3\n";
    for (const char* key : upgradeKeys)
        body += QByteArray(key) + "=1\n";
    body += "mykey=keep me\n";
    const Settings s = Read(body);

    EXPECT_EQ(s.maxtransfers, 3);
    for (const char* key : upgradeKeys)
        EXPECT_FALSE(FileValue(key).has_value()) << key;
    EXPECT_EQ(FileBytes(), "[settings]\n; my settings\nmaxtransfers=3\nmykey=keep me\n");
}

TEST_F(SettingsStoreTest, NetworkListFileFallsBackToTheDefault)
{
    m_dir.write("home/ini/mine.xml", "<root/>");
    // mine.xml exists in the ini folder. gone.xml does not exist, and an empty value counts as
    // unset, so both give the default name.
    const std::pair<QByteArray, QString> cases[] = {
        {"", "tarvik.xml"},
        {"defaultloadonstartup=\n", "tarvik.xml"},
        {"defaultloadonstartup=gone.xml\n", "tarvik.xml"},
        {"defaultloadonstartup=mine.xml\n", "mine.xml"},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(Read(body).defaultloadonstartup, expected) << body.constData();
        // The name the user chose stays in the file.
        EXPECT_EQ(FileBytes(), "[settings]\n" + body);
    }
}

TEST_F(SettingsStoreTest, RequestDelayOutOfRangeIsReportedWithTheValueUsed)
{
    // 900 is out of range, so the run uses 300. Exactly one warning is expected, giving the key,
    // the value read and the value used.
    WriteSettings("requestdelay=900\n");
    SettingsStore store = Store();
    const quillon::SettingsReadResult read = store.ReadSettings(m_prompt);
    EXPECT_EQ(read.settings.requestdelay, 300);
    ASSERT_EQ(read.warnings.size(), 1) << read.warnings.join('\n').toStdString();
    EXPECT_TRUE(read.warnings[0].contains(QStringLiteral("\"requestdelay\" has the value 900, outside 0 to 300 "
                                                         "seconds; using 300 instead.")))
        << read.warnings[0].toStdString();
}

TEST_F(SettingsStoreTest, ValueThatIsNotANumberTakesItsDefaultAndIsReported)
{
    // allowprivatemessages=5 is a number and raises no warning, and an empty retrydelay1 counts as
    // missing. So only maxtransfers, rememberpos and timeout2 are reported.
    const QByteArray body = "maxtransfers=abc\n"
                            "maxretries=5\n"
                            "rememberpos=yes\n"
                            "allowprivatemessages=5\n"
                            "timeout2=soon\n"
                            "retrydelay1=\n";
    WriteSettings(body);
    const QByteArray before = FileBytes();
    SettingsStore store = Store();
    const quillon::SettingsReadResult read = store.ReadSettings(m_prompt);

    EXPECT_EQ(read.settings.maxtransfers, 2);
    EXPECT_EQ(read.settings.maxretries, 5);
    EXPECT_TRUE(read.settings.rememberpos);
    EXPECT_TRUE(read.settings.allowprivatemessages); // any number but 0 is true
    EXPECT_EQ(read.settings.timeout[1], 180);
    EXPECT_EQ(read.settings.retrydelay[0], 150); // empty: as if missing, no message

    ASSERT_EQ(read.warnings.size(), 3) << read.warnings.join('\n').toStdString();
    // Warnings show the path with the platform's separators.
    const QString nativePath = QDir::toNativeSeparators(SettingsPath());
    const std::tuple<const char*, const char*, const char*> reported[] = {
        {"\"maxtransfers\"", "\"abc\"", "using 2 "},
        {"\"rememberpos\"", "\"yes\"", "using 1 "},
        {"\"timeout2\"", "\"soon\"", "using 180 "},
    };
    for (const auto& [key, value, used] : reported) {
        const QStringList matching = read.warnings.filter(key);
        ASSERT_EQ(matching.size(), 1) << key;
        const QString& warning = matching[0];
        EXPECT_TRUE(warning.contains(nativePath)) << warning.toStdString();
        EXPECT_TRUE(warning.contains(value)) << warning.toStdString();
        EXPECT_TRUE(warning.contains(used)) << warning.toStdString();
    }
    // Reporting a bad value leaves the file byte for byte as it was.
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(SettingsStoreTest, UnreadableFileGivesDefaultsAndAWarningAndStaysAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(SettingsPath())); // a folder cannot be read as a file
    SettingsStore store = Store();
    const quillon::SettingsReadResult read = store.ReadSettings(m_prompt);
    EXPECT_EQ(read.settings.maxtransfers, 2);
    ASSERT_FALSE(read.warnings.isEmpty());
    EXPECT_TRUE(read.warnings[0].contains(SettingsPath())) << read.warnings[0].toStdString();
    // Writes are refused as well, so the folder is never replaced by a file.
    EXPECT_FALSE(store.WriteInt("maxtransfers", 5));
    EXPECT_TRUE(QFileInfo(SettingsPath()).isDir());
}

TEST_F(SettingsStoreTest, OversizedFileIsRefusedWithDefaultsAndNeverRewritten)
{
    // Values that would be read, corrected and written back from a file of
    // sane size, then a hand-made mess of comments past the size limit.
    QByteArray body = "maxtransfers=7\ntimeout2=0\nnick=alpha\nproxy=old\n";
    // Each filler line is 1024 bytes: "; ", 1021 x's and a newline. The loop stops as soon as the
    // body passes 5 MiB.
    const QByteArray filler = "; " + QByteArray(1021, 'x') + "\n";
    while (body.size() <= 5 * 1024 * 1024)
        body += filler;
    WriteSettings(body);
    const QByteArray before = FileBytes();

    SettingsStore store = Store();
    const quillon::SettingsReadResult read = store.ReadSettings(m_prompt);
    // None of the values at the top is used: maxtransfers stays 2 and timeout2 is not corrected.
    EXPECT_EQ(read.settings.maxtransfers, 2);
    EXPECT_EQ(read.settings.timeout[1], 180);
    ASSERT_FALSE(read.warnings.isEmpty());
    EXPECT_TRUE(read.warnings[0].contains(SettingsPath())) << read.warnings[0].toStdString();
    EXPECT_TRUE(read.warnings[0].contains("MiB")) << read.warnings[0].toStdString();
    EXPECT_TRUE(read.warnings[0].contains("default settings")) << read.warnings[0].toStdString();

    // The nick reader, the ignore-list writer and the single-key writer all leave the refused file
    // alone. The nick list falls back to your_nick without merging nick=alpha.
    EXPECT_EQ(store.ReadNickList(), QStringList{"your_nick"});
    EXPECT_FALSE(store.AddToIgnoreList("*!*@leech.example.org"));
    EXPECT_FALSE(store.WriteInt("maxtransfers", 5));
    EXPECT_TRUE(FileBytes() == before) << "the file was rewritten";
}

struct NickCase
{
    const char* name;
    const char* body;
    // What nicks holds in the file afterwards; nullopt means the key is absent.
    std::optional<QString> nicksInFile;
    QStringList list;
};

class NickListMerge : public SettingsStoreTest, public ::testing::WithParamInterface<NickCase>
{
};

// Every case also expects nick and altnick to be gone and the unrelated name key to stay.
TEST_P(NickListMerge, MergesTheOldKeysIntoNicks)
{
    WriteSettings(GetParam().body);
    SettingsStore store = Store();
    EXPECT_EQ(store.ReadNickList(), GetParam().list);
    EXPECT_EQ(FileValue("nicks"), GetParam().nicksInFile);
    EXPECT_FALSE(FileValue("nick").has_value());
    EXPECT_FALSE(FileValue("altnick").has_value());
    EXPECT_EQ(FileValue("name"), QString("kept"));
}

// When nick or altnick is non-empty, their non-empty values, in that order, replace nicks; when
// both are empty, nicks is left alone. Values are split on commas only, so "b:away text" stays one
// entry. An empty or absent list reads as your_nick.
INSTANTIATE_TEST_SUITE_P(
    NickKeys, NickListMerge,
    ::testing::Values(
        NickCase{"BothOldKeys", "nick=alpha\naltnick=beta\nname=kept\n", "alpha,beta", {"alpha", "beta"}},
        NickCase{"OnlyAltnick", "altnick=beta\nname=kept\n", "beta", {"beta"}},
        NickCase{"OnlyNickReplacesNicks", "nicks=x,y\nnick=alpha\nname=kept\n", "alpha", {"alpha"}},
        NickCase{"BothEmptyLeaveNicks", "nicks=x,y\nnick=\naltnick=\nname=kept\n", "x,y", {"x", "y"}},
        NickCase{"BothEmptyNoNicks", "nick=\naltnick=\nname=kept\n", std::nullopt, {"your_nick"}},
        NickCase{"NoOldKeys", "nicks=a,b:away text\nname=kept\n", "a,b:away text", {"a", "b:away text"}},
        NickCase{"EmptyNicks", "nicks=\nname=kept\n", "", {"your_nick"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DnsCase
{
    const char* name;
    const char* body;
    const char* resolvConf; // nullptr: no such file
    QStringList expected;
};

class DnsServerList : public SettingsStoreTest, public ::testing::WithParamInterface<DnsCase>
{
};

TEST_P(DnsServerList, UsesTheSettingThenTheSystemThenLocalhost)
{
    WriteSettings(GetParam().body);
    // resolv.conf is written only when the case has one, so a null entry checks the case of a
    // missing file.
    if (GetParam().resolvConf) m_dir.write("resolv.conf", GetParam().resolvConf);
    SettingsStore store = Store();
    EXPECT_EQ(store.ReadDNSServerList(), GetParam().expected);
}

// The setting is split on commas and blanks. The nameserver lines of resolv.conf, IPv6 included,
// are used when the setting is empty or absent, and other lines such as search are skipped. When
// nothing is found, the list is 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Sources, DnsServerList,
    ::testing::Values(DnsCase{"FromSettings",
                              "dnsservers=1.1.1.1,8.8.8.8\n",
                              "nameserver 10.0.0.1\n",
                              {"1.1.1.1", "8.8.8.8"}},
                      DnsCase{"SettingWithBlanks",
                              "dnsservers=1.1.1.1, 8.8.8.8 9.9.9.9\n",
                              nullptr,
                              {"1.1.1.1", "8.8.8.8", "9.9.9.9"}},
                      DnsCase{"DetectedWhenEmpty",
                              "dnsservers=\n",
                              "nameserver 10.0.0.1\nnameserver fd00::53\n",
                              {"10.0.0.1", "fd00::53"}},
                      DnsCase{"LocalhostWhenNothingDetected", "", "search lan\n", {"127.0.0.1"}},
                      DnsCase{"LocalhostWithoutResolvConf", "", nullptr, {"127.0.0.1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// "Redetect DNS servers" asks the system whatever the setting holds.
TEST_F(SettingsStoreTest, RedetectionIgnoresTheSettingAndFallsBackToLocalhost)
{
    WriteSettings("dnsservers=1.1.1.1\n");
    // No resolv.conf exists yet, so detection gives localhost even though the setting names
    // 1.1.1.1.
    EXPECT_EQ(Store().DetectDNSServerList(), QStringList{"127.0.0.1"});
    m_dir.write("resolv.conf", "nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    EXPECT_EQ(Store().DetectDNSServerList(), QStringList({"10.0.0.1", "10.0.0.2"}));
}

TEST_F(SettingsStoreTest, IgnoreListAddsAndRemovesMasksCaseInsensitively)
{
    m_dir.write("home/ini/settings.ini", "[settings]\nmaxtransfers=3\n");
    SettingsStore store = Store();
    EXPECT_TRUE(store.ReadIgnoreList().isEmpty());

    EXPECT_TRUE(store.AddToIgnoreList("Bot!*@*"));
    // A mask that differs only in case counts as present and is not added again. Empty masks and
    // masks with a comma are refused, since the list is stored as one comma-separated value.
    EXPECT_FALSE(store.AddToIgnoreList("bot!*@*"));
    EXPECT_TRUE(store.AddToIgnoreList("other!x@y.example"));
    EXPECT_FALSE(store.AddToIgnoreList(""));
    EXPECT_FALSE(store.AddToIgnoreList("a!b@c,d"));
    EXPECT_EQ(FileValue("masks", "ignorelist"), QString("Bot!*@*,other!x@y.example"));
    EXPECT_EQ(store.ReadIgnoreList(), QStringList({"Bot!*@*", "other!x@y.example"}));

    // Removal also ignores case: BOT!*@* removes the stored Bot!*@*, and a second removal finds
    // nothing.
    EXPECT_TRUE(store.RemoveFromIgnoreList("BOT!*@*"));
    EXPECT_FALSE(store.RemoveFromIgnoreList("bot!*@*"));
    EXPECT_EQ(store.ReadIgnoreList(), QStringList({"other!x@y.example"}));
    // The ignorelist section stays with its last mask and sits after a blank line at the end of
    // the file.
    EXPECT_EQ(FileBytes(), "[settings]\nmaxtransfers=3\n\n[ignorelist]\nmasks=other!x@y.example\n");
}

TEST_F(SettingsStoreTest, DownloadFolderIsCreatedWithItsCaseOnYes)
{
    const QString folder = m_dir.filePath("Media/My Downloads");
    // The folder's mixed case must survive its creation, and the stored dir gets a trailing slash.
    const Settings s = Read("downloaddir=" + folder.toUtf8() + "\n");
    EXPECT_EQ(m_prompt.asked, QStringList({kDownloadQuestion}));
    EXPECT_TRUE(m_prompt.told.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(s.downloaddir, folder + "/");
}

TEST_F(SettingsStoreTest, FoldersAreLeftAloneOnNo)
{
    NoPrompt no;
    // Both folders are missing, so both questions are asked in that order, and No creates neither.
    // The dir is still used, with its trailing slash.
    WriteSettings("downloaddir=" + m_dir.filePath("dl").toUtf8() +
                  "\ncompleteddir=" + m_dir.filePath("Done").toUtf8() + "\n");
    SettingsStore store = Store();
    const Settings s = store.ReadSettings(no).settings;
    EXPECT_EQ(no.asked, QStringList({kDownloadQuestion, kCompletedQuestion}));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("dl")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("Done")));
    EXPECT_EQ(s.completeddir, m_dir.filePath("Done/"));
}

TEST_F(SettingsStoreTest, FolderThatCannotBeCreatedIsReported)
{
    m_dir.write("plainfile", "x");
    // The parent is a plain file, so creating the folder fails after the default answer agreed,
    // and exactly one message is told.
    const Settings s = Read("completeddir=" + m_dir.filePath("plainfile/done").toUtf8() + "\n");
    EXPECT_EQ(m_prompt.asked, QStringList({kCompletedQuestion}));
    EXPECT_EQ(m_prompt.told, QStringList({"Problems during creating dir."}));
}

TEST_F(SettingsStoreTest, MissingSoundFilesAreReported)
{
    const QString present = m_dir.write("ding.wav", "RIFF");
    const QString missing = m_dir.filePath("gone.wav");
    // Each tuple holds the sound on error, the sound on completion and the messages expected;
    // empty names are not checked.
    const std::tuple<QString, QString, QStringList> cases[] = {
        {"", "", {}},
        {present, present, {}},
        {missing, present, {"Filename of sound on error doesn't exist."}},
        {missing,
         missing,
         {"Filename of sound on error doesn't exist.", "Filename of sound on completion doesn't exist."}},
    };
    for (const auto& [onError, onCompletion, told] : cases) {
        DefaultAnswerPrompt prompt;
        WriteSettings("soundonerror=" + onError.toUtf8() + "\nsoundoncompletion=" + onCompletion.toUtf8() +
                      "\n");
        SettingsStore store = Store();
        const Settings s = store.ReadSettings(prompt).settings;
        EXPECT_EQ(prompt.told, told);
        // A missing sound file is reported, but its name is still kept in the settings.
        EXPECT_EQ(s.soundonerror, onError);
    }
}

TEST_F(SettingsStoreTest, ProxyPasswordIsStoredOnlyEnciphered)
{
    WriteSettings("firewallhost=proxy.example\n");
    SettingsStore store = Store();
    // With no passphrase in the file, only the value EncryptNickServPass gives under the default
    // passphrase is stored; blanks, '%' and '=' in the password must survive the round trip.
    ASSERT_TRUE(store.WriteFirewallPass("s3cret pass%="));
    EXPECT_FALSE(FileBytes().contains("s3cret"));
    EXPECT_EQ(FileValue("firewallpass"),
              quillon::EncryptNickServPass("s3cret pass%=", quillon::DefaultCipherPassphrase()));

    const Settings s = store.ReadSettings(m_prompt).settings;
    EXPECT_EQ(s.firewallpass, "s3cret pass%=");
    EXPECT_EQ(s.firewallhost, "proxy.example");
}

TEST_F(SettingsStoreTest, ProxyPasswordUsesThePassphraseSetting)
{
    // A passphrase set in the file replaces the default for both enciphering and reading back.
    const QString passphrase = "0123456789abcdef0123456789ABCDEF";
    WriteSettings("cipherpassphrase=" + passphrase.toUtf8() + "\n");
    SettingsStore store = Store();
    ASSERT_TRUE(store.WriteFirewallPass("pw"));
    EXPECT_EQ(FileValue("firewallpass"), quillon::EncryptNickServPass("pw", passphrase));
    EXPECT_NE(FileValue("firewallpass"),
              quillon::EncryptNickServPass("pw", quillon::DefaultCipherPassphrase()));

    const Settings s = store.ReadSettings(m_prompt).settings;
    EXPECT_EQ(s.cipherpassphrase, passphrase);
    EXPECT_EQ(s.firewallpass, "pw");
}

TEST_F(SettingsStoreTest, ProxyPasswordInClearIsKeptAndEnciphered)
{
    // The clear-text value is used as the password for this run and written back enciphered.
    const Settings s = Read("firewallpass=hunter2!\n");
    EXPECT_EQ(s.firewallpass, "hunter2!");
    EXPECT_FALSE(FileBytes().contains("hunter2"));
    EXPECT_EQ(FileValue("firewallpass"),
              quillon::EncryptNickServPass("hunter2!", quillon::DefaultCipherPassphrase()));

    // The next start reads the enciphered value as the same password.
    SettingsStore store = Store();
    EXPECT_EQ(store.ReadSettings(m_prompt).settings.firewallpass, "hunter2!");
}

TEST_F(SettingsStoreTest, SingleKeyWritersChangeOnlyTheirKey)
{
    m_dir.write("home/ini/settings.ini", "; mine\n[settings]\nrememberpos=1\nmaxtransfers=3\n[other]\nx=y\n");
    SettingsStore store = Store();
    // Each writer changes only its own line. The new quitmessage goes after maxtransfers, the last
    // key of [settings], and before [other]; the comment above the section stays.
    ASSERT_TRUE(store.WriteBool("rememberpos", false));
    ASSERT_TRUE(store.WriteInt("maxtransfers", 9));
    ASSERT_TRUE(store.WriteString("quitmessage", "bye, all 100% \"done\""));
    EXPECT_EQ(FileBytes(), "; mine\n[settings]\nrememberpos=0\nmaxtransfers=9\nquitmessage=bye, all 100% "
                           "\"done\"\n[other]\nx=y\n");
    const Settings s = store.ReadSettings(m_prompt).settings;
    EXPECT_FALSE(s.rememberpos);
    EXPECT_EQ(s.quitmessage, "bye, all 100% \"done\"");
}

TEST_F(SettingsStoreTest, PositionsRoundTripAndBadValuesTakeDefaults)
{
    // mftop=x is not a number, so it takes its default and raises a warning naming the key and
    // [positions]. queuecolumn3=99 and plcolumnp10=2 are taken as written.
    m_dir.write("home/ini/settings.ini", "[positions]\nmftop=x\nqueuecolumn3=99\nplcolumnp10=2\n");
    SettingsStore store = Store();
    QStringList warnings;
    Positions p = store.ReadPositions(&warnings);
    const Positions d;
    EXPECT_EQ(p.mftop, 56);
    EXPECT_EQ(p.queuecolumn[3], 99);
    EXPECT_EQ(p.plcolumnp[10], 2);
    EXPECT_EQ(p.xdcccolumn, d.xdcccolumn);
    // dockpos3 is absent from the file and takes 10000.
    EXPECT_EQ(p.dockpos3, 10000);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("\"mftop\"") && warnings[0].contains("[positions]"));

    p.mftop = 12;
    // 14 queue column orders and 11 rlcolumnp entries, written in reverse so that a swapped index
    // would show.
    p.queuecolumnp = {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    p.xdcccolumn[5] = 77;
    p.pfws = 1;
    p.rlcolumn[2] = 300;
    p.rlcolumnp = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_TRUE(store.WritePositions(p));
    // Each array element gets its own key, made of the field name and an index counted from 0.
    EXPECT_EQ(FileValue("rlcolumn2", "positions"), QString("300"));
    EXPECT_EQ(FileValue("rlcolumnp0", "positions"), QString("10"));
    EXPECT_EQ(FileValue("queuecolumnp0", "positions"), QString("13"));
    warnings.clear();
    const Positions back = store.ReadPositions(&warnings);
    // A round trip of values the store wrote itself raises no warning.
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(back.mftop, 12);
    EXPECT_EQ(back.queuecolumn, p.queuecolumn);
    EXPECT_EQ(back.queuecolumnp, p.queuecolumnp);
    EXPECT_EQ(back.xdcccolumn, p.xdcccolumn);
    EXPECT_EQ(back.plcolumnp, p.plcolumnp);
    EXPECT_EQ(back.pfws, 1);
    EXPECT_EQ(back.rlcolumn, p.rlcolumn);
    EXPECT_EQ(back.rlcolumnp, p.rlcolumnp);
}

} // namespace

// Passive DCC: the listening ports and the announced address. Bad text keeps
// the default and says so; numbers outside the usable ports are clamped.
struct PassiveSettingCase
{
    // Lines for the [settings] section; empty means the defaults.
    const char* lines;
    PortRange range;
    const char* address;
    // A part of the one warning expected; empty: none.
    const char* warning;
};

class PassiveDccSettings : public SettingsStoreTest, public ::testing::WithParamInterface<PassiveSettingCase>
{
};

TEST_P(PassiveDccSettings, AreValidatedAndClamped)
{
    const PassiveSettingCase& c = GetParam();
    WriteSettings(c.lines);
    SettingsStore store = Store();
    const quillon::SettingsReadResult read = store.ReadSettings(m_prompt);
    EXPECT_EQ(read.settings.dccportrange.first, c.range.first) << c.lines;
    EXPECT_EQ(read.settings.dccportrange.last, c.range.last) << c.lines;
    EXPECT_EQ(read.settings.dccaddress, QString::fromLatin1(c.address)) << c.lines;
    // An empty warning part means the read must report nothing at all.
    if (*c.warning) {
        ASSERT_EQ(read.warnings.size(), 1) << read.warnings.join('\n').toStdString();
        EXPECT_TRUE(read.warnings[0].contains(QString::fromLatin1(c.warning))) << read.warnings[0].toStdString();
    } else {
        EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
    }
}

// The defaults are 49152-49200 and no address. A reversed range is swapped, a single port gives
// equal ends, blanks around the numbers are allowed, and the ends are clamped to 1024 and 65535
// without a warning. Text that is not one or two numbers, or an address that is neither IPv4 nor
// IPv6, keeps the default and gives one warning.
INSTANTIATE_TEST_SUITE_P(
    Values, PassiveDccSettings,
    ::testing::Values(
        PassiveSettingCase{"", {49152, 49200}, "", ""},
        PassiveSettingCase{"dccportrange=50000-50010\n", {50000, 50010}, "", ""},
        PassiveSettingCase{"dccportrange= 6000 - 5990 \n", {5990, 6000}, "", ""},
        PassiveSettingCase{"dccportrange=7000\n", {7000, 7000}, "", ""},
        PassiveSettingCase{"dccportrange=80-2000\n", {1024, 2000}, "", ""},
        PassiveSettingCase{"dccportrange=60000-99999\n", {60000, 65535}, "", ""},
        PassiveSettingCase{"dccportrange=many\n", {49152, 49200},
                           "", "\"dccportrange\" has the value \"many\", which is not a port range"},
        PassiveSettingCase{"dccportrange=1-2-3\n", {49152, 49200}, "", "using 49152-49200 instead"},
        PassiveSettingCase{"dccaddress=203.0.113.7\n", {49152, 49200}, "203.0.113.7", ""},
        PassiveSettingCase{"dccaddress=2001:db8::7\n", {49152, 49200}, "2001:db8::7", ""},
        PassiveSettingCase{"dccaddress=router.example\n", {49152, 49200}, "",
                           "\"dccaddress\" has the value \"router.example\", which is not an IP address"}));
