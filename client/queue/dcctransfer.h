#pragma once

#include "core/settings.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace quillon {

class ListeningSocket;

// What a DCC receive thread is given when it starts: where to connect, which
// file to write, and the settings that shape the transfer, copied at the
// start so the thread never reads the settings store.
struct DccJob
{
    // The sender's address, dotted (from the offer's decimal number).
    QString DccHost;
    // The offer's port; a value above 65535 is connected as 8000.
    qint64 DccPort = 0;
    QString DownloadPath;
    // Empty: no completed folder, the file stays where it is.
    QString CompletedPath;
    // The download folder with its trailing "/": a file in a sub-folder of it
    // (per bot) leaves that sub-folder behind when it is moved, and the empty
    // folder is removed.
    QString DownloadDir;
    bool ResumeFile = false;
    // The size the offer announced; 0: unknown, the transfer ends when the
    // sender closes.
    qint64 FileSize = 0;

    bool RollbackEnabled = true;
    int RollbackBytes = 8192;
    // Bytes per second; 0: no limit. Only the start value: the thread follows
    // DccProgress::BandwidthLimit.
    qint64 BandwidthLimit = 0;
    // Bind the local end to this port first (0: any).
    quint16 LocalPort = 0;
    // Proxy for DCC connections ("firewallwhat" DCC or Both).
    bool UseProxy = false;
    FirewallType ProxyType = FirewallType::Socks4;
    QString ProxyHost;
    quint16 ProxyPort = 1080;
    QString ProxyUser;
    QString ProxyPassword;

    // Moves the stream from the socket to the file inside the kernel
    // (splice) where it can; off: plain reads and writes.
    bool ZeroCopy = true;
    // Passive DCC: the sender connects to this listener (already listening,
    // its port announced to the bot) instead of us connecting to DccHost.
    std::shared_ptr<ListeningSocket> Listener;
    // How long a passive transfer waits for the sender's connection.
    int PassiveWaitMs = 60000;

    // How long the stream may stay silent before the transfer times out.
    int InactivityTimeoutMs = 10000;
    // Connect time-out.
    int ConnectTimeoutMs = 30000;
    // The pause after the file is closed and before it is moved, and after an
    // unexpected error (the old program's 2000 ms; tests shorten it).
    int SettleMs = 2000;
};

// How far a request's receive thread has got.
enum class DccThreadStage : quint8 {
    // No thread, or its final event has been handled.
    Finished = 1,
    // Started, connecting to the sender.
    Connecting = 2,
    // The file is open and data is being received.
    Receiving = 3,
};

// The transfer fields of a request that the receive thread writes and the
// main thread reads for display once a second.
struct DccProgress
{
    // Bytes in the target file: the start position plus what was received.
    std::atomic<qint64> Position{0};
    // File position at which this transfer began (0, or the resume position).
    std::atomic<qint64> StartPosition{0};
    // When the DCC connection was made, milliseconds since 1970-01-01 UTC.
    std::atomic<qint64> TransferStartMs{0};
    std::atomic<DccThreadStage> DccStage{DccThreadStage::Finished};
    // Bytes per second, 0: no limit. The job's limit when the thread is
    // made; the main thread may change it while the file arrives (new
    // settings), and the thread paces by the new value from then on.
    std::atomic<qint64> BandwidthLimit{0};
};

// The receive thread's events, each run on the main thread while the thread
// waits (a blocking queued call). Reasons of OnDisconnected: 0 ended (done,
// closed early or stopped), 1 file write failed, 2 rollback check failed.
class DccEvents
{
public:
    virtual ~DccEvents() = default;
    virtual void OnConnecting() {}
    // The connection is made and the file is open: the request is receiving
    // and its once-a-second display starts.
    virtual void OnConnected() = 0;
    // The file is closed: the display stops and shows the final figures once.
    virtual void ShowInfo() = 0;
    virtual void OnMoving() = 0;
    // After OnMoving: where the finished file is now (the completed path, a
    // free name beside it when that one was taken, or the download path when
    // it could not be moved).
    virtual void OnMoved(const QString&) {}
    virtual void OnError(int code, const QString& text) = 0;
    virtual void OnTimeout() = 0;
    virtual void OnDisconnected(int reason) = 0;
};

} // namespace quillon
