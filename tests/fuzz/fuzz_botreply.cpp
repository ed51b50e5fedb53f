// Every private message or notice a bot sends is matched against the reply
// table. For any text: a match names a row of the table, its position is a
// piece of the text (or the "99" of the rows that name none), and only the
// "no new connections" row carries a number.

#include "fuzzcheck.h"
#include "queue/botreplytable.h"

#include <QString>
#include <cstring>

using namespace quillon;

namespace {

// The first byte chooses UTF-8 or raw UTF-16, so unpaired surrogates and
// characters whose lower case is longer reach the matcher too.
QString Text(const uint8_t* data, size_t size)
{
    if (size == 0) return QString();
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = static_cast<qsizetype>(size - 1);
    if (data[0] & 1) return QString::fromUtf8(bytes, n);
    QString text(n / 2, Qt::Uninitialized);
    std::memcpy(text.data(), bytes, static_cast<size_t>(n / 2) * 2);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Text(data, size);
    FUZZ_REQUIRE(LowerPerUnit(text).size() == text.size());
    const auto match = MatchBotReply(text);
    if (!match) return 0;
    FUZZ_REQUIRE(match->Row >= 1 && match->Row <= 50);
    if (match->Row == 8 || match->Row == 33)
        FUZZ_REQUIRE(match->Position == QStringLiteral("99"));
    else
        FUZZ_REQUIRE(text.contains(match->Position));
    FUZZ_REQUIRE(!match->Position.contains(QLatin1Char(' ')));
    FUZZ_REQUIRE(!match->Number ||
                 (match->Row == 26 && *match->Number >= 0 && *match->Number == match->Position.toInt()));
    // The same text always gives the same answer.
    const auto again = MatchBotReply(text);
    FUZZ_REQUIRE(again && again->Row == match->Row && again->Position == match->Position);
    return 0;
}
