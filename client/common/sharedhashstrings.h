#pragma once

#include "common/snapshot.h"
#include "common/tmwhashstrings.h"

#include <QString>
#include <memory>
#include <mutex>
#include <utility>

namespace quillon {

// A TmwHashStrings that one thread edits while other threads look things up
// in it (a network's channels: the main thread adds and removes them while
// the connection thread finds them by name). Every edit copies the list,
// changes the copy and publishes it whole; readers work on the version they
// loaded, which never changes under them and is always sorted (an edit
// keeps its copy sorted), so a look-up never re-sorts it. Edits are
// rare and lists short, so the copies cost little; a look-up locks only
// to take the current version, not while it searches.
template <typename T> class SharedHashStrings
{
public:
    using List = TmwHashStrings<T>;
    using Item = typename List::Item;

    // One published version, for looking up or walking several items
    // consistently: `for (const auto& item : list.Items())`.
    class View
    {
    public:
        explicit View(std::shared_ptr<const List> list) : m_list(std::move(list)) {}
        int Count() const { return m_list->Count(); }
        T Find(const QString& key) const { return m_list->Find(key); }
        T Object(int index) const { return m_list->Object(index); }
        QString Key(int index) const { return m_list->Key(index); }
        typename List::const_iterator begin() const { return m_list->begin(); }
        typename List::const_iterator end() const { return m_list->end(); }

    private:
        std::shared_ptr<const List> m_list;
    };

    SharedHashStrings() = default;
    SharedHashStrings(const SharedHashStrings&) = delete;
    SharedHashStrings& operator=(const SharedHashStrings&) = delete;

    // Readers, any thread; each call looks at the version published now.
    View Items() const { return View(m_list.Load()); }
    int Count() const { return Items().Count(); }
    T Find(const QString& key) const { return Items().Find(key); }
    T Object(int index) const { return Items().Object(index); }
    QString Key(int index) const { return Items().Key(index); }

    // Writers: each publishes a new version; concurrent edits are serialised.
    int Add(const QString& key, T object)
    {
        std::lock_guard<std::mutex> guard(m_writeMutex);
        auto copy = std::make_shared<List>(*m_list.Load());
        const int position = copy->Add(key, std::move(object));
        m_list.Store(std::move(copy));
        return position;
    }

    bool Remove(const QString& key)
    {
        std::shared_ptr<const List> old; // what goes, goes after the lock
        std::lock_guard<std::mutex> guard(m_writeMutex);
        old = m_list.Load();
        auto copy = std::make_shared<List>(*old);
        if (!copy->Remove(key)) return false;
        m_list.Store(std::move(copy));
        return true;
    }

    void Clear()
    {
        std::shared_ptr<const List> old; // what goes, goes after the lock
        std::lock_guard<std::mutex> guard(m_writeMutex);
        old = m_list.Load();
        m_list.Store(std::make_shared<const List>());
    }

private:
    // Serialises the edits: each copies the version the previous one published.
    std::mutex m_writeMutex;
    Snapshot<List> m_list;
};

} // namespace quillon
