#include "tools/bulktools.h"

#include "common/networkname.h"

#include <QHash>
#include <QSet>

namespace quillon::veldtan {

namespace {

void Apply(ModifyAllOptions::Switch choice, QString& field)
{
    if (choice == ModifyAllOptions::Switch::AllOn) field = QStringLiteral("true");
    if (choice == ModifyAllOptions::Switch::AllOff) field = QStringLiteral("false");
}

} // namespace

QString OneWordName(const QString& host)
{
    const QString name = NetworkNameOfHost(host.trimmed()).toLower().trimmed();
    return name.size() > 2 ? name : QString();
}

void ModifyAllNetworks(TVeldtanDB& db, const ModifyAllOptions& options)
{
    for (int i = 0; i < db.Count(); ++i) {
        TDBItem& item = *db.ItemAt(i);
        Apply(options.AutoConnect, item.AutoConnect);
        Apply(options.Reconnect, item.Reconnect);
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
            if (!name.isEmpty()) item.Name = name;
        }
    }
}

int CloneNetworks(TVeldtanDB& db, int threshold, int maxClones)
{
    if (threshold <= 0) threshold = kDefaultCloneThreshold;
    if (maxClones <= 0) maxClones = kDefaultMaxClones;
    const int existing = db.Count();
    if (existing == 0) return 0;
    const TDBItem* last = db.ItemAt(existing - 1);
    std::vector<std::unique_ptr<TDBItem>> clones;
    for (int i = 0; i < existing; ++i) {
        TDBItem& item = *db.ItemAt(i);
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

int AddLinks(TVeldtanDB& db, const QStringList& links)
{
    QHash<QString, TDBItem*> byServer;
    QHash<const TDBItem*, QSet<QString>> channelsOf;
    const auto index = [&](TDBItem* item) {
        const QString server = item->Server.toLower();
        if (!byServer.contains(server)) byServer.insert(server, item);
    };
    for (int i = 0; i < db.Count(); ++i)
        index(db.ItemAt(i));
    const auto channelSet = [&](TDBItem* item) -> QSet<QString>& {
        auto found = channelsOf.find(item);
        if (found == channelsOf.end()) {
            QSet<QString> names;
            for (const TItemChannel& channel : item->Channels)
                names.insert(channel.Name.toLower());
            found = channelsOf.insert(item, names);
        }
        return found.value();
    };

    int added = 0;
    for (const QString& link : links) {
        if (!link.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive)) continue;
        // Taken apart in views: one string each for the host and the channel.
        const QStringView rest = QStringView(link).mid(6);
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) continue;
        const QString host = rest.left(slash).trimmed().toString().toLower();
        QStringView channelText = rest.mid(slash + 1).trimmed();
        while (channelText.endsWith(u'/'))
            channelText.chop(1);
        QString channel = channelText.toString().toLower();
        if (host.isEmpty() || channel.isEmpty() || channel == QLatin1String("#")) continue;
        // Links may carry the channel with or without its "#".
        if (!channel.startsWith(u'#')) channel.prepend(u'#');

        TDBItem* item = byServer.value(host);
        if (item) {
            QSet<QString>& names = channelSet(item);
            if (names.contains(channel)) continue;
            names.insert(channel);
            TVeldtanDB::AddChannel(channel, QString(), *item, QStringLiteral("true"));
            ++added;
            continue;
        }
        auto fresh = TVeldtanDB::NewItem();
        const QString name = OneWordName(host);
        fresh->Name = name.isEmpty() ? host : name;
        fresh->Server = host;
        fresh->Port = QStringLiteral("6667");
        fresh->AutoConnect = QStringLiteral("true");
        fresh->NickServEnabled = QStringLiteral("false");
        fresh->DccAllow = QStringLiteral("false");
        fresh->Reconnect = QStringLiteral("true");
        fresh->Passive = QStringLiteral("true");
        TVeldtanDB::AddChannel(channel, QString(), *fresh, QStringLiteral("true"));
        item = db.Append(std::move(fresh));
        byServer.insert(host, item);
        channelsOf.insert(item, {channel});
        ++added;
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
    if (m_expression.isEmpty()) return {};
    return db.Find(0, db.Count(), m_key, m_partial, m_matchCase, m_expression);
}

TVeldtanDB::FindResult ListSearch::Next(const TVeldtanDB& db, int selected) const
{
    if (m_expression.isEmpty()) return {};
    return db.Find(selected + 1, db.Count(), m_key, m_partial, m_matchCase, m_expression);
}

QString ListSearch::NotFoundText() const
{
    return u'"' + m_expression + QStringLiteral("\" not found!");
}

} // namespace quillon::veldtan
