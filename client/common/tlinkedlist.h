#pragma once

#include "common/trace.h"

#include <list>
#include <mutex>

namespace quillon {

// A doubly linked list of item references in order (the request list keeps
// the queue order in one), with its own lock. Add, Remove, Clear, Count, First
// and Last take the lock themselves. A walk takes it with Lock() and holds it
// while it uses begin()/end() and Remove2, which unlinks a node without taking
// the lock and hands back the next one, so a walk can drop items as it goes.
// The list owns its nodes, never the items: Clear and Remove leave the items
// to their owner. T is a non-owning pointer or a shared pointer.
template <typename T> class TLinkedList
{
public:
    using Iterator = typename std::list<T>::iterator;
    using ConstIterator = typename std::list<T>::const_iterator;

    // Appends the item at the tail.
    void Add(T item)
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_items.push_back(std::move(item));
    }

    // Unlinks the first node holding the item; false when there is none.
    bool Remove(const T& item)
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (*it == item) {
                m_items.erase(it);
                return true;
            }
        }
        return false;
    }

    // Unlinks the node and returns the one after it. The caller holds Lock().
    // end() is not a node: it is left alone, traced and returned.
    Iterator Remove2(Iterator node)
    {
        if (node == m_items.end()) {
            Trace(QStringLiteral("[TLinkedList.Remove2] -> no node"));
            return m_items.end();
        }
        return m_items.erase(node);
    }

    // Frees the nodes; the items stay with their owner.
    void Clear()
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_items.clear();
    }

    int Count() const
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        return int(m_items.size());
    }

    // The head and tail items, or an empty T when the list is empty.
    T First() const
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        return m_items.empty() ? T{} : m_items.front();
    }

    T Last() const
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        return m_items.empty() ? T{} : m_items.back();
    }

    // Holds the list for a walk; the lock is recursive, so the locked
    // operations above may be called while it is held.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() const
    {
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }

    // Walking, under Lock().
    Iterator begin() { return m_items.begin(); }
    Iterator end() { return m_items.end(); }
    ConstIterator begin() const { return m_items.begin(); }
    ConstIterator end() const { return m_items.end(); }

private:
    mutable std::recursive_mutex m_mutex;
    std::list<T> m_items;
};

} // namespace quillon
