/*
 * Test doubles and a ready IRC model for the offer tests. FakeRequests answers request lookups
 * from two string sets and records each queued-pack change. FakeView keeps appended rows in a
 * vector and drops the rows whose pack is no longer alive. IrcModel points an IrcContext at its
 * own counters, closing flag, nick list and prompt, then builds two named networks, each with one
 * joined channel, for tests to attach bots to.
 */
#pragma once

#include "common/snapshot.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerrequests.h"
#include "offers/packetlistview.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

namespace quillon::test {

// Requests the tests say exist: packs as "nick@#no" and bots by nick, both
// lower-cased.
class FakeRequests : public OfferRequests
{
public:
    bool FindRequest(const TXiRCBot& bot, const QString& packNo) override
    {
        // The key is the bot's nick lower-cased, then '@', then packNo exactly as passed. A test
        // must therefore insert "bot@#1" for a bot named "Bot" asking for "#1".
        return packs.contains(bot.Nick.toLower() + QLatin1Char('@') + packNo);
    }
    bool FindQueuedBot(const QString& nick) override { return bots.contains(nick.toLower()); }
    // Each call appends its resort flag, so a test can read both how many changes came and which
    // of them asked for a sort.
    void QueuedPackChanged(bool resort) override { changes.push_back(resort); }

    QSet<QString> packs;
    QSet<QString> bots;
    std::vector<bool> changes;
};

// The packet list as a plain vector of rows.
class FakeView : public PacketListView
{
public:
    void AppendRow(const std::shared_ptr<TXiRCPack>& pack) override { rows.push_back(pack); }
    void RemoveFreedRows() override
    {
        // TXiRCPack::Alive decides which packs count as gone; the remaining rows keep their order.
        std::erase_if(rows, [](const std::shared_ptr<TXiRCPack>& pack) { return !pack->Alive(); });
    }

    std::vector<std::shared_ptr<TXiRCPack>> rows;
};

// Two networks, each with one channel, as the IRC model holds them.
class IrcModel
{
public:
    IrcModel()
    {
        // The context points at this object's own members, and they are all set before MakeNetwork
        // hands the context to a network.
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.prompt = &prompt;
        first = MakeNetwork(QStringLiteral("first"));
        second = MakeNetwork(QStringLiteral("second"));
        firstChannel = first->AddChannel(QStringLiteral("#xdcc"));
        secondChannel = second->AddChannel(QStringLiteral("#other"));
        // Both channels start joined, so a bot on them reads as connected until a test changes the
        // status.
        firstChannel->SetStatus(ChannelStatus::Joined);
        secondChannel->SetStatus(ChannelStatus::Joined);
    }

    std::shared_ptr<TxIrcNetwork> MakeNetwork(const QString& name)
    {
        auto network = std::make_shared<TxIrcNetwork>(context);
        network->SetName(name);
        return network;
    }

    IrcCounters counters;
    std::atomic<bool> closing{false};
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("quilltest")}};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    std::shared_ptr<TxIrcNetwork> first;
    std::shared_ptr<TxIrcNetwork> second;
    std::shared_ptr<TxIrcChannel> firstChannel;
    std::shared_ptr<TxIrcChannel> secondChannel;
};

} // namespace quillon::test
