#include "app/headlessget.h"

#include "app/engine.h"
#include "irc/connectpump.h"
#include "offers/offerscontroller.h"
#include "offers/packlistnetworks.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/linkqueuer.h"
#include "queue/txircrequest.h"
#include "queue/xdcclink.h"

namespace quillon {

namespace {

// The pump's tick while links are fetched: the network connects and the
// channel is joined within seconds, not at the next ten-second tick.
constexpr int kFastPumpMs = 1000;

// The bot offered a file that is already whole here, so the offer was
// refused: for a fetch the pack is there.
bool AlreadyComplete(const TXiRCRequest& request)
{
    // Needs both the flag and a cancel state; the flag with the request in any other state does
    // not count.
    const RequestState state = request.CurrentState();
    return request.AlreadyComplete && (state == RequestState::Cancelling || state == RequestState::Cancelled);
}

bool Complete(const TXiRCRequest& request)
{
    return request.CurrentState() == RequestState::Done || AlreadyComplete(request);
}

QString PackName(const TXiRCRequest& request)
{
    // A request without a pack gives the bot nick followed by a trailing space.
    return request.BotNick() + QLatin1Char(' ') + (request.Pack ? request.Pack->PackNo : QString());
}

} // namespace

HeadlessGet::HeadlessGet(Engine& engine, FILE* out, QObject* parent)
    : QObject(parent), m_engine(engine), m_out(out)
{
    m_statusTimer.setInterval(1000);
    connect(&m_statusTimer, &QTimer::timeout, this, &HeadlessGet::Tick);
}

bool HeadlessGet::Begin(const QStringList& links, QString* error)
{
    std::vector<XdccLink> parsed;
    for (const QString& text : links) {
        const auto link = ParseLink(text);
        // Every link is parsed before any is queued, so one link that does not parse leaves
        // nothing queued.
        if (!link || link->Bot.isEmpty() || link->Pack.isEmpty()) {
            if (error) *error = QStringLiteral("Not an xdcc:// link of a pack: %1").arg(text);
            return false;
        }
        parsed.push_back(*link);
    }
    // A fetch changes the running program only, not the network list file.
    RegistryPackListNetworks entries(m_engine.Networks());
    LinkQueuer queuer(m_engine.Networks(), entries, m_engine.Offers().Offers(), m_engine.Downloads().Queue());
    for (const XdccLink& link : parsed) {
        QString reason;
        auto request = queuer.AddLink(link, {}, &reason);
        if (!request) {
            // When a link can't be queued, Begin returns at once; the connecting, pump and timer
            // steps below are not reached.
            if (error) *error = reason;
            return false;
        }
        // When AddLink returns a request already held, it is kept once, so its line is printed and
        // it is counted only once.
        if (std::find(m_requests.begin(), m_requests.end(), request) == m_requests.end())
            m_requests.push_back(std::move(request));
    }
    m_engine.Switches().SetAutoConnect(true);
    m_engine.Switches().SetAutoJoin(true);
    m_engine.ConnectionPump().SetInterval(kFastPumpMs);
    m_engine.ConnectionPump().Start();
    m_statusTimer.start();
    // The last pack done ends the run at once, not at the next status line;
    // from the event loop, as the state change may come from inside a
    // transfer's handler.
    connect(&m_engine.Downloads().Queue(), &DownloadQueue::requestStateChanged, this,
            [this](quint64, RequestState state) {
                if (!IsFinishedState(state)) return;
                // The zero-delay timer runs the check after the current handler has returned.
                // m_reported stops a second report when a timer Tick has already ended the run.
                QTimer::singleShot(0, this, [this] {
                    if (!m_reported && AllFinished()) Tick();
                });
            });
    return true;
}

bool HeadlessGet::AllFinished() const
{
    // A request counts as finished by its state or as already complete, so a cancelled offer for a
    // file already whole does not hold up the end.
    for (const auto& request : m_requests)
        if (!IsFinishedState(request->CurrentState()) && !AlreadyComplete(*request)) return false;
    return true;
}

int HeadlessGet::ExitCode() const
{
    // Unlike AllFinished, a request that was given up or cancelled counts as a failure here unless
    // it was already complete. An empty request list gives 0.
    for (const auto& request : m_requests)
        if (!Complete(*request)) return 1;
    return 0;
}

QStringList HeadlessGet::Failures() const
{
    QStringList lines;
    for (const auto& request : m_requests) {
        if (Complete(*request)) continue;
        lines << PackName(*request) + QStringLiteral(": ") + request->Message;
    }
    return lines;
}

QString HeadlessGet::StatusLine(const TXiRCRequest& request)
{
    const RequestState state = request.CurrentState();
    // Already complete is tested first, because such a request would otherwise show its cancel
    // state.
    const QString stateText = AlreadyComplete(request)               ? QStringLiteral("Already complete")
                              : state == RequestState::LocallyQueued ? QStringLiteral("Locally queued")
                                                                     : StateText(state);
    auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    return QStringLiteral("%1 %2: %3 | %4 | %5 | %6 KB/s | ETA %7 | queue %8 | %9")
        .arg(request.BotNick(), request.Pack ? request.Pack->PackNo : QString(), stateText,
             orDash(PercentText(request.Progress)), orDash(ReceivedText(request.ReceivedBytes)),
             orDash(SpeedText(request.SpeedKiBps)), orDash(EtaText(request.EtaSeconds)),
             orDash(request.QueuePosition), request.Message);
}

void HeadlessGet::Print(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    // Written as UTF-8 bytes and flushed after each line, so a reader on a pipe sees each status
    // line at once.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

void HeadlessGet::Tick()
{
    for (const auto& request : m_requests)
        Print(StatusLine(*request));
    // Status lines are printed on every tick; the final report is printed only the first time
    // everything is finished.
    if (m_reported || !AllFinished()) return;
    m_reported = true;
    // The timer is stopped so no more status lines follow the report.
    m_statusTimer.stop();
    for (const auto& request : m_requests)
        if (AlreadyComplete(*request))
            Print(QStringLiteral("*** Already complete: ") + PackName(*request) + QStringLiteral(": ") +
                  request->Message);
    for (const QString& line : Failures())
        Print(QStringLiteral("*** Not downloaded: ") + line);
    emit finished(ExitCode());
}

} // namespace quillon
