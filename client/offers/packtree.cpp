/*
 * Moves the packet list tree between the offers model and the tagged binary file. PackTreeWriter
 * appends tag bytes and fixed-size records to an atomic file and makes no more writes after the
 * first failure. PackTreeReader takes records in file order and tracks which network, channel and
 * bot the next items attach to. It checks each text, then either hands the item to a PackTreeSink
 * or counts it as skipped, keeping the first reason. ReadTreeItems feeds it from a
 * TaggedRecordReader until the end, a fault or a stop from goOn, and OffersTreeSink stores the
 * items, reusing existing networks, channels and bots found by name.
 */
#include "offers/packtree.h"

#include "core/atomicfile.h"
#include "core/stringcipher.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/listnamechecks.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"

namespace quillon {

using namespace PackTree;

// PackTag is not among these tags: a pack record's size is chosen by the caller (see Pack's
// recordSize). Reading pack items through this function alone would stop at the first pack as an
// unknown tag.
int PackTree::RecordSize(quint8 tag)
{
    switch (tag) {
    case NetworkTag:
        return NetworkSize;
    case ServerTag:
        return ServerSize;
    case ChannelTag:
        return ChannelSize;
    case BotTag:
        return BotSize;
    default:
        return -1;
    }
}

QString CountText(int count, const QString& one, const QString& many)
{
    // Example: CountText(1, "pack", "packs") gives "1 pack" and CountText(3, …) gives "3 packs";
    // zero also takes the plural.
    return count == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 %2").arg(count).arg(many);
}

// ---- Writing -----------------------------------------------------------------

PackTreeWriter::PackTreeWriter(AtomicFileWriter& file, const QString& passphrase)
    : m_file(file), m_passphrase(passphrase)
{}

bool PackTreeWriter::Header(const char header[2])
{
    // Once a write fails, m_ok stays false and the && skips every later write, so the caller
    // checks one flag at the end.
    m_ok = m_ok && m_file.Write(header, 2);
    return m_ok;
}

void PackTreeWriter::Item(quint8 tag, const PackRecordWriter& record)
{
    const char tagByte = char(tag);
    // The record is written only if its tag byte was, so a failure never leaves a record without
    // its tag.
    m_ok = m_ok && m_file.Write(&tagByte, 1) && m_file.Write(record.Bytes());
}

void PackTreeWriter::Network(const TxIrcNetwork& network)
{
    PackRecordWriter record(NetworkSize);
    record.String(NetworkNameAt, NetworkNameLength, network.Name);
    record.Bool(AutoConnectAt, network.AutoConnect);
    record.Bool(ReconnectAt, network.Reconnect);
    record.Bool(NickServEnabledAt, network.NickServEnabled);
    record.String(NickServNameAt, NickServNameLength, network.NickServName);
    const QString cipher = EncryptNickServPass(network.NickServPass, m_passphrase);
    // A cut cipher text would decipher to garbage that is then sent to NickServ.
    if (cipher.size() <= NickServPassLength) {
        record.String(NickServPassAt, NickServPassLength, cipher);
    } else {
        m_notes.append(QStringLiteral("*** The NickServ password of network %1 is too long for the file "
                                      "and was left out")
                           .arg(network.Name));
    }
    // Each network item is followed by one server item holding its host and port. The reader
    // depends on this order, because a server is skipped unless a network was just accepted.
    Item(NetworkTag, record);

    PackRecordWriter server(ServerSize);
    server.String(HostAt, HostLength, network.Host.get());
    server.Int32(PortAt, network.Port.load());
    Item(ServerTag, server);
}

void PackTreeWriter::Channel(const TxIrcChannel& channel)
{
    PackRecordWriter record(ChannelSize);
    record.String(ChannelNameAt, ChannelNameLength, channel.Name);
    record.String(KeyAt, KeyLength, channel.Key);
    record.Bool(AutoJoinAt, channel.AutoJoin);
    record.Bool(ExcludeAt, channel.ExcludeFromCleanup);
    Item(ChannelTag, record);
}

void PackTreeWriter::Bot(const TXiRCBot& bot)
{
    PackRecordWriter record(BotSize);
    record.String(NickAt, NickLength, bot.Nick);
    Item(BotTag, record);
}

void PackTreeWriter::Pack(const TXiRCPack& pack, int recordSize, const QByteArray& extra)
{
    // Extra bytes go right after the three text fields, from PackFieldsSize on; bytes beyond them
    // up to recordSize stay zero.
    Q_ASSERT(recordSize >= PackFieldsSize + extra.size());
    PackRecordWriter record(recordSize);
    record.String(PackNoAt, PackNoLength, pack.PackNo);
    record.String(SizeTextAt, SizeTextLength, pack.SizeText);
    record.String(DescriptionAt, DescriptionLength, pack.Description);
    for (qsizetype i = 0; i < extra.size(); ++i)
        record.Byte(PackFieldsSize + int(i), quint8(extra[i]));
    Item(PackTag, record);
}

// ---- Reading -----------------------------------------------------------------

PackTreeReader::PackTreeReader(PackTreeSink& sink, const QString& passphrase)
    : m_sink(sink), m_passphrase(passphrase)
{}

void PackTreeReader::Skip(const QString& why)
{
    // Only the first reason is kept, together with the byte offset that ReadTreeItems set; later
    // skips only raise the count.
    if (m_skipped == 0) m_firstProblem = m_place.isEmpty() ? why : why + QStringLiteral(" at ") + m_place;
    ++m_skipped;
}

void PackTreeReader::Record(quint8 tag, const QByteArray& bytes, int priorityAt)
{
    const PackRecordReader record(bytes);
    switch (tag) {
    case NetworkTag: {
        const auto nickServName = record.String(NickServNameAt, NickServNameLength);
        Network(record.String(NetworkNameAt, NetworkNameLength), record.Bool(AutoConnectAt),
                record.Bool(ReconnectAt), record.Bool(NickServEnabledAt), nickServName,
                record.String(NickServPassAt, NickServPassLength));
        break;
    }
    case ServerTag:
        Server(record.String(HostAt, HostLength), record.Int32(PortAt));
        break;
    case ChannelTag:
        Channel(record.String(ChannelNameAt, ChannelNameLength), record.String(KeyAt, KeyLength),
                record.Bool(AutoJoinAt), record.Bool(ExcludeAt));
        break;
    case BotTag:
        Bot(record.String(NickAt, NickLength));
        break;
    case PackTag: {
        // A priorityAt below 0 means the file has no priority byte, and every pack gets 1. A
        // record too short to hold the byte gives -1, which Pack then refuses.
        const int priority = priorityAt < 0 ? 1 : (priorityAt < bytes.size() ? uchar(bytes[priorityAt]) : -1);
        Pack(record.String(PackNoAt, PackNoLength), record.String(SizeTextAt, SizeTextLength),
             record.String(DescriptionAt, DescriptionLength), priority);
        break;
    }
    default:
        Skip(QStringLiteral("an item of unknown type %1").arg(tag));
        break;
    }
}

void PackTreeReader::Network(const std::optional<QString>& name, bool autoConnect, bool reconnect,
                             bool nickServEnabled, const std::optional<QString>& nickServName,
                             const std::optional<QString>& cipher)
{
    // A new network starts afresh: its items never attach to the last network's channel.
    m_network = m_channel = m_bot = false;
    // An over-long field skips the whole network. m_network stays false, so its servers, channels,
    // bots and packs are skipped as well.
    if (!name || !nickServName || !cipher)
        return Skip(QStringLiteral("a network with a text longer than its field"));
    if (name->isEmpty() || HasLineBreaker(*name)) return Skip(QStringLiteral("a network with an unusable name"));

    PackListNetwork network;
    network.Name = *name;
    network.AutoConnect = autoConnect;
    network.Reconnect = reconnect;
    network.NickServEnabled = nickServEnabled;
    // A NickServ name that is a single blank reads as no name.
    network.NickServName = *nickServName == QLatin1String(" ") ? QString() : *nickServName;
    // A bad NickServ name or password loses only that value; the network is still added.
    if (!network.NickServName.isEmpty() && !IsNick(network.NickServName)) {
        Skip(QStringLiteral("an unusable NickServ name of network %1").arg(*name));
        network.NickServName.clear();
    }
    network.NickServPass = DecryptNickServPass(*cipher, m_passphrase);
    if (HasLineBreaker(network.NickServPass)) {
        Skip(QStringLiteral("an unusable NickServ password of network %1").arg(*name));
        network.NickServPass.clear();
    }
    m_network = m_sink.Network(network);
    if (!m_network) Skip(QStringLiteral("network %1, which could not be added").arg(*name));
}

void PackTreeReader::Server(const std::optional<QString>& host, qint64 port)
{
    if (!m_network) return Skip(QStringLiteral("a server without its network"));
    if (!host) return Skip(QStringLiteral("a server with a text longer than its field"));
    // A network without servers is written with an empty one: nothing to add.
    if (host->isEmpty()) return;
    if (!IsHostName(*host)) return Skip(QStringLiteral("a server with an unusable host name"));
    // The port was read as a signed 32-bit value, so negatives and values above 65535 are refused
    // here, before the cast to int.
    if (port < 1 || port > 65535) return Skip(QStringLiteral("a server with port %1").arg(port));
    m_sink.Server(*host, int(port));
}

void PackTreeReader::Channel(const std::optional<QString>& name, const std::optional<QString>& key, bool autoJoin,
                             bool exclude)
{
    // A new channel item, even a rejected one, detaches later bots and packs from the previous
    // channel.
    m_channel = m_bot = false;
    if (!m_network) return Skip(QStringLiteral("a channel without its network"));
    if (!name || !key) return Skip(QStringLiteral("a channel with a text longer than its field"));
    if (!IsChannelName(*name)) return Skip(QStringLiteral("a channel with an unusable name"));
    if (!key->isEmpty() && !IsIrcWord(*key))
        return Skip(QStringLiteral("channel %1 with an unusable key").arg(*name));
    PackListChannel channel;
    channel.Name = *name;
    channel.Key = *key;
    channel.AutoJoin = autoJoin;
    channel.ExcludeFromCleanup = exclude;
    m_channel = m_sink.Channel(channel);
    if (!m_channel) Skip(QStringLiteral("channel %1, which could not be added").arg(*name));
}

void PackTreeReader::Bot(const std::optional<QString>& nick)
{
    // A rejected bot leaves m_bot false, so the packs after it are skipped instead of going to the
    // previous bot.
    m_bot = false;
    if (!m_channel) return Skip(QStringLiteral("a bot without its channel"));
    if (!nick) return Skip(QStringLiteral("a bot with a nick longer than its field"));
    if (!IsNick(*nick)) return Skip(QStringLiteral("a bot with an unusable nick"));
    m_bot = m_sink.Bot(*nick);
    if (!m_bot) Skip(QStringLiteral("bot %1, which could not be added").arg(*nick));
}

void PackTreeReader::Pack(const std::optional<QString>& packNo, const std::optional<QString>& sizeText,
                          const std::optional<QString>& description, int priority)
{
    if (!m_bot) return Skip(QStringLiteral("a pack without its bot"));
    if (!packNo || !sizeText || !description) return Skip(QStringLiteral("a pack with a text longer than its field"));
    if (!IsPackNo(*packNo)) return Skip(QStringLiteral("a pack with an unusable number"));
    // Only 0 and 1 are accepted; the -1 that a short record produces ends here too.
    if (priority != 0 && priority != 1) return Skip(QStringLiteral("pack %1 with priority %2").arg(*packNo).arg(priority));
    m_sink.Pack(*packNo, Displayable(*sizeText), Displayable(*description), quint8(priority));
}

bool ReadTreeItems(TaggedRecordReader& items, QIODevice& device, PackTreeReader& tree, int priorityAt,
                   const std::function<bool()>& goOn, QString* fault)
{
    // An empty goOn reads to the end. A goOn that returns false stops between items, and the
    // function returns false with fault untouched.
    while (!goOn || goOn()) {
        switch (items.Next()) {
        case TaggedRecordReader::Result::Item:
            // The place is set before Record, so any skip in this item is reported at the item's
            // start offset.
            tree.SetPlace(QStringLiteral("byte %1").arg(items.ItemOffset()));
            tree.Record(items.Tag(), items.Record(), priorityAt);
            break;
        case TaggedRecordReader::Result::End:
            // fault must point to a string: every outcome except a stop from goOn writes to it.
            fault->clear();
            return true;
        case TaggedRecordReader::Result::CutRecord:
            *fault = QStringLiteral("the file ends inside an item at byte %1").arg(items.ItemOffset());
            // True means the file was read as far as it goes; fault is empty only after a clean
            // end.
            return true;
        case TaggedRecordReader::Result::UnknownTag:
            *fault = QStringLiteral("unknown item type %1 at byte %2").arg(items.Tag()).arg(items.ItemOffset());
            return true;
        case TaggedRecordReader::Result::ReadError:
            *fault = device.errorString();
            return true;
        }
    }
    return false;
}

// ---- Storing -----------------------------------------------------------------

bool OffersTreeSink::Network(const PackListNetwork& network)
{
    // A network already known by name is reused, and later channels and bots attach to it. A new
    // network drops the current channel and bot.
    m_network = m_networks.FindNetwork(network.Name);
    if (!m_network) m_network = m_networks.AddNetwork(network);
    m_channel.reset();
    m_bot.reset();
    return bool(m_network);
}

void OffersTreeSink::Server(const QString& host, int port)
{
    // A host already on the network is not added again, and the existing server's port is kept.
    if (m_network && !m_network->FindServer(host)) m_networks.AddServer(*m_network, host, port);
}

bool OffersTreeSink::Channel(const PackListChannel& channel)
{
    m_bot.reset();
    // Channels are looked up only within the current network.
    m_channel = m_network ? m_network->FindChannel(channel.Name) : nullptr;
    if (!m_channel && m_network) m_channel = m_networks.AddChannel(*m_network, channel);
    return bool(m_channel);
}

bool OffersTreeSink::Bot(const QString& nick)
{
    if (!m_network || !m_channel) return false;
    // Bots are looked up by nick alone. A bot that already exists is used as it is, even if it was
    // added under another channel.
    m_bot = m_offers.FindBot(nick);
    if (!m_bot) m_bot = m_offers.AddBot(nick, m_channel, m_network);
    return bool(m_bot);
}

bool OffersTreeSink::Pack(const QString& packNo, const QString& sizeText, const QString& description,
                          quint8 priority)
{
    if (!m_bot) return false;
    const auto pack = m_offers.AddOrUpdatePack(packNo, sizeText, description, m_bot);
    // Success needs both a stored pack and OnPack's acceptance, and only OnPack receives the
    // file's priority.
    return pack && OnPack(pack, priority);
}

} // namespace quillon
