/*
 * Added ids gather in a list and changed ids in a set. The first change after a flush schedules
 * one queued Flush on the context. Flush empties both before it announces, so changes made during
 * the announcement start a new batch.
 */
#include "common/changebatch.h"

#include <utility>

namespace quillon {

ChangeBatch::ChangeBatch(QObject* context, Announce announce) : m_context(context), m_announce(std::move(announce))
{}

void ChangeBatch::Added(quint64 id)
{
    m_added.append(id);
    Schedule();
}

void ChangeBatch::Changed(quint64 id)
{
    m_changed.insert(id);
    Schedule();
}

void ChangeBatch::Forget(quint64 id)
{
    m_added.removeOne(id);
    m_changed.remove(id);
}

void ChangeBatch::Schedule()
{
    if (m_scheduled) return;
    m_scheduled = true;
    // The lambda holds this, so the batch must still exist when the queued call runs.
    QMetaObject::invokeMethod(m_context, [this] { Flush(); }, Qt::QueuedConnection);
}

void ChangeBatch::Flush()
{
    m_scheduled = false;
    const QList<quint64> added = std::exchange(m_added, {});
    QSet<quint64> changed = std::exchange(m_changed, {});
    // A row that is new is painted as it is now.
    for (const quint64 id : added)
        changed.remove(id);
    if (added.isEmpty() && changed.isEmpty()) return;
    m_announce(added, QList<quint64>(changed.begin(), changed.end()));
}

} // namespace quillon
