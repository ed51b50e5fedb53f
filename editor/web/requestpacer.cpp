/*
 * Hands each host, keyed in lower case, to one request at a time; callers poll TryBegin until it
 * gives 0, then call End once the request is over.
 */
#include "web/requestpacer.h"

namespace quillon::veldtan {

namespace {

constexpr int kBusyRetryMs = 100;

} // namespace

RequestPacer::RequestPacer(int spacingMs) : m_spacingMs(qMax(0, spacingMs))
{
    m_clock.start();
}

int RequestPacer::TryBegin(const QString& host)
{
    const std::lock_guard lock(m_mutex);
    Host& state = m_hosts[host.toLower()];
    if (state.Busy) return kBusyRetryMs;
    const qint64 now = m_clock.elapsed();
    if (state.LastStartMs >= 0 && now - state.LastStartMs < m_spacingMs)
        return int(qMax<qint64>(1, m_spacingMs - (now - state.LastStartMs)));
    state.Busy = true;
    state.LastStartMs = now;
    return 0;
}

void RequestPacer::End(const QString& host)
{
    const std::lock_guard lock(m_mutex);
    m_hosts[host.toLower()].Busy = false;
}

} // namespace quillon::veldtan
