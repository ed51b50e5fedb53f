#pragma once

#include <mutex>
#include <utility>

namespace quillon {

// A value that one thread writes while others read it (a network's nick, the
// text of the current address): every access copies under a small lock, so
// readers never see a half-written string.
template <typename T> class Guarded
{
public:
    Guarded() = default;
    explicit Guarded(T value) : m_value(std::move(value)) {}

    T get() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_value;
    }

    void set(T value)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_value = std::move(value);
    }

    // Stores the value and returns the one it replaced.
    T exchange(T value)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::swap(m_value, value);
        return value;
    }

    // Changes the value in place under the lock.
    template <typename Change> void update(Change&& change)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        change(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

} // namespace quillon
