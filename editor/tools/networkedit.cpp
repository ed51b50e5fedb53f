/*
 * Converts between a stored network item and the fields the network page edits, and holds the
 * small text rules of that page. FromItem reads an item into NetworkFields, decoding the name and
 * address and turning the item's text flags into booleans. WriteInto writes the fields back as
 * "true"/"false" text and rebuilds the channel list from the rows. The free functions build the
 * delete question and tidy channel names and ports as the dialogs store them.
 */
#include "tools/networkedit.h"

#include "formats/characterreferences.h"

namespace quillon::veldtan {

namespace {

// Only "true", in any case and with any surrounding blanks, counts as set; empty or any other text
// is false.
bool IsTrue(const QString& flag)
{
    return flag.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString Flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

NetworkFields NetworkFields::FromItem(const TDBItem& item)
{
    NetworkFields fields;
    fields.Name = DecodeCharacterReferences(item.Name);
    fields.Server = DecodeCharacterReferences(item.Server);
    fields.Port = item.Port;
    // Disabled is set only when autoconnect reads "false", so an empty or unknown value leaves the
    // network enabled.
    fields.Disabled = item.AutoConnect.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    fields.Reconnect = IsTrue(item.Reconnect);
    fields.DccAllow = IsTrue(item.DccAllow);
    fields.Passive = IsTrue(item.Passive);
    fields.NickServEnabled = IsTrue(item.NickServEnabled);
    fields.NickServName = item.NickServName;
    fields.NickServPass = item.NickServPass;
    for (const TItemChannel& channel : item.Channels) {
        // An empty autojoin is written "true", so the page shows it so.
        const bool autoJoin = channel.AutoJoin.trimmed().isEmpty() || IsTrue(channel.AutoJoin);
        fields.Channels.push_back({channel.Name, channel.Key, autoJoin});
    }
    return fields;
}

QString NetworkFields::MissingText() const
{
    if (Name.trimmed().isEmpty()) return QStringLiteral("Enter the servername first!");
    if (Server.trimmed().isEmpty()) return QStringLiteral("Enter the serveraddress first!");
    return {};
}

void NetworkFields::WriteInto(TDBItem& item, bool bottlerMode) const
{
    // Name and server go back exactly as edited; nothing here re-encodes character references that
    // FromItem decoded.
    item.Name = Name;
    item.Server = Server;
    item.Port = Port;
    item.AutoConnect = Flag(!Disabled);
    item.Reconnect = Flag(Reconnect);
    if (bottlerMode) {
        item.DccAllow = Flag(DccAllow);
        item.Passive = Flag(Passive);
    } else {
        item.NickServEnabled = Flag(NickServEnabled);
        item.NickServName = NickServName;
        item.NickServPass = NickServPass;
    }
    // The channels are cleared before the rows are added, so rows removed on the page vanish from
    // the item and the item's order becomes the rows' order.
    TVeldtanDB::ClearChannels(item);
    for (const ChannelRow& row : Channels)
        TVeldtanDB::AddChannel(row.Name, row.Key, item, Flag(row.AutoJoin));
}

QString DeleteNetworksQuestion(const QStringList& names)
{
    constexpr int kListed = 10;
    // Five names give five quoted lines; twelve give the first ten, then a "..." line, then the
    // closing words.
    QString text = QStringLiteral("Really want to delete \r\n");
    for (int i = 0; i < names.size() && i < kListed; ++i)
        text += u'"' + names.at(i) + QStringLiteral("\"\r\n");
    if (names.size() > kListed) text += QStringLiteral("...\r\n");
    text += QStringLiteral(" network?");
    return text;
}

QString ChannelNameWithHash(const QString& name)
{
    const QString trimmed = name.trimmed();
    // Empty input stays empty rather than becoming a lone "#"; "  chan " becomes "#chan" and
    // "#chan" is kept as it is.
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) return trimmed;
    return u'#' + trimmed;
}

QString PortOrDefault(const QString& port)
{
    return port.trimmed().isEmpty() ? QStringLiteral("6667") : port.trimmed();
}

} // namespace quillon::veldtan
