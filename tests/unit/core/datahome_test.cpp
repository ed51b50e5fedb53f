/*
 * Checks how DataHome picks its root folder and lays out its subfolders. An explicit option wins
 * over QUILLON_HOME, which wins over XDG_DATA_HOME plus quillon, with ~/.local/share/quillon as
 * the last choice. EnsureFolders is expected to create missing parents and to report a failure
 * with the path in its message.
 */
#include "core/datahome.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdlib>

using quillon::DataHome;

namespace {

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    // Keeps whether the variable existed apart from its value, since an empty value and an unset
    // variable are restored differently.
    explicit EnvGuard(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(DataHome, ChoosesOptionThenEnvironmentThenXdg)
{
    // Both variables are guarded because the test sets and then unsets each one.
    EnvGuard home("QUILLON_HOME"), xdg("XDG_DATA_HOME");
    qputenv("QUILLON_HOME", "/tmp/from-env");
    qputenv("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(DataHome::Resolve("/tmp/from-option").Root(), "/tmp/from-option");
    EXPECT_EQ(DataHome::Resolve("").Root(), "/tmp/from-env");
    qunsetenv("QUILLON_HOME");
    EXPECT_EQ(DataHome::Resolve("").Root(), "/tmp/xdg/quillon");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataHome::Resolve("").Root(), QDir::homePath() + "/.local/share/quillon");
}

TEST(DataHome, CreatesItsFoldersWithMissingParents)
{
    quillon::test::TempDir dir;
    // The root is given with a trailing slash, yet SettingsPath must come out with single slashes.
    const DataHome home(dir.filePath("a/b/home/"));
    QString error;
    ASSERT_TRUE(home.EnsureFolders(&error)) << error.toStdString();
    for (const char* sub : {"ini", "logs", "qvl"})
        EXPECT_TRUE(QFileInfo(home.Folder(sub)).isDir()) << sub;
    EXPECT_EQ(home.SettingsPath(), dir.filePath("a/b/home/ini/settings.ini"));
    EXPECT_TRUE(home.DownloadsFolder().endsWith("/downloads/"));
}

TEST(DataHome, ReportsAFolderThatCannotBeMade)
{
    quillon::test::TempDir dir;
    // A plain file at the home path makes every folder below it impossible to create.
    dir.write("blocker", "a file where the home should be");
    const DataHome home(dir.filePath("blocker"));
    QString error;
    EXPECT_FALSE(home.EnsureFolders(&error));
    EXPECT_TRUE(error.contains("blocker"));
}

} // namespace
