#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <list>
#include <memory>
#include <unordered_set>
#include <vector>

namespace quillon {

// The key of an offers index entry as a view: a bot's nick, or for a pack
// the bot's nick, "@" and the pack's PackNo, without building that text.
// Keys compare and hash with ASCII a-z folded to A-Z and nothing else folded.
struct OfferKey
{
    QStringView Nick;
    QStringView PackNo;
    bool WithPack = false;

    static OfferKey Bot(QStringView nick) { return {nick, {}, false}; }
    static OfferKey Pack(QStringView nick, QStringView packNo) { return {nick, packNo, true}; }

    qsizetype Size() const;
    // The key text as the index compares it (folded), for traces and tests.
    QString Folded() const;
};

std::size_t OfferKeyHash(const OfferKey& key);
bool OfferKeysEqual(const OfferKey& a, const OfferKey& b);

// A string-keyed index of the offers database (bots by nick, packs by
// nick@#number) that keeps its entries in the order they were added, which is
// the database order passes and exports follow. Look-ups hash the key as a
// view, so neither a look-up nor an entry needs a key text of its own; a
// million packs stay one hash probe apart. T provides its key with
// OfferKey KeyOf(const T&). No lock of its own; the database guards it.
template <typename T> class TOffersIndex
{
    using List = std::list<std::shared_ptr<T>>;
    using Node = typename List::iterator;

    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(const OfferKey& key) const { return OfferKeyHash(key); }
        std::size_t operator()(const Node& node) const { return OfferKeyHash(KeyOf(**node)); }
    };
    struct Equal
    {
        using is_transparent = void;
        bool operator()(const Node& a, const Node& b) const { return a == b; }
        bool operator()(const OfferKey& a, const Node& b) const { return OfferKeysEqual(a, KeyOf(**b)); }
        bool operator()(const Node& a, const OfferKey& b) const { return OfferKeysEqual(KeyOf(**a), b); }
    };

public:
    TOffersIndex() = default;
    TOffersIndex(const TOffersIndex&) = delete;
    TOffersIndex& operator=(const TOffersIndex&) = delete;

    std::shared_ptr<T> Find(const OfferKey& key) const
    {
        const auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : **found;
    }

    // Appends the entry under its key; false (and nothing added) when the key
    // is taken.
    bool Add(std::shared_ptr<T> value)
    {
        if (!value || m_index.find(KeyOf(*value)) != m_index.end()) return false;
        m_order.push_back(std::move(value));
        m_index.insert(std::prev(m_order.end()));
        return true;
    }

    // Removes exactly this entry; false when it is not in the index.
    bool Delete(const T& value)
    {
        const auto found = m_index.find(KeyOf(value));
        if (found == m_index.end() || found->operator*().get() != &value) return false;
        const Node node = *found;
        m_index.erase(found);
        m_order.erase(node);
        return true;
    }

    void Clear()
    {
        m_index.clear();
        m_order.clear();
    }

    int Count() const { return int(m_order.size()); }

    // The entries in database order, for a pass that lets other work change
    // the index while it runs.
    std::vector<std::shared_ptr<T>> Snapshot() const { return {m_order.begin(), m_order.end()}; }

    // Visits the entries in database order; the visitor must not change the index.
    template <typename F> void ForEach(F&& visit) const
    {
        for (const auto& value : m_order)
            visit(value);
    }

private:
    List m_order;
    std::unordered_set<Node, Hash, Equal> m_index;
};

} // namespace quillon
