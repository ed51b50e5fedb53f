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
    for (const QString& mask : std::as_const(m_masks))
        m_folded.append(FoldForWildcard(mask));
}

bool IgnoreList::Add(const QString& mask)
{
    const bool added = m_store.AddToIgnoreList(mask);
    if (added)
        Load();
    return added;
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
