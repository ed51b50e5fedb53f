#pragma once

#include "db/veldtandb.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace quillon::veldtan {

// One row of the network page's channel list, as the user edits it.
struct ChannelRow
{
    QString Name;
    QString Key;
    bool AutoJoin = true;

    bool operator==(const ChannelRow&) const = default;
};

// What the network page and the "Add network" dialog show of one item, as
// check boxes and fields. The page edits these; the item changes only when
// they are written into it ("save network", OK of "Add network").
struct NetworkFields
{
    QString Name;
    QString Server;
    QString Port = QStringLiteral("6667");
    bool Disabled = false;
    bool Reconnect = true;
    bool DccAllow = false;                // Bottler mode
    bool Passive = true;                  // Bottler mode
    bool NickServEnabled = false;         // XML mode
    QString NickServName;                 // XML mode
    QString NickServPass;                 // XML mode, plain text
    std::vector<ChannelRow> Channels;

    bool operator==(const NetworkFields&) const = default;

    // Names and address with character references decoded, as lists show them.
    static NetworkFields FromItem(const TDBItem& item);
    // The message that stops a save, or "" when name and address are given.
    QString MissingText() const;
    // Writes the fields into the item: the connection, the mode's options and
    // every channel (the item's channels are replaced by the rows). The other
    // mode's options stay as they were, so a file of one kind keeps them.
    void WriteInto(TDBItem& item, bool bottlerMode) const;
};

// The "Delete network?" question for the selected names: each quoted on its
// own line, at most ten, then "...".
QString DeleteNetworksQuestion(const QStringList& names);

// A channel name as the channel dialog stores it: trimmed, with "#" in front.
QString ChannelNameWithHash(const QString& name);

// The port field's rule: an empty port is the IRC default.
QString PortOrDefault(const QString& port);

} // namespace quillon::veldtan
