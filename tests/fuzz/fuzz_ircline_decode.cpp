// Received IRC lines are arbitrary bytes: decoding them and folding names to
// one case must never crash, and must keep the shape the callers rely on.

#include "common/codepage.h"

#include "fuzzcheck.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString line = quillon::DecodeIrcLine(bytes);
    if (bytes.isValidUtf8()) {
        // UTF-8 is taken as it is, but for a byte order mark at the start.
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        FUZZ_REQUIRE(line.toUtf8() == (bom ? bytes.mid(3) : bytes));
    } else {
        FUZZ_REQUIRE(line.size() == bytes.size()); // one character per byte
    }

    // Case folding maps character to character and is idempotent, so names
    // compared after one fold compare the same after two.
    const QString lower = quillon::LowerName(line);
    const QString upper = quillon::UpperName(line);
    FUZZ_REQUIRE(lower.size() == line.size());
    FUZZ_REQUIRE(upper.size() == line.size());
    FUZZ_REQUIRE(quillon::LowerName(lower) == lower);
    FUZZ_REQUIRE(quillon::UpperName(upper) == upper);
    FUZZ_REQUIRE(quillon::LowerName(upper) == quillon::LowerName(quillon::UpperName(lower)));

    const QByteArray lower1251 = quillon::LowerName1251(bytes);
    const QByteArray upper1251 = quillon::UpperName1251(bytes);
    FUZZ_REQUIRE(lower1251.size() == bytes.size());
    FUZZ_REQUIRE(upper1251.size() == bytes.size());
    FUZZ_REQUIRE(quillon::LowerName1251(lower1251) == lower1251);
    FUZZ_REQUIRE(quillon::UpperName1251(upper1251) == upper1251);

    // The single-byte code pages: one character per byte, and back to as
    // many bytes (a byte the page lacks still comes back as one '?').
    const QString cp1251 = quillon::DecodeWindows1251(bytes);
    const QString cp1252 = quillon::DecodeWindows1252(bytes);
    FUZZ_REQUIRE(cp1251.size() == bytes.size());
    FUZZ_REQUIRE(cp1252.size() == bytes.size());
    FUZZ_REQUIRE(quillon::EncodeWindows1251(cp1251).size() == bytes.size());
    FUZZ_REQUIRE(quillon::EncodeWindows1252(cp1252).size() == bytes.size());
    // Any text, including what a UTF-8 line decodes to, encodes without crashing.
    FUZZ_REQUIRE(quillon::EncodeWindows1251(line).size() <= line.size());
    return 0;
}
