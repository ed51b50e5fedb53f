#pragma once

#include "db/veldtandb.h"

#include <QString>
#include <QStringList>

namespace quillon::veldtan {

// "Modify all networks": each option is left alone, switched on or off for
// every network. Bottler mode sets DCC allow and passive, XML mode NickServ
// and every channel's autojoin.
struct ModifyAllOptions
{
    enum class Switch { Keep, AllOn, AllOff };
    enum class Names { Keep, OneWord, ServerAddress };

    Switch AutoConnect = Switch::Keep;
    Switch Reconnect = Switch::Keep;
    Switch DccAllow = Switch::Keep;   // Bottler mode
    Switch Passive = Switch::Keep;    // Bottler mode
    Switch NickServ = Switch::Keep;   // XML mode
    Switch AutoJoin = Switch::Keep;   // XML mode
    Names NetworkNames = Names::Keep;
    bool BottlerMode = false;
};

void ModifyAllNetworks(TVeldtanDB& db, const ModifyAllOptions& options);

// The "Information" boxes of the two tools on an empty database.
inline constexpr const char* kNoNetworksToModify = "no networks to modify!";
inline constexpr const char* kNoNetworksToClone = "no networks to clone!";

// The network name a host gives ("one word", and networks made from links):
// the label before its top-level domain, lower case; nothing when that has
// 2 characters or fewer.
QString OneWordName(const QString& host);

// "Clone networks": every network with more than `threshold` channels gives
// its first `threshold` channels to a clone named name + 1, 2, ..., at most
// `maxClones` times. Clones follow the last network, the newest first.
// A threshold or maximum of 0 or less is taken as its default (20, 2).
// Returns the number of clones made.
int CloneNetworks(TVeldtanDB& db, int threshold, int maxClones);
inline constexpr int kDefaultCloneThreshold = 20;
inline constexpr int kDefaultMaxClones = 2;

// Adds links of the form irc://host/channel: the channel to the network of
// that server, or a new network for a server not listed. Returns the number
// of channels added. Linear in the links plus the database.
int AddLinks(TVeldtanDB& db, const QStringList& links);

// The search dialog's expression and its "search next".
class ListSearch
{
public:
    void Set(const QString& expression, bool matchCase, bool partial, int key);
    bool HasExpression() const { return !m_expression.isEmpty(); }
    // From the first item (a new search), or from the item after `selected`.
    TVeldtanDB::FindResult First(const TVeldtanDB& db) const;
    TVeldtanDB::FindResult Next(const TVeldtanDB& db, int selected) const;
    // The "Information" box's text when nothing was found.
    QString NotFoundText() const;

private:
    QString m_expression;
    bool m_matchCase = false;
    bool m_partial = false;
    int m_key = TVeldtanDB::FindName;
};

} // namespace quillon::veldtan
