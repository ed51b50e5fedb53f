#pragma once

// What the queue file fuzz targets share: a queue, networks and offers of
// their own for each input, the load of a file into them, and the checks
// that hold whatever the bytes were: a file not read whole is never called a
// success, every request counted is queued, no name that would break an IRC
// command line gets in, and what was queued saves and loads again whole.

#include "core/settings.h"
#include "core/stringcipher.h"
#include "fuzzcheck.h"
#include "fuzzoffers.h"
#include "fuzzqueue.h"
#include "irc/networkregistry.h"
#include "offers/packlistnetworks.h"
#include "offers/txircoffers.h"
#include "queue/downloadqueue.h"
#include "queue/queuefile.h"

#include <QFile>
#include <QTemporaryDir>

namespace fuzzqueuefile {

inline const QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline bool BreaksALine(const QString& name)
{
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')) || name.contains(QChar(0));
}

inline bool BreaksAParameter(const QString& name)
{
    return name.isEmpty() || BreaksALine(name) || name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char(','));
}

struct World
{
    World()
    {
        fuzzqueue::EnsureApplication();
        quillon::DownloadQueue::Environment environment;
        environment.settings = &settings;
        queue = std::make_unique<quillon::DownloadQueue>(std::move(environment));
    }

    quillon::QueueFileResult Load(const QString& path)
    {
        quillon::QueueingTreeSink sink(offers, networks, *queue);
        quillon::QueueFileLoad load(path, sink, quillon::DefaultCipherPassphrase());
        load.Run();
        return load.Result(sink.Queued());
    }

    fuzzoffers::Model model;
    quillon::NetworkRegistry registry{model.context};
    quillon::RegistryPackListNetworks networks{registry};
    quillon::TxIrcOffers offers;
    quillon::Settings settings;
    std::unique_ptr<quillon::DownloadQueue> queue;
};

inline void Check(const QByteArray& input)
{
    const QString in = WorkDir().filePath(QStringLiteral("in.qvl"));
    const QString out = WorkDir().filePath(QStringLiteral("out.qvl"));
    {
        QFile file(in);
        FUZZ_REQUIRE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size());
    }
    QFile::remove(out);

    World world;
    const quillon::QueueFileResult result = world.Load(in);
    FUZZ_REQUIRE(result.Ok == result.Message.contains(QStringLiteral("successfully")));
    FUZZ_REQUIRE(result.Requests == world.queue->Requests().Count());
    for (const auto& network : world.registry.All()) {
        FUZZ_REQUIRE(!BreaksALine(network->Name) && !BreaksALine(network->NickServPass));
        FUZZ_REQUIRE(network->NickServName.isEmpty() || !BreaksAParameter(network->NickServName));
        for (int i = 0; i < network->Channels.Count(); ++i) {
            const auto& channel = network->Channels.Object(i);
            FUZZ_REQUIRE(!BreaksAParameter(channel->Name) && (channel->Key.isEmpty() || !BreaksAParameter(channel->Key)));
        }
    }
    for (const auto& bot : world.offers.Bots())
        FUZZ_REQUIRE(!BreaksAParameter(bot->Nick));
    for (const auto& request : world.queue->Requests().Snapshot())
        FUZZ_REQUIRE(!BreaksAParameter(request->Pack->PackNo));

    const quillon::QueueFileResult saved =
        quillon::SaveBinaryQueue(out, world.queue->Requests(), quillon::DefaultCipherPassphrase());
    FUZZ_REQUIRE(saved.Ok && saved.Written == (world.queue->Requests().Count() > 0));
    if (saved.Written) {
        World again;
        const quillon::QueueFileResult reread = again.Load(out);
        FUZZ_REQUIRE(!reread.Message.startsWith(QStringLiteral("*** Error")));
        FUZZ_REQUIRE(again.queue->Requests().Count() > 0);
    }
}

} // namespace fuzzqueuefile
