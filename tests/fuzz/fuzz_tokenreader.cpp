// The word readers take apart every IRC line and every CTCP/DCC text. Driven
// by random bytes: the first byte picks the order of the readers, the rest is
// the text. Each call must take something off a non-empty buffer (so the
// callers' loops end), leave a tail of the old buffer, and return a word of
// the shape its callers expect.

#include "common/tokenreader.h"

#include "fuzzcheck.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool AllSpaces(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

qsizetype LeadingSpaces(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

QString WithoutLeadingSpaces(const QString& text)
{
    return text.mid(LeadingSpaces(text));
}

void CheckNextToken(quillon::TokenReader& reader)
{
    const QString before = reader.Buffer();
    const QString word = reader.GetNextToken();
    const QString after = reader.Buffer();
    if (AllSpaces(before)) {
        FUZZ_REQUIRE(word == before);
        FUZZ_REQUIRE(after.isEmpty());
        return;
    }
    FUZZ_REQUIRE(!word.isEmpty());
    FUZZ_REQUIRE(!word.contains(QLatin1Char(' ')));
    FUZZ_REQUIRE(WithoutLeadingSpaces(before).startsWith(word));
    // The word and exactly one space after it are gone.
    FUZZ_REQUIRE(after == before.mid(LeadingSpaces(before) + word.size() + 1));
}

void CheckNextTokenSpecial(quillon::TokenReader& reader)
{
    const QString before = reader.Buffer();
    const QString rest = WithoutLeadingSpaces(before);
    if (!rest.startsWith(QLatin1Char('"'))) {
        // Without a leading quote it is the plain reader.
        quillon::TokenReader plain(before);
        const QString expected = plain.GetNextToken();
        FUZZ_REQUIRE(reader.GetNextTokenSpecial() == expected);
        FUZZ_REQUIRE(reader.Buffer() == plain.Buffer());
        return;
    }
    const QString word = reader.GetNextTokenSpecial();
    const QString after = reader.Buffer();
    FUZZ_REQUIRE(!word.contains(QLatin1Char('"')));
    FUZZ_REQUIRE(rest.mid(1).startsWith(word));
    // Gone: the opening quote, the word, the closing quote, one space.
    qsizetype resume = LeadingSpaces(before) + 1 + word.size();
    if (resume < before.size())
        ++resume;
    if (resume < before.size() && before.at(resume) == QLatin1Char(' '))
        ++resume;
    FUZZ_REQUIRE(after == before.mid(resume));
}

void CheckRemainingTokens(quillon::TokenReader& reader)
{
    const QString before = reader.Buffer();
    const QString rest = reader.GetRemainingTokens();
    FUZZ_REQUIRE(reader.Buffer().isEmpty());
    FUZZ_REQUIRE(rest == (AllSpaces(before) ? before : WithoutLeadingSpaces(before)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // IRC lines are at most 512 bytes; longer texts only make the run slower
    // (the checks copy the buffer on every call).
    constexpr size_t kMaxText = 1024;
    const unsigned program = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(std::min(size - 1, kMaxText)));

    quillon::TokenReader reader;
    const QString first = reader.SetAndTake(text);
    FUZZ_REQUIRE(first == quillon::TokenReader(text).GetNextToken());

    // Two bits of the program per call, repeated; a call on an empty buffer
    // ends the run. Each call shortens the buffer, so this bound is never hit
    // by a correct reader.
    const qsizetype bound = text.size() + 2;
    qsizetype calls = 0;
    for (; !reader.Buffer().isEmpty() && calls < bound; ++calls) {
        switch ((program >> (2 * (calls % 4))) & 3u) {
        case 0:
        case 1:
            CheckNextToken(reader);
            break;
        case 2:
            CheckNextTokenSpecial(reader);
            break;
        default:
            if (calls >= 4) // let the other readers run first
                CheckRemainingTokens(reader);
            else
                CheckNextTokenSpecial(reader);
            break;
        }
    }
    FUZZ_REQUIRE(reader.Buffer().isEmpty());

    // Empty buffers give empty words and stay empty.
    FUZZ_REQUIRE(reader.GetNextToken().isEmpty());
    FUZZ_REQUIRE(reader.GetNextTokenSpecial().isEmpty());
    FUZZ_REQUIRE(reader.GetRemainingTokens().isEmpty());
    return 0;
}
