/*
 * Writes the whole network list as a line-based dump: a three-line comment header with the given
 * time, then one block per item between "###networkstart###" and "###networkend###", and a closing
 * "#EOF" line. Each field is written as key=value text as it stands, with no defaults filled in,
 * and each channel takes three lines in a fixed order. Only the NickServ password passes through
 * EncryptNickServPass with the passphrase before it is written.
 */
#include "formats/databasedump.h"

#include "core/stringcipher.h"
#include "formats/textlines.h"

namespace quillon::veldtan {

QByteArray DumpDatabase(const TVeldtanDB& db, const QDateTime& generated, const QString& passphrase)
{
    QStringList lines{QStringLiteral("# Veldtan2 beta 0.93 dumped database"), QStringLiteral("# 0.93 beta | build 170904"),
                      QStringLiteral("# Generated ") + generated.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))};
    for (int i = 0; i < db.Count(); ++i) {
        const TDBItem& item = *db.ItemAt(i);
        lines << QStringLiteral("###networkstart###") << QStringLiteral("name=") + item.Name
              << QStringLiteral("server=") + item.Server << QStringLiteral("port=") + item.Port
              << QStringLiteral("autoconnect=") + item.AutoConnect
              << QStringLiteral("nickserv=") + item.NickServEnabled
              << QStringLiteral("nickservname=") + item.NickServName
              << QStringLiteral("nickservpass=") + EncryptNickServPass(item.NickServPass, passphrase)
              << QStringLiteral("usedcc=") + item.DccAllow << QStringLiteral("reconnect=") + item.Reconnect
              << QStringLiteral("passive=") + item.Passive;
        for (const TItemChannel& channel : item.Channels) {
            lines << QStringLiteral("channel=") + channel.Name << QStringLiteral("channelkey=") + channel.Key
                  << QStringLiteral("channelAutoJoin=") + channel.AutoJoin;
        }
        lines << QStringLiteral("###networkend###");
    }
    lines << QStringLiteral("#EOF");
    return TextFileBytes(lines);
}

} // namespace quillon::veldtan
