/*
 * Builds one runner per web action and relays each runner's signals with the action's index, so
 * the page can tell the three apart. Each Start method wraps a parser routine in a script closure
 * and hands it to the matching runner. Found links come back through AddLinks into the one shared
 * list, which counts only the links the list accepts. Deleting rows rebuilds the list and switches
 * the counter format. When a runner finishes, its closing text goes out as a last status before
 * Finished.
 */
#include "web/channelcollector.h"

#include "web/webactions.h"

#include <algorithm>

namespace quillon::veldtan {

// One pacer object is made here and passed to every runner, so all three actions take their
// request spacing from the same pacer.
ChannelCollector::ChannelCollector(const WebServiceRoots& roots, const WebLimits& limits, QObject* parent)
    : QObject(parent), m_roots(roots), m_pacer(std::make_shared<RequestPacer>(limits.RequestSpacingMs))
{
    for (int i = 0; i < kActionCount; ++i) {
        auto runner = std::make_unique<WebActionRunner>(m_pacer, limits);
        // Each lambda captures the index i, so every relayed signal names the action it came from.
        connect(runner.get(), &WebActionRunner::StatusChanged, this,
                [this, i](const QString& text) { emit StatusChanged(i, text); });
        connect(runner.get(), &WebActionRunner::ProgressChanged, this,
                [this, i](qint64 done, qint64 total) { emit ProgressChanged(i, done, total); });
        connect(runner.get(), &WebActionRunner::ServiceSelected, this, &ChannelCollector::ServiceSelected);
        connect(runner.get(), &WebActionRunner::LinksFound, this, &ChannelCollector::AddLinks);
        // The closing status is emitted before Finished, so the status line already shows the
        // ending when listeners react to Finished.
        connect(runner.get(), &WebActionRunner::Finished, this, [this, i](const WebOutcome& outcome) {
            emit StatusChanged(i, ClosingText(Action(i), outcome));
            emit Finished(i, outcome);
        });
        m_runners[i] = std::move(runner);
    }
}

ChannelCollector::~ChannelCollector() = default;

bool ChannelCollector::Start(Action action, WebActionRunner::Script script)
{
    return m_runners[action]->Start(std::move(script));
}

bool ChannelCollector::StartSearch(const QString& keywords, std::optional<WebService> service, bool includeOfflineBots)
{
    QList<WebService> services;
    // With no service given, the search covers every entry of kWebServices.
    if (service)
        services.append(*service);
    else
        services = {kWebServices.begin(), kWebServices.end()};
    // The closure copies the roots when the action starts, so a later SetRoots does not change a
    // run that is already going.
    return Start(Search, [roots = m_roots, services, keywords, includeOfflineBots](WebActionSteps& steps) {
        return RunKeywordSearch(steps, roots, services, keywords, includeOfflineBots);
    });
}

bool ChannelCollector::StartSinglePage(const QString& address)
{
    return Start(SinglePage, [address](WebActionSteps& steps) { return RunSinglePage(steps, address); });
}

bool ChannelCollector::StartDirectory(WebService service)
{
    // A service without a page directory is refused before any runner is touched.
    if (!WebServiceHasPages(service)) return false;
    return Start(Directory, [roots = m_roots, service](WebActionSteps& steps) {
        return RunNetworkDirectory(steps, roots, service);
    });
}

bool ChannelCollector::Cancel(Action action, QString* error)
{
    if (m_runners[action]->Cancel()) return true;
    // The error text is filled only when the caller passed a pointer for it.
    if (error) *error = QStringLiteral("the web action did not stop in time");
    return false;
}

bool ChannelCollector::IsRunning(Action action) const
{
    return m_runners[action]->IsRunning();
}

bool ChannelCollector::AnyRunning() const
{
    return std::any_of(std::begin(m_runners), std::end(m_runners), [](const auto& r) { return r->IsRunning(); });
}

int ChannelCollector::AddLinks(const QStringList& links)
{
    int added = 0;
    // Only the links the list accepts are counted. ListChanged is emitted, and the counter
    // switched back to its filling format, only when at least one was added; a batch of nothing
    // new causes no view update.
    m_links.Reserve(links.size());
    for (const QString& link : links) {
        if (m_links.Add(link)) ++added;
    }
    if (added > 0) {
        m_afterDelete = false;
        emit ListChanged();
    }
    return added;
}

void ChannelCollector::RemoveRows(QList<int> rows)
{
    // Sorting and deduplicating lets one forward pass skip rows with a second cursor. For example,
    // rows {3,1,3} become {1,3}, and from links a..e the pass keeps a, c and e. Indices outside
    // the list never match anything.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList kept;
    const QStringList& links = m_links.Links();
    kept.reserve(links.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < links.size(); ++i) {
        while (next < rows.size() && rows[next] < i)
            ++next;
        if (next < rows.size() && rows[next] == i) continue;
        kept.append(links[i]);
    }
    m_links.Clear();
    for (const QString& link : kept)
        m_links.Add(link);
    m_afterDelete = true;
    // RowsRemoved comes before ListChanged, so the model resets its rows rather than reading the
    // shorter list as an append.
    emit RowsRemoved();
    emit ListChanged();
}

void ChannelCollector::NotifyListChanged()
{
    m_afterDelete = false;
    emit ListChanged();
}

QString ChannelCollector::CounterText() const
{
    // The two formats differ only in the surrounding blanks: 12 links read " # 12 " while filling
    // and "# 12" after a deletion.
    return m_afterDelete ? QStringLiteral("# %1").arg(m_links.Count()) : QStringLiteral(" # %1 ").arg(m_links.Count());
}

QString ChannelCollector::ClosingText(Action action, const WebOutcome& outcome) const
{
    const QString found = QStringLiteral("%1 channels found!").arg(m_links.Count());
    // Offline returns the outcome's own text, without the count. Directory puts the count on a new
    // line after CR LF, while the other actions keep it on one line. For example, a cancelled
    // search with 7 links reads "cancelled!  -  7 channels found!", and a finished one reads "7
    // channels found!".
    switch (outcome.Ending) {
    case WebOutcome::Offline: return outcome.Text;
    case WebOutcome::Cancelled:
        return action == Directory ? QStringLiteral("cancelled!\r\n") + found : QStringLiteral("cancelled!  -  ") + found;
    case WebOutcome::Done: break;
    }
    return action == Directory ? QStringLiteral("all done!\r\n") + found : found;
}

} // namespace quillon::veldtan
