#pragma once

#include <functional>

namespace quillon {

// The main thread's way of waiting for a part, disconnect or other helper
// thread without freezing the windows: runs the thread's own event loop
// (window messages, posted notifications, timers) until the condition holds
// or the time is up. On any other thread, or without an application object,
// it only sleeps between checks. timeoutMs -1 waits without a limit; use that
// only for conditions that are themselves bounded. Returns whether the
// condition held.
bool WaitWithMessagePumping(const std::function<bool()>& done, int timeoutMs = -1, int pollMs = 10);

} // namespace quillon
