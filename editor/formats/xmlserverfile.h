#pragma once

#include "db/veldtandb.h"
#include "formats/formatprogress.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quillon::veldtan {

// The client's network list as the editor reads and writes it.
//
// Reading is tolerant of hand-edited and old files: tags are split outside
// quoted values, attributes are matched by name (any order, either quote),
// character references are decoded, and tags other than network, server and
// channel are passed over. A network tag closes the open network, as does
// "/network" or the end of the file. The older attributes "nickserv" and
// "nicksys" map onto the NickServ name. The network has one server in the
// editor; a later server tag replaces an earlier one.
//
// Writing gives CR LF lines, the Windows-1251 declaration with real
// Windows-1251 bytes, and every value escaped so that any XML reader (the
// client's included) loads it. The current form carries the reconnect flag,
// the NickServ name and the enciphered password in double quotes; the older
// one single quotes, "nickserv" and "nicksys" and no password. Items without
// a name are left out. Empty ports, flags and autojoins get their defaults
// stored into the database before writing; an empty autoconnect is written
// "true", as the editor reads it, so the client does not take it for "false".
class XmlServerFile
{
public:
    enum class Form { Current, Older };

    struct Tag
    {
        QString Element; // lower case; "/network" for an end tag
        QList<QPair<QString, QString>> Attributes; // names lower case, values decoded
    };

    // The tags of a document's text, in order; comments, declarations and text between tags are not tags.
    static QList<Tag> Tokenize(const QString& text);

    // Appends the networks of the bytes to the database; the number added.
    static int Read(const QByteArray& bytes, TVeldtanDB& db, const QString& passphrase,
                    const FormatProgress& progress = {});

    static QByteArray Write(TVeldtanDB& db, Form form, const QString& passphrase);
};

} // namespace quillon::veldtan
