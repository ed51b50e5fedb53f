// DNS replies come from whatever answers on the DNS server's address. Reading
// one must never run past its end, and whatever it yields must be addresses.

#include "fuzzcheck.h"
#include "irc/dnsresolver.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<quillon::DnsReply> parsed = quillon::DnsResolver::ParseReply(reply);
    if (!parsed) return 0;
    FUZZ_REQUIRE(size >= 12);
    FUZZ_REQUIRE(parsed->Rcode >= 0 && parsed->Rcode <= 15);
    const int answers = (data[6] << 8) | data[7];
    FUZZ_REQUIRE(parsed->Addresses.size() <= answers);
    // Each A record takes at least 2 (name) + 10 (fields) + 4 (address) bytes.
    FUZZ_REQUIRE(12 + 16 * parsed->Addresses.size() <= qsizetype(size));
    for (const QString& address : parsed->Addresses)
        FUZZ_REQUIRE(quillon::IsLiteralAddress(address));
    return 0;
}
