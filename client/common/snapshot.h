#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace quillon {

// A value that one thread replaces while others read it, handed out as an
// immutable snapshot: a reader keeps the version it loaded for as long as it
// needs it, however often the value is replaced meanwhile, and holds no lock
// while it uses it. For lists the main thread edits and worker threads read
// (the nick list, a network's channels). Only the pointer is exchanged under
// a small lock (std::atomic<std::shared_ptr> of libstdc++ 12 unlocks with a
// relaxed store after a load, which ThreadSanitizer rightly cannot order).
template <typename T> class Snapshot
{
public:
    Snapshot() : m_value(std::make_shared<const T>()) {}
    explicit Snapshot(T value) : m_value(std::make_shared<const T>(std::move(value))) {}
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Any thread; never null.
    std::shared_ptr<const T> Load() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_value;
    }

    // Any thread; readers holding the old version keep it.
    void Store(T value) { Store(std::make_shared<const T>(std::move(value))); }
    void Store(std::shared_ptr<const T> value)
    {
        if (!value) return;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_value.swap(value);
        }
        // The old version goes here, outside the lock, unless a reader holds it.
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const T> m_value;
};

} // namespace quillon
