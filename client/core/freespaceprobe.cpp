#include "core/freespaceprobe.h"

#include "common/callmailbox.h"

#include <QStorageInfo>

#include <mutex>
#include <thread>

namespace quillon {

struct FreeSpaceProbe::Channel
{
    std::mutex mutex;
    CallMailbox* mailbox = nullptr;
};

FreeSpaceProbe::FreeSpaceProbe(QObject* parent)
    : QObject(parent), m_busy(std::make_shared<std::atomic<bool>>(false)),
      m_channel(std::make_shared<Channel>()), m_mailbox(std::make_unique<CallMailbox>())
{
    m_channel->mailbox = m_mailbox.get();
}

FreeSpaceProbe::~FreeSpaceProbe()
{
    const std::lock_guard<std::mutex> lock(m_channel->mutex);
    m_channel->mailbox = nullptr;
}

QString FreeSpaceProbe::Text(const QString& mountPoint, qint64 freeBytes)
{
    if (freeBytes < 0 || mountPoint.isEmpty())
        return QStringLiteral("unknown");
    return mountPoint + QStringLiteral(": ") + QString::number(double(freeBytes) / (1024.0 * 1024.0), 'f', 2)
           + QStringLiteral(" MB");
}

void FreeSpaceProbe::Probe(const QString& folder)
{
    if (m_busy->exchange(true))
        return;
    // Posted calls run only while the mailbox, and so the probe, lives.
    FreeSpaceProbe* probe = this;
    auto busy = m_busy;
    auto channel = m_channel;
    // A detached thread of its own: a question stuck on a dead mount holds
    // nothing but that thread. The answer travels through the mailbox (no
    // Qt event leaves the thread), and the next question may be asked once
    // it has arrived.
    std::thread([probe, busy, channel, folder] {
        const QStorageInfo storage(folder);
        QString text = storage.isValid() && storage.isReady() ? Text(storage.rootPath(), storage.bytesAvailable())
                                                              : Text({}, -1);
        const std::lock_guard<std::mutex> lock(channel->mutex);
        if (!channel->mailbox) return;
        channel->mailbox->Post([probe, busy, text = std::move(text)] {
            busy->store(false);
            emit probe->spaceMeasured(text);
        });
    }).detach();
}

} // namespace quillon
