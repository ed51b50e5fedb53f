#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <functional>
#include <list>
#include <utility>

namespace quillon {

// Number of buckets of a THashTable; buckets are numbered 1 to this.
inline constexpr int THashTableBucketCount = 251;

// Hash of a key as stored (already folded): h starts at the key's length and
// takes h * 9 + b for every byte b of its Windows-1252 form, wrapping at 32 bits.
quint32 THashTableHash(QStringView key);
// The bucket (1 to 251) of a key; an empty key lands in bucket 1.
int THashTableBucket(QStringView key, bool caseInsensitive);
// The stored form of a key: ASCII a-z raised to upper case when case-insensitive.
QString THashTableFoldKey(const QString& key, bool caseInsensitive);

// String-keyed hash table of the offers database (bots by nick, packs by
// nick@#number) and other indexes: 251 buckets, each a chain whose head is the
// entry found last (look-ups move a hit to the front unless a pass is
// running), optional ASCII case folding of keys, a pass over all entries that
// lets the step delete the entry it is given, and an optional callback after
// every add, delete and clear. The table owns its values (V may be a plain
// pointer that someone else owns, a shared pointer, or a unique pointer).
// It has no lock of its own; its owner guards it.
template <typename V> class THashTable
{
public:
    using Step = std::function<void(const QString& key, V& value)>;
    using ChangeCallback = std::function<void()>;

    THashTable() = default;
    explicit THashTable(bool caseInsensitive) : m_caseInsensitive(caseInsensitive) {}
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    bool CaseInsensitive() const { return m_caseInsensitive; }

    // Switching the mode of a non-empty table re-inserts every entry under the
    // new mode (keys that fold together then keep the value met last) and
    // calls the change callback once.
    void SetCaseInsensitive(bool value)
    {
        if (value == m_caseInsensitive) return;
        m_caseInsensitive = value;
        if (m_count == 0) return;
        Buckets old = std::move(m_buckets);
        m_buckets = Buckets();
        m_count = 0;
        for (Chain& chain : old) {
            // Back to front, so each chain keeps its order where it stays together.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                Insert(THashTableFoldKey(it->key, m_caseInsensitive), std::move(it->value));
        }
        Changed();
    }

    void SetChangeCallback(ChangeCallback callback) { m_onChange = std::move(callback); }

    // Pointer to the value of the key, or nullptr. A hit moves to the head of
    // its chain unless a pass is running.
    V* Find(const QString& key)
    {
        const QString folded = THashTableFoldKey(key, m_caseInsensitive);
        Chain& chain = ChainOf(folded);
        for (auto it = chain.begin(); it != chain.end(); ++it) {
            if (it->key == folded) {
                if (!m_iterating && it != chain.begin()) chain.splice(chain.begin(), chain, it);
                return &it->value;
            }
        }
        return nullptr;
    }

    // The value of the key, or the fallback; for copyable values.
    V Value(const QString& key, V fallback = V{})
    {
        V* found = Find(key);
        return found ? *found : std::move(fallback);
    }

    bool Contains(const QString& key) { return Find(key) != nullptr; }

    // Replaces the value of a present key, else inserts a new entry at the head
    // of its chain; then calls the change callback.
    void Add(const QString& key, V value)
    {
        Insert(THashTableFoldKey(key, m_caseInsensitive), std::move(value));
        Changed();
    }

    // Unlinks and frees the entry; false when the key is absent.
    bool Delete(const QString& key)
    {
        const QString folded = THashTableFoldKey(key, m_caseInsensitive);
        Chain& chain = ChainOf(folded);
        for (auto it = chain.begin(); it != chain.end(); ++it) {
            if (it->key == folded) {
                chain.erase(it);
                --m_count;
                Changed();
                return true;
            }
        }
        return false;
    }

    // Visits buckets 1 to 251, each chain from its head, with the stored
    // (folded) key. The next entry is taken before the step runs, so the step
    // may delete the entry it is given, but no other.
    void ForEach(const Step& step)
    {
        const bool wasIterating = m_iterating;
        m_iterating = true;
        for (Chain& chain : m_buckets) {
            for (auto it = chain.begin(); it != chain.end();) {
                auto next = std::next(it);
                step(it->key, it->value);
                it = next;
            }
        }
        m_iterating = wasIterating;
    }

    bool Iterating() const { return m_iterating; }
    int Count() const { return m_count; }

    void Clear()
    {
        for (Chain& chain : m_buckets)
            chain.clear();
        m_count = 0;
        Changed();
    }

private:
    struct Entry
    {
        QString key;
        V value;
    };
    using Chain = std::list<Entry>;
    using Buckets = std::array<Chain, THashTableBucketCount>;

    Chain& ChainOf(const QString& foldedKey) { return m_buckets[THashTableBucket(foldedKey, false) - 1]; }

    void Insert(QString foldedKey, V value)
    {
        Chain& chain = ChainOf(foldedKey);
        for (Entry& entry : chain) {
            if (entry.key == foldedKey) {
                entry.value = std::move(value);
                return;
            }
        }
        chain.push_front(Entry{std::move(foldedKey), std::move(value)});
        ++m_count;
    }

    void Changed()
    {
        if (m_onChange) m_onChange();
    }

    Buckets m_buckets;
    int m_count = 0;
    bool m_caseInsensitive = false;
    bool m_iterating = false;
    ChangeCallback m_onChange;
};

} // namespace quillon
