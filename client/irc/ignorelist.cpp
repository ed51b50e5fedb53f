#include "irc/ignorelist.h"

#include "core/settingsstore.h"

#include <QRegularExpression>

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
        QString expression = QStringLiteral("^");
        for (const QChar c : mask) {
            if (c == QLatin1Char('*'))
                expression += QStringLiteral(".*");
            else if (c == QLatin1Char('?'))
                expression += QLatin1Char('.');
            else
                expression += QRegularExpression::escape(QString(c));
        }
        expression += QLatin1Char('$');
        const QRegularExpression pattern(expression, QRegularExpression::CaseInsensitiveOption |
                                                         QRegularExpression::DotMatchesEverythingOption);
        if (pattern.isValid() && pattern.match(nickUserHost).hasMatch()) return true;
    }
    return false;
}

} // namespace quillon
