#pragma once

#include "core/settings.h"
#include "offers/txircoffers.h"
#include "queue/downloadqueue.h"
#include "support/tempdir.h"
#include "unit/offers/offersfixture.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

namespace quillon::test {

// A download queue over the two-network IRC model, with the clock, the
// random choice and the message boxes in the test's hands. Both networks
// are logged in and both channels joined unless a test says otherwise.
class QueueFixture : public ::testing::Test
{
protected:
    QueueFixture()
    {
        settings.downloaddir = temp.path() + QStringLiteral("/downloads/");
        model.first->SetStatus(NetworkStatus::Loggedin);
        model.second->SetStatus(NetworkStatus::Loggedin);
    }

    void SetUp() override { MakeQueue(); }

    void MakeQueue()
    {
        DownloadQueue::Environment environment;
        environment.settings = &settings;
        environment.closing = &model.closing;
        environment.nowMs = [this] { return now; };
        environment.showMessage = [this](const QString& text) { messages << text; };
        environment.inform = [this](const QString& text) { informed << text; };
        environment.confirm = [this](const QString&) { return confirmAnswer; };
        environment.saveBackup = [this] { ++backups; };
        environment.recentFilesPath = temp.filePath(QStringLiteral("ini/recentfiles.xdc"));
        environment.processingTiming = {0, 0};
        environment.pick = [this](size_t count) { return pickIndex < count ? pickIndex : count - 1; };
        queue.reset();
        queue = std::make_unique<DownloadQueue>(std::move(environment));
    }

    // A pack of a bot on the first network (created on first use).
    std::shared_ptr<TXiRCPack> Pack(const QString& nick, const QString& packNo = QStringLiteral("#1"),
                                    bool secondNetwork = false)
    {
        auto bot = offers.FindOrAddBot(nick, secondNetwork ? model.secondChannel : model.firstChannel,
                                       secondNetwork ? model.second : model.first);
        return offers.AddOrUpdatePack(packNo, QStringLiteral("1.0M"), QStringLiteral("a pack"), bot);
    }

    std::shared_ptr<TXiRCRequest> Add(const QString& nick, const QString& packNo = QStringLiteral("#1"))
    {
        return queue->AddPackToLocalQueue(Pack(nick, packNo));
    }

    // Seconds later on the test clock.
    void Advance(int seconds) { now += qint64(seconds) * 1000; }

    TempDir temp;
    IrcModel model;
    TxIrcOffers offers;
    Settings settings;
    qint64 now = 1'700'000'000'000;
    size_t pickIndex = 0;
    bool confirmAnswer = false;
    int backups = 0;
    QStringList messages;
    QStringList informed;
    std::unique_ptr<DownloadQueue> queue;
};

} // namespace quillon::test
