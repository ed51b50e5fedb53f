#pragma once

#include "fuzzoffers.h"
#include "core/settings.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "queue/dccoffers.h"
#include "queue/downloadqueue.h"

#include <QCoreApplication>
#include <QDir>
#include <memory>

// What the download queue fuzz targets share: an application object (queued
// calls and timers need one), a download queue over its own temporary
// folder with its DCC offer handling, and one bot "Bot" on the model's
// network. The settings are read at use, so a target may change them.
namespace fuzzqueue {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

struct World
{
    explicit World(const QString& tag)
    {
        EnsureApplication();
        folder = QDir::tempPath() +
                 QStringLiteral("/quillon-fuzz-%1-%2/").arg(tag).arg(QCoreApplication::applicationPid());
        QDir().mkpath(folder);
        settings.downloaddir = folder;
        quillon::DownloadQueue::Environment environment;
        environment.settings = &settings;
        environment.recentFilesPath = folder + QStringLiteral("recent.xdc");
        queue = std::make_unique<quillon::DownloadQueue>(std::move(environment));
        dcc = std::make_unique<quillon::DccOffers>(*queue);
        bot = offers.FindOrAddBot(QStringLiteral("Bot"), model.channel, model.network);
    }

    fuzzoffers::Model model;
    quillon::TxIrcOffers offers;
    quillon::Settings settings;
    QString folder;
    std::unique_ptr<quillon::DownloadQueue> queue;
    std::unique_ptr<quillon::DccOffers> dcc;
    std::shared_ptr<quillon::TXiRCBot> bot;
};

} // namespace fuzzqueue
