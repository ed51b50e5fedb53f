/*
 * Scripts the three channel-gathering actions on top of WebActionSteps. Each one builds request
 * addresses from the service roots and the request helpers, fetches pages one at a time through
 * the steps, hands the links parsed from them to the list, and reports status and progress as it
 * goes. Keyword search runs over every keyword and service pair and reads a paged service's
 * further result pages up to the cap. The directory action either hands over one page's links in
 * slices or follows each network page that page lists. The page loops check Cancelled between
 * fetches.
 */
#include "web/webactions.h"

#include "web/pageparsers.h"

namespace quillon::veldtan {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Sets only the ending and the closing text; the worker fills in the request counts after the
// script returns.
WebOutcome Ended(WebOutcome::Kind kind, const QString& text = {})
{
    WebOutcome outcome;
    outcome.Ending = kind;
    outcome.Text = text;
    return outcome;
}

QString SearchStatus(const QString& keyword, WebService service, qint64 page, const QString& of)
{
    return QStringLiteral("searching for ") + keyword + QStringLiteral(" on ") + WebServiceName(service) +
           QStringLiteral(", page %1 of ").arg(page) + of + QStringLiteral("...");
}

// The number of further pages to read: what the page names, within the cap.
qint64 PagesToRead(qint64 named, int cap)
{
    // Clamps to 0..cap, and a cap below 1 counts as 1. With cap 50, a page naming 120 gives 50 and
    // a negative count gives 0.
    return qBound<qint64>(0, named, qint64(qMax(1, cap)));
}

// False when the service gave an empty page (reported offline).
bool SearchOneService(WebActionSteps& steps, const WebServiceRoots& roots, WebService service,
                      const QString& keyword, bool includeOfflineBots)
{
    const bool paged = WebServiceHasPages(service);
    const bool cut = service == WebService::Packetnews;
    steps.Status(SearchStatus(keyword, service, 1, paged ? QStringLiteral("?") : QStringLiteral("1")));
    const QString request = roots.Root(service) + SearchRequest(service, keyword, includeOfflineBots);
    QString page = steps.Fetch(request);
    // A cancelled fetch also returns "", so the stop is checked first; otherwise a cancel would be
    // reported as the service being offline.
    if (steps.Cancelled()) return true;
    if (page.isEmpty()) {
        steps.Status(WebServiceOfflineText(service));
        return false;
    }
    // Views into the page: a result page can be megabytes.
    const auto results = [cut](const QString& text) { return cut ? CutPacketnewsPage(text) : QStringView(text); };
    const QStringView first = results(page);
    if (!paged) {
        steps.Links(ResultLinks(first));
        return true;
    }
    // The page count is read from the first page itself. For a count of 3 with cap 50, pages 2 and
    // 3 are then read.
    const qint64 named = service == WebService::Packetnews ? PacketnewsPageCount(first) : IrcSpyPageCount(first);
    const qint64 last = PagesToRead(named, steps.Limits().MaxPagesPerKeyword);
    // A count of 0 or 1 means the first page is all there is.
    if (last < 2) {
        steps.Links(ResultLinks(first));
        return true;
    }
    const QString total = QString::number(last);
    steps.Status(SearchStatus(keyword, service, 1, total));
    steps.Links(ResultLinks(first));
    // Frees the first page before the loop, so two large pages are not held at once.
    page.clear(); // `first` is not used after this
    // Page k is the first request with the service's page suffix added. A failed fetch gives ""
    // and adds no links, and the loop goes on.
    for (qint64 k = 2; k <= last && !steps.Cancelled(); ++k) {
        steps.Status(SearchStatus(keyword, service, k, total));
        // Counts pages already read: before page 2 of 5 this reports 1 of 5.
        steps.Progress(k - 1, last);
        const QString next = steps.Fetch(request + PageSuffix(service, k));
        steps.Links(ResultLinks(results(next)));
    }
    return true;
}

} // namespace

QStringList SearchKeywords(const QString& text)
{
    // The blanks around a keyword only set it apart from the comma; those inside join its words.
    QStringList keywords;
    // Example: " red car ,, boat" gives "red+car" and "boat"; the empty middle part is dropped.
    for (const QString& part : text.split(u',')) {
        QString keyword = part.trimmed();
        keyword.replace(u' ', u'+');
        if (!keyword.isEmpty()) keywords.append(keyword);
    }
    return keywords;
}

WebOutcome RunKeywordSearch(WebActionSteps& steps, const WebServiceRoots& roots, const QList<WebService>& services,
                            const QString& keywordText, bool includeOfflineBots)
{
    const QStringList keywords = SearchKeywords(keywordText);
    // One progress step per keyword and service pair: 2 keywords on all 4 services gives 8.
    const qint64 total = qint64(keywords.size()) * services.size();
    qint64 done = 0;
    for (const QString& keyword : keywords) {
        for (const WebService service : services) {
            if (steps.Cancelled()) return Ended(WebOutcome::Cancelled);
            steps.Service(service);
            steps.Progress(done, total);
            // The offline result is not used here, because the service's status already reports
            // it; the search goes on with the next pair.
            SearchOneService(steps, roots, service, keyword, includeOfflineBots);
            ++done;
        }
    }
    steps.Progress(total, total);
    // A stop during the last pair is never seen by the check at the loop's top, so it is checked
    // again here.
    return Ended(steps.Cancelled() ? WebOutcome::Cancelled : WebOutcome::Done);
}

WebOutcome RunSinglePage(WebActionSteps& steps, const QString& address)
{
    steps.Status(QStringLiteral("downloading webpage..."));
    const QString page = steps.Fetch(address.trimmed());
    if (steps.Cancelled()) return Ended(WebOutcome::Cancelled);
    steps.Status(QStringLiteral("searching for IRC Urls..."));
    // The address alone decides whether the page is cut the Packetnews way, and the match ignores
    // case.
    const bool cut = address.contains(QLatin1String("packetnews"), Qt::CaseInsensitive);
    steps.Links(ResultLinks(cut ? CutPacketnewsPage(page) : QStringView(page)));
    return {};
}

WebOutcome RunNetworkDirectory(WebActionSteps& steps, const WebServiceRoots& roots, WebService service)
{
    // A service without a directory request ends at once as offline, without any fetch.
    if (DirectoryRequest(service).isEmpty()) return Ended(WebOutcome::Offline, QStringLiteral("no network directory"));
    steps.Service(service);
    steps.Status(QStringLiteral("downloading information..."));
    QString page = steps.Fetch(roots.Root(service) + DirectoryRequest(service));
    if (steps.Cancelled()) return Ended(WebOutcome::Cancelled);
    if (page.isEmpty())
        return Ended(WebOutcome::Offline, WebServiceOfflineText(service) + kCrLf + QStringLiteral("no channels found!"));

    if (service == WebService::IrcSpy) {
        steps.Status(QStringLiteral("searching for IRC Urls..."));
        const QStringList links = IrcSpyDirectoryLinks(page);
        // Handed over in slices so the progress moves and the list grows while it runs.
        constexpr qsizetype kSlice = 500;
        // Slices of 500: 1200 links go out as 500, 500 and 200, with progress at 500, 1000 and
        // 1200 of 1200.
        for (qsizetype i = 0; i < links.size(); i += kSlice) {
            steps.Links(links.mid(i, kSlice));
            steps.Progress(qMin(i + kSlice, links.size()), links.size());
        }
        return {};
    }

    // The directory page, given the root, yields the network pages' addresses; the directory's
    // text is freed right after.
    QStringList networks = PacketnewsNetworkPages(CutPacketnewsPage(page), roots.Root(service));
    page.clear();
    // At most MaxDirectoryPages networks are read; the ones after that in list order are dropped.
    if (networks.size() > steps.Limits().MaxDirectoryPages) networks = networks.first(steps.Limits().MaxDirectoryPages);
    steps.Status(QStringLiteral("found %1 networks!").arg(networks.size()));
    for (qsizetype i = 0; i < networks.size(); ++i) {
        if (steps.Cancelled()) return Ended(WebOutcome::Cancelled);
        steps.Status(QStringLiteral("downloading and parsing...") + kCrLf +
                     QStringLiteral("%1 networks left!").arg(networks.size() - i));
        steps.Progress(i, networks.size());
        const QString network = steps.Fetch(networks[i]);
        // An empty page, from a failed request or a stop, ends the walk through the networks.
        if (network.isEmpty()) break;
        steps.Links(PacketnewsChannelLinks(CutPacketnewsPage(network)));
    }
    steps.Progress(networks.size(), networks.size());
    return Ended(steps.Cancelled() ? WebOutcome::Cancelled : WebOutcome::Done);
}

} // namespace quillon::veldtan
