/*
 * A token bucket. Allow first refills from the whole intervals that have passed, then either
 * spends a token or counts a drop. TakeDroppedBurst hands out the drop count once a refill has put
 * a token back, or at once when asked to.
 */
#include "irc/ctcpreplylimiter.h"

#include <chrono>

namespace quillon {

namespace {

qint64 SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CtcpReplyLimiter::CtcpReplyLimiter(Clock nowMs)
    : m_nowMs(nowMs ? std::move(nowMs) : Clock(SteadyNowMs)), m_lastRefillMs(m_nowMs())
{}

void CtcpReplyLimiter::Refill()
{
    const qint64 now = m_nowMs();
    if (m_tokens >= kBurst || now < m_lastRefillMs) {
        // A full bucket saves nothing up; a clock that went back starts over.
        m_lastRefillMs = now;
        return;
    }
    // Only whole intervals are credited, and m_lastRefillMs advances by exactly those, so the
    // remainder carries over. Example: 2500 ms after the last refill with 2 tokens, the bucket
    // reaches 4 tokens and the last 500 ms still count toward the next one.
    const qint64 gained = (now - m_lastRefillMs) / kRefillMs;
    if (gained <= 0) return;
    m_tokens = int(qMin<qint64>(kBurst, m_tokens + gained));
    m_lastRefillMs += gained * kRefillMs;
}

bool CtcpReplyLimiter::Allow()
{
    Refill();
    if (m_tokens > 0) {
        --m_tokens;
        return true;
    }
    ++m_dropped;
    return false;
}

int CtcpReplyLimiter::TakeDroppedBurst(bool always)
{
    if (m_dropped == 0) return 0;
    Refill();
    if (m_tokens == 0 && !always) return 0;
    const int dropped = m_dropped;
    m_dropped = 0;
    return dropped;
}

} // namespace quillon
