#include "irc/ignorelist.h"

#include "common/wildcardmatch.h"
#include "core/settingsstore.h"


namespace quillon {

void IgnoreList::Load()
{
    m_masks = m_store.ReadIgnoreList();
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
    for (const QString& mask : m_masks) {
        if (WildcardMatch(mask, nickUserHost)) return true;
    }
    return false;
}

} // namespace quillon
