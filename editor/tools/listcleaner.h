#pragma once

#include "db/veldtandb.h"
#include "tools/hostlookup.h"

#include <QString>
#include <functional>
#include <unordered_set>

namespace quillon::veldtan {

// The "list cleaner" page's options.
struct CleanOptions
{
    bool RemoveDuplicates = false; // resolve, duplicate channels, (no-ip networks), duplicate servers
    bool DeleteNoIps = false;      // only together with RemoveDuplicates
    bool DeleteDisabled = false;
    int SortKey = 0; // 0: no sorting, else TVeldtanDB::SortKey
    bool UpperCase = false;
    bool LowerCase = false; // upper case wins when both are set

    int LookupTimeoutMs = 5000;
    int LookupsAtOnce = 8;
};

// Where a run reports, all on the calling thread. `progress` is called often
// (between items, and while look-ups are out), so a window can pump its
// events there; `cancelled` is asked as often and ends the run early.
struct CleanerHooks
{
    std::function<void(const QString&)> Status;
    std::function<void(const QString&)> Log;
    std::function<void(qint64 done, qint64 total)> Progress;
    std::function<bool()> Cancelled;
};

// The list cleaner's run and its steps over the editor's database. It runs
// on the thread that owns the database, which is the only thread that
// changes it; host look-ups go out a few at a time on worker threads, each
// with its own time-out, and can be cancelled. A network loses its
// addresses, and can be deleted as having none, only when the DNS answered
// that its host has none: a time-out or an unreachable server leaves it as
// it was, so a run on an offline machine deletes nothing.
class ListCleaner
{
public:
    struct Counters
    {
        int ResolvedIps = 0;
        int DuplicateChannels = 0;
        int DuplicateServers = 0;
        int Unanswered = 0; // look-ups that told nothing (time-out, no server)
    };

    ListCleaner(TVeldtanDB& db, HostLookup& lookup, CleanerHooks hooks = {});

    // True when every chosen step ran; false when cancelled part-way (the
    // steps done stay done).
    bool Run(const CleanOptions& options);

    // The steps, in the order a run takes them.
    bool Resolve(int timeoutMs, int atOnce);
    int RemoveDuplicateChannels();
    int DeleteNetworksWithoutAddresses();
    int MergeDuplicateServers();
    int DeleteDisabledNetworks();
    void SortList(int key);
    void ConvertNames(bool upper);

    // Merges the source's channels into the target: those it lacks (by name,
    // key and autojoin, case-insensitive) are moved over; the source is left
    // without channels. Returns the number of duplicates; *moved gets the
    // number appended.
    static int MergeChannels(TDBItem& source, TDBItem& target, int* moved);

    const Counters& Count() const { return m_counters; }

private:
    void Status(const QString& text) const;
    void Log(const QString& text) const;
    void Progress(qint64 done, qint64 total) const;
    bool IsCancelled() const;

    TVeldtanDB& m_db;
    HostLookup& m_lookup;
    CleanerHooks m_hooks;
    Counters m_counters;
    // Items the DNS said have no usable address, from the last Resolve.
    std::unordered_set<const TDBItem*> m_withoutAddresses;
};

} // namespace quillon::veldtan
