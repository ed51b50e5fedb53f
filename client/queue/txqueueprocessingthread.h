#pragma once

#include "irc/txshortthread.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace quillon {

class RequestList;
class TxIrcNetwork;

// Sends one pack request to a bot a pause after the request became
// Requesting ("requestdelay", five seconds unless the user chose otherwise),
// so a quick cancel or a reply to an earlier request can still
// overtake it. It sends nothing when the bot no longer has a request in
// Requesting by then. The bot's way of asking (private message or CTCP), its
// command and whether it wants /DCCALLOW first are taken when the thread is
// made: the thread never reads main-thread fields. It never changes a request.
// A bot that gives its packs' details is asked for them at once, and the
// request waits a little for the answer, which may carry the file's MD5.
class TxQueueProcessingThread final : public TxShortThread
{
public:
    struct Timing
    {
        int firstSleepMs = 5000;
        int dccAllowSleepMs = 1000;
        // How long the pack's details may take before the request goes
        // anyway (counted from the start, the first sleep included): iroffer
        // answers up to 5.5 s late just after its announcement.
        int packInfoWaitMs = 6000;
    };
    struct Ask
    {
        QString BotNick;
        QString PackNo;
        QString RequestCommand;
        bool RequestByCtcp = false;
        bool NeedsDccAllow = false;
        // Ask for the pack's details ("xdcc info #n") first, and wait for
        // them (this flag is set on the main thread) before the request.
        std::shared_ptr<std::atomic<bool>> PackInfoAnswered;
    };
    // Lines for the network's Messages window (or the main log), from this
    // thread: the callee passes them on to the main thread.
    using LogLine = std::function<void(const QString&)>;

    TxQueueProcessingThread(const RequestList& requests, std::shared_ptr<TxIrcNetwork> network, Ask ask,
                            LogLine logLine, const std::atomic<bool>* closing, Timing timing);
    TxQueueProcessingThread(const RequestList& requests, std::shared_ptr<TxIrcNetwork> network, Ask ask,
                            LogLine logLine, const std::atomic<bool>* closing);
    ~TxQueueProcessingThread() override;

    // "DCCALLOW +nick" on the network, and its log line.
    static void SendDccAllow(TxIrcNetwork& network, const QString& nick, const LogLine& logLine);

private:
    void Execute() override;
    // The pause before the request, cut short by a stop; false when stopped.
    bool WaitBeforeRequest();

    const RequestList& m_requests;
    std::shared_ptr<TxIrcNetwork> m_network;
    Ask m_ask;
    LogLine m_logLine;
    Timing m_timing;
};

} // namespace quillon
