// Every channel and notice line goes through pack recognition on a connection
// thread, and what it recognises into the offers database on the main
// thread. For any line: the shortcut that skips patterns gives what trying
// all 17 in turn gives; the captured fields are pieces of the line with a
// pack number of digits; only known bots or known channels yield a record;
// and the database takes the record without breaking its own rules.

#include "fuzzcheck.h"
#include "fuzzoffers.h"
#include "irc/notifications.h"
#include "offers/offerscontroller.h"
#include "offers/packrecognizer.h"

#include <QRegularExpression>

using namespace quillon;

namespace {

bool AllDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9') return false;
    }
    return !text.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzoffers::Model model;
    static OffersController controller(&model.closing, [] { return qint64(1700000000000); });
    static const PackRecognizer recognizer;
    const QString line = fuzzoffers::Text(data, size);

    const auto fast = recognizer.Match(line);
    const auto full = recognizer.MatchExhaustive(line);
    FUZZ_REQUIRE(fast.has_value() == full.has_value());
    if (fast) {
        FUZZ_REQUIRE(fast->Pattern == full->Pattern);
        FUZZ_REQUIRE(fast->PackNumber == full->PackNumber);
        FUZZ_REQUIRE(fast->SizeText == full->SizeText);
        FUZZ_REQUIRE(fast->Description == full->Description);
        FUZZ_REQUIRE(AllDigits(fast->PackNumber));
        FUZZ_REQUIRE(line.contains(fast->PackNumber));
        FUZZ_REQUIRE(line.contains(fast->SizeText));
        FUZZ_REQUIRE(line.contains(fast->Description));
    }

    auto& hooks = controller.ProcessingHooks();
    // A stranger is heard in a known channel only, never in private.
    FUZZ_REQUIRE(
        !hooks.IsPack(*model.network, QStringLiteral("Stranger"), line, QStringLiteral("quilltest")));
    auto record = hooks.IsPack(*model.network, QStringLiteral("Bot"), line, QStringLiteral("#xdcc"));
    FUZZ_REQUIRE((record != nullptr) == fast.has_value());
    if (!record) return 0;

    TxIrcOffers& offers = controller.Offers();
    controller.IRCPackNotification(*record);
    const auto bot = offers.FindBot(QStringLiteral("bot"));
    FUZZ_REQUIRE(bot && bot->Online);
    const auto pack = offers.FindPack(QStringLiteral("Bot"), record->PackNumber);
    bool numeric = false;
    const int number = record->PackNumber.toInt(&numeric);
    // A number beyond 32 bits is no pack; any other is one.
    FUZZ_REQUIRE((pack != nullptr) == numeric);
    if (pack) {
        FUZZ_REQUIRE(pack->Number == number);
        FUZZ_REQUIRE(pack->PackNo == QLatin1Char('#') + record->PackNumber);
        FUZZ_REQUIRE(pack->SizeKB >= 0);
        for (const QChar c :
             {QLatin1Char('"'), QLatin1Char('&'), QLatin1Char('\''), QLatin1Char('<'), QLatin1Char('>')})
            FUZZ_REQUIRE(!pack->Description.contains(c));
        // The same announcement again changes nothing.
        const QString description = pack->Description;
        FUZZ_REQUIRE(!offers.AddPack(record->PackNumber, pack->SizeText, record->Description, bot));
        FUZZ_REQUIRE(pack->Description == description);
    }
    // Keep the database small: every input starts from no packs.
    offers.ClearPacks();
    controller.Jobs().Timer1Timer();
    FUZZ_REQUIRE(offers.PackIndexCount() == 0);
    FUZZ_REQUIRE(controller.Jobs().Count() == 0);
    return 0;
}
