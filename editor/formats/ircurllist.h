#pragma once

#include "db/veldtandb.h"
#include "formats/formatprogress.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillon::veldtan {

// The list of irc:// channel links the editor collects (from link list files
// and web pages) before adding them to the database. Every link is kept in
// lower case, once, without its port.
class IrcUrlList
{
public:
    // The link as the list keeps it, or "" when the rule drops it: it must
    // begin with "irc://" and hold a "/" after the host; a port after the
    // host is cut out, and what is left must hold a ".".
    static QString NormalizeLink(const QString& link);

    // Adds the link by the rule; false when it was dropped or is listed already.
    bool Add(const QString& link);
    // Room for `more` links besides those listed, before a large batch.
    void Reserve(qsizetype more);
    const QStringList& Links() const { return m_links; }
    int Count() const { return int(m_links.size()); }
    void Clear();

    // "import irc url list": every line beginning with "irc://"; the number added.
    int Import(const QByteArray& bytes, const FormatProgress& progress = {});
    // "export irc url list": the links, one a line.
    QByteArray Export() const;

private:
    // Where the link is in m_slots, or the empty slot it would take.
    size_t SlotOf(const QString& link, size_t hash) const;
    // Room in m_slots for `links` links at most half full; never shrinks.
    void GrowSlots(qsizetype links);

    QStringList m_links;
    // The links' index, as a page can bring tens of thousands at once: open
    // addressing, a slot holding the link's position + 1 (0: empty) in its
    // low half and the top half of its hash in its high half, so a look-up
    // reads one slot and compares texts only when those agree. Each link's
    // hash is kept too, so growing never reads the texts again.
    std::vector<size_t> m_hashes;
    std::vector<quint64> m_slots;
};

// "create irc url list": "irc://" + server + "/" + channel name without its
// first character, for every channel of every item.
QByteArray CreateIrcUrlList(const TVeldtanDB& db);

} // namespace quillon::veldtan
