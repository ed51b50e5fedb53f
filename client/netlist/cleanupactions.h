#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// A channel as a removal batch receives it: by name, so that the removal
// looks it up again (a wait before it may have renamed or removed it).
struct ChannelName
{
    QString Network;
    QString Channel;

    bool operator==(const ChannelName&) const = default;
};

// What the timed maintenance actions read from and do to the program: the
// networks, the chat windows, the editing operations, the removal batches,
// the request list. ProgramCleanUpActions is the program's; tests give their
// own to see what an action did. Main thread.
class CleanUpActions
{
public:
    virtual ~CleanUpActions() = default;

    // The registered networks in registry order, and one by name (any case).
    virtual std::vector<std::shared_ptr<TxIrcNetwork>> Networks() const = 0;
    virtual std::shared_ptr<TxIrcNetwork> FindNetwork(const QString& name) const = 0;
    virtual bool ChatWindowOpen(const TxIrcChannel& channel) const = 0;
    // The global autojoin switch of the File menu.
    virtual bool AutoJoinSwitch() const = 0;

    // Around each action: the editing menus are off and the connect pump is
    // paused; EndAction undoes what BeginAction did.
    virtual void BeginAction() = 0;
    virtual void EndAction() = 0;

    // Clear the option in the object and the document; the file is written
    // later, once (WriteNetworkList).
    virtual void DisableAutoConnect(TxIrcNetwork& network) = 0;
    virtual void DisableAutoJoin(TxIrcNetwork& network, TxIrcChannel& channel) = 0;
    // Ends the connection without waiting (Disconnect2).
    virtual void Disconnect(TxIrcNetwork& network) = 0;
    // Sends PART for the channel on its network, without a message and
    // without waiting for the server.
    virtual void SendPart(TxIrcNetwork& network, const TxIrcChannel& channel) = 0;
    // Parts through a part thread without waiting (Part2).
    virtual void Part(TxIrcChannel& channel) = 0;
    // Remove many networks or channels with everything that hangs on them
    // (requests, offers, chat windows) in one pass each, without writing the
    // file. Names no longer listed are skipped.
    virtual void RemoveNetworks(const QStringList& networks) = 0;
    virtual void RemoveChannels(const std::vector<ChannelName>& channels) = 0;
    virtual bool WriteNetworkList() = 0;

    // Calls visit with the network and channel of the bot of every request
    // whose state is not a finished one (either may be null), under the
    // request list's lock.
    virtual void VisitPendingRequestPlaces(const std::function<void(TxIrcNetwork*, TxIrcChannel*)>& visit) = 0;
};

} // namespace quillon
