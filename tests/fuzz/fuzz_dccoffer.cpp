// DCC offers are CTCP texts any IRC user can send us. For any text after
// "DCC ", taken as a SEND or an ACCEPT from the bot of a waiting request:
// handling it never fails, the request ends in one of the states an offer
// can lead to, and a path it was given lies inside the download folder.
// Transfers are sent to a proxy on a closed loopback port, so whatever
// address an offer names, nothing leaves the machine.

#include "fuzzcheck.h"
#include "fuzzoffers.h"
#include "core/settings.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/dccoffers.h"
#include "queue/downloadqueue.h"

#include <QCoreApplication>
#include <QDir>

using namespace quillon;

namespace {

struct World
{
    World()
    {
        folder = QDir::tempPath() + QStringLiteral("/quillon-fuzz-dcc-%1/").arg(QCoreApplication::applicationPid());
        QDir().mkpath(folder);
        settings.downloaddir = folder;
        settings.firewallwhat = FirewallWhat::Dcc;
        settings.firewalltype = FirewallType::Socks5;
        settings.firewallhost = QStringLiteral("127.0.0.1");
        settings.firewallport = 1;
        DownloadQueue::Environment environment;
        environment.settings = &settings;
        environment.recentFilesPath = folder + QStringLiteral("recent.xdc");
        queue = std::make_unique<DownloadQueue>(std::move(environment));
        offers_ = std::make_unique<DccOffers>(*queue);
        bot = offers.FindOrAddBot(QStringLiteral("Bot"), model.channel, model.network);
        pack = offers.AddOrUpdatePack(QStringLiteral("#1"), QStringLiteral("1M"), QStringLiteral("desc"), bot);
    }

    fuzzoffers::Model model;
    TxIrcOffers offers;
    Settings settings;
    QString folder;
    std::unique_ptr<DownloadQueue> queue;
    std::unique_ptr<DccOffers> offers_;
    std::shared_ptr<TXiRCBot> bot;
    std::shared_ptr<TXiRCPack> pack;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_dccoffer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static World world;
    if (size == 0) return 0;
    const QString text = fuzzoffers::Text(data, size, 512);
    const QString kind = (data[0] & 2) ? QStringLiteral("ACCEPT ") : QStringLiteral("SEND ");

    auto request = world.queue->AddPackToLocalQueue2(world.pack, 1);
    FUZZ_REQUIRE(request);
    request->MaxAttempts = 99;
    request->SetState(RequestState::Requesting, {}, {});
    if (data[0] & 2) { // an ACCEPT needs a resume waiting on some port
        request->DccPort = 5000;
        request->ResumeFile = true;
    }
    world.offers_->XiRCDCC(*world.model.network, QStringLiteral("Bot"), kind + text, QStringLiteral("u@h"));

    const RequestState state = request->CurrentState();
    FUZZ_REQUIRE(state == RequestState::Requesting || state == RequestState::Cancelling ||
                 state == RequestState::Connecting || state == RequestState::Resuming);
    if (!request->DownloadPath.isEmpty()) {
        const QString clean = QDir::cleanPath(request->DownloadPath);
        FUZZ_REQUIRE(clean.startsWith(QDir::cleanPath(world.folder) + QLatin1Char('/')));
    }
    // Destroying the request stops its transfer (if one started) and joins it.
    world.queue->DestroyRequest(request);
    request.reset();
    return 0;
}
