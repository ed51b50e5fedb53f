// DCC offers are CTCP texts any IRC user can send us. For any text after
// "DCC ", taken as a SEND or an ACCEPT from the bot of a waiting request:
// handling it never fails, the request ends in one of the states an offer
// can lead to, and a path it was given lies inside the download folder.
// Transfers are sent to a proxy on a closed loopback port, so whatever
// address an offer names, nothing leaves the machine. A passive offer (port 0
// and a token) either listens on a port of the range, or, without an address
// to announce, times out with a message.

#include "fuzzcheck.h"
#include "fuzzqueue.h"
#include "offers/txircpack.h"

using namespace quillon;

namespace {

// Transfers go to a SOCKS5 proxy on a closed loopback port.
struct World : fuzzqueue::World
{
    World() : fuzzqueue::World(QStringLiteral("dcc"))
    {
        settings.firewallwhat = FirewallWhat::Dcc;
        settings.firewalltype = FirewallType::Socks5;
        settings.firewallhost = QStringLiteral("127.0.0.1");
        settings.firewallport = 1;
        pack = offers.AddOrUpdatePack(QStringLiteral("#1"), QStringLiteral("1M"), QStringLiteral("desc"), bot);
    }

    std::shared_ptr<TXiRCPack> pack;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size == 0) return 0;
    const QString text = fuzzoffers::Text(data, size, 512);
    const QString kind = (data[0] & 2) ? QStringLiteral("ACCEPT ") : QStringLiteral("SEND ");

    // Half the inputs have an address to announce for a passive offer.
    world.settings.dccaddress = (data[0] & 4) ? QStringLiteral("127.0.0.1") : QString();
    world.settings.dccportrange = {61000, 61010};
    auto request = world.queue->AddPackToLocalQueue2(world.pack, 1);
    FUZZ_REQUIRE(request);
    request->MaxAttempts = 99;
    request->SetState(RequestState::Requesting, {}, {});
    if (data[0] & 2) { // an ACCEPT needs a resume waiting on some port
        request->DccPort = 5000;
        request->ResumeFile = true;
    }
    world.dcc->XiRCDCC(*world.model.network, QStringLiteral("Bot"), kind + text, QStringLiteral("u@h"));

    const RequestState state = request->CurrentState();
    FUZZ_REQUIRE(state == RequestState::Requesting || state == RequestState::Cancelling ||
                 state == RequestState::Connecting || state == RequestState::Resuming ||
                 (state == RequestState::TimingOut && !request->DccToken.isEmpty()));
    if (!request->DownloadPath.isEmpty()) {
        const QString clean = QDir::cleanPath(request->DownloadPath);
        FUZZ_REQUIRE(clean.startsWith(QDir::cleanPath(world.folder) + QLatin1Char('/')));
    }
    // Destroying the request stops its transfer (if one started) and joins it.
    world.queue->DestroyRequest(request);
    request.reset();
    return 0;
}
