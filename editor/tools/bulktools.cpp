#include "tools/bulktools.h"

#include "common/networkname.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace quillon::veldtan {

namespace {

// Keep writes nothing; only AllOn and AllOff replace the field, with the text "true" or "false".
void Apply(ModifyAllOptions::Switch choice, QString& field)
{
    if (choice == ModifyAllOptions::Switch::AllOn) field = QStringLiteral("true");
    if (choice == ModifyAllOptions::Switch::AllOff) field = QStringLiteral("false");
}

} // namespace

QString OneWordName(const QString& host)
{
    // The name is taken from the trimmed host, then lowered and trimmed; a result of two
    // characters such as "ab" comes back empty, which callers treat as no name.
    const QString name = NetworkNameOfHost(host.trimmed()).toLower().trimmed();
    return name.size() > 2 ? name : QString();
}

void ModifyAllNetworks(TVeldtanDB& db, const ModifyAllOptions& options)
{
    for (int i = 0; i < db.Count(); ++i) {
        TDBItem& item = *db.ItemAt(i);
        Apply(options.AutoConnect, item.AutoConnect);
        Apply(options.Reconnect, item.Reconnect);
        // The mode chooses which pair of switches applies: in Bottler mode NickServ and AutoJoin
        // are ignored, otherwise DccAllow and Passive are.
        if (options.BottlerMode) {
            Apply(options.DccAllow, item.DccAllow);
            Apply(options.Passive, item.Passive);
        } else {
            Apply(options.NickServ, item.NickServEnabled);
            for (TItemChannel& channel : item.Channels)
                Apply(options.AutoJoin, channel.AutoJoin);
        }
        if (options.NetworkNames == ModifyAllOptions::Names::ServerAddress) {
            item.Name = item.Server;
        } else if (options.NetworkNames == ModifyAllOptions::Names::OneWord) {
            const QString name = OneWordName(item.Server);
            // An empty one-word name leaves the old name in place instead of blanking it.
            if (!name.isEmpty()) item.Name = name;
        }
    }
}

int CloneNetworks(TVeldtanDB& db, int threshold, int maxClones)
{
    if (threshold <= 0) threshold = kDefaultCloneThreshold;
    if (maxClones <= 0) maxClones = kDefaultMaxClones;
    const int existing = db.Count();
    // Returning here also keeps ItemAt(-1) from being asked for on an empty list.
    if (existing == 0) return 0;
    // The last item is fixed before any clone exists, and clones are inserted only after the scan,
    // so indices 0 to existing-1 keep naming the original items throughout.
    const TDBItem* last = db.ItemAt(existing - 1);
    std::vector<std::unique_ptr<TDBItem>> clones;
    for (int i = 0; i < existing; ++i) {
        TDBItem& item = *db.ItemAt(i);
        // Each pass moves the first threshold channels into a clone while more than threshold
        // remain: with 45 channels, threshold 20 and maxClones 2, clones 1 and 2 take 20 each and
        // the network keeps 5; with 30 channels one clone is made and 10 stay.
        for (int made = 0; made < maxClones && item.ChannelCount() > threshold; ++made) {
            auto clone = TVeldtanDB::NewItem();
            *clone = item;
            clone->Name = item.Name + QString::number(made + 1);
            clone->IPs.clear();
            clone->Channels.assign(item.Channels.begin(), item.Channels.begin() + threshold);
            item.Channels.erase(item.Channels.begin(), item.Channels.begin() + threshold);
            clones.push_back(std::move(clone));
        }
    }
    for (auto& clone : clones)
        db.InsertAfter(last, std::move(clone));
    return int(clones.size());
}

namespace {

// A link taken apart: the network it goes to and its channel, lower case.
struct ParsedLink
{
    int Target = 0; // index into the targets of AddLinks
    QString Channel;
};

// The host in lower case into a buffer kept between calls, so looking it up
// costs no allocation.
void LowerHostInto(QStringView host, QString& buffer)
{
    buffer.resize(host.size());
    QChar* out = buffer.data();
    for (qsizetype i = 0; i < host.size(); ++i) {
        const char16_t c = host[i].unicode();
        if (c >= 0x80) {
            buffer = host.toString().toLower();
            return;
        }
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
}

} // namespace

int AddLinks(TVeldtanDB& db, const QStringList& links)
{
    // Networks the links go to: those of the list (by server, first one wins)
    // and new ones, numbered in the order they are first named.
    QHash<QString, int> targetOf;
    std::vector<TDBItem*> targets;
    for (int i = 0; i < db.Count(); ++i) {
        TDBItem* item = db.ItemAt(i);
        const QString server = item->Server.toLower();
        // Servers are compared in lower case, and only the first item with a given server becomes
        // a target, so links never reach a later item with the same server.
        if (targetOf.contains(server)) continue;
        targetOf.insert(server, int(targets.size()));
        targets.push_back(item);
    }
    // Target indices from listed upward belong to new hosts, whose names sit in newHosts at the
    // index minus listed.
    const int listed = int(targets.size());
    QStringList newHosts;

    // First every link is read once, front to back; then each network takes
    // its links together, so the work stays with one network at a time.
    std::vector<ParsedLink> parsed;
    parsed.reserve(size_t(links.size()));
    QString host;
    for (const QString& link : links) {
        if (!link.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive)) continue;
        const QStringView rest = QStringView(link).mid(6);
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) continue;
        QStringView channelText = rest.mid(slash + 1).trimmed();
        while (channelText.endsWith(u'/'))
            channelText.chop(1);
        LowerHostInto(rest.left(slash).trimmed(), host);
        if (host.isEmpty() || channelText.isEmpty() || channelText == u"#") continue;
        QString channel = channelText.toString().toLower();
        // Links may carry the channel with or without its "#".
        if (!channel.startsWith(u'#')) channel.prepend(u'#');
        auto found = targetOf.constFind(host);
        if (found == targetOf.cend()) {
            found = targetOf.insert(host, int(targets.size()));
            targets.push_back(nullptr);
            newHosts.append(host);
        }
        parsed.push_back({found.value(), std::move(channel)});
    }

    // Grouped by network, each network's links in their order.
    std::vector<int> start(targets.size() + 1, 0);
    for (const ParsedLink& link : parsed)
        ++start[size_t(link.Target) + 1];
    for (size_t t = 1; t < start.size(); ++t)
        start[t] += start[t - 1];
    std::vector<int> order(parsed.size());
    {
        std::vector<int> next(start.begin(), start.end() - 1);
        for (size_t l = 0; l < parsed.size(); ++l)
            order[size_t(next[size_t(parsed[l].Target)]++)] = int(l);
    }

    int added = 0;
    QSet<QString> names;
    for (size_t t = 0; t < targets.size(); ++t) {
        const int from = start[t];
        const int to = start[t + 1];
        if (from == to) continue;
        TDBItem* item = targets[t];
        // A new host's network is made only here, with the defaults below, and appended in the
        // order its host was first named.
        if (!item) {
            const QString& server = newHosts[qsizetype(t) - listed];
            auto fresh = TVeldtanDB::NewItem();
            const QString name = OneWordName(server);
            fresh->Name = name.isEmpty() ? server : name;
            fresh->Server = server;
            fresh->Port = QStringLiteral("6667");
            fresh->AutoConnect = QStringLiteral("true");
            fresh->NickServEnabled = QStringLiteral("false");
            fresh->DccAllow = QStringLiteral("false");
            fresh->Reconnect = QStringLiteral("true");
            fresh->Passive = QStringLiteral("true");
            item = targets[t] = fresh.get();
            db.Append(std::move(fresh));
        }
        names.clear();
        names.reserve(item->ChannelCount() + (to - from));
        for (const TItemChannel& channel : item->Channels)
            names.insert(channel.Name.toLower());
        item->Channels.reserve(item->Channels.size() + size_t(to - from));
        for (int at = from; at < to; ++at) {
            QString& channel = parsed[size_t(order[size_t(at)])].Channel;
            // Channels already on the network, or repeated among the links, are skipped and not
            // counted.
            if (names.contains(channel)) continue;
            names.insert(channel);
            TVeldtanDB::AddChannel(channel, QString(), *item, QStringLiteral("true"));
            ++added;
        }
    }
    return added;
}

void ListSearch::Set(const QString& expression, bool matchCase, bool partial, int key)
{
    m_expression = expression;
    m_matchCase = matchCase;
    m_partial = partial;
    m_key = key;
}

TVeldtanDB::FindResult ListSearch::First(const TVeldtanDB& db) const
{
    // An empty expression finds nothing without asking the database.
    if (m_expression.isEmpty()) return {};
    return db.Find(0, db.Count(), m_key, m_partial, m_matchCase, m_expression);
}

TVeldtanDB::FindResult ListSearch::Next(const TVeldtanDB& db, int selected) const
{
    if (m_expression.isEmpty()) return {};
    // Starts after the selected item; a selection of -1 searches from the first item, as First
    // does.
    return db.Find(selected + 1, db.Count(), m_key, m_partial, m_matchCase, m_expression);
}

QString ListSearch::NotFoundText() const
{
    return u'"' + m_expression + QStringLiteral("\" not found!");
}

} // namespace quillon::veldtan
