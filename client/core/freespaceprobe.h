#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace quillon {

class CallMailbox;

// The free space of the download folder's file system, asked off the
// window thread: a hung network mount can block statvfs for minutes, and
// the window must not wait for it. While one question is out (until its
// answer has arrived) no second one is asked. The answer arrives as spaceMeasured with the status panel's
// text: the mount point, ": ", the megabytes with two decimals and " MB", or
// "unknown".
class FreeSpaceProbe : public QObject
{
    Q_OBJECT

public:
    explicit FreeSpaceProbe(QObject* parent = nullptr);
    ~FreeSpaceProbe() override;

    // Asks about the folder; does nothing while an earlier question is out.
    void Probe(const QString& folder);
    bool Busy() const { return m_busy->load(); }

    // The text for a measured file system (bytes < 0: unknown).
    static QString Text(const QString& mountPoint, qint64 freeBytes);

signals:
    void spaceMeasured(const QString& text);

private:
    struct Channel;

    // Shared with the worker, which may outlive the probe on a hung mount.
    std::shared_ptr<std::atomic<bool>> m_busy;
    // Carries the answer back to this thread; the worker finds it gone once
    // the probe is.
    std::shared_ptr<Channel> m_channel;
    std::unique_ptr<CallMailbox> m_mailbox;
};

} // namespace quillon
