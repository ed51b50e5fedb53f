#include "formats/ircurllist.h"

#include "formats/textlines.h"

#include <algorithm>

namespace quillon::veldtan {

namespace {

constexpr quint64 kTopHalf = 0xFFFFFFFF00000000ull;

// A slot of the index: the position + 1 below, the hash's top half above.
quint64 SlotValue(qsizetype position, size_t hash)
{
    return (quint64(hash >> (sizeof(size_t) * 8 - 32)) << 32) | quint64(position + 1);
}

} // namespace

QString IrcUrlList::NormalizeLink(const QString& link)
{
    // Views until the end: a page of many links passes here once per link.
    const QStringView trimmed = QStringView(link).trimmed();
    if (!trimmed.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive)) return {};
    const QStringView rest = trimmed.mid(6);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0) return {};
    // Only a colon in the host part is a port; one in the channel is the channel's.
    const qsizetype colon = rest.first(slash).indexOf(u':');
    const QStringView host = colon >= 0 ? rest.first(colon) : rest.first(slash);
    const QStringView path = rest.mid(slash);
    // The dot is looked for in what is kept, so a kept link is kept again.
    if (!host.contains(u'.') && !path.contains(u'.')) return {};
    const bool whole = colon < 0 && trimmed.size() == link.size() && trimmed.startsWith(QLatin1String("irc://"));
    const auto any = [host, path](auto test) {
        return std::any_of(host.begin(), host.end(), test) || std::any_of(path.begin(), path.end(), test);
    };
    // Qt's full case rules (a table look-up a character) only for the rare
    // link that is not ASCII; toLower shares a text that is lower case already.
    if (any([](QChar c) { return c.unicode() >= 0x80; }))
        return whole ? link.toLower() : QStringLiteral("irc://").append(host).append(path).toLower();
    if (whole && !any([](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; })) return link;
    QString kept(6 + host.size() + path.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(kept.data());
    for (const char c : {'i', 'r', 'c', ':', '/', '/'})
        *out++ = char16_t(c);
    for (const QStringView part : {host, path}) {
        for (const QChar c : part)
            *out++ = c.unicode() >= u'A' && c.unicode() <= u'Z' ? char16_t(c.unicode() + 32) : c.unicode();
    }
    return kept;
}

bool IrcUrlList::Add(const QString& link)
{
    QString normal = NormalizeLink(link);
    if (normal.isEmpty()) return false;
    GrowSlots(m_links.size() + 1);
    // Seeded per process, so a page cannot be made of links that all collide.
    const size_t hash = qHash(normal, QHashSeed::globalSeed());
    const size_t slot = SlotOf(normal, hash);
    if (m_slots[slot] != 0) return false;
    m_slots[slot] = SlotValue(m_links.size(), hash);
    m_hashes.push_back(hash);
    m_links.append(std::move(normal));
    return true;
}

size_t IrcUrlList::SlotOf(const QString& link, size_t hash) const
{
    // Never more than half full, so the walk ends at an empty slot soon.
    const size_t mask = m_slots.size() - 1;
    const quint64 top = SlotValue(0, hash) & kTopHalf;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint64 value = m_slots[slot];
        if (value == 0) return slot;
        if ((value & kTopHalf) == top && m_links[qsizetype(value & ~kTopHalf) - 1] == link) return slot;
    }
}

void IrcUrlList::GrowSlots(qsizetype links)
{
    if (2 * size_t(links) <= m_slots.size()) return;
    size_t size = std::max<size_t>(16, m_slots.size());
    while (size < 4 * size_t(links))
        size *= 2;
    m_slots.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t at = 0; at < m_hashes.size(); ++at) {
        size_t slot = m_hashes[at] & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = SlotValue(qsizetype(at), m_hashes[at]);
    }
}

void IrcUrlList::Reserve(qsizetype more)
{
    // Doubled at least: links often come in many small batches.
    const qsizetype wanted = m_links.size() + more;
    if (wanted <= m_links.capacity()) return;
    const qsizetype room = std::max(wanted, 2 * m_links.capacity());
    m_links.reserve(room);
    m_hashes.reserve(size_t(room));
    GrowSlots(room);
}

void IrcUrlList::Clear()
{
    m_links.clear();
    m_hashes.clear();
    m_slots.clear();
}

int IrcUrlList::Import(const QByteArray& bytes, const FormatProgress& progress)
{
    const QStringList lines = TextFileLines(bytes);
    int added = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].left(6).toLower() == QLatin1String("irc://") && Add(lines[i])) ++added;
        ReportProgress(progress, i + 1, lines.size());
    }
    return added;
}

QByteArray IrcUrlList::Export() const
{
    return TextFileBytes(m_links);
}

QByteArray CreateIrcUrlList(const TVeldtanDB& db)
{
    QStringList lines;
    for (int i = 0; i < db.Count(); ++i) {
        const TDBItem& item = *db.ItemAt(i);
        for (const TItemChannel& channel : item.Channels)
            lines.append(QStringLiteral("irc://") + item.Server + u'/' + channel.Name.mid(1));
    }
    return TextFileBytes(lines);
}

} // namespace quillon::veldtan
