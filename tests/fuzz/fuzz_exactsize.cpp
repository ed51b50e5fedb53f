// Size and speed texts come straight from bots. Reading them never fails:
// a size is never negative and its short form reads back to the same size
// and the same text; a speed is -1 or a finite number; whole numbers are
// taken only when they really are whole numbers of 32 bits.

#include "fuzzcheck.h"
#include "fuzzoffers.h"
#include "offers/offerunits.h"

#include <cmath>

using namespace quillon;

namespace {

bool IsNumberText(QStringView text)
{
    if (text.isEmpty() || text.at(0).unicode() < '0' || text.at(0).unicode() > '9') return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == ',' || u == '.')) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzoffers::Text(data, size, 256);

    QString sizeText = text;
    const qint64 kib = GetExactSize(sizeText);
    FUZZ_REQUIRE(kib >= 0);
    if (sizeText == QLatin1String("?")) {
        FUZZ_REQUIRE(kib == 0);
    } else {
        // A number text and one ASCII letter.
        FUZZ_REQUIRE(sizeText.size() >= 2);
        const QChar unit = sizeText.back();
        FUZZ_REQUIRE((unit >= QLatin1Char('a') && unit <= QLatin1Char('z')) ||
                     (unit >= QLatin1Char('A') && unit <= QLatin1Char('Z')));
        FUZZ_REQUIRE(IsNumberText(QStringView(sizeText).chopped(1)));
        if (!QStringLiteral("kKmMgGtT").contains(unit)) FUZZ_REQUIRE(kib == 0);
    }
    QString again = sizeText;
    FUZZ_REQUIRE(GetExactSize(again) == kib);
    FUZZ_REQUIRE(again == sizeText);

    const double speed = GetExactSpeed(text);
    FUZZ_REQUIRE(std::isfinite(speed));
    if (text.startsWith(QLatin1Char('n'))) FUZZ_REQUIRE(speed == -1.0);

    qint32 value = 0;
    if (ParseInt32(text, value)) {
        bool ok = false;
        FUZZ_REQUIRE(text.toLongLong(&ok) == value && ok);
    }
    return 0;
}
