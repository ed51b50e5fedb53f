#pragma once

#include "formats/ircurllist.h"
#include "web/requestpacer.h"
#include "web/webactionrunner.h"
#include "web/weblimits.h"
#include "web/webservice.h"

#include <QObject>
#include <memory>
#include <optional>

namespace quillon::veldtan {

// The engine of the "get channels" page: the found-link list with its
// counter, and the three web actions that fill it (keyword search, one page,
// a network directory), each on its own thread, with their status texts.
// Lives on the thread of the window or of the headless run; everything it
// signals comes on that thread.
class ChannelCollector : public QObject
{
    Q_OBJECT
public:
    enum Action { Search, SinglePage, Directory };
    static constexpr int kActionCount = 3;

    explicit ChannelCollector(const WebServiceRoots& roots = {}, const WebLimits& limits = {},
                              QObject* parent = nullptr);
    ~ChannelCollector() override;

    const WebServiceRoots& Roots() const { return m_roots; }
    void SetRoots(const WebServiceRoots& roots) { m_roots = roots; }

    // The keyword search on one service, or on all four when none is given.
    bool StartSearch(const QString& keywords, std::optional<WebService> service, bool includeOfflineBots);
    bool StartSinglePage(const QString& address);
    bool StartDirectory(WebService service);
    // Stops the action and waits for it; false, with *error, when it did not end.
    bool Cancel(Action action, QString* error = nullptr);
    bool IsRunning(Action action) const;
    bool AnyRunning() const;

    // The found-link list.
    const IrcUrlList& List() const { return m_links; }
    IrcUrlList& List() { return m_links; }
    int AddLinks(const QStringList& links);
    // Deletes the rows (indices into List().Links()); the counter then reads "# n".
    void RemoveRows(QList<int> rows);
    // Tells the views that the list was changed from outside (an import).
    void NotifyListChanged();
    // " # n " while the actions fill it, "# n" after rows were deleted.
    QString CounterText() const;

    // The closing status of an action as the page shows it.
    QString ClosingText(Action action, const WebOutcome& outcome) const;

signals:
    void StatusChanged(int action, const QString& text);
    void ProgressChanged(int action, qint64 done, qint64 total);
    void ServiceSelected(int service);
    void ListChanged();
    // Rows were deleted: views show the list anew.
    void RowsRemoved();
    void Finished(int action, const quillon::veldtan::WebOutcome& outcome);

private:
    bool Start(Action action, WebActionRunner::Script script);

    WebServiceRoots m_roots;
    std::shared_ptr<RequestPacer> m_pacer;
    std::unique_ptr<WebActionRunner> m_runners[kActionCount];
    IrcUrlList m_links;
    bool m_afterDelete = false;
};

} // namespace quillon::veldtan
