#pragma once

#include "irc/networkselection.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quillon {

class ConnectPump;
class DownloadQueue;
class NetworkList;
class NetworkRegistry;
class StepReporter;
class TxIrcChannel;
class TxIrcNetwork;
class TxIrcOffers;
class XdccListRequests;

// Removing networks and channels from the network list with everything that
// hangs on them: their entries in the file, their requests (the queue
// back-up is written again), XDCC list requests, pending GUI jobs, packs and
// bots, and finally the objects themselves. A removed network disconnects
// without the window waiting: it leaves the registry and the connect queue at
// once and is freed when its connection thread has ended. The connect pump is
// held off meanwhile.
//
// The batch forms (the clean-up removes thousands of channels in one go)
// walk the requests, the XDCC list requests, the GUI jobs, the packs and the
// bots once for all of them, write the back-up once and the file once. Main
// thread only; nothing here runs the event loop.
class NetworkRemoval
{
public:
    // Texts of the "Information" window.
    static constexpr const char* kRemovingNetwork = "Removing network..Please wait.";
    static constexpr const char* kRemovingChannel = "Removing channel..Please wait.";
    // Its step labels.
    static constexpr const char* kDisconnectingNetwork = "...disconnecting network";
    static constexpr const char* kPartingChannel = "...parting channel";
    static constexpr const char* kRemovingRequests = "...removing requests";
    static constexpr const char* kRemovingXdccListRequests = "...removing XDCC List requests";
    static constexpr const char* kRemovingPrivateMessages = "...removing private messages";
    static constexpr const char* kRemovingPacks = "...removing packs";
    static constexpr const char* kRemovingBots = "...removing bots";
    static constexpr const char* kCleaningUp = "...cleaning up";

    // The parts of the program a removal reaches; each may be null (nothing
    // of that kind to remove).
    struct Environment
    {
        NetworkRegistry* networks = nullptr;
        NetworkList* list = nullptr;
        ConnectPump* pump = nullptr;
        DownloadQueue* queue = nullptr;
        XdccListRequests* lists = nullptr;
        TxIrcOffers* offers = nullptr;
        // The private conversations on the removed networks. The program
        // keeps no store of them yet: whoever adds one removes them here.
        std::function<void(const NetworkSelection&)> removeConversations;
    };

    explicit NetworkRemoval(Environment environment);

    // The network with all it holds (ten steps). False when it is not the
    // listed network of its name or has no entry in the file. The file is
    // written only when asked.
    bool RemoveNetwork(TxIrcNetwork& network, bool writeFile, StepReporter* steps = nullptr);
    // The channel with its requests, packs and bots (seven steps); it is
    // parted and marked ForcedPart first. False when it is not listed.
    bool RemoveChannel(TxIrcNetwork& network, TxIrcChannel& channel, bool writeFile,
                       StepReporter* steps = nullptr);
    // Many at once; those not listed are skipped. The number removed.
    int RemoveNetworks(const std::vector<std::shared_ptr<TxIrcNetwork>>& networks, bool writeFile);
    int RemoveChannels(const std::vector<std::shared_ptr<TxIrcChannel>>& channels, bool writeFile);

private:
    int Networks(const std::vector<std::shared_ptr<TxIrcNetwork>>& networks, bool writeFile, StepReporter* steps);
    int Channels(const std::vector<std::shared_ptr<TxIrcChannel>>& channels, bool writeFile, StepReporter* steps);
    // Requests, XDCC list requests, conversations, GUI jobs, packs and bots.
    void RemoveHangers(const NetworkSelection& selection, bool conversations, StepReporter* steps);

    Environment m_environment;
};

} // namespace quillon
