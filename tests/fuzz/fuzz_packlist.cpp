// Packet list files are passed between installations and may be cut short or
// made by hand: any bytes must import without a crash, a file that could not
// be read whole is never called a success, no name that would break an IRC
// command line gets into the database, and whatever was imported exports and
// imports again.

#include "core/stringcipher.h"
#include "fuzzcheck.h"
#include "fuzzoffers.h"
#include "irc/networkregistry.h"
#include "offers/packlistfile.h"
#include "offers/packlistnetworks.h"
#include "offers/txircoffers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

const QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool BreaksALine(const QString& name)
{
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')) || name.contains(QChar(0));
}

bool BreaksAParameter(const QString& name)
{
    return name.isEmpty() || BreaksALine(name) || name.contains(QLatin1Char(' ')) ||
           name.contains(QLatin1Char(','));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString in = WorkDir().filePath(QStringLiteral("in.qvp"));
    const QString out = WorkDir().filePath(QStringLiteral("out.qvp"));
    FUZZ_REQUIRE(WriteFile(in, input));
    QFile::remove(out);
    const QString passphrase = quillon::DefaultCipherPassphrase();

    fuzzoffers::Model model;
    quillon::NetworkRegistry registry(model.context);
    quillon::RegistryPackListNetworks networks(registry);
    quillon::TxIrcOffers offers;
    const quillon::PackListResult result = quillon::ImportPacksFromDatabase(in, offers, networks, passphrase);
    FUZZ_REQUIRE(result.Ok == result.Message.contains(QStringLiteral("successfully")));
    FUZZ_REQUIRE(result.Packs <= offers.PackIndexCount());
    for (const auto& network : registry.All()) {
        FUZZ_REQUIRE(!BreaksALine(network->Name) && !BreaksALine(network->NickServPass));
        FUZZ_REQUIRE(network->NickServName.isEmpty() || !BreaksAParameter(network->NickServName));
        const auto channels = network->Channels.Items();
        for (int i = 0; i < channels.Count(); ++i) {
            const auto& channel = channels.Object(i);
            FUZZ_REQUIRE(!BreaksAParameter(channel->Name) &&
                         (channel->Key.isEmpty() || !BreaksAParameter(channel->Key)));
        }
    }
    for (const auto& bot : offers.Bots())
        FUZZ_REQUIRE(!BreaksAParameter(bot->Nick));
    for (const auto& pack : offers.Packs())
        FUZZ_REQUIRE(!BreaksAParameter(pack->PackNo));

    const quillon::PackListResult exported = quillon::ExportPacksFromDatabase(out, offers, passphrase);
    FUZZ_REQUIRE(exported.Ok && exported.Written == (offers.PackIndexCount() > 0));
    if (exported.Written) {
        fuzzoffers::Model again;
        quillon::NetworkRegistry againRegistry(again.context);
        quillon::RegistryPackListNetworks againNetworks(againRegistry);
        quillon::TxIrcOffers againOffers;
        const quillon::PackListResult reread =
            quillon::ImportPacksFromDatabase(out, againOffers, againNetworks, passphrase);
        // Texts may be cut where single-byte text grew as UTF-8; the items stay whole.
        FUZZ_REQUIRE(!reread.Message.startsWith(QStringLiteral("*** Error")));
        FUZZ_REQUIRE(againOffers.PackIndexCount() > 0);
    }
    return 0;
}
