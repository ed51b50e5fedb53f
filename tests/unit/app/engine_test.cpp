/*
 * Starts a real Engine on a home folder inside a TempDir, answering its prompts with
 * DefaultAnswerPrompt. Each test checks what a first start or a prepared settings file produces:
 * the created folders, the default settings file, the banner lines, the switches, the caption, the
 * debug log and the ignore list's mask matching. The fixture connects messageLogged before Start
 * so that every banner line is captured.
 */
#include "app/engine.h"
#include "irc/ignorelist.h"

#include "common/trace.h"
#include "core/userprompt.h"
#include "support/tempdir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using quillon::DataHome;
using quillon::DefaultAnswerPrompt;
using quillon::Engine;

namespace {

class EngineStart : public ::testing::Test
{
protected:
    // The home is a subfolder that does not yet exist, so Start itself must create it.
    DataHome Home() const { return DataHome(m_dir.filePath("home")); }

    // Starts an engine on the home, collecting the message log.
    std::unique_ptr<Engine> StartEngine()
    {
        auto engine = std::make_unique<Engine>(Home(), m_prompt);
        QObject::connect(engine.get(), &Engine::messageLogged, [this](const QString& line) { m_log.append(line); });
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a helper that returns a
        // value.
        EXPECT_TRUE(engine->Start());
        return engine;
    }

    quillon::test::TempDir m_dir;
    DefaultAnswerPrompt m_prompt;
    QStringList m_log;
};

TEST_F(EngineStart, FirstStartMakesFoldersDefaultSettingsAndBanner)
{
    auto engine = StartEngine();
    for (const char* sub : {"ini", "logs", "qvl", "downloads"})
        EXPECT_TRUE(QFileInfo(Home().Folder(sub)).isDir()) << sub;

    // A first start writes a settings file with defaults, and the test expects maxtransfers=15
    // among them.
    const QByteArray settings = m_dir.read("home/ini/settings.ini");
    EXPECT_TRUE(settings.contains("maxtransfers=15")) << settings.constData();

    ASSERT_GE(m_log.size(), 3);
    EXPECT_EQ(m_log[0], "[QUILLON v2.2.0.0 (20/02/2005)]");
    // The banner's second line is a rule of exactly 81 '=' characters.
    EXPECT_EQ(m_log[1], QString(81, '='));
    EXPECT_EQ(m_log[2], "** Automatic queue backup file : " + engine->BackupFileName());
    EXPECT_TRUE(engine->BackupFileName().startsWith(Home().BackupFolder() + "back_"));
    EXPECT_EQ(engine->Caption(), "[Quillon] - tarvik.xml");

    // First start: autoconnect and autojoin are off until the user turns them on.
    EXPECT_FALSE(engine->Switches().AutoConnect());
    // The default nick list holds the single placeholder "your_nick", and a list of DNS servers is
    // filled in.
    EXPECT_FALSE(engine->Switches().AutoJoin());
    EXPECT_EQ(engine->NickList(), QStringList{"your_nick"});
    EXPECT_FALSE(engine->DNSServers().isEmpty());
}

TEST_F(EngineStart, DebugLogStartsWithTheStartTimeAndIsFlushedOnShutdown)
{
    auto engine = StartEngine();
    quillon::Trace("[EngineTest] -> marker");
    engine->Shutdown();
    EXPECT_TRUE(engine->Closing());

    // Debug-log lines end in CRLF, so after splitting on '\n' each line keeps its '\r'.
    const QList<QByteArray> lines = m_dir.read("home/logs/debug.log").split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith('\r'));
    // The first line carries the start time; in 2026, for example, it must contain "26".
    EXPECT_TRUE(lines[0].contains(QByteArray::number(QDate::currentDate().year() % 100)));
    EXPECT_EQ(lines[1], "[EngineTest] -> marker\r");
    // Shutdown writes this line to the debug log before closing it.
    EXPECT_EQ(lines[2], "[FormCloseQuery]-H\r");

    // After the close, traces are dropped rather than written to a closed log.
    quillon::Trace("[EngineTest] -> late");
    EXPECT_FALSE(m_dir.read("home/logs/debug.log").contains("late"));
}

TEST_F(EngineStart, SettingsDriveBannerSwitchesAndCaption)
{
    // Written before Start, so the engine reads these values instead of writing defaults.
    // disableac=0 turns autoconnect on and disableaj=1 turns autojoin off.
    m_dir.write("home/ini/settings.ini",
                "[settings]\ndisablerecovery=1\ndisableac=0\ndisableaj=1\ndefaultloadonstartup=\n");
    auto engine = StartEngine();
    ASSERT_GE(m_log.size(), 3);
    EXPECT_EQ(m_log[2], "** Automatic queue recovery has been disabled!!");
    EXPECT_TRUE(engine->Switches().AutoConnect());
    EXPECT_FALSE(engine->Switches().AutoJoin());
    // An empty network list name falls back to the default file.
    EXPECT_EQ(engine->Caption(), "[Quillon] - tarvik.xml");
}

TEST_F(EngineStart, BadNumberInSettingsIsReportedAfterTheBanner)
{
    m_dir.write("home/ini/settings.ini", "[settings]\nmaxtransfers=lots\n");
    auto engine = StartEngine();
    // A value that is not a number falls back to 2. The warning quotes the bad text, and the file
    // itself is left unchanged.
    EXPECT_EQ(engine->CurrentSettings().maxtransfers, 2);
    const QStringList warnings = m_log.filter("maxtransfers");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("lots"));
    // An index above 2 puts the warning after the three banner lines.
    EXPECT_GT(m_log.indexOf(warnings[0]), 2);
    EXPECT_TRUE(m_dir.read("home/ini/settings.ini").contains("maxtransfers=lots"));
}

TEST_F(EngineStart, IgnoreMasksMatchEvenWhereBacktrackingWouldGiveUp)
{
    auto engine = StartEngine();
    ASSERT_TRUE(engine->Ignored().Add("*a*a*a*a*a*b*c"));
    ASSERT_TRUE(engine->Ignored().Add("Leech?!*@*.Example.ORG"));
    // A match that trial and error reaches only after trying every way to
    // place the first five "a" in the long run behind the "b".
    EXPECT_TRUE(engine->Ignored().Matches("aaaaab" + QString(2000, 'a') + "c"));
    // Without a 'b' the first mask cannot match, however many 'a' there are.
    EXPECT_FALSE(engine->Ignored().Matches(QString(2000, 'a') + "c"));
    // Matching ignores case, and '?' stands for exactly one character. So "leech1" fits "Leech?",
    // "leech12" does not, and the extra ".uk" fails the mask's fixed ending.
    EXPECT_TRUE(engine->Ignored().Matches("leech1!~user@host.example.org"));
    EXPECT_FALSE(engine->Ignored().Matches("leech12!~user@host.example.org"));
    EXPECT_FALSE(engine->Ignored().Matches("leech1!~user@host.example.org.uk"));
}

TEST(EngineBackupName, HasNoSeparatorsOrBlanks)
{
    // A fixed date and time, so the test does not depend on when it runs.
    const QString name = Engine::MakeBackupFileName(QDateTime(QDate(2026, 12, 15), QTime(4, 5, 6)));
    EXPECT_TRUE(name.startsWith("back_"));
    EXPECT_TRUE(name.endsWith(".qvl"));
    for (QChar c : {QChar(' '), QChar('/'), QChar(':'), QChar('\\')})
        EXPECT_FALSE(name.contains(c)) << name.toStdString();
}

} // namespace
