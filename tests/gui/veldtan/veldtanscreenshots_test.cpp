// Pictures of the editor's three pages for people to look at.

#include "veldtanwindowfixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace quillon::veldtan::test {
namespace {

void Save(QWidget& window, const char* name)
{
    // Lay out what the last steps changed (the status line's texts) first,
    // as the event loop would before the window is painted.
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
    EXPECT_TRUE(window.grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/") + QLatin1String(name)));
}

TEST_F(VeldtanWindowFixture, ScreenshotsOfThePages)
{
    TVeldtanDB db;
    const struct
    {
        const char* name;
        const char* server;
        QStringList channels;
        bool disabled;
    } networks[] = {
        {"Rock & Roll", "irc.rocknet.test", {"#music", "#vip:s3cret", "#xdcc"}, false},
        {"Moviez", "irc.moviez.test", {"#moviez", "#moviez-chat"}, false},
        {"Old Net", "irc.old.test", {"#archive"}, true},
        {"Anime Fans", "irc.animefans.test", {"#anime", "#anime-xdcc:key", "#subs", "#raws"}, false},
    };
    for (const auto& network : networks) {
        auto item = TVeldtanDB::NewItem();
        item->Name = QString::fromUtf8(network.name);
        item->Server = QString::fromUtf8(network.server);
        item->Port = QStringLiteral("6667");
        item->AutoConnect = network.disabled ? QStringLiteral("false") : QStringLiteral("true");
        item->Reconnect = QStringLiteral("true");
        item->NickServEnabled = QStringLiteral("true");
        item->NickServName = QStringLiteral("NickServ");
        item->NickServPass = QStringLiteral("secret");
        for (const QString& channel : network.channels) {
            const QStringList parts = channel.split(u':');
            TVeldtanDB::AddChannel(parts.value(0), parts.value(1), *item, parts.size() > 1 ? "false" : "true");
        }
        db.Append(std::move(item));
    }
    ASSERT_TRUE(m_window->OpenFile(WriteList(QStringLiteral("tarvik.xml"), db), false));
    m_window->resize(960, 560);
    List()->setCurrentRow(0);
    Save(*m_window, "veldtan-serverfile.png");

    // The get channels page's picture comes from its own test, with a search run.
    m_window->Pages()->setCurrentIndex(2);
    m_window->findChild<QCheckBox*>(QStringLiteral("cleanDisabled"))->setChecked(true);
    m_window->findChild<QCheckBox*>(QStringLiteral("cleanSort"))->setChecked(true);
    Button("cleanButton")->click();
    Save(*m_window, "veldtan-listcleaner.png");
}

} // namespace
} // namespace quillon::veldtan::test
