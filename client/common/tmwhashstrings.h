#pragma once

#include "common/trace.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <utility>
#include <vector>

namespace quillon {

// Hash of a TmwHashStrings key: h starts at 0 and takes h * 991 + c for every
// byte c of the key's Windows-1252 form, wrapping at 32 bits; in the
// case-insensitive mode ASCII a-z count as A-Z.
quint32 TmwHash(QStringView key, bool caseInsensitive);
// Key equality of the mode: exact, or with ASCII letters of either case equal.
bool TmwKeysEqual(QStringView a, QStringView b, bool caseInsensitive);

// A list of (hash, key, object) items kept in the order of their unsigned
// hashes, for registries looked up by name (the networks, the servers and the
// channels of a network). Look-ups are a binary search on the hash and a scan
// of the neighbours with the same hash. Positions follow hash order, not the
// order of adding; server rotation and the loops over all channels rely on
// that order. Bulk loads may append unsorted (AddUnsorted); the list sorts
// itself again before the next look-up or insert. Keys are compared without
// regard to ASCII case by default; the mode can only change while the list is
// empty. Keys are not required to be unique. T is a pointer or a shared
// pointer; the list does not own what a plain pointer points to. No lock of
// its own.
template <typename T> class TmwHashStrings
{
public:
    struct Item
    {
        quint32 Hash;
        QString Key;
        T Object;
    };

    bool CaseInsensitive() const { return m_caseInsensitive; }

    // Fails with the trace "Must be empty" when the mode would change on a
    // list that holds items.
    bool SetCaseInsensitive(bool value)
    {
        if (value == m_caseInsensitive) return true;
        if (!m_items.empty()) {
            Trace(QStringLiteral("[TmwHashStrings.SetCaseInsensitive] -> Must be empty"));
            return false;
        }
        m_caseInsensitive = value;
        return true;
    }

    int Count() const { return int(m_items.size()); }
    int Capacity() const { return int(m_items.capacity()); }
    bool Sorted() const { return m_sorted; }

    // Item access by position; out of range gives an empty result and a trace.
    QString Key(int index) const { return InRange(index, "Key") ? m_items[size_t(index)].Key : QString(); }
    T Object(int index) const { return InRange(index, "Object") ? m_items[size_t(index)].Object : T{}; }
    quint32 Hash(int index) const { return InRange(index, "Hash") ? m_items[size_t(index)].Hash : 0u; }
    void SetObject(int index, T object)
    {
        if (InRange(index, "SetObject")) m_items[size_t(index)].Object = std::move(object);
    }

    // Position of the first item with the key, or -1.
    int IndexOf(const QString& key)
    {
        EnsureSorted();
        return SortedIndexOf(key);
    }

    // The object of the key, or an empty T.
    T Find(const QString& key)
    {
        const int index = IndexOf(key);
        return index < 0 ? T{} : m_items[size_t(index)].Object;
    }

    // The same look-ups on a list that must not change (one that other
    // threads read): nothing is re-sorted, a list left unsorted is scanned.
    int IndexOf(const QString& key) const
    {
        if (m_sorted) return SortedIndexOf(key);
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (TmwKeysEqual(m_items[i].Key, key, m_caseInsensitive)) return int(i);
        }
        return -1;
    }

    T Find(const QString& key) const
    {
        const int index = IndexOf(key);
        return index < 0 ? T{} : m_items[size_t(index)].Object;
    }

    // Inserts at the item's hash position, after items of the same hash, and
    // returns that position.
    int Add(const QString& key, T object)
    {
        EnsureSorted();
        const quint32 hash = TmwHash(key, m_caseInsensitive);
        auto at = std::upper_bound(m_items.begin(), m_items.end(), hash,
                                   [](quint32 h, const Item& item) { return h < item.Hash; });
        const auto position = at - m_items.begin();
        Grow();
        m_items.insert(m_items.begin() + position, Item{hash, key, std::move(object)});
        return int(position);
    }

    // Appends without sorting, for loading many items at once; the list sorts
    // itself before the next look-up or insert.
    void AddUnsorted(const QString& key, T object)
    {
        const quint32 hash = TmwHash(key, m_caseInsensitive);
        if (!m_items.empty() && hash < m_items.back().Hash) m_sorted = false;
        Grow();
        m_items.push_back(Item{hash, key, std::move(object)});
    }

    // Items of equal hash keep their relative order.
    void Sort()
    {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const Item& a, const Item& b) { return a.Hash < b.Hash; });
        m_sorted = true;
    }

    bool Delete(int index)
    {
        if (!InRange(index, "Delete")) return false;
        m_items.erase(m_items.begin() + index);
        return true;
    }

    // Deletes the first item with the key; false when there is none.
    bool Remove(const QString& key)
    {
        const int index = IndexOf(key);
        return index >= 0 && Delete(index);
    }

    void Clear()
    {
        m_items.clear();
        m_sorted = true;
    }

    // In position order, for range-for over the items.
    using const_iterator = typename std::vector<Item>::const_iterator;
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    bool InRange(int index, const char* method) const
    {
        if (index >= 0 && size_t(index) < m_items.size()) return true;
        Trace(QStringLiteral("[TmwHashStrings.%1] -> index %2 of %3")
                  .arg(QLatin1String(method))
                  .arg(index)
                  .arg(m_items.size()));
        return false;
    }

    int SortedIndexOf(const QString& key) const
    {
        const quint32 hash = TmwHash(key, m_caseInsensitive);
        auto it = std::lower_bound(m_items.begin(), m_items.end(), hash,
                                   [](const Item& item, quint32 h) { return item.Hash < h; });
        for (; it != m_items.end() && it->Hash == hash; ++it) {
            if (TmwKeysEqual(it->Key, key, m_caseInsensitive)) return int(it - m_items.begin());
        }
        return -1;
    }

    void EnsureSorted()
    {
        if (!m_sorted) Sort();
    }

    // The capacity grows by a quarter of the count plus one.
    void Grow()
    {
        if (m_items.size() == m_items.capacity()) m_items.reserve(m_items.size() + m_items.size() / 4 + 1);
    }

    std::vector<Item> m_items;
    bool m_caseInsensitive = true;
    bool m_sorted = true;
};

} // namespace quillon
