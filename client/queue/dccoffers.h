#pragma once

#include "queue/dcctransfer.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>

namespace quillon {

class DownloadQueue;
class ListeningSocket;
class FileCheckThread;
class TXiRCRequest;
struct ComputedSums;
struct ExpectedSums;
class TxIrcNetwork;

// DCC offers from bots: a SEND is tied to a queued request of the sending
// bot on the same network, turned into a safe local path, and either starts a
// new download, asks the bot to resume an earlier partial file, or is refused
// (the request goes Cancelling and the bot's own time-out ends its send); an
// ACCEPT answers our resume and starts the transfer. The receive thread's
// events come back here and become request states. Main thread only.
class DccOffers
{
public:
    explicit DccOffers(DownloadQueue& queue);
    // Stops the checks of finished files that still run.
    ~DccOffers();

    // Timing of the receive threads started from now on (tests shorten it).
    void SetTransferTiming(int inactivityTimeoutMs, int settleMs);
    // How long a passive transfer waits for the bot's connection.
    void SetPassiveWait(int ms);
    static constexpr int kPassiveWaitMs = 60000;

    // The DCC notification: "SEND name host port size" or "ACCEPT name port
    // position". A passive offer ("SEND name host 0 size token") is answered
    // with our own "SEND name address port size token" and the bot connects
    // to us; its resume goes "RESUME name 0 position token" / "ACCEPT name 0
    // position token".
    void XiRCDCC(TxIrcNetwork& network, const QString& nick, const QString& text, const QString& userHost);

    // The receive thread's events.
    void XiRCDCCconnected(TXiRCRequest& request);
    void XiRCDCCMoving(TXiRCRequest& request);
    // The finished file's place after the move (it keeps the user's files).
    void XiRCDCCMoved(TXiRCRequest& request, const QString& path);
    void XiRCDCCDisconnected(TXiRCRequest& request, int reason);
    void XiRCDCCTimeout(TXiRCRequest& request);
    void XiRCDCCerror(TXiRCRequest& request, int code, const QString& text);
    // Attaches the handlers above to the request's events.
    void CreateDCCConnector(TXiRCRequest& request);

    // "3232235777" → "192.168.1.1"; empty when the text is not all digits or
    // does not fit 32 bits.
    static QString DottedAddress(const QString& decimal);
    // The address to connect to for an offer's host field: an IPv4 address
    // as one decimal number (dotted here), or IPv6 text as newer clients and
    // bots send it ("::1", "2001:db8::5"). Empty for anything else and for
    // addresses that are nobody's sender (unspecified, broadcast, multicast,
    // an IPv6 address tied to one interface).
    static QString SenderHost(const QString& hostText);

private:
    void HandleSend(TxIrcNetwork& network, const QString& nick, QString text);
    void HandleAccept(TxIrcNetwork& network, const QString& nick, QString text);
    std::shared_ptr<TXiRCRequest> FindOfferedRequest(const TxIrcNetwork& network, const QString& nick) const;
    // Sets the request Cancelling with the text, keeping it as its message.
    void Refuse(TXiRCRequest& request, const QString& text);
    // An offer with a bad field ("host", "port", "size"): the bot's request
    // is refused and the main log says why.
    void RefuseInvalid(const TxIrcNetwork& network, const QString& nick, const QString& field);
    // A file of that path already there that cannot be read, or that is
    // complete, refuses the offer (true).
    bool RefusedForExistingFile(TXiRCRequest& request, const QString& path, qint64 size);
    void StartThread(TXiRCRequest& request, std::shared_ptr<ListeningSocket> listener = {});
    // Passive DCC: listens on a port of "dccportrange", answers the bot with
    // our address, the port and the token, and waits for its connection.
    void StartPassive(TxIrcNetwork& network, const QString& nick, TXiRCRequest& request,
                      const QString& offeredName, const QString& stateText);
    void HandlePassiveAccept(TxIrcNetwork& network, const QString& nick, const QString& offeredName,
                             const QString& token);
    std::shared_ptr<TXiRCRequest> FindRunningPassive(const QString& nick, const QString& token) const;
    // "dccaddress", else the local address of the network's IRC connection:
    // IPv4 as one decimal number, IPv6 as text; empty when there is none.
    QString AnnouncedAddress(TxIrcNetwork& network) const;
    DccJob MakeJob(const TXiRCRequest& request) const;
    // The end of a transfer's display and stage, shared by the time-out and error handlers.
    void EndTransfer(TXiRCRequest& request);
    // A whole file arrived: Done at once when nothing says what its sums
    // should be, else Done or Failed after the file was checked off this thread.
    void Complete(TXiRCRequest& request, const QString& doneText);
    // Polls (bounded) until the bot's details have come, then StartCheck.
    void AwaitMd5(quint64 id, const QString& doneText, int waitedMs);
    // Hashes the file off this thread when a sum is known, else Done.
    void StartCheck(TXiRCRequest& request, const QString& doneText);
    // The check's sums, back on the main thread.
    void Checked(quint64 id, const ExpectedSums& expected, const ComputedSums& sums, const QString& doneText);
    // A finished file that is not what it should be: kept aside under another
    // name, the request fails and fetches the pack once more, then gives up.
    void Damaged(TXiRCRequest& request, const QString& path, const ExpectedSums& expected, const QString& mismatch);

    DownloadQueue& m_queue;
    int m_inactivityTimeoutMs = 10000;
    int m_settleMs = 2000;
    int m_passiveWaitMs = kPassiveWaitMs;
    std::list<std::unique_ptr<FileCheckThread>> m_checks;
    // Checks report through the queue's mailbox; a report that arrives
    // after this object went finds the token gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace quillon
