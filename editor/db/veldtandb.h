#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace quillon::veldtan {

// One channel of a network item. Every value is text as the readers give it.
struct TItemChannel
{
    QString Name;     // with "#"
    QString Key;      // "" for none
    QString AutoJoin; // "true"/"false"; writers put "true" into an empty one
};

// One address resolved for an item's server.
struct TItemIP
{
    QString Address; // dotted IPv4
    // The address as a number, read once when it is added: the duplicate
    // search compares numbers without touching the text again.
    std::optional<quint32> Number;
};

// One network of the editor's list: its one server, its options as text
// ("true"/"false" flags) and its channels. The Bottler-only options
// (DccAllow, Passive) ride along so a Bottler file is written back whole.
struct TDBItem
{
    QString Name;
    QString Server;
    std::vector<TItemIP> IPs;
    QString Port; // "+6697": a TLS port, as users write it
    QString TlsFingerprint; // the client's pinned certificate, kept as read
    QString AutoConnect; // "false": the network is disabled
    QString NickServEnabled;
    QString NickServName;
    QString NickServPass; // plain text; enciphered only in files
    QString DccAllow;
    QString Reconnect;
    QString Passive;
    std::vector<TItemChannel> Channels;

    int ChannelCount() const { return int(Channels.size()); }
    int IPCount() const { return int(IPs.size()); }
};

// The editor's one in-memory list of networks. Every file format is read
// into it and written from it, and every list tool works on it in place.
// Items are owned here; a pointer to an item stays valid until that item is
// deleted or the list cleared. Positions are O(1).
class TVeldtanDB
{
public:
    enum SortKey { ByName = 1, ByServer = 2, ByChannelCount = 3 };
    enum FindKey { FindName = 1, FindServer = 2, FindChannel = 3 };

    struct FindResult
    {
        TDBItem* Item = nullptr;
        int ChannelIndex = -1; // for a channel hit
    };

    TVeldtanDB() = default;
    virtual ~TVeldtanDB();
    TVeldtanDB(const TVeldtanDB&) = delete;
    TVeldtanDB& operator=(const TVeldtanDB&) = delete;

    int Count() const { return int(m_items.size()); }
    TDBItem* First() const { return ItemAt(0); }
    // Null for an index below 0 or not below Count.
    TDBItem* ItemAt(int index) const;
    // -1 for null or an item not in the list.
    int IndexOf(const TDBItem* item) const;

    static std::unique_ptr<TDBItem> NewItem();
    // Nothing is added for an address or name that is blank once trimmed.
    static void AddIP(const QString& address, TDBItem& item);
    // The dotted IPv4 address as a number; nothing for other text ("010"
    // stays text: it is another address than "10").
    static std::optional<quint32> Ipv4Number(const QString& text);
    static void AddChannel(const QString& name, const QString& key, TDBItem& item, const QString& autoJoin);
    static void ClearIPs(TDBItem& item);
    static void ClearChannels(TDBItem& item);
    static void DeleteChannel(TDBItem& item, int channelIndex);

    TDBItem* Append(std::unique_ptr<TDBItem> item);
    // After `after`, or at the front when it is null.
    TDBItem* InsertAfter(const TDBItem* after, std::unique_ptr<TDBItem> item);
    void Delete(const TDBItem* item);
    // Deletes every item the predicate picks, in one pass.
    template <class Predicate>
    int DeleteWhere(Predicate pick)
    {
        const auto before = m_items.size();
        std::erase_if(m_items, [&](const std::unique_ptr<TDBItem>& item) { return pick(*item); });
        return int(before - m_items.size());
    }
    // Deletes the items at these positions, given in ascending order, in one pass.
    void DeleteAt(const std::vector<int>& ascendingPositions);
    void Clear();
    void Swap(const TDBItem* a, const TDBItem* b);
    // Sorts the positions low..high: by name or server ascending, byte-wise
    // and case-sensitive, or by channel count, largest first.
    void Sort(SortKey key, int low, int high);
    // Examines positions from..to-1. Without matchCase both sides are
    // compared with ASCII letters lower-cased; with partial the text may
    // stand anywhere inside the field.
    FindResult Find(int from, int to, int key, bool partial, bool matchCase, const QString& text) const;
    // "<size>kb database size | <n> networks total - <d> disabled  | <c> channels total - <k> require a key"
    QString Statistics() const;

private:
    std::vector<std::unique_ptr<TDBItem>> m_items;
};

// ASCII letters only, as the editor's name tools and search compare.
QString AsciiLower(const QString& text);
QString AsciiUpper(const QString& text);

} // namespace quillon::veldtan
