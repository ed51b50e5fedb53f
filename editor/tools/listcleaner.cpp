/*
 * Cleans the network list in the fixed order that Run drives, with some steps only when the
 * options ask for them. Every server is looked up on worker threads, repeated channels are
 * removed, networks left without any usable address are deleted, and networks sharing an address
 * are merged into one; after that, disabled networks are deleted, the list is sorted and names are
 * recased. Resolve fills the items' addresses and m_withoutAddresses, which the deletion and merge
 * steps then read. Workers only look names up; every change to the database is made on the calling
 * thread, from events taken off a shared queue. Hooks are optional, and without a Cancelled hook a
 * run is never cancelled.
 */
#include "tools/listcleaner.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <thread>

namespace quillon::veldtan {

namespace {

// What the look-up workers hand back to the owning thread.
struct LookupEvent
{
    // Each index yields two events: a Started one with no answer just before the look-up, then a
    // finished one with its answer.
    int Index = 0;
    bool Started = false;
    HostLookup::Answer Answer;
};

class EventQueue
{
public:
    void Push(LookupEvent event)
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(event));
        }
        // The notify comes after the lock is released, so the waiting thread can take the lock at
        // once.
        m_ready.notify_one();
    }

    // Waits up to `wait` for events and takes them all.
    std::deque<LookupEvent> Take(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        // Returns on the time-out as well, so the result may be empty; the swap takes every queued
        // event under one lock.
        m_ready.wait_for(lock, wait, [&] { return !m_events.empty(); });
        std::deque<LookupEvent> events;
        events.swap(m_events);
        return events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<LookupEvent> m_events;
};

int FindRoot(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        // Path halving: each step points a node at its grandparent, which shortens later searches.
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// A channel's name, key and autojoin as they were read.
using ChannelFields = std::array<QStringView, 3>;

ChannelFields FieldsOf(const TItemChannel& channel)
{
    // Views into the channel's strings, valid only while those strings live unchanged.
    return {channel.Name, channel.Key, channel.AutoJoin};
}

// Channels compare by their fields run together, without regard to case.
QString ChannelKey(const ChannelFields& fields)
{
    // Concatenated with no separator and lowered: "#Chan", "" and "true" give "#chantrue".
    QString key;
    key.reserve(fields[0].size() + fields[1].size() + fields[2].size());
    for (const QStringView field : fields)
        key.append(field);
    return key.toLower();
}

// ChannelKey(left) == ChannelKey(right) without building either: ASCII is
// compared in place, anything else through the keys.
bool SameChannelKey(const ChannelFields& left, const ChannelFields& right)
{
    const auto length = [](const ChannelFields& parts) { return parts[0].size() + parts[1].size() + parts[2].size(); };
    if (length(left) != length(right)) {
        // Lower-casing can change the length only outside ASCII.
        const auto ascii = [](const ChannelFields& parts) {
            return std::all_of(parts.begin(), parts.end(), [](QStringView part) {
                return std::all_of(part.begin(), part.end(), [](QChar c) { return c.unicode() < 0x80; });
            });
        };
        // When the lengths differ, two all-ASCII keys cannot be equal, because ASCII lower-casing
        // keeps the length; otherwise the built keys decide.
        return !(ascii(left) && ascii(right)) && ChannelKey(left) == ChannelKey(right);
    }
    size_t lp = 0, rp = 0;
    qsizetype li = 0, ri = 0;
    // Walks both three-part sequences in step; the inner loops skip finished and empty parts and
    // cannot run past the end, since both totals equal n.
    for (qsizetype n = length(left); n > 0; --n) {
        while (li >= left[lp].size()) ++lp, li = 0;
        while (ri >= right[rp].size()) ++rp, ri = 0;
        const char16_t x = left[lp][li++].unicode();
        const char16_t y = right[rp][ri++].unicode();
        // A non-ASCII character anywhere falls back to comparing the built keys.
        if (x >= 0x80 || y >= 0x80) return ChannelKey(left) == ChannelKey(right);
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y)) return false;
    }
    return true;
}

// Address number -> first item holding it, in one flat block: the duplicate
// search touches it once an address, and a list of many thousand items must
// not scatter it over the heap.
class AddressOwners
{
public:
    // One and a half times the expected count, rounded up to a power of two of at least 16: 400
    // expected gives 600, so 1024 slots.
    explicit AddressOwners(size_t expected) { Allocate(expected + expected / 2); }

    // The owner already recorded, or -1 after recording `item` as the owner.
    int FindOrInsert(quint32 number, int item)
    {
        Slot& slot = Place(number);
        // An Owner of -1 marks an empty slot, so address number 0 is stored like any other.
        if (slot.Owner >= 0) return slot.Owner;
        slot = {number, item};
        // The table doubles once more than two thirds of the slots are used, which keeps a free
        // slot for every probe to stop at.
        if (++m_used * 3 > m_slots.size() * 2) Grow();
        return -1;
    }

private:
    struct Slot
    {
        quint32 Number;
        int Owner;
    };

    void Allocate(size_t wanted)
    {
        size_t size = 16;
        while (size < wanted)
            size *= 2;
        m_mask = size - 1;
        m_slots.assign(size, Slot{0, -1});
    }

    Slot& Place(quint32 number)
    {
        // Linear probing from a multiplicative hash; the mask wraps the index, because the size is
        // a power of two.
        for (size_t at = (number * 0x9E3779B1u) & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.Owner < 0 || slot.Number == number) return slot;
        }
    }

    void Grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        // Every used slot is placed again, because the mask, and with it each slot's position,
        // changes with the size.
        Allocate(old.size() * 2);
        for (const Slot& slot : old) {
            if (slot.Owner >= 0) Place(slot.Number) = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_used = 0;
};

} // namespace

// Keeps references: the database and the look-up must outlive the cleaner.
ListCleaner::ListCleaner(TVeldtanDB& db, HostLookup& lookup, CleanerHooks hooks)
    : m_db(db)
    , m_lookup(lookup)
    , m_hooks(std::move(hooks))
{
}

void ListCleaner::Status(const QString& text) const
{
    if (m_hooks.Status) m_hooks.Status(text);
}

void ListCleaner::Log(const QString& text) const
{
    if (m_hooks.Log) m_hooks.Log(text);
}

void ListCleaner::Progress(qint64 done, qint64 total) const
{
    if (m_hooks.Progress) m_hooks.Progress(done, total);
}

bool ListCleaner::IsCancelled() const
{
    return m_hooks.Cancelled && m_hooks.Cancelled();
}

bool ListCleaner::Run(const CleanOptions& options)
{
    // Counters and the no-address set are reset, so each run reports only its own work.
    m_counters = {};
    m_withoutAddresses.clear();
    if (options.RemoveDuplicates) {
        // A cancelled or overdue resolve ends the run before any channel or network is removed,
        // though addresses already answered stay replaced.
        if (!Resolve(options.LookupTimeoutMs, options.LookupsAtOnce)) return false;
        RemoveDuplicateChannels();
        if (IsCancelled()) return false;
        if (options.DeleteNoIps) DeleteNetworksWithoutAddresses();
        MergeDuplicateServers();
        if (IsCancelled()) return false;
    }
    if (options.DeleteDisabled) DeleteDisabledNetworks();
    // A sort key outside ByName to ByChannelCount means no sorting.
    if (options.SortKey >= TVeldtanDB::ByName && options.SortKey <= TVeldtanDB::ByChannelCount)
        SortList(options.SortKey);
    // UpperCase wins when both case options are set.
    if (options.UpperCase || options.LowerCase) ConvertNames(options.UpperCase);
    Status(m_db.Statistics());
    Status(QStringLiteral("ready!"));
    Log(QStringLiteral("done serverlist cleanup"));
    Progress(1, 1);
    return true;
}

bool ListCleaner::Resolve(int timeoutMs, int atOnce)
{
    const int count = m_db.Count();
    Status(QStringLiteral("resolving %1 networks...").arg(count));
    m_withoutAddresses.clear();
    // The workers see only copies of the host names; answers come back here.
    std::vector<TDBItem*> items;
    QStringList hosts;
    for (int i = 0; i < count; ++i) {
        items.push_back(m_db.ItemAt(i));
        hosts.append(items.back()->Server);
    }
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    EventQueue queue;
    // Between 1 and count workers; with no networks no thread starts, and the wait loop below is
    // skipped.
    const int workers = std::clamp(atOnce, 1, std::max(1, count));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers && w < count; ++w) {
        threads.emplace_back([&] {
            // The atomic counter hands each index to exactly one worker; the stop flag is checked
            // between look-ups and is also passed into them.
            for (int i = next++; i < count && !stop.load(); i = next++) {
                queue.Push({i, true, {}});
                queue.Push({i, false, m_lookup.Lookup(hosts[i], timeoutMs, stop)});
            }
        });
    }

    int answered = 0;
    bool cancelled = false;
    // Every look-up ends within its time-out; this bound only guards against
    // a resolver that overstays it.
    const auto rounds = (qint64(count) / workers + 1) * (qint64(timeoutMs) + 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(rounds * 2);
    while (answered < count) {
        // The 20 ms wait lets cancellation and the deadline be checked even while no event
        // arrives.
        for (LookupEvent& event : queue.Take(std::chrono::milliseconds(20))) {
            TDBItem& item = *items[size_t(event.Index)];
            if (event.Started) {
                Status(QStringLiteral("resolving ") + hosts[event.Index] + QStringLiteral("..."));
                continue;
            }
            ++answered;
            const HostLookup::Answer& answer = event.Answer;
            // Only an answer with addresses, or an authoritatively empty one, replaces the item's
            // addresses; a time-out or failure keeps the old ones.
            if (answer.Result == HostLookup::Outcome::Addresses || HostLookup::IsAuthoritativeEmpty(answer.Result)) {
                TVeldtanDB::ClearIPs(item);
                for (const QString& address : answer.Addresses) {
                    if (address != QLatin1String("127.0.0.1") && address != QLatin1String("0.0.0.0"))
                        TVeldtanDB::AddIP(address, item);
                }
                // The count includes the loopback and zero addresses just dropped.
                m_counters.ResolvedIps += int(answer.Addresses.size());
                // An item joins the no-address set when nothing is left after filtering, for
                // example when the answer is only 127.0.0.1.
                if (item.IPs.empty()) m_withoutAddresses.insert(&item);
            } else if (answer.Result != HostLookup::Outcome::Cancelled) {
                ++m_counters.Unanswered;
                Log(QStringLiteral("no answer for ") + hosts[event.Index] + QStringLiteral(" (") + answer.Error +
                    QStringLiteral(") - network kept as it was"));
            }
        }
        Progress(answered, count);
        if (IsCancelled() || std::chrono::steady_clock::now() > deadline) {
            cancelled = true;
            // Raising stop ends the look-ups in flight and lets the workers leave their loops.
            stop = true;
            break;
        }
    }
    // The threads must be joined before returning, because they use this function's locals by
    // reference.
    for (std::thread& thread : threads)
        thread.join();
    if (cancelled) {
        // Answers that arrived meanwhile are dropped: the run is over.
        m_withoutAddresses.clear();
        Log(QStringLiteral("resolving cancelled"));
        return false;
    }
    Log(QStringLiteral("resolved %1 networks to %2 ip addresses").arg(count).arg(m_counters.ResolvedIps));
    return true;
}

int ListCleaner::RemoveDuplicateChannels()
{
    Log(QStringLiteral("scanning for duplicate channels inside each network..."));
    int removed = 0;
    for (int i = 0; i < m_db.Count(); ++i) {
        TDBItem& item = *m_db.ItemAt(i);
        QSet<QString> seen;
        std::vector<TItemChannel> kept;
        kept.reserve(item.Channels.size());
        for (TItemChannel& channel : item.Channels) {
            // Names are compared exactly, case included; the first channel of each name is kept
            // and the order stays.
            if (seen.contains(channel.Name)) {
                Log(QStringLiteral("found duplicate channel: ") + channel.Name + QStringLiteral(" on network: ") +
                    item.Name);
                ++removed;
                continue;
            }
            seen.insert(channel.Name);
            kept.push_back(std::move(channel));
        }
        item.Channels = std::move(kept);
        Progress(i + 1, m_db.Count());
    }
    m_counters.DuplicateChannels += removed;
    return removed;
}

int ListCleaner::DeleteNetworksWithoutAddresses()
{
    return m_db.DeleteWhere([&](const TDBItem& item) {
        // Only items that Resolve recorded and that still hold no address are deleted; they are
        // matched by pointer, so the recorded items must still be the same objects.
        if (!m_withoutAddresses.contains(&item) || !item.IPs.empty()) return false;
        Log(QStringLiteral("deleting no ip network: ") + item.Name);
        return true;
    });
}

int ListCleaner::MergeChannels(TDBItem& source, TDBItem& target, int* moved)
{
    // The keys already known: the target's own and those of the channels
    // taken from the source, as the source spelled them.
    std::vector<ChannelFields> known;
    known.reserve(target.Channels.size() + source.Channels.size());
    for (const TItemChannel& channel : target.Channels)
        known.push_back(FieldsOf(channel));
    // Small lists, the usual case, are compared pair by pair without building
    // a key; large ones go through a set of keys.
    const bool small = known.size() * source.Channels.size() <= 256;
    QSet<QString> keys;
    if (!small) {
        for (const ChannelFields& fields : known)
            keys.insert(ChannelKey(fields));
    }
    std::vector<TItemChannel> taken;
    taken.reserve(source.Channels.size());
    int duplicates = 0;
    for (TItemChannel& channel : source.Channels) {
        const ChannelFields fields = FieldsOf(channel);
        bool seen = false;
        if (small) {
            seen = std::any_of(known.begin(), known.end(),
                               [&](const ChannelFields& other) { return SameChannelKey(fields, other); });
        } else {
            const QString key = ChannelKey(fields);
            seen = keys.contains(key);
            // Keys of taken channels are added too, so a repeat within the source counts as a
            // duplicate.
            if (!seen) keys.insert(key);
        }
        if (seen) {
            ++duplicates;
            continue;
        }
        // Moved, not copied: a view keeps pointing at the text, which stays where it is.
        const bool defaultAutoJoin = channel.AutoJoin.isEmpty();
        taken.push_back({std::move(channel.Name), std::move(channel.Key),
                         defaultAutoJoin ? QStringLiteral("true") : std::move(channel.AutoJoin)});
        const TItemChannel& now = taken.back();
        known.push_back({now.Name, now.Key, defaultAutoJoin ? QStringView() : QStringView(now.AutoJoin)});
    }
    // The source is left without channels; MergeDuplicateServers then deletes it.
    source.Channels.clear();
    if (moved) *moved = int(taken.size());
    target.Channels.insert(target.Channels.end(), std::make_move_iterator(taken.begin()),
                           std::make_move_iterator(taken.end()));
    return duplicates;
}

int ListCleaner::MergeDuplicateServers()
{
    Log(QStringLiteral("searching for duplicates..."));
    const int count = m_db.Count();
    std::vector<int> parent(static_cast<size_t>(count));
    std::iota(parent.begin(), parent.end(), 0);
    // Address -> first item holding it; dotted IPv4 text by its number, any other text as it is.
    // Sized for a few addresses an item (a look-up gives a handful), grown when more come.
    AddressOwners ownerByNumber(size_t(count) * 4);
    QHash<QString, int> ownerByText;
    int found = 0;
    // Every member of a group of two or more took part in a union: only these
    // items are looked at again, not the whole list.
    std::vector<int> grouped;
    for (int i = 0; i < count; ++i) {
        const TDBItem& item = *m_db.ItemAt(i);
        // The status text is built only when a Status hook exists, since one is made for every
        // item.
        if (m_hooks.Status) Status(QStringLiteral("checking ") + item.Server + QStringLiteral(" for duplicates..."));
        for (const TItemIP& ip : item.IPs) {
            int first = -1;
            // Addresses with a number go to the flat table, and others to the text hash; first is
            // -1 when this item has just become the owner.
            if (ip.Number) {
                first = ownerByNumber.FindOrInsert(*ip.Number, i);
            } else {
                first = ownerByText.value(ip.Address, -1);
                if (first < 0) ownerByText.insert(ip.Address, i);
            }
            if (first < 0) continue;
            const int a = FindRoot(parent, first);
            const int b = FindRoot(parent, i);
            // Items already in one group, for example through another shared address, are not
            // joined again and not counted.
            if (a == b) continue;
            if (m_hooks.Log)
                Log(QStringLiteral("found duplicate server: ") + m_db.ItemAt(first)->Name +
                    QStringLiteral(" contains ") + ip.Address + QStringLiteral(" which also exists in ") + item.Name);
            ++found;
            // The smaller root becomes the parent, so each group's root is its lowest index.
            parent[size_t(std::max(a, b))] = std::min(a, b);
            // Both sides are recorded; repeats are removed after the scan.
            grouped.push_back(first);
            grouped.push_back(i);
        }
        Progress(i + 1, count);
    }
    m_counters.DuplicateServers += found;
    // Example: items 0 {A}, 3 {A, B} and 7 {B}. At item 3, A joins 0 and 3; at item 7, B adds 7 to
    // that group. Found is 2 and grouped is 0, 3, 7; item 3 has the most addresses, takes the
    // channels of 0 and 7, and those two are deleted.
    if (found > 0) {
        // In list order, once each.
        std::sort(grouped.begin(), grouped.end());
        grouped.erase(std::unique(grouped.begin(), grouped.end()), grouped.end());
        // One survivor a group, kept at the group's root: most addresses, then the earliest.
        std::vector<int> root(grouped.size());
        std::vector<int> best(size_t(count), -1);
        for (size_t g = 0; g < grouped.size(); ++g) {
            const int i = grouped[g];
            root[g] = FindRoot(parent, i);
            int& keep = best[size_t(root[g])];
            // Only strictly more addresses replaces the choice, and grouped is ascending, so ties
            // keep the earliest item.
            if (keep < 0 || m_db.ItemAt(i)->IPCount() > m_db.ItemAt(keep)->IPCount()) keep = i;
        }
        std::vector<int> merged;
        merged.reserve(size_t(found));
        for (size_t g = 0; g < grouped.size(); ++g) {
            const int i = grouped[g];
            const int keep = best[size_t(root[g])];
            if (keep == i) continue;
            TDBItem& source = *m_db.ItemAt(i);
            TDBItem& target = *m_db.ItemAt(keep);
            int moved = 0;
            const int duplicates = MergeChannels(source, target, &moved);
            m_counters.DuplicateChannels += duplicates;
            if (m_hooks.Log)
                Log(QStringLiteral("moved %1 channels from %2 to %3 - found %4 duplicate channels")
                        .arg(moved)
                        .arg(source.Name, target.Name)
                        .arg(duplicates));
            merged.push_back(i);
        }
        // Deletion waits until every merge is done, so the indices used while merging still name
        // the same items.
        m_db.DeleteAt(merged);
    }
    Log(QStringLiteral("done searching %1 duplicates found").arg(found));
    return found;
}

int ListCleaner::DeleteDisabledNetworks()
{
    return m_db.DeleteWhere([&](const TDBItem& item) {
        // Only an autoconnect of exactly "false" deletes the network; empty or any other text
        // keeps it.
        if (item.AutoConnect != QLatin1String("false")) return false;
        Log(QStringLiteral("deleting disabled network: ") + item.Name);
        return true;
    });
}

void ListCleaner::SortList(int key)
{
    Status(QStringLiteral("sorting serverlist..."));
    // Sorts the whole list, from the first to the last index, by the chosen key.
    m_db.Sort(TVeldtanDB::SortKey(key), 0, m_db.Count() - 1);
    Log(QStringLiteral("done sorting serverlist"));
}

void ListCleaner::ConvertNames(bool upper)
{
    const QString which = upper ? QStringLiteral("uppercase") : QStringLiteral("lowercase");
    Status(QStringLiteral("converting network names to ") + which + QStringLiteral("..."));
    for (int i = 0; i < m_db.Count(); ++i) {
        TDBItem& item = *m_db.ItemAt(i);
        item.Name = upper ? AsciiUpper(item.Name) : AsciiLower(item.Name);
    }
    Log(QStringLiteral("done converting network names to ") + which);
}

} // namespace quillon::veldtan
