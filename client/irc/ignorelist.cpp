/*
 * Keeps the ignore masks in step with the settings store and matches senders against them. Load
 * reads the stored masks and folds each one once into m_folded, so both lists come from the same
 * read and share their order. Add and Remove change the store first and reload only when the store
 * reports success, so a failed write leaves the lists as they were. Refusal vets a mask before Add
 * stores it, and Matches folds the sender once and tries every folded mask in turn.
 */
#include "irc/ignorelist.h"

#include "common/wildcardmatch.h"
#include "common/trace.h"
#include "core/settingsstore.h"


namespace quillon {

void IgnoreList::Load()
{
    m_masks = m_store.ReadIgnoreList();
    m_folded.clear();
    m_folded.reserve(m_masks.size());
    // One folded entry per mask, at the same index as in m_masks.
    for (const QString& mask : std::as_const(m_masks))
        m_folded.append(FoldForWildcard(mask));
}

bool IgnoreList::Add(const QString& mask, QString* why)
{
    const QString refusal = Refusal(mask);
    if (!refusal.isEmpty()) {
        if (why) *why = refusal;
        return false;
    }
    // The store is written before the lists change; on success Load rereads it, so the lists show
    // exactly what the file now holds.
    const bool added = m_store.AddToIgnoreList(mask);
    if (added)
        Load();
    else if (why)
        *why = QStringLiteral("the settings file %1 cannot be written.").arg(m_store.Path());
    return added;
}

QString IgnoreList::Refusal(const QString& mask) const
{
    // Blanks around the mask are ignored for every check below, so " *!*@x " is judged as "*!*@x".
    const QString item = mask.trimmed();
    if (item.isEmpty()) return QStringLiteral("the mask is empty.");
    // The file keeps the masks as one comma-separated value.
    if (item.contains(QLatin1Char(','))) return QStringLiteral("a mask cannot hold a comma.");
    for (const QChar c : item) {
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("a mask cannot hold blanks or control characters.");
    }
    // Duplicates are found case-insensitively, the same way Matches ignores case, so "Nick!*@*" is
    // refused when "nick!*@*" is listed.
    if (m_masks.contains(item, Qt::CaseInsensitive)) return QStringLiteral("%1 is already in the list.").arg(item);
    return {};
}

bool IgnoreList::MatchesEveryone(const QString& mask)
{
    // Only stars between the separators: nothing a sender could fail.
    for (const QChar c : mask.trimmed()) {
        if (c != QLatin1Char('*') && c != QLatin1Char('!') && c != QLatin1Char('@')) return false;
    }
    // A mask of separators only, such as "!@", has no star and so does not count as matching
    // everyone; "*" or "*!*@*" does.
    return mask.trimmed().contains(QLatin1Char('*'));
}

bool IgnoreList::Remove(const QString& mask)
{
    const bool removed = m_store.RemoveFromIgnoreList(mask);
    if (removed)
        Load();
    return removed;
}

bool IgnoreList::Matches(const QString& nickUserHost) const
{
    // With no masks the sender is not even folded.
    if (m_folded.isEmpty()) return false;
    try {
        const QList<uint> text = FoldForWildcard(nickUserHost);
        for (const QList<uint>& mask : m_folded) {
            if (WildcardMatchFolded(mask, text)) return true;
        }
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.IgnoreNick]"));
    }
    return false;
}

} // namespace quillon
