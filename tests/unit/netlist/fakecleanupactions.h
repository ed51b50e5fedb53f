/*
 * Stands in for the program around a network clean-up. Networks and FindNetwork read a real
 * NetworkRegistry, while open chat windows, the auto-join switch and pending requests are public
 * fields a test fills in. Each action goes through Do, which first calls the optional onAct hook
 * and then appends one text line to done. A test can therefore compare the exact order of acts. Of
 * all the actions, only DisableAutoConnect and DisableAutoJoin change the objects they are given.
 */
#pragma once

#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/cleanupactions.h"

#include <QStringList>
#include <functional>
#include <set>

namespace quillon::test {

// The networks of a registry, chat windows and requests as a test sets them;
// every act is written down as a line instead of done (flags the clean-up
// sets itself stay set).
class FakeCleanUpActions : public CleanUpActions
{
public:
    explicit FakeCleanUpActions(NetworkRegistry& registry) : m_registry(registry) {}

    std::vector<std::shared_ptr<TxIrcNetwork>> Networks() const override
    {
        // Copies each registry item's Object in the registry's own order, so the clean-up sees
        // exactly what the test added.
        std::vector<std::shared_ptr<TxIrcNetwork>> networks;
        for (const auto& item : m_registry.Networks())
            networks.push_back(item.Object);
        return networks;
    }
    std::shared_ptr<TxIrcNetwork> FindNetwork(const QString& name) const override { return m_registry.Find(name); }
    // Matched by name alone: a name in chats counts as open on every network that has a channel of
    // that name.
    bool ChatWindowOpen(const TxIrcChannel& channel) const override { return chats.count(channel.Name) > 0; }
    bool AutoJoinSwitch() const override { return autoJoin; }
    void BeginAction() override { Do("begin"); }
    void EndAction() override { Do("end"); }
    void DisableAutoConnect(TxIrcNetwork& network) override
    {
        // The flag changes before Do, so an onAct hook already sees it off.
        network.AutoConnect = false;
        Do("autoconnect off " + network.Name);
    }
    void DisableAutoJoin(TxIrcNetwork& network, TxIrcChannel& channel) override
    {
        channel.AutoJoin = false;
        Do("autojoin off " + network.Name + " " + channel.Name);
    }
    void Disconnect(TxIrcNetwork& network) override { Do("disconnect " + network.Name); }
    void SendPart(TxIrcNetwork& network, const TxIrcChannel& channel) override
    {
        Do("send part " + network.Name + " " + channel.Name);
    }
    void Part(TxIrcChannel& channel) override { Do("part " + channel.Network->Name + " " + channel.Name); }
    void RemoveNetworks(const QStringList& networks) override { Do("remove networks " + networks.join(',')); }
    void RemoveChannels(const std::vector<ChannelName>& channels) override
    {
        QStringList names;
        // Each entry is written as network and channel separated by a space, with entries joined
        // by commas, the form tests split apart again.
        for (const ChannelName& channel : channels)
            names.append(channel.Network + " " + channel.Channel);
        Do("remove channels " + names.join(','));
    }
    bool WriteNetworkList() override
    {
        Do("write");
        // Always reports success, so the clean-up never meets a failed write here.
        return true;
    }
    void VisitPendingRequestPlaces(const std::function<void(TxIrcNetwork*, TxIrcChannel*)>& visit) override
    {
        for (const auto& [network, channel] : pending)
            visit(network.get(), channel.get());
    }

    // What the actions did, "begin" and "end" included.
    QStringList done;
    std::set<QString> chats;
    bool autoJoin = true;
    std::vector<std::pair<std::shared_ptr<TxIrcNetwork>, std::shared_ptr<TxIrcChannel>>> pending;
    // Runs before an act is written down (to take a hold, say).
    std::function<void(const QString&)> onAct;

private:
    void Do(const QString& what)
    {
        // The hook runs before the line is appended, so a hold it takes is in place for the
        // clean-up's next step while this act still counts as done.
        if (onAct) onAct(what);
        done.append(what);
    }

    NetworkRegistry& m_registry;
};

} // namespace quillon::test
