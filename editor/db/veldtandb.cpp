/*
 * Keeps the editor's network list as a vector of owned items and carries out the list tools on it:
 * lookup by position or pointer, insertion, deletion, swapping, sorting, searching and a one-line
 * summary. Items come in and go out as unique pointers, while callers hold raw pointers that
 * IndexOf turns back into positions by a linear scan. The static helpers edit one item's addresses
 * and channels and need no list. Search and the name tools share the ASCII-only case folding
 * defined here.
 */
#include "db/veldtandb.h"

#include <algorithm>

namespace quillon::veldtan {

namespace {

// Moves only the 26 ASCII letters starting at `from` by the distance to `to`. With 'A' to 'a' the
// shift is 32, so "Éa B" becomes "Éa b"; accented letters and all other code units stay as they
// are.
QString AsciiCase(const QString& text, char from, char to)
{
    QString out = text;
    const int shift = to - from;
    for (QChar& c : out) {
        if (c.unicode() >= char16_t(from) && c.unicode() < char16_t(from + 26)) c = QChar(c.unicode() + shift);
    }
    return out;
}

// Both sides are folded the same way, so the result never depends on which side holds capitals;
// partial uses QString::contains, and plain equality is used otherwise.
bool Matches(const QString& field, const QString& text, bool partial, bool matchCase)
{
    const QString a = matchCase ? field : AsciiLower(field);
    const QString b = matchCase ? text : AsciiLower(text);
    return partial ? a.contains(b) : a == b;
}

} // namespace

QString AsciiLower(const QString& text)
{
    return AsciiCase(text, 'A', 'a');
}

QString AsciiUpper(const QString& text)
{
    return AsciiCase(text, 'a', 'A');
}

TVeldtanDB::~TVeldtanDB()
{
    Clear();
}

TDBItem* TVeldtanDB::ItemAt(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return m_items[size_t(index)].get();
}

int TVeldtanDB::IndexOf(const TDBItem* item) const
{
    if (!item) return -1;
    // Compares addresses one by one, so the cost grows with the list; a pointer from another list
    // gives -1.
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == item) return int(i);
    }
    return -1;
}

std::unique_ptr<TDBItem> TVeldtanDB::NewItem()
{
    return std::make_unique<TDBItem>();
}

void TVeldtanDB::AddIP(const QString& address, TDBItem& item)
{
    // The address is stored untrimmed, as given; only the blank test trims it. Number stays empty
    // for non-IPv4 text, which is then compared as text.
    if (address.trimmed().isEmpty()) return;
    item.IPs.push_back({address, Ipv4Number(address)});
}

std::optional<quint32> TVeldtanDB::Ipv4Number(const QString& text)
{
    quint32 value = 0;
    int parts = 0;
    int digits = 0;
    quint32 part = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            // "010" is other text than "10": such addresses are compared as text.
            if (digits > 0 && part == 0) return std::nullopt;
            part = part * 10 + quint32(c.unicode() - u'0');
            if (++digits > 3 || part > 255) return std::nullopt;
        } else if (c == u'.' && digits > 0 && parts < 3) {
            // A dot is taken only after at least one digit and only three times, so "1..2.3.4",
            // ".1.2.3" and a fifth part all fail.
            value = (value << 8) | part;
            ++parts;
            digits = 0;
            part = 0;
        } else {
            return std::nullopt;
        }
    }
    // A trailing dot leaves digits at 0, and too few dots leave parts short: "1.2.3." and "1.2.3"
    // both give nothing.
    if (parts != 3 || digits == 0) return std::nullopt;
    return (value << 8) | part;
}

void TVeldtanDB::AddChannel(const QString& name, const QString& key, TDBItem& item, const QString& autoJoin)
{
    if (name.trimmed().isEmpty()) return;
    item.Channels.push_back({name, key, autoJoin});
}

void TVeldtanDB::ClearIPs(TDBItem& item)
{
    item.IPs.clear();
}

void TVeldtanDB::ClearChannels(TDBItem& item)
{
    item.Channels.clear();
}

void TVeldtanDB::DeleteChannel(TDBItem& item, int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= item.ChannelCount()) return;
    item.Channels.erase(item.Channels.begin() + channelIndex);
}

TDBItem* TVeldtanDB::Append(std::unique_ptr<TDBItem> item)
{
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TDBItem* TVeldtanDB::InsertAfter(const TDBItem* after, std::unique_ptr<TDBItem> item)
{
    const int index = IndexOf(after);
    TDBItem* raw = item.get();
    // With `after` null or not in the list, IndexOf gives -1, so the item goes to position 0.
    m_items.insert(m_items.begin() + (index + 1), std::move(item));
    return raw;
}

void TVeldtanDB::Delete(const TDBItem* item)
{
    const int index = IndexOf(item);
    if (index >= 0) m_items.erase(m_items.begin() + index);
}

void TVeldtanDB::DeleteAt(const std::vector<int>& ascendingPositions)
{
    // Compacts in place. Each kept item moves down to the next free slot, so the survivors keep
    // their order. The positions must ascend, because each is matched only when the scan reaches
    // it. With positions {1, 3} in five items, items 0, 2 and 4 end at 0, 1 and 2.
    size_t next = 0;
    size_t kept = 0;
    for (size_t at = 0; at < m_items.size(); ++at) {
        if (next < ascendingPositions.size() && size_t(ascendingPositions[next]) == at) {
            ++next;
            continue;
        }
        if (kept != at) m_items[kept] = std::move(m_items[at]);
        ++kept;
    }
    m_items.resize(kept);
}

void TVeldtanDB::Clear()
{
    m_items.clear();
}

void TVeldtanDB::Swap(const TDBItem* a, const TDBItem* b)
{
    const int i = IndexOf(a);
    const int j = IndexOf(b);
    // Swapping the owning pointers leaves each item where it is in memory, so pointers held by
    // callers stay valid. Nothing happens when either item is missing.
    if (i >= 0 && j >= 0) std::swap(m_items[size_t(i)], m_items[size_t(j)]);
}

void TVeldtanDB::Sort(SortKey key, int low, int high)
{
    // The bounds are clamped to the list: Sort(ByName, -5, 100) on ten items sorts 0..9. A range
    // of one item or less returns at once.
    low = std::max(low, 0);
    high = std::min(high, Count() - 1);
    if (low >= high) return;
    const auto first = m_items.begin() + low;
    const auto last = m_items.begin() + high + 1;
    using Item = std::unique_ptr<TDBItem>;
    switch (key) {
    case ByName:
        // stable_sort keeps equal keys in their earlier order. QString's operator< compares UTF-16
        // code units, so "Zeta" sorts before "alpha".
        std::stable_sort(first, last, [](const Item& a, const Item& b) { return a->Name < b->Name; });
        break;
    case ByServer:
        std::stable_sort(first, last, [](const Item& a, const Item& b) { return a->Server < b->Server; });
        break;
    case ByChannelCount:
        // The comparison uses > so the largest count comes first; items with equal counts keep
        // their order.
        std::stable_sort(first, last,
                         [](const Item& a, const Item& b) { return a->ChannelCount() > b->ChannelCount(); });
        break;
    }
}

TVeldtanDB::FindResult TVeldtanDB::Find(int from, int to, int key, bool partial, bool matchCase,
                                        const QString& text) const
{
    from = std::max(from, 0);
    to = std::min(to, Count());
    // Returns the first hit in position order. Any key other than FindName or FindServer searches
    // channel names, and only a channel hit sets ChannelIndex. With no hit the result has a null
    // Item.
    for (int i = from; i < to; ++i) {
        TDBItem* item = m_items[size_t(i)].get();
        if (key == FindName) {
            if (Matches(item->Name, text, partial, matchCase)) return {item, -1};
        } else if (key == FindServer) {
            if (Matches(item->Server, text, partial, matchCase)) return {item, -1};
        } else {
            for (int c = 0; c < item->ChannelCount(); ++c) {
                if (Matches(item->Channels[size_t(c)].Name, text, partial, matchCase)) return {item, c};
            }
        }
    }
    return {};
}

QString TVeldtanDB::Statistics() const
{
    qint64 disabled = 0, channels = 0, keyed = 0, addresses = 0;
    for (const auto& item : m_items) {
        // Only an AutoConnect of exactly "false", blanks aside, counts as disabled; an empty one
        // counts as enabled.
        if (item->AutoConnect.trimmed() == QLatin1String("false")) ++disabled;
        channels += item->ChannelCount();
        addresses += item->IPCount();
        for (const TItemChannel& channel : item->Channels) {
            if (!channel.Key.trimmed().isEmpty()) ++keyed;
        }
    }
    const qint64 networks = Count();
    // Integer division by 1024 rounds the estimate down, so a small list reports 0kb.
    const qint64 size = (52 * networks + 16 * channels + 8 * addresses) / 1024;
    return QStringLiteral("%1kb database size | %2 networks total - %3 disabled  | %4 channels total - %5 require a key")
        .arg(size)
        .arg(networks)
        .arg(disabled)
        .arg(channels)
        .arg(keyed);
}

} // namespace quillon::veldtan
