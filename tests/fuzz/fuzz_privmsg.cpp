// Private messages and notices to our nick come from anybody. For any text
// from the bot of a queue holding requests in every state: handling it never
// fails, no request leaves the list except by the already-queued rule, and
// the count of active requests stays equal to the requests in active states.

#include "fuzzcheck.h"
#include "fuzzqueue.h"
#include "irc/notifications.h"
#include "offers/txircpack.h"
#include "queue/botreplies.h"

using namespace quillon;

namespace {

constexpr int kStates = 17;

struct World : fuzzqueue::World
{
    World() : fuzzqueue::World(QStringLiteral("privmsg"))
    {
        settings.allowprivatemessages = true;
        BotReplies::Environment replyEnvironment;
        replyEnvironment.isKnownBot = [this](const QString& nick) { return bool(offers.FindBot(nick)); };
        replies = std::make_unique<BotReplies>(*queue, std::move(replyEnvironment));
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

    std::unique_ptr<BotReplies> replies;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
