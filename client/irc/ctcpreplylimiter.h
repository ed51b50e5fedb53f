#pragma once

#include <QtGlobal>
#include <functional>

namespace quillon {

// Paces the answers to CTCP queries on one connection, so that a flood of
// queries cannot make the client flood the server (which drops a client that
// sends too much): a bucket of kBurst answers that refills by one every
// kRefillMs. What does not fit is dropped and counted. A run of drops is one
// burst; it ends when the bucket holds an answer again, and its count is
// handed out once (for one trace line per burst, not per query).
class CtcpReplyLimiter
{
public:
    // Milliseconds on a monotonic clock; an empty clock means the steady clock.
    using Clock = std::function<qint64()>;

    static constexpr int kBurst = 5;
    static constexpr qint64 kRefillMs = 1000;

    explicit CtcpReplyLimiter(Clock nowMs = {});

    // True when an answer may go now (it uses up one); false when it is to
    // be dropped (counted).
    bool Allow();
    // The answers dropped in a burst that has ended, or 0 when none; each
    // burst is reported once. With `always`, a burst still going on is
    // reported as well (the connection ends).
    int TakeDroppedBurst(bool always = false);

private:
    void Refill();

    Clock m_nowMs;
    int m_tokens = kBurst;
    qint64 m_lastRefillMs = 0;
    int m_dropped = 0;
};

} // namespace quillon
