#pragma once

#include "offers/packlistnetworks.h"
#include "offers/packrecordcodec.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace quillon {

class AtomicFileWriter;
class TxIrcChannel;
class TxIrcNetwork;
class TxIrcOffers;
struct TXiRCBot;
struct TXiRCPack;

// The tree the binary list files share (packet lists and queue files): a
// network record (tag 1) with its current server (tag 2) at once, then its
// channels (3), each with its bots (4), each with its packs (5). A record
// belongs to the nearest record of the level above before it.
namespace PackTree {

inline constexpr quint8 NetworkTag = 1;
inline constexpr quint8 ServerTag = 2;
inline constexpr quint8 ChannelTag = 3;
inline constexpr quint8 BotTag = 4;
inline constexpr quint8 PackTag = 5;

inline constexpr int NetworkSize = 116;
inline constexpr int ServerSize = 56;
inline constexpr int ChannelSize = 64;
inline constexpr int BotSize = 21;
// The pack fields every pack record starts with; a file may add its own after them.
inline constexpr int PackFieldsSize = 123;

inline constexpr int NetworkNameAt = 0, NetworkNameLength = 50;
inline constexpr int AutoConnectAt = 51, ReconnectAt = 52, NickServEnabledAt = 53;
inline constexpr int NickServNameAt = 54, NickServNameLength = 30;
inline constexpr int NickServPassAt = 85, NickServPassLength = 30;
inline constexpr int HostAt = 0, HostLength = 50, PortAt = 52;
inline constexpr int ChannelNameAt = 0, ChannelNameLength = 30;
inline constexpr int KeyAt = 31, KeyLength = 30, AutoJoinAt = 62, ExcludeAt = 63;
inline constexpr int NickAt = 0, NickLength = 20;
inline constexpr int PackNoAt = 0, PackNoLength = 10;
inline constexpr int SizeTextAt = 11, SizeTextLength = 10;
inline constexpr int DescriptionAt = 22, DescriptionLength = 100;

// The record size of tags 1 to 4, else -1.
int RecordSize(quint8 tag);

} // namespace PackTree

// The packs (or requests) to write, grouped network → channel → bot, each
// level in the order its members first come. Bots are grouped by identity,
// with the network and channel they belong to.
template <typename Leaf>
class PackTreeGroups
{
public:
    struct BotGroup
    {
        std::shared_ptr<TXiRCBot> bot;
        std::vector<Leaf> leaves;
    };
    struct ChannelGroup
    {
        std::shared_ptr<TxIrcChannel> channel;
        std::vector<BotGroup> bots;
        QHash<const void*, size_t> index;
    };
    struct NetworkGroup
    {
        std::shared_ptr<TxIrcNetwork> network;
        std::vector<ChannelGroup> channels;
        QHash<const void*, size_t> index;
    };

    // False (and nothing kept) when the bot has no network or channel any more.
    bool Add(const std::shared_ptr<TXiRCBot>& bot, std::shared_ptr<TxIrcNetwork> network,
             std::shared_ptr<TxIrcChannel> channel, Leaf leaf)
    {
        if (!bot || !network || !channel) return false;
        NetworkGroup& networkGroup = GroupOf(m_networks, m_index, network);
        ChannelGroup& channelGroup = GroupOf(networkGroup.channels, networkGroup.index, channel);
        BotGroup& botGroup = GroupOf(channelGroup.bots, channelGroup.index, bot);
        botGroup.leaves.push_back(std::move(leaf));
        return true;
    }

    const std::vector<NetworkGroup>& Networks() const { return m_networks; }
    bool Empty() const { return m_networks.empty(); }

private:
    template <typename Group, typename Key>
    static Group& GroupOf(std::vector<Group>& groups, QHash<const void*, size_t>& index,
                          const std::shared_ptr<Key>& key)
    {
        const auto found = index.constFind(key.get());
        if (found != index.constEnd()) return groups[*found];
        index.insert(key.get(), groups.size());
        if constexpr (std::is_same_v<Group, BotGroup>)
            groups.push_back(Group{key, {}});
        else
            groups.push_back(Group{key, {}, {}});
        return groups.back();
    }

    std::vector<NetworkGroup> m_networks;
    QHash<const void*, size_t> m_index;
};

// Writes the records of the tree to a file: each item a tag byte and its
// zero-filled record. After the first failed write nothing more is written
// and Ok() stays false.
class PackTreeWriter
{
public:
    PackTreeWriter(AtomicFileWriter& file, const QString& passphrase);

    bool Header(const char header[2]);
    // The network and its current server.
    void Network(const TxIrcNetwork& network);
    void Channel(const TxIrcChannel& channel);
    void Bot(const TXiRCBot& bot);
    // A pack record of recordSize bytes (at least the pack fields); extra
    // bytes after the pack fields come from the caller.
    void Pack(const TXiRCPack& pack, int recordSize, const QByteArray& extra = {});

    bool Ok() const { return m_ok; }
    // Lines for the message log about what could not be written as it was.
    const QStringList& Notes() const { return m_notes; }

private:
    void Item(quint8 tag, const PackRecordWriter& record);

    AtomicFileWriter& m_file;
    QString m_passphrase;
    bool m_ok = true;
    QStringList m_notes;
};

// Writes the whole tree, each leaf through writeLeaf(writer, leaf); stops
// after the first network whose records could not be written.
template <typename Leaf, typename WriteLeaf>
void WriteTree(PackTreeWriter& writer, const PackTreeGroups<Leaf>& tree, WriteLeaf writeLeaf)
{
    for (const auto& networkGroup : tree.Networks()) {
        writer.Network(*networkGroup.network);
        for (const auto& channelGroup : networkGroup.channels) {
            writer.Channel(*channelGroup.channel);
            for (const auto& botGroup : channelGroup.bots) {
                writer.Bot(*botGroup.bot);
                for (const Leaf& leaf : botGroup.leaves)
                    writeLeaf(writer, leaf);
            }
        }
        if (!writer.Ok()) return;
    }
}

// Where a tree read from a file goes. Each call gets values the reader has
// checked; false from Network, Channel and Bot means the item could not be
// stored, and what belongs to it is then skipped.
class PackTreeSink
{
public:
    virtual ~PackTreeSink() = default;
    virtual bool Network(const PackListNetwork& network) = 0;
    virtual void Server(const QString& host, int port) = 0;
    virtual bool Channel(const PackListChannel& channel) = 0;
    virtual bool Bot(const QString& nick) = 0;
    // False when the pack was not taken.
    virtual bool Pack(const QString& packNo, const QString& sizeText, const QString& description,
                      quint8 priority) = 0;
};

// Checks the items of a tree as a file gives them, in file order, and hands
// the usable ones to the sink: an item before its parent, a text longer than
// its field, a name that could break an IRC command line, a port outside
// 1–65535 or a bad priority is skipped and counted, the first such with its
// place in the file.
class PackTreeReader
{
public:
    PackTreeReader(PackTreeSink& sink, const QString& passphrase);

    // Where the next item stands, for the message about a skipped one
    // ("byte 17", "line 4").
    void SetPlace(const QString& place) { m_place = place; }

    // One record of a binary file: tags 1 to 4, or a pack record of tag 5
    // whose priority byte (at priorityAt; -1: none, Normal) must be 0 or 1.
    void Record(quint8 tag, const QByteArray& record, int priorityAt = -1);

    // The same items as texts (an XML file); none: longer than its field.
    // The NickServ password comes enciphered, the NickServ name with " "
    // for none.
    void Network(const std::optional<QString>& name, bool autoConnect, bool reconnect, bool nickServEnabled,
                 const std::optional<QString>& nickServName, const std::optional<QString>& cipher);
    void Server(const std::optional<QString>& host, qint64 port);
    void Channel(const std::optional<QString>& name, const std::optional<QString>& key, bool autoJoin,
                 bool exclude);
    void Bot(const std::optional<QString>& nick);
    // priority: 0 High, 1 Normal, anything else is refused.
    void Pack(const std::optional<QString>& packNo, const std::optional<QString>& sizeText,
              const std::optional<QString>& description, int priority);

    void Skip(const QString& why);
    int Skipped() const { return m_skipped; }
    // The first skipped item: what it was and where.
    const QString& FirstProblem() const { return m_firstProblem; }

private:
    PackTreeSink& m_sink;
    QString m_passphrase;
    QString m_place;
    bool m_network = false;
    bool m_channel = false;
    bool m_bot = false;
    int m_skipped = 0;
    QString m_firstProblem;
};

// The sink that stores the tree: networks, servers and channels through the
// program's networks (found, or added with the file's options), bots and
// packs in the offers database. OnPack is told of every pack stored.
class OffersTreeSink : public PackTreeSink
{
public:
    OffersTreeSink(TxIrcOffers& offers, PackListNetworks& networks) : m_offers(offers), m_networks(networks) {}

    bool Network(const PackListNetwork& network) override;
    void Server(const QString& host, int port) override;
    bool Channel(const PackListChannel& channel) override;
    bool Bot(const QString& nick) override;
    bool Pack(const QString& packNo, const QString& sizeText, const QString& description,
              quint8 priority) override;

protected:
    // A pack stored; false when it was not taken after all.
    virtual bool OnPack(const std::shared_ptr<TXiRCPack>& pack, quint8 priority) = 0;

private:
    TxIrcOffers& m_offers;
    PackListNetworks& m_networks;
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_channel;
    std::shared_ptr<TXiRCBot> m_bot;
};

// Reads the items of a binary file into the tree reader until the file ends,
// a fault stops it, or goOn says to pause (asked before each item). True
// when the reading is over; *fault then says why it ended early ("" for a
// whole file). priorityAt as for PackTreeReader::Record.
bool ReadTreeItems(TaggedRecordReader& items, QIODevice& device, PackTreeReader& tree, int priorityAt,
                   const std::function<bool()>& goOn, QString* fault);

// "1 pack", "2 packs"; "1 request", …
QString CountText(int count, const QString& one, const QString& many);

} // namespace quillon
