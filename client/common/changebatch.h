#pragma once

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>

namespace quillon {

// Collects the ids of rows added and changed on the main thread and hands
// them over once per turn of the event loop (each id once; an id added in
// the same turn counts as added only), so that views repaint in batches.
// An id that goes before the turn ends is forgotten.
class ChangeBatch
{
public:
    using Announce = std::function<void(const QList<quint64>& added, const QList<quint64>& changed)>;

    // The context runs the announcement and must outlive the batch's use.
    ChangeBatch(QObject* context, Announce announce);

    void Added(quint64 id);
    void Changed(quint64 id);
    void Forget(quint64 id);

private:
    void Schedule();
    void Flush();

    QObject* m_context;
    Announce m_announce;
    // In the order they came.
    QList<quint64> m_added;
    QSet<quint64> m_changed;
    bool m_scheduled = false;
};

} // namespace quillon
