#include "core/freespaceprobe.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStorageInfo>
#include <QThread>

namespace quillon {

FreeSpaceProbe::FreeSpaceProbe(QObject* parent)
    : QObject(parent), m_busy(std::make_shared<std::atomic<bool>>(false))
{
}

FreeSpaceProbe::~FreeSpaceProbe() = default;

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
    QPointer<FreeSpaceProbe> self(this);
    auto busy = m_busy;
    // A thread of its own that deletes itself: a question stuck on a dead
    // mount holds nothing but that thread.
    QThread* worker = QThread::create([self, busy, folder] {
        const QStorageInfo storage(folder);
        const QString text = storage.isValid() && storage.isReady()
                                 ? Text(storage.rootPath(), storage.bytesAvailable())
                                 : Text({}, -1);
        busy->store(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text] {
                if (self) emit self->spaceMeasured(text);
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace quillon
