#pragma once

#include <QStringList>

namespace quillon {

class SettingsStore;

// The user's ignore list: nick!user@host masks with "*" and "?" wildcards
// kept in the settings file. Private messages and notices of a matching
// sender are dropped. Main thread.
class IgnoreList
{
public:
    explicit IgnoreList(SettingsStore& store) : m_store(store) {}

    // Reads the masks from the settings file.
    void Load();
    const QStringList& Masks() const { return m_masks; }
    // False when the mask is not one or cannot be stored; the reason in
    // `why` (for the user).
    bool Add(const QString& mask, QString* why = nullptr);
    // Why the mask cannot go into the list, or "" when it can.
    QString Refusal(const QString& mask) const;
    // The mask matches every sender ("*!*@*", "*"): it would hide every
    // private message and notice.
    static bool MatchesEveryone(const QString& mask);
    bool Remove(const QString& mask);
    // The sender matches a mask (case ignored), tried in list order.
    bool Matches(const QString& nickUserHost) const;

private:
    SettingsStore& m_store;
    QStringList m_masks;
    // The masks folded once, for matching many senders against them.
    QList<QList<uint>> m_folded;
};

} // namespace quillon
