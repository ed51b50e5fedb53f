/*
 * Checks that DownloadProcessingHooks maps each IrcRequestState the connection threads use onto
 * the queue's RequestState. It also checks that, given a bot nick, it returns the id of that bot's
 * request in the named state. Each case gives one bot four requests in different states and asks
 * for one of them.
 */
#include "queue/downloadprocessinghooks.h"
#include "queue/txircrequest.h"
#include "unit/queue/queuefixture.h"

#include <map>

namespace quillon::test {
namespace {

using S = RequestState;

struct HookStateCase
{
    const char* name;
    IrcRequestState asked;
    S found;
};

void PrintTo(const HookStateCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloadProcessingHooksTest : public QueueFixture, public ::testing::WithParamInterface<HookStateCase>
{
};

// The states the connection threads name are the queue's own: each finds
// the request of the bot in that state and no other.
TEST_P(DownloadProcessingHooksTest, FindPacketLooksForTheNamedState)
{
    const HookStateCase& c = GetParam();
    std::map<S, quint64> ids;
    int pack = 0;
    // Queued is set as well, though no case asks for it, so each lookup has to pick one of four
    // requests of the same bot.
    for (const S state : {S::LocallyQueued, S::Requesting, S::Failed, S::Queued}) {
        auto request = Add(QStringLiteral("Bot"), QStringLiteral("#%1").arg(++pack));
        request->MaxAttempts = 99;
        if (state != S::LocallyQueued) request->SetState(state, {}, {});
        ids[state] = request->Id;
    }
    DownloadProcessingHooks hooks(offers, queue->Requests());
    // The bot was added as "Bot" but is looked up as "bot", so the lookup ignores letter case; a
    // nick with no requests gives no id.
    EXPECT_EQ(hooks.FindPacket(QStringLiteral("bot"), c.asked), ids[c.found]);
    EXPECT_EQ(hooks.FindPacket(QStringLiteral("other"), c.asked), std::nullopt);
    EXPECT_EQ(DownloadProcessingHooks::ToRequestState(c.asked), c.found);
    // The two enums also share the same underlying numbers for these states.
    EXPECT_EQ(quint8(c.asked), quint8(c.found));
}

INSTANTIATE_TEST_SUITE_P(
    Queue, DownloadProcessingHooksTest,
    ::testing::Values(HookStateCase{"LocallyQueued", IrcRequestState::LocallyQueued, S::LocallyQueued},
                      HookStateCase{"Requesting", IrcRequestState::Requesting, S::Requesting},
                      HookStateCase{"Failed", IrcRequestState::Failed, S::Failed}),
    [](const ::testing::TestParamInfo<HookStateCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillon::test
