#include "offers/packlistfile.h"

#include "core/atomicfile.h"
#include "core/stringcipher.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "offers/packlistnetworks.h"
#include "offers/packrecordcodec.h"
#include "offers/txircoffers.h"

#include <QFile>
#include <QHash>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillon {

namespace {

// Field layout of the records.
constexpr int NetworkSize = 116;
constexpr int ServerSize = 56;
constexpr int ChannelSize = 64;
constexpr int BotSize = 21;
constexpr int PackSize = 123;

constexpr int NetworkNameAt = 0, NetworkNameLength = 50;
constexpr int AutoConnectAt = 51, ReconnectAt = 52, NickServEnabledAt = 53;
constexpr int NickServNameAt = 54, NickServNameLength = 30;
constexpr int NickServPassAt = 85, NickServPassLength = 30;
constexpr int HostAt = 0, HostLength = 50, PortAt = 52;
constexpr int ChannelNameAt = 0, ChannelNameLength = 30;
constexpr int KeyAt = 31, KeyLength = 30, AutoJoinAt = 62, ExcludeAt = 63;
constexpr int NickAt = 0, NickLength = 20;
constexpr int PackNoAt = 0, PackNoLength = 10;
constexpr int SizeTextAt = 11, SizeTextLength = 10;
constexpr int DescriptionAt = 22, DescriptionLength = 100;

const char Header[2] = {'\0', '\1'};

// ---- Export ----------------------------------------------------------------

struct BotGroup
{
    std::shared_ptr<TXiRCBot> bot;
    std::vector<std::shared_ptr<TXiRCPack>> packs;
};

struct ChannelGroup
{
    std::shared_ptr<TxIrcChannel> channel;
    std::vector<BotGroup> bots;
    QHash<const void*, size_t> botIndex;
};

struct NetworkGroup
{
    std::shared_ptr<TxIrcNetwork> network;
    std::vector<ChannelGroup> channels;
    QHash<const void*, size_t> channelIndex;
};

template <typename Group, typename Key>
Group& GroupOf(std::vector<Group>& groups, QHash<const void*, size_t>& index, const std::shared_ptr<Key>& key)
{
    const auto found = index.constFind(key.get());
    if (found != index.constEnd()) return groups[*found];
    index.insert(key.get(), groups.size());
    groups.push_back(Group{key, {}, {}});
    return groups.back();
}

BotGroup& BotGroupOf(ChannelGroup& channel, const std::shared_ptr<TXiRCBot>& bot)
{
    const auto found = channel.botIndex.constFind(bot.get());
    if (found != channel.botIndex.constEnd()) return channel.bots[*found];
    channel.botIndex.insert(bot.get(), channel.bots.size());
    channel.bots.push_back(BotGroup{bot, {}});
    return channel.bots.back();
}

// ---- Import ----------------------------------------------------------------

bool HasAny(const QString& text, std::u16string_view characters)
{
    for (QChar c : text) {
        if (characters.find(c.unicode()) != std::u16string_view::npos) return true;
    }
    return false;
}

// Characters that would split or end an IRC command line, or its parameters.
// (Spelled with their length: the NUL would end a plain literal.)
constexpr std::u16string_view LineBreakers(u"\r\n\0", 3);
constexpr std::u16string_view ParameterBreakers(u"\r\n\0 ,\t", 6);

// A word that goes into a command line as a parameter: a nick, a channel, a key.
bool IsIrcWord(const QString& text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char(':')) && !HasAny(text, ParameterBreakers);
}

bool IsChannelName(const QString& text)
{
    static const QString prefixes = QStringLiteral("#&+!");
    return IsIrcWord(text) && prefixes.contains(text.front()) && !text.contains(QChar(7));
}

bool IsNick(const QString& text)
{
    static const QString forbiddenFirst = QStringLiteral("#&+!$0123456789-");
    return IsIrcWord(text) && !forbiddenFirst.contains(text.front()) && !HasAny(text, u"!@*?");
}

// "#" and up to nine digits: it becomes the argument of "xdcc send".
bool IsPackNo(const QString& text)
{
    const QStringView digits = QStringView(text).mid(text.startsWith(QLatin1Char('#')) ? 1 : 0);
    if (digits.isEmpty() || digits.size() > 9) return false;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

// Shown only: control characters become blanks.
QString Displayable(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20) c = QLatin1Char(' ');
    }
    return text;
}

class Importer
{
public:
    Importer(TxIrcOffers& offers, PackListNetworks& networks, const QString& passphrase)
        : m_offers(offers), m_networks(networks), m_passphrase(passphrase)
    {}

    void Item(quint8 tag, const QByteArray& record, qint64 offset)
    {
        m_offset = offset;
        const PackRecordReader reader(record);
        switch (tag) {
        case PackListFile::NetworkTag:
            Network(reader);
            break;
        case PackListFile::ServerTag:
            Server(reader);
            break;
        case PackListFile::ChannelTag:
            Channel(reader);
            break;
        case PackListFile::BotTag:
            Bot(reader);
            break;
        case PackListFile::PackTag:
            Pack(reader);
            break;
        default:
            Skip(QStringLiteral("an item of unknown type %1").arg(tag));
            break;
        }
    }

    int Packs() const { return m_packs; }
    int Skipped() const { return m_skipped; }
    const QString& FirstProblem() const { return m_firstProblem; }
    QStringList& Notes() { return m_notes; }

private:
    void Skip(const QString& why)
    {
        if (m_skipped == 0) m_firstProblem = why + QStringLiteral(" at byte %1").arg(m_offset);
        ++m_skipped;
    }

    void Network(const PackRecordReader& reader)
    {
        // A new network starts afresh: its items never attach to the last network's channel.
        m_network.reset();
        m_channel.reset();
        m_bot.reset();
        const auto name = reader.String(NetworkNameAt, NetworkNameLength);
        const auto nickServName = reader.String(NickServNameAt, NickServNameLength);
        const auto cipher = reader.String(NickServPassAt, NickServPassLength);
        if (!name || !nickServName || !cipher)
            return Skip(QStringLiteral("a network with a text longer than its field"));
        if (name->isEmpty() || HasAny(*name, LineBreakers))
            return Skip(QStringLiteral("a network with an unusable name"));
        m_network = m_networks.FindNetwork(*name);
        if (m_network) return;

        PackListNetwork network;
        network.Name = *name;
        network.AutoConnect = reader.Bool(AutoConnectAt);
        network.Reconnect = reader.Bool(ReconnectAt);
        network.NickServEnabled = reader.Bool(NickServEnabledAt);
        network.NickServName = *nickServName == QLatin1String(" ") ? QString() : *nickServName;
        if (!network.NickServName.isEmpty() && !IsNick(network.NickServName)) {
            Skip(QStringLiteral("an unusable NickServ name of network %1").arg(*name));
            network.NickServName.clear();
        }
        network.NickServPass = DecryptNickServPass(*cipher, m_passphrase);
        if (HasAny(network.NickServPass, LineBreakers)) {
            Skip(QStringLiteral("an unusable NickServ password of network %1").arg(*name));
            network.NickServPass.clear();
        }
        m_network = m_networks.AddNetwork(network);
        if (!m_network) Skip(QStringLiteral("network %1, which could not be added").arg(*name));
    }

    void Server(const PackRecordReader& reader)
    {
        const auto host = reader.String(HostAt, HostLength);
        const qint32 port = reader.Int32(PortAt);
        if (!m_network) return Skip(QStringLiteral("a server without its network"));
        if (!host) return Skip(QStringLiteral("a server with a text longer than its field"));
        if (host->isEmpty() || HasAny(*host, ParameterBreakers))
            return Skip(QStringLiteral("a server with an unusable host name"));
        if (port < 1 || port > 65535) return Skip(QStringLiteral("a server with port %1").arg(port));
        if (!m_network->FindServer(*host)) m_networks.AddServer(*m_network, *host, port);
    }

    void Channel(const PackRecordReader& reader)
    {
        m_channel.reset();
        m_bot.reset();
        const auto name = reader.String(ChannelNameAt, ChannelNameLength);
        const auto key = reader.String(KeyAt, KeyLength);
        if (!m_network) return Skip(QStringLiteral("a channel without its network"));
        if (!name || !key) return Skip(QStringLiteral("a channel with a text longer than its field"));
        if (!IsChannelName(*name)) return Skip(QStringLiteral("a channel with an unusable name"));
        if (!key->isEmpty() && !IsIrcWord(*key))
            return Skip(QStringLiteral("channel %1 with an unusable key").arg(*name));
        m_channel = m_network->FindChannel(*name);
        if (m_channel) return;
        PackListChannel channel;
        channel.Name = *name;
        channel.Key = *key;
        channel.AutoJoin = reader.Bool(AutoJoinAt);
        channel.ExcludeFromCleanup = reader.Bool(ExcludeAt);
        m_channel = m_networks.AddChannel(*m_network, channel);
        if (!m_channel) Skip(QStringLiteral("channel %1, which could not be added").arg(*name));
    }

    void Bot(const PackRecordReader& reader)
    {
        m_bot.reset();
        const auto nick = reader.String(NickAt, NickLength);
        if (!m_network || !m_channel) return Skip(QStringLiteral("a bot without its channel"));
        if (!nick) return Skip(QStringLiteral("a bot with a nick longer than its field"));
        if (!IsNick(*nick)) return Skip(QStringLiteral("a bot with an unusable nick"));
        m_bot = m_offers.FindBot(*nick);
        if (!m_bot) m_bot = m_offers.AddBot(*nick, m_channel, m_network);
        if (!m_bot) Skip(QStringLiteral("bot %1, which could not be added").arg(*nick));
    }

    void Pack(const PackRecordReader& reader)
    {
        const auto packNo = reader.String(PackNoAt, PackNoLength);
        const auto sizeText = reader.String(SizeTextAt, SizeTextLength);
        const auto description = reader.String(DescriptionAt, DescriptionLength);
        if (!m_bot) return Skip(QStringLiteral("a pack without its bot"));
        if (!packNo || !sizeText || !description)
            return Skip(QStringLiteral("a pack with a text longer than its field"));
        if (!IsPackNo(*packNo)) return Skip(QStringLiteral("a pack with an unusable number"));
        const auto pack =
            m_offers.AddOrUpdatePack(*packNo, Displayable(*sizeText), Displayable(*description), m_bot);
        // A pack the file lists again is still one pack.
        if (pack && m_seen.insert(pack.get()).second) ++m_packs;
    }

    TxIrcOffers& m_offers;
    PackListNetworks& m_networks;
    const QString m_passphrase;
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_channel;
    std::shared_ptr<TXiRCBot> m_bot;
    qint64 m_offset = 0;
    int m_packs = 0;
    std::unordered_set<const TXiRCPack*> m_seen;
    int m_skipped = 0;
    QString m_firstProblem;
    QStringList m_notes;
};

QString PacksText(int packs)
{
    return packs == 1 ? QStringLiteral("1 pack") : QStringLiteral("%1 packs").arg(packs);
}

} // namespace

int PackListFile::RecordSize(quint8 tag)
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
    case PackTag:
        return PackSize;
    default:
        return -1;
    }
}

PackListResult ExportPacksFromDatabase(const QString& path, TxIrcOffers& offers, const QString& passphrase)
{
    PackListResult result;
    std::vector<NetworkGroup> networks;
    QHash<const void*, size_t> networkIndex;
    int left = 0;
    for (const auto& pack : offers.Packs()) {
        const auto& bot = pack->Bot;
        auto network = bot ? bot->Network.lock() : nullptr;
        auto channel = bot ? bot->Channel.lock() : nullptr;
        // A bot whose network or channel has been removed has nowhere to be written.
        if (!network || !channel) {
            ++left;
            continue;
        }
        NetworkGroup& networkGroup = GroupOf(networks, networkIndex, network);
        ChannelGroup& channelGroup = GroupOf(networkGroup.channels, networkGroup.channelIndex, channel);
        BotGroupOf(channelGroup, bot).packs.push_back(pack);
    }
    if (left > 0) {
        result.Notes.append(
            QStringLiteral("*** %1 left out of the packet list: their network or channel is gone")
                .arg(PacksText(left)));
    }
    if (networks.empty()) {
        result.Ok = true;
        return result;
    }

    AtomicFileWriter file(path);
    bool written = file.Open() && file.Write(Header, sizeof Header);
    auto item = [&](quint8 tag, const PackRecordWriter& record) {
        const char tagByte = char(tag);
        written = written && file.Write(&tagByte, 1) && file.Write(record.Bytes());
    };
    for (const NetworkGroup& networkGroup : networks) {
        TxIrcNetwork& network = *networkGroup.network;
        PackRecordWriter record(NetworkSize);
        record.String(NetworkNameAt, NetworkNameLength, network.Name);
        record.Bool(AutoConnectAt, network.AutoConnect);
        record.Bool(ReconnectAt, network.Reconnect);
        record.Bool(NickServEnabledAt, network.NickServEnabled);
        record.String(NickServNameAt, NickServNameLength, network.NickServName);
        const QString cipher = EncryptNickServPass(network.NickServPass, passphrase);
        // A cut cipher text would decipher to garbage that is then sent to NickServ.
        if (cipher.size() <= NickServPassLength) {
            record.String(NickServPassAt, NickServPassLength, cipher);
        } else {
            result.Notes.append(QStringLiteral("*** The NickServ password of network %1 is too long for a "
                                               "packet list file and was left out")
                                    .arg(network.Name));
        }
        item(PackListFile::NetworkTag, record);

        PackRecordWriter server(ServerSize);
        server.String(HostAt, HostLength, network.Host.get());
        server.Int32(PortAt, network.Port.load());
        item(PackListFile::ServerTag, server);

        for (const ChannelGroup& channelGroup : networkGroup.channels) {
            PackRecordWriter channel(ChannelSize);
            channel.String(ChannelNameAt, ChannelNameLength, channelGroup.channel->Name);
            channel.String(KeyAt, KeyLength, channelGroup.channel->Key);
            channel.Bool(AutoJoinAt, channelGroup.channel->AutoJoin);
            channel.Bool(ExcludeAt, channelGroup.channel->ExcludeFromCleanup);
            item(PackListFile::ChannelTag, channel);
            for (const BotGroup& botGroup : channelGroup.bots) {
                PackRecordWriter bot(BotSize);
                bot.String(NickAt, NickLength, botGroup.bot->Nick);
                item(PackListFile::BotTag, bot);
                for (const auto& pack : botGroup.packs) {
                    PackRecordWriter packRecord(PackSize);
                    packRecord.String(PackNoAt, PackNoLength, pack->PackNo);
                    packRecord.String(SizeTextAt, SizeTextLength, pack->SizeText);
                    packRecord.String(DescriptionAt, DescriptionLength, pack->Description);
                    item(PackListFile::PackTag, packRecord);
                    ++result.Packs;
                }
            }
        }
        if (!written) break;
    }
    if (!written || !file.Commit()) {
        result.Packs = 0;
        result.Message =
            QStringLiteral("*** Error while exporting packets to %1: %2").arg(path, file.ErrorString());
        return result;
    }
    result.Ok = true;
    result.Written = true;
    result.Message = QStringLiteral("*** Packets successfully exported to ") + path;
    return result;
}

PackListResult ImportPacksFromDatabase(const QString& path, TxIrcOffers& offers, PackListNetworks& networks,
                                       const QString& passphrase)
{
    PackListResult result;
    const QString failed = QStringLiteral("*** Error while importing pack list from ") + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Message = failed + QStringLiteral(": ") + file.errorString();
        return result;
    }
    if (file.read(2) != QByteArray(Header, sizeof Header)) {
        result.Message = failed + QStringLiteral(": not a packet list file");
        return result;
    }

    Importer importer(offers, networks, passphrase);
    TaggedRecordReader reader(file, &PackListFile::RecordSize);
    QString fault;
    for (bool more = true; more;) {
        switch (reader.Next()) {
        case TaggedRecordReader::Result::Item:
            importer.Item(reader.Tag(), reader.Record(), reader.ItemOffset());
            break;
        case TaggedRecordReader::Result::End:
            more = false;
            break;
        case TaggedRecordReader::Result::CutRecord:
            fault = QStringLiteral("the file ends inside an item at byte %1").arg(reader.ItemOffset());
            more = false;
            break;
        case TaggedRecordReader::Result::UnknownTag:
            fault =
                QStringLiteral("unknown item type %1 at byte %2").arg(reader.Tag()).arg(reader.ItemOffset());
            more = false;
            break;
        case TaggedRecordReader::Result::ReadError:
            fault = file.errorString();
            more = false;
            break;
        }
    }
    result.Packs = importer.Packs();
    result.Notes = importer.Notes();
    const QString skipped = importer.Skipped() == 0 ? QString()
                                                    : QStringLiteral("; %1 item(s) skipped, the first: %2")
                                                          .arg(importer.Skipped())
                                                          .arg(importer.FirstProblem());
    if (!fault.isEmpty()) {
        result.Message = failed + QStringLiteral(": ") + fault + QStringLiteral("; ") +
                         PacksText(result.Packs) + QStringLiteral(" read before it") + skipped;
    } else if (importer.Skipped() > 0) {
        result.Message = QStringLiteral("*** Pack list imported from %1 in part: %2 read")
                             .arg(path, PacksText(result.Packs)) +
                         skipped;
    } else {
        result.Ok = true;
        result.Message = QStringLiteral("*** Packets successfully imported from ") + path;
    }
    return result;
}

} // namespace quillon
