/*
 * Builders and readers for TVeldtanDB lists used across the editor tests. AddNetwork makes one
 * network with default flags, channels given as "#name" or "#name:key", and optional addresses.
 * FillSample builds on it and then edits the returned items to reach awkward values. Names and
 * ChannelNames flatten a list or a network into strings for comparisons, and VeldtanFixture and U
 * load fixture bytes and UTF-8 literals.
 */
#include "editortestdata.h"

#include <QFile>

namespace quillon::veldtan::test {

// Reads from the veldtan fixture folder and gives an empty array when the file cannot be opened.
QByteArray VeldtanFixture(const QString& name)
{
    QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/veldtan/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TDBItem* AddNetwork(TVeldtanDB& db, const QString& name, const QString& server, const QStringList& channels,
                    const QStringList& ips)
{
    // Defaults every new network gets: port 6667, autoconnect on, NickServ off and reconnect on.
    // Callers overwrite them through the returned pointer.
    auto item = TVeldtanDB::NewItem();
    item->Name = name;
    item->Server = server;
    item->Port = QStringLiteral("6667");
    item->AutoConnect = QStringLiteral("true");
    item->NickServEnabled = QStringLiteral("false");
    item->Reconnect = QStringLiteral("true");
    for (const QString& channel : channels) {
        // Splits at the first colon, so "#vip:s3cret" gives name "#vip" and key "s3cret", while
        // "#music" gets an empty key. Every channel is added with autojoin "true".
        const qsizetype colon = channel.indexOf(u':');
        TVeldtanDB::AddChannel(colon < 0 ? channel : channel.left(colon), colon < 0 ? QString() : channel.mid(colon + 1),
                               *item, QStringLiteral("true"));
    }
    for (const QString& ip : ips)
        TVeldtanDB::AddIP(ip, *item);
    // The caller gets the pointer Append returns for the item moved into db, and edits the stored
    // network through it.
    return db.Append(std::move(item));
}

QStringList Names(const TVeldtanDB& db)
{
    QStringList names;
    for (int i = 0; i < db.Count(); ++i)
        names.append(db.ItemAt(i)->Name);
    return names;
}

QStringList ChannelNames(const TDBItem& item)
{
    QStringList names;
    for (const TItemChannel& channel : item.Channels)
        names.append(channel.Name);
    return names;
}

void FillSample(TVeldtanDB& db)
{
    TDBItem* rock = AddNetwork(db, QStringLiteral("rock & roll"), QStringLiteral("irc.rock.net"),
                               {QStringLiteral("#music"), QStringLiteral("#vip:s3cret")});
    rock->NickServEnabled = QStringLiteral("true");
    rock->NickServName = QStringLiteral("NickServ");
    rock->NickServPass = QStringLiteral("p\"a<ss>");
    rock->DccAllow = QStringLiteral("true");
    rock->Passive = QStringLiteral("false");
    TDBItem* cyr = AddNetwork(db, U("сеть \"квоты\" 'ok' ü"), U("irc.сеть.рф"), {U("#канал:ключ")});
    cyr->AutoConnect = QStringLiteral("false");
    cyr->Port = QStringLiteral("7000");
    // A single space as the NickServ nick: the client's mark for no nick, kept by the editor as
    // is.
    cyr->NickServName = QStringLiteral(" ");
    // A network whose name is only blanks; the client is expected to drop it.
    AddNetwork(db, QStringLiteral("  "), QStringLiteral("irc.nameless.net"), {QStringLiteral("#lost")});
    TDBItem* bare = AddNetwork(db, QStringLiteral("bare"), QStringLiteral("irc.bare.org"), {QStringLiteral("#a")});
    // Clearing these fields gives empty strings for the readers to handle, such as a port that
    // reads as 0 and an autojoin that is neither "true" nor "false".
    bare->Port.clear();
    bare->NickServEnabled.clear();
    bare->Reconnect.clear();
    bare->Channels[0].AutoJoin.clear();
}

QString TestPassphrase()
{
    return QStringLiteral("0123456789abcdef0123456789abcdef");
}

} // namespace quillon::veldtan::test
