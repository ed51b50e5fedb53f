/*
 * Builds a main window over a running engine for GUI tests. Open can write settings.ini into the
 * temp directory's home folder, then starts the engine on that folder and builds the window with a
 * do-nothing wizard runner. AddChannel and Queue seed the network list, the offers and the
 * download queue through the engine, and Settle drains pending events. TearDown destroys the
 * window before it shuts the engine down. WhenModalShows polls for the next modal dialog so a test
 * can act on it while exec() blocks.
 */
#include "gui/mainwindowfixture.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networklist.h"
#include "offers/offerscontroller.h"
#include "offers/txircoffers.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace quillon::test {

void MainWindowFixture::Open(const QByteArray& settingsIni)
{
    // With no settings text, no file is written and the engine starts on its defaults.
    if (!settingsIni.isEmpty())
        dir.write(QStringLiteral("home/ini/settings.ini"), settingsIni);
    engine = std::make_unique<Engine>(DataHome(dir.filePath(QStringLiteral("home"))), prompt);
    // A failed start ends Open here, before any window is created.
    ASSERT_TRUE(engine->Start());
    window = std::make_unique<Tmainform>(*engine, prompt);
    // An empty runner keeps the first-start wizard from running, even when settings would ask for
    // it.
    window->SetWizardRunner([] {});
    window->SetToolFolder(dir.filePath(QStringLiteral("bin")));
    window->setWindowTitle(engine->Caption());
}

void MainWindowFixture::TearDown()
{
    // The window was built over a reference to the engine, so it must go before the engine shuts
    // down.
    window.reset();
    if (engine) engine->Shutdown();
    engine.reset();
}

std::shared_ptr<TxIrcChannel> MainWindowFixture::AddChannel(const QString& networkName, const QString& channelName)
{
    NetworkList& list = engine->NetList();
    auto network = engine->Networks().Find(networkName);
    // A network of the same name is reused, so several channels can share one network.
    if (!network)
        network = list.AddNetwork(networkName, false, false, {}, {}, true, false);
    return list.AddNewChannel(*network, channelName, false, false, true, {});
}

std::shared_ptr<TXiRCRequest> MainWindowFixture::Queue(const std::shared_ptr<TxIrcChannel>& channel,
                                                       const QString& bot, const QString& packNo,
                                                       const QString& size)
{
    TxIrcOffers& offers = engine->Offers().Offers();
    auto network = engine->Networks().Find(channel->Network->Name);
    auto owner = offers.FindOrAddBot(bot, channel, network);
    auto pack = offers.AddOrUpdatePack(packNo, size, bot + QStringLiteral(" pack ") + packNo, owner);
    return engine->Downloads().Queue().AddPackToLocalQueue(pack);
}

void MainWindowFixture::Settle()
{
    // Three rounds give events that are posted while others are handled a further chance to run.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void MainWindowFixture::SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(QUILLON_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void WhenModalShows(std::function<void(QWidget*)> work)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, work] {
        QWidget* modal = QApplication::activeModalWidget();
        // It polls every 5 ms for up to 2000 tries, about 10 seconds, before it reports that no
        // dialog showed.
        if (!modal && ++*tries < 2000) return;
        poll->stop();
        // The timer is stopped and deleted from its own timeout slot, so deletion is deferred to
        // the event loop.
        poll->deleteLater();
        EXPECT_NE(modal, nullptr) << "no dialog showed";
        if (modal) work(modal);
    });
    poll->start();
}

} // namespace quillon::test
