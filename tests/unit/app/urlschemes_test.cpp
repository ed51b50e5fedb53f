// The client registers itself as the handler of irc:// and xdcc:// links
// with the desktop's MIME database; here under a temporary XDG home.

#include "app/urlschemes.h"
#include "support/tempdir.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using quillon::UrlSchemes;

namespace {

// Points the XDG folders at the test's folder while it runs.
class XdgHome
{
public:
    // Saves each variable's old value, a null one when it is unset, and points it at a folder
    // under root named after the variable.
    explicit XdgHome(const QString& root)
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            m_old.append({name, qgetenv(name)});
            qputenv(name, (root + QLatin1Char('/') + QLatin1String(name)).toUtf8());
        }
    }
    ~XdgHome()
    {
        for (const auto& [name, value] : m_old) {
            // A null value means the variable was unset before, so it is removed instead of being
            // set to an empty value.
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }

private:
    QList<std::pair<const char*, QByteArray>> m_old;
};

QString QueryDefault(const char* scheme)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QLatin1String(scheme)});
    // A timeout returns a text no handler name matches, so the comparison fails with a readable
    // value.
    if (!query.waitForFinished(20000)) return QStringLiteral("(no answer)");
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

TEST(UrlSchemes, RegistrationMakesOurEntryTheDefaultForBothSchemes)
{
    quillon::test::TempDir dir;
    XdgHome xdg(dir.path());
    QString error;
    QObject parent;
    // The path contains a space and quotes, to test the quoting; parent is passed so the returned
    // process has an owner.
    QProcess* process = UrlSchemes::Register(QStringLiteral("/opt/my \"apps\"/quillon"), &parent, &error);
    ASSERT_TRUE(process) << error.toStdString();
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitCode(), 0);

    // The entry lands under the redirected XDG_DATA_HOME, which shows the variable was honoured.
    EXPECT_EQ(UrlSchemes::DesktopFilePath(), dir.filePath("XDG_DATA_HOME/applications/quillon-links.desktop"));
    const QByteArray entry = dir.read("XDG_DATA_HOME/applications/quillon-links.desktop");
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/irc;x-scheme-handler/xdcc;\n")) << entry.constData();
    // The path quoted as desktop entries want it, the link handed over as one argument.
    EXPECT_TRUE(entry.contains("Exec=\"/opt/my \\\\\"apps\\\\\"/quillon\" -irchyperlink %u\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("NoDisplay=true")) << entry.constData();

    EXPECT_EQ(QueryDefault("x-scheme-handler/xdcc"), QStringLiteral("quillon-links.desktop"));
    EXPECT_EQ(QueryDefault("x-scheme-handler/irc"), QStringLiteral("quillon-links.desktop"));
    // xdg-mime records the choice in mimeapps.list under the redirected XDG_CONFIG_HOME.
    EXPECT_TRUE(dir.read("XDG_CONFIG_HOME/mimeapps.list").contains("x-scheme-handler/xdcc=quillon-links.desktop"));
}

TEST(UrlSchemes, ALineBreakInTheProgramPathCannotAddKeys)
{
    const QByteArray entry = UrlSchemes::DesktopEntry(QStringLiteral("/tmp/x\nExec=evil\n"));
    // The line break must not start a line of its own, so only one Exec key exists.
    EXPECT_EQ(entry.count("\nExec="), 1) << entry.constData();
    EXPECT_FALSE(entry.contains("\nExec=evil")) << entry.constData();
}

} // namespace
