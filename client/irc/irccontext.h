#pragma once

#include "common/snapshot.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace quillon {

class IrcAttention;
class IrcCounters;
class IrcProcessingHooks;
class IrcWindows;
class NetworkObserver;
class TxIrcNetwork;
class UserPrompt;

// What networks, channels and their threads need from the program around
// them. The engine fills it once; tests fill it with their own pieces.
struct IrcContext
{
    IrcCounters* counters = nullptr;
    // The program's closing flag: ends read loops, skips notifications.
    const std::atomic<bool>* closing = nullptr;
    // Folder of the per-network logs, with a trailing "/".
    QString logsFolder;
    // The program's nick list; each entry a nick, optionally ":" and ignored
    // text. A snapshot: connection threads take it while the settings may
    // replace it.
    const Snapshot<QStringList>* nickList = nullptr;
    UserPrompt* prompt = nullptr;
    // Adds a line to the main message log (main thread).
    std::function<void(const QString&)> showMessage;
    // Starts the connection thread of the network (main thread).
    std::function<void(TxIrcNetwork&)> startConnection;
    // Asks the window to open the add-server dialog for the network.
    std::function<void(TxIrcNetwork&)> requestAddServer;
    // The "quitmessage" setting as it is now (the disconnect threads' QUIT).
    std::function<QString()> quitMessage;
    // Read by connection threads; set before any network connects. Null:
    // no attention list, neutral hooks.
    IrcAttention* attention = nullptr;
    IrcProcessingHooks* processingHooks = nullptr;
    // Main thread only (the notification handlers route lines by it). Null:
    // no windows.
    IrcWindows* windows = nullptr;
    // Told of servers and channels coming and going and of status and user
    // changes (the network registry). Null: nobody listens.
    NetworkObserver* observer = nullptr;

    bool Closing() const { return closing && closing->load(std::memory_order_relaxed); }
};

} // namespace quillon
