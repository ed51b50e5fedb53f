#include "tools/listcleaner.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace quillon::veldtan {

namespace {

// What the look-up workers hand back to the owning thread.
struct LookupEvent
{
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
        m_ready.notify_one();
    }

    // Waits up to `wait` for events and takes them all.
    std::deque<LookupEvent> Take(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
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
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

} // namespace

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
    m_counters = {};
    m_withoutAddresses.clear();
    if (options.RemoveDuplicates) {
        if (!Resolve(options.LookupTimeoutMs, options.LookupsAtOnce)) return false;
        RemoveDuplicateChannels();
        if (IsCancelled()) return false;
        if (options.DeleteNoIps) DeleteNetworksWithoutAddresses();
        MergeDuplicateServers();
        if (IsCancelled()) return false;
    }
    if (options.DeleteDisabled) DeleteDisabledNetworks();
    if (options.SortKey >= TVeldtanDB::ByName && options.SortKey <= TVeldtanDB::ByChannelCount)
        SortList(options.SortKey);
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
    const int workers = std::clamp(atOnce, 1, std::max(1, count));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers && w < count; ++w) {
        threads.emplace_back([&] {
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
        for (LookupEvent& event : queue.Take(std::chrono::milliseconds(20))) {
            TDBItem& item = *items[size_t(event.Index)];
            if (event.Started) {
                Status(QStringLiteral("resolving ") + hosts[event.Index] + QStringLiteral("..."));
                continue;
            }
            ++answered;
            const HostLookup::Answer& answer = event.Answer;
            if (answer.Result == HostLookup::Outcome::Addresses || HostLookup::IsAuthoritativeEmpty(answer.Result)) {
                TVeldtanDB::ClearIPs(item);
                for (const QString& address : answer.Addresses) {
                    if (address != QLatin1String("127.0.0.1") && address != QLatin1String("0.0.0.0"))
                        TVeldtanDB::AddIP(address, item);
                }
                m_counters.ResolvedIps += int(answer.Addresses.size());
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
            stop = true;
            break;
        }
    }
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
        if (!m_withoutAddresses.contains(&item) || !item.IPs.empty()) return false;
        Log(QStringLiteral("deleting no ip network: ") + item.Name);
        return true;
    });
}

int ListCleaner::MergeChannels(const TDBItem& source, TDBItem& target, int* moved)
{
    const auto keyOf = [](const TItemChannel& c) { return (c.Name + c.Key + c.AutoJoin).toLower(); };
    QSet<QString> known;
    for (const TItemChannel& channel : target.Channels)
        known.insert(keyOf(channel));
    int duplicates = 0;
    int appended = 0;
    for (const TItemChannel& channel : source.Channels) {
        const QString key = keyOf(channel);
        if (known.contains(key)) {
            ++duplicates;
            continue;
        }
        known.insert(key);
        target.Channels.push_back(
            {channel.Name, channel.Key, channel.AutoJoin.isEmpty() ? QStringLiteral("true") : channel.AutoJoin});
        ++appended;
    }
    if (moved) *moved = appended;
    return duplicates;
}

int ListCleaner::MergeDuplicateServers()
{
    Log(QStringLiteral("searching for duplicates..."));
    const int count = m_db.Count();
    std::vector<int> parent(static_cast<size_t>(count));
    std::iota(parent.begin(), parent.end(), 0);
    // Address -> first item holding it; dotted IPv4 text by its number, any other text as it is.
    QHash<quint32, int> ownerByNumber;
    QHash<QString, int> ownerByText;
    qsizetype addresses = 0;
    for (int i = 0; i < count; ++i)
        addresses += m_db.ItemAt(i)->IPCount();
    ownerByNumber.reserve(addresses);
    int found = 0;
    // Every member of a group of two or more took part in a union: only these
    // items are looked at again, not the whole list.
    std::vector<int> grouped;
    for (int i = 0; i < count; ++i) {
        const TDBItem& item = *m_db.ItemAt(i);
        if (m_hooks.Status) Status(QStringLiteral("checking ") + item.Server + QStringLiteral(" for duplicates..."));
        for (const TItemIP& ip : item.IPs) {
            int first = -1;
            if (ip.Number) {
                first = ownerByNumber.value(*ip.Number, -1);
                if (first < 0) ownerByNumber.insert(*ip.Number, i);
            } else {
                first = ownerByText.value(ip.Address, -1);
                if (first < 0) ownerByText.insert(ip.Address, i);
            }
            if (first < 0) continue;
            const int a = FindRoot(parent, first);
            const int b = FindRoot(parent, i);
            if (a == b) continue;
            if (m_hooks.Log)
                Log(QStringLiteral("found duplicate server: ") + m_db.ItemAt(first)->Name +
                    QStringLiteral(" contains ") + ip.Address + QStringLiteral(" which also exists in ") + item.Name);
            ++found;
            parent[size_t(std::max(a, b))] = std::min(a, b);
            grouped.push_back(first);
            grouped.push_back(i);
        }
        Progress(i + 1, count);
    }
    m_counters.DuplicateServers += found;
    if (found > 0) {
        // In list order, once each.
        std::sort(grouped.begin(), grouped.end());
        grouped.erase(std::unique(grouped.begin(), grouped.end()), grouped.end());
        // One survivor a group: most addresses, then the earliest.
        std::unordered_map<int, int> survivor;
        for (const int i : grouped) {
            const auto [at, fresh] = survivor.try_emplace(FindRoot(parent, i), i);
            int& best = at->second;
            if (!fresh && m_db.ItemAt(i)->IPCount() > m_db.ItemAt(best)->IPCount()) best = i;
        }
        std::unordered_set<const TDBItem*> merged;
        merged.reserve(size_t(found));
        for (const int i : grouped) {
            const int keep = survivor.at(FindRoot(parent, i));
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
            merged.insert(&source);
        }
        m_db.DeleteWhere([&](const TDBItem& item) { return merged.contains(&item); });
    }
    Log(QStringLiteral("done searching %1 duplicates found").arg(found));
    return found;
}

int ListCleaner::DeleteDisabledNetworks()
{
    return m_db.DeleteWhere([&](const TDBItem& item) {
        if (item.AutoConnect != QLatin1String("false")) return false;
        Log(QStringLiteral("deleting disabled network: ") + item.Name);
        return true;
    });
}

void ListCleaner::SortList(int key)
{
    Status(QStringLiteral("sorting serverlist..."));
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
