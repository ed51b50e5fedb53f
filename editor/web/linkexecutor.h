#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace quillon::veldtan {

// "execute all links": hands each irc:// link to the program registered for
// such links, one at a time with a pause between them, so that a long list
// neither floods that program nor opens anything but IRC links. The window
// asks before a run of more than kAskAbove links.
class LinkExecutor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAskAbove = 5;
    static constexpr int kDefaultPauseMs = 700;

    using Opener = std::function<bool(const QUrl&)>;

    explicit LinkExecutor(Opener opener, int pauseMs = kDefaultPauseMs, QObject* parent = nullptr);

    void SetOpener(Opener opener) { m_opener = std::move(opener); }

    // The rows that would be opened: irc:// links with a host, in order.
    static QList<QUrl> ExecutableLinks(const QStringList& rows);
    static bool NeedsConfirmation(const QStringList& rows) { return ExecutableLinks(rows).size() > kAskAbove; }

    // Starts opening; false when a run is going or nothing is to be opened.
    bool Start(const QStringList& rows);
    void Stop();
    bool IsRunning() const { return m_timer.isActive() || m_next < m_links.size(); }

signals:
    void Opened(const QUrl& link, bool ok, int done, int total);
    void Finished(int opened);

private:
    void OpenNext();

    Opener m_opener;
    QTimer m_timer;
    QList<QUrl> m_links;
    qsizetype m_next = 0;
    int m_opened = 0;
};

} // namespace quillon::veldtan
