#pragma once

#include "netlist/cleanupactions.h"

#include <functional>

namespace quillon {

struct IrcContext;
class ConnectPump;
class NetworkList;
class NetworkRemoval;
class NetworkRegistry;
class RequestList;

// The program's side of the timed maintenance actions: the registry's
// networks, the chat windows of the IRC context, the network list's editing
// operations and removals, the connect pump (paused while an action runs)
// and the request list.
class ProgramCleanUpActions : public CleanUpActions
{
public:
    struct Parts
    {
        NetworkRegistry* registry = nullptr;
        NetworkList* list = nullptr;
        const IrcContext* irc = nullptr;
        ConnectPump* pump = nullptr;
        RequestList* requests = nullptr;
        NetworkRemoval* removal = nullptr;
        std::function<bool()> autoJoinSwitch;
        // The editing menus of a window: off while an action runs. May be empty.
        std::function<void(bool)> setEditingEnabled;
    };

    explicit ProgramCleanUpActions(Parts parts);

    std::vector<std::shared_ptr<TxIrcNetwork>> Networks() const override;
    std::shared_ptr<TxIrcNetwork> FindNetwork(const QString& name) const override;
    bool ChatWindowOpen(const TxIrcChannel& channel) const override;
    bool AutoJoinSwitch() const override;
    void BeginAction() override;
    void EndAction() override;
    void DisableAutoConnect(TxIrcNetwork& network) override;
    void DisableAutoJoin(TxIrcNetwork& network, TxIrcChannel& channel) override;
    void Disconnect(TxIrcNetwork& network) override;
    void SendPart(TxIrcNetwork& network, const TxIrcChannel& channel) override;
    void Part(TxIrcChannel& channel) override;
    void RemoveNetworks(const QStringList& networks) override;
    void RemoveChannels(const std::vector<ChannelName>& channels) override;
    bool WriteNetworkList() override;
    void VisitPendingRequestPlaces(const std::function<void(TxIrcNetwork*, TxIrcChannel*)>& visit) override;

private:
    Parts m_parts;
    // Whether BeginAction found the pump running, so EndAction restarts it.
    bool m_pumpWasActive = false;
};

} // namespace quillon
