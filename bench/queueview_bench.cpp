// The queue list under a running download session, drawn offscreen: 5,000
// requests, 20 of them receiving, the list sorted by a column that their
// figures change, so every progress update re-sorts it. Each simulated
// second updates the running requests' figures as the receive thread's info
// timer does (DownloadQueue::NoteChanged) and draws the list once. The
// baseline, in the same run, is a bare QTreeView over a plain table model
// that holds the same texts and sort keys, refreshed with a dataChanged per
// changed row and sorted by a QSortFilterProxyModel on the same column.
// The two take turns second by second, so a busy machine weighs on both.
// Prints the window thread's CPU time per simulated second of each (mean,
// worst, and the mean split into handling the changes and drawing the list)
// and the ratio queue list / bare, sorted by "%" and by TFR.
//
//   queueview_bench [--requests N] [--running N] [--seconds N]

#include "benchoptions.h"
#include "core/settings.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/downloadqueue.h"
#include "queue/queuemodel.h"
#include "queue/txircrequest.h"
#include "queue/ui/queueview.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace quillon;

namespace {

using bench::Ratio;

constexpr int kColumns = QueueModel::ColumnCount;
constexpr int kWidth = 1200;
constexpr int kHeight = 700;
constexpr qint64 kNowMs = 1'700'000'000'000;

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A session's queue: bots on a few networks, most requests waiting here,
// some queued at their bots, a few high priority, and `running` receiving,
// spread over the list.
class Session
{
public:
    Session(int requests, int running)
    {
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.prompt = &prompt;
        settings.downloaddir = QStringLiteral("/nonexistent/downloads/");
        for (int n = 0; n < 5; ++n) {
            auto network = std::make_shared<TxIrcNetwork>(context);
            network->SetName(QStringLiteral("network%1").arg(n));
            auto channel = network->AddChannel(QStringLiteral("#channel%1").arg(n));
            networks.push_back(network);
            channels.push_back(channel);
        }
        DownloadQueue::Environment environment;
        environment.settings = &settings;
        environment.closing = &closing;
        environment.nowMs = [] { return kNowMs; };
        environment.processingTiming = {0, 0};
        environment.pick = [](size_t) { return size_t(0); };
        queue = std::make_unique<DownloadQueue>(std::move(environment));

        constexpr int kPacksPerBot = 20;
        std::mt19937 random(7);
        std::vector<std::shared_ptr<TXiRCRequest>> all;
        for (int i = 0; i < requests; ++i) {
            const int botNo = i / kPacksPerBot;
            const size_t at = size_t(botNo) % networks.size();
            auto bot =
                offers.FindOrAddBot(QStringLiteral("[XDCC]Bot|%1").arg(botNo), channels[at], networks[at]);
            const int sizeMB = 50 + int(random() % 4000);
            auto pack = offers.AddOrUpdatePack(
                QStringLiteral("#%1").arg(1 + i % kPacksPerBot + botNo % 7 * 100),
                QStringLiteral("%1M").arg(sizeMB),
                QStringLiteral("Some.Release.Name.Part%1.1080p.x264-GROUP.mkv").arg(i), bot);
            const quint8 priority = i % 50 == 0 ? TXiRCRequest::kHighPriority : TXiRCRequest::kNormalPriority;
            all.push_back(queue->AddPackToLocalQueue2(pack, priority));
        }
        const int spacing = std::max(1, requests / std::max(1, running));
        for (int i = 0; i < requests; ++i) {
            TXiRCRequest& request = *all[size_t(i)];
            if (int(this->running.size()) < running && i % spacing == spacing / 2) {
                request.SetState(RequestState::Receiving, {}, QStringLiteral("Receiving"));
                request.FileSize = request.Pack->SizeKB * 1024;
                request.ReceivedBytes = 0;
                request.Progress = 0.0;
                request.SpeedKiBps = 0.0;
                request.EtaSeconds = TXiRCRequest::kUnknownEta;
                this->running.push_back(all[size_t(i)]);
                // Bots give from 50 KiB/s to 5 MiB/s.
                speeds.push_back(50.0 + double(random() % 5000));
            } else if (i % 7 == 3) {
                request.SetState(RequestState::Queued, QString::number(1 + i % 40), QStringLiteral("queued"));
            }
        }
        QCoreApplication::sendPostedEvents();
    }

    // One second of the running transfers: every figure the info timer shows
    // changes, and the speeds wander so the running rows overtake each other.
    void Tick(std::mt19937& random)
    {
        for (size_t i = 0; i < running.size(); ++i) {
            TXiRCRequest& request = *running[i];
            speeds[i] = std::clamp(speeds[i] * (0.8 + double(random() % 400) / 1000.0), 20.0, 6000.0);
            const qint64 size = std::max<qint64>(1, request.FileSize);
            request.ReceivedBytes = std::min(size, request.ReceivedBytes + qint64(speeds[i] * 1024));
            request.Progress = double(request.ReceivedBytes) / double(size);
            request.SpeedKiBps = speeds[i];
            request.EtaSeconds = qint64(double(size - request.ReceivedBytes) / 1024.0 / speeds[i]);
            queue->NoteChanged(request.Id);
        }
    }

    IrcCounters counters;
    std::atomic<bool> closing{false};
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("benchnick")}};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    Settings settings;
    std::vector<std::shared_ptr<TxIrcNetwork>> networks;
    std::vector<std::shared_ptr<TxIrcChannel>> channels;
    TxIrcOffers offers;
    std::unique_ptr<DownloadQueue> queue;
    std::vector<std::shared_ptr<TXiRCRequest>> running;
    std::vector<double> speeds;
};

// The bare baseline: a table of ready texts and sort keys, copied from the
// requests when they change.
class BareModel : public QAbstractTableModel
{
public:
    BareModel(const std::vector<std::shared_ptr<TXiRCRequest>>& requests, const QAbstractItemModel& headers)
    {
        for (int column = 0; column < kColumns; ++column)
            m_headers[size_t(column)] = headers.headerData(column, Qt::Horizontal).toString();
        for (const auto& request : requests) {
            m_rows.emplace_back();
            Fill(m_rows.back(), *request);
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const Row& row = m_rows[size_t(index.row())];
        if (role == Qt::DisplayRole) return row.text[size_t(index.column())];
        if (role == QueueModel::SortRole) return row.key[size_t(index.column())];
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
            return {};
        return m_headers[size_t(section)];
    }

    void Refresh(int row, const TXiRCRequest& request)
    {
        Fill(m_rows[size_t(row)], request);
        emit dataChanged(index(row, 0), index(row, kColumns - 1));
    }

private:
    struct Row
    {
        std::array<QString, kColumns> text;
        std::array<QVariant, kColumns> key;
    };

    static void Fill(Row& row, const TXiRCRequest& request)
    {
        for (int column = 0; column < kColumns; ++column) {
            row.text[size_t(column)] = QueueModel::Text(request, column);
            row.key[size_t(column)] = QueueModel::SortKey(request, column);
        }
    }

    std::array<QString, kColumns> m_headers;
    std::vector<Row> m_rows;
};

struct Result
{
    double meanMs = 0;
    double worstMs = 0;
    // The mean split: the changes handled (model, proxy, view layout and
    // the paint they ask for), then the forced full repaint.
    double handleMs = 0;
    double drawMs = 0;
};

// A list under test: what one simulated second changes, and the viewport drawn.
class Subject
{
public:
    virtual ~Subject() = default;
    virtual void Tick() = 0;
    virtual QWidget& Viewport() = 0;

    // One simulated second: the figures change, the window thread handles
    // what is pending and the list is drawn.
    void Second(bool counted)
    {
        const double start = ThreadCpuMs();
        Tick();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const double handled = ThreadCpuMs();
        Viewport().repaint();
        const double end = ThreadCpuMs();
        if (!counted) return;
        ++m_seconds;
        m_result.handleMs += handled - start;
        m_result.drawMs += end - handled;
        m_result.meanMs += end - start;
        m_result.worstMs = std::max(m_result.worstMs, end - start);
    }

    Result Figures() const
    {
        Result result = m_result;
        const double count = std::max(1, m_seconds);
        result.meanMs /= count;
        result.handleMs /= count;
        result.drawMs /= count;
        return result;
    }

protected:
    std::mt19937 m_random{11};

private:
    Result m_result;
    int m_seconds = 0;
};

class QueueViewSubject : public Subject
{
public:
    QueueViewSubject(int requests, int running, int column)
        : m_session(requests, running), m_view(*m_session.queue)
    {
        m_view.resize(kWidth, kHeight);
        m_view.show();
        QCoreApplication::processEvents();
        // As the user does: a click sorts ascending, a second one descending,
        // which puts the running rows on top.
        emit m_view.header()->sectionClicked(column);
        emit m_view.header()->sectionClicked(column);
        QCoreApplication::processEvents();
    }

    void Tick() override { m_session.Tick(m_random); }
    QWidget& Viewport() override { return *m_view.viewport(); }

private:
    Session m_session;
    QueueView m_view;
};

class BareSubject : public Subject
{
public:
    BareSubject(int requests, int running, int column) : m_session(requests, running)
    {
        const auto requestsInOrder = m_session.queue->Requests().Snapshot();
        const std::vector<std::shared_ptr<TXiRCRequest>> rows(requestsInOrder.begin(), requestsInOrder.end());
        const QueueModel headers(*m_session.queue);
        m_model = std::make_unique<BareModel>(rows, headers);
        for (const auto& request : m_session.running)
            m_runningRows.push_back(int(std::find(rows.begin(), rows.end(), request) - rows.begin()));
        m_sort.setSourceModel(m_model.get());
        m_sort.setSortRole(QueueModel::SortRole);
        m_sort.setSortCaseSensitivity(Qt::CaseInsensitive);
        m_sort.setDynamicSortFilter(true);
        m_view.setModel(&m_sort);
        m_view.setRootIsDecorated(false);
        m_view.setUniformRowHeights(true);
        m_view.setAllColumnsShowFocus(true);
        m_view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view.header()->setSortIndicatorShown(true);
        m_view.header()->setStretchLastSection(false);
        m_view.resize(kWidth, kHeight);
        m_view.show();
        QCoreApplication::processEvents();
        m_sort.sort(column, Qt::DescendingOrder);
        m_view.header()->setSortIndicator(column, Qt::DescendingOrder);
        QCoreApplication::processEvents();
    }

    void Tick() override
    {
        m_session.Tick(m_random);
        for (size_t i = 0; i < m_runningRows.size(); ++i)
            m_model->Refresh(m_runningRows[i], *m_session.running[i]);
    }
    QWidget& Viewport() override { return *m_view.viewport(); }

private:
    Session m_session;
    std::unique_ptr<BareModel> m_model;
    std::vector<int> m_runningRows;
    QSortFilterProxyModel m_sort;
    QTreeView m_view;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int requests = 5000;
    int running = 20;
    int seconds = 20;
    bench::ReadIntOptions(argc, argv,
                          {{"--requests", &requests, 1}, {"--running", &running, 0}, {"--seconds", &seconds, 1}});
    running = std::min(running, requests);
    std::printf("%d requests, %d receiving, %d simulated seconds, list %dx%d (offscreen, %s)\n"
                "window-thread CPU time per second: handling the updates and drawing the list\n\n",
                requests, running, seconds, kWidth, kHeight, qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);

    for (const int column : {int(QueueModel::PercentColumn), int(QueueModel::ReceivedColumn)}) {
        const char* name = column == QueueModel::PercentColumn ? "%" : "TFR";
        QueueViewSubject view(requests, running, column);
        BareSubject bare(requests, running, column);
        // Second by second in turns, so a busy machine weighs on both alike;
        // the first seconds are not counted (caches and glyphs of a fresh process).
        constexpr int kWarmup = 3;
        for (int second = 0; second < kWarmup + seconds; ++second) {
            const bool counted = second >= kWarmup;
            Subject& first = second % 2 ? static_cast<Subject&>(bare) : view;
            Subject& next = second % 2 ? static_cast<Subject&>(view) : bare;
            first.Second(counted);
            next.Second(counted);
        }
        const Result viewFigures = view.Figures();
        const Result bareFigures = bare.Figures();
        std::printf("Sorted by \"%s\", descending\n", name);
        std::printf("  %-12s %10s %10s %10s %10s\n", "", "mean ms", "worst ms", "handling", "drawing");
        for (const auto& [label, r] :
             {std::pair{"QueueView", viewFigures}, std::pair{"bare view", bareFigures}})
            std::printf("  %-12s %10.2f %10.2f %10.2f %10.2f\n", label, r.meanMs, r.worstMs, r.handleMs,
                        r.drawMs);
        std::printf("  queue list/bare: mean %.2f, worst %.2f\n\n",
                    Ratio(viewFigures.meanMs, bareFigures.meanMs),
                    Ratio(viewFigures.worstMs, bareFigures.worstMs));
        std::fflush(stdout);
    }
    return 0;
}
