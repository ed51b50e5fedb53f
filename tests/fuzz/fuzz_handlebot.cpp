// Bot advertisements are lines anybody in a channel can write. For any line,
// read as a channel line or a private one: reading it never fails, a line
// taken as an advertisement leaves the bot marked seen, and the fields stay
// in step with each other (a free count of -1 where the text is "n", the
// number of the text otherwise; speeds as their texts read).

#include "fuzzcheck.h"
#include "fuzzoffers.h"
#include "offers/botadvertisements.h"
#include "offers/offerunits.h"
#include "offers/tdxqueue.h"
#include "offers/txircoffers.h"

using namespace quillon;

namespace {

void RequireInStep(const QString& text, qint32 number)
{
    qint32 parsed = 0;
    if (text == QLatin1String("n"))
        FUZZ_REQUIRE(number == -1);
    else if (ParseInt32(text, parsed))
        FUZZ_REQUIRE(parsed == number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzoffers::Model model;
    static std::atomic<bool> closing{false};
    static TDXQueue jobs(&closing);
    static TxIrcOffers offers(&jobs);
    static BotAdvertisements adverts(offers, &jobs, [] { return qint64(1700000000000); });
    if (size == 0) return 0;
    const bool inChannel = data[0] & 2;
    const QString line = fuzzoffers::Text(data, size, 512);

    const bool taken = adverts.HandleBot(*model.network, line, inChannel, line.toLower(),
                                         QStringLiteral("Bot"), QStringLiteral("#xdcc"));
    const auto bot = offers.FindBot(QStringLiteral("Bot"));
    FUZZ_REQUIRE(!bot || taken);
    FUZZ_REQUIRE(jobs.Count() == (taken ? 1 : 0));
    if (bot) {
        FUZZ_REQUIRE(bot->Online && bot->LastSeen == 1700000000000);
        RequireInStep(bot->FreeSlotsText, bot->FreeSlots);
        RequireInStep(bot->FreeQueueText, bot->FreeQueue);
        FUZZ_REQUIRE(bot->CurrentSpeed == GetExactSpeed(bot->CurrentSpeedText));
        FUZZ_REQUIRE(bot->RecordSpeed == GetExactSpeed(bot->RecordSpeedText));
        FUZZ_REQUIRE(!bot->RequestCommand.isNull());
        FUZZ_REQUIRE(model.channel->BotCount == 1);
    }
    // Every input starts from an empty database.
    offers.ClearBots();
    jobs.Timer1Timer();
    FUZZ_REQUIRE(model.channel->BotCount == 0);
    return 0;
}
