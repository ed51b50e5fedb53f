/*
 * Filters the rows to irc links once, at Start, then opens the first at once and the rest one per
 * timer tick. m_next is the cursor and the list's size marks the end, so a run is going while the
 * cursor is short of the end. Stop moves the cursor to the end. Finished is emitted once per run,
 * by whichever comes first: Stop or the last OpenNext.
 */
#include "web/linkexecutor.h"

namespace quillon::veldtan {

LinkExecutor::LinkExecutor(Opener opener, int pauseMs, QObject* parent)
    : QObject(parent), m_opener(std::move(opener))
{
    // A negative pause is clamped to zero. The timer repeats, so one start drives the whole run.
    m_timer.setInterval(qMax(0, pauseMs));
    connect(&m_timer, &QTimer::timeout, this, &LinkExecutor::OpenNext);
}

QList<QUrl> LinkExecutor::ExecutableLinks(const QStringList& rows)
{
    QList<QUrl> links;
    for (const QString& row : rows) {
        const QString text = row.trimmed();
        if (text.isEmpty()) continue;
        // Strict parsing turns malformed text into an invalid URL, and that row is skipped.
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(QLatin1String("irc"), Qt::CaseInsensitive) == 0 &&
            !url.host().isEmpty())
            links.append(url);
    }
    return links;
}

bool LinkExecutor::Start(const QStringList& rows)
{
    if (IsRunning()) return false;
    m_links = ExecutableLinks(rows);
    m_next = 0;
    m_opened = 0;
    // When no row passes the filter, the executor stays idle and the caller gets false.
    if (m_links.isEmpty()) return false;
    OpenNext();
    return true;
}

void LinkExecutor::Stop()
{
    m_timer.stop();
    const bool wasRunning = m_next < m_links.size();
    m_next = m_links.size();
    if (wasRunning) emit Finished(m_opened);
}

void LinkExecutor::OpenNext()
{
    if (m_next >= m_links.size()) {
        m_timer.stop();
        return;
    }
    const QUrl link = m_links[m_next++];
    // With no opener set, each link counts as a failed open.
    const bool ok = m_opener && m_opener(link);
    if (ok) ++m_opened;
    emit Opened(link, ok, int(m_next), int(m_links.size()));
    if (m_next >= m_links.size()) {
        m_timer.stop();
        emit Finished(m_opened);
    } else if (!m_timer.isActive()) {
        m_timer.start();
    }
}

} // namespace quillon::veldtan
