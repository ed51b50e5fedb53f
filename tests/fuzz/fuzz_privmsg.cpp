// Private messages and notices to our nick come from anybody. For any text
// from the bot of a queue holding requests in every state: handling it never
// fails, no request leaves the list except by the already-queued rule, and
// the count of active requests stays equal to the requests in active states.

#include "fuzzcheck.h"
#include "fuzzoffers.h"
#include "core/settings.h"
#include "irc/notifications.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/botreplies.h"
#include "queue/dccoffers.h"
#include "queue/downloadqueue.h"

#include <QCoreApplication>
#include <QDir>

using namespace quillon;

namespace {

constexpr int kStates = 17;

struct World
{
    World()
    {
        folder = QDir::tempPath() + QStringLiteral("/quillon-fuzz-privmsg-%1/").arg(QCoreApplication::applicationPid());
        settings.downloaddir = folder;
        settings.allowprivatemessages = true;
        DownloadQueue::Environment environment;
        environment.settings = &settings;
        environment.recentFilesPath = folder + QStringLiteral("recent.xdc");
        queue = std::make_unique<DownloadQueue>(std::move(environment));
        dcc = std::make_unique<DccOffers>(*queue);
        BotReplies::Environment replyEnvironment;
        replyEnvironment.isKnownBot = [this](const QString& nick) { return bool(offers.FindBot(nick)); };
        replies = std::make_unique<BotReplies>(*queue, std::move(replyEnvironment));
        bot = offers.FindOrAddBot(QStringLiteral("Bot"), model.channel, model.network);
    }

    void Fill(int count)
    {
        // Out of the active states first, as the user's Remove would leave them.
        for (const auto& request : queue->Requests().Snapshot()) {
            request->SetState(RequestState::Paused, {}, {});
            queue->DestroyRequest(request);
        }
        for (int i = 0; i < count; ++i) {
            auto pack = offers.AddOrUpdatePack(QStringLiteral("#%1").arg(i + 1), QStringLiteral("1M"),
                                               QStringLiteral("desc"), bot);
            auto request = queue->AddPackToLocalQueue2(pack, 1);
            request->MaxAttempts = 1000;
            const auto state = RequestState(i % kStates);
            if (state != RequestState::LocallyQueued) request->SetState(state, QStringLiteral("1"), {});
            dcc->CreateDCCConnector(*request);
        }
    }

    int ActiveInList() const
    {
        int active = 0;
        for (const auto& request : queue->Requests().Snapshot())
            if (IsActiveState(request->CurrentState())) ++active;
        return active;
    }

    fuzzoffers::Model model;
    TxIrcOffers offers;
    Settings settings;
    QString folder;
    std::unique_ptr<DownloadQueue> queue;
    std::unique_ptr<DccOffers> dcc;
    std::unique_ptr<BotReplies> replies;
    std::shared_ptr<TXiRCBot> bot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_privmsg";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static World world;
    if (size == 0) return 0;
    // One request, or one in every state.
    const int count = (data[0] & 4) ? 1 : kStates;
    world.Fill(count);
    const QString text = fuzzoffers::Text(data, size, 512);
    TDoPrivMsgRec record(world.model.network, QStringLiteral("Bot"), QStringLiteral("bot@host"),
                         QStringLiteral("me"), text, text);
    world.replies->XiRCPrivMsg(record);
    FUZZ_REQUIRE(world.queue->Requests().Count() >= count - 1);
    FUZZ_REQUIRE(world.queue->ActiveRequestCount() == world.ActiveInList());
    return 0;
}
