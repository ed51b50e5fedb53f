/*
 * Reads and writes the client's XML server list with a hand-written scanner. Tokenize finds each
 * tag in the decoded text, skipping comments and "<!" or "<?" declarations, and ParseTag splits
 * the tag into a lower-case element name and name/value pairs. Read walks the tags as a flat
 * sequence: each "network" tag starts an item, which is appended at "/network", at the next
 * "network" or at the end, so nesting and text between tags are ignored. Write produces either the
 * Current form, in double quotes with the full NickServ attributes, or the other form, in single
 * quotes with the nickserv/nicksys pair.
 */
#include "formats/xmlserverfile.h"

#include "common/codepage.h"
#include "core/stringcipher.h"
#include "formats/characterreferences.h"

#include <iterator>
#include <optional>

namespace quillon::veldtan {

namespace {

bool IsBlank(QChar c)
{
    // Tab, CR, LF and every other control character count as blank, as well as the space.
    return c.unicode() <= 32;
}

// The element and attribute names of a list and its most frequent values:
// handed out as shared strings, so a tag of a large list allocates only for
// what is its own (names of networks and channels, keys, addresses).
const QString* Known(QStringView text, const QString* begin, const QString* end, Qt::CaseSensitivity cs)
{
    for (const QString* word = begin; word != end; ++word) {
        // Comparing sizes first skips most comparisons. The pointer refers into a static array, so
        // callers copy a shared string instead of building one.
        if (word->size() == text.size() && text.compare(*word, cs) == 0) return word;
    }
    return nullptr;
}

// Names are lower case and matched in any case.
QString LowerName(QStringView text)
{
    static const QString names[] = {
        QStringLiteral("channel"), QStringLiteral("name"), QStringLiteral("key"), QStringLiteral("autojoin"),
        QStringLiteral("network"), QStringLiteral("/network"), QStringLiteral("server"), QStringLiteral("port"),
        QStringLiteral("autoconnect"), QStringLiteral("reconnect"), QStringLiteral("nickservenabled"),
        QStringLiteral("nickservname"), QStringLiteral("nickservpass"), QStringLiteral("tls"),
        QStringLiteral("tlsfingerprint"), QStringLiteral("root"), QStringLiteral("/root")};
    if (const QString* name = Known(text, std::begin(names), std::end(names), Qt::CaseInsensitive)) return *name;
    // A name not in the table becomes a new lower-case string, for example "NickServ" becomes
    // "nickserv".
    return text.toString().toLower();
}

// Values are matched exactly.
const QString* CommonValue(QStringView text)
{
    // The match is case-sensitive, so "True" is not common and goes through the full decoding
    // path.
    static const QString values[] = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("6667"),
                                     QStringLiteral("NickServ")};
    return Known(text, std::begin(values), std::end(values), Qt::CaseSensitive);
}

// One tag's text between "<" and ">" into its element name and attributes.
XmlServerFile::Tag ParseTag(QStringView body)
{
    XmlServerFile::Tag tag;
    qsizetype i = 0;
    const qsizetype n = body.size();
    while (i < n && IsBlank(body[i]))
        ++i;
    // The name starts before any "/", so "</network>" gives the element "/network" and "network/"
    // gives "network".
    const qsizetype nameStart = i;
    if (i < n && body[i] == u'/') ++i;
    while (i < n && !IsBlank(body[i]) && body[i] != u'/' && body[i] != u'=')
        ++i;
    tag.Element = LowerName(body.mid(nameStart, i - nameStart));
    tag.Attributes.reserve(4);
    while (i < n) {
        // Slashes between attributes are skipped like blanks, so the "/" of a self-closing tag
        // never becomes a name.
        while (i < n && (IsBlank(body[i]) || body[i] == u'/'))
            ++i;
        const qsizetype attrStart = i;
        while (i < n && !IsBlank(body[i]) && body[i] != u'=' && body[i] != u'/')
            ++i;
        const QString name = LowerName(body.mid(attrStart, i - attrStart));
        while (i < n && IsBlank(body[i]))
            ++i;
        QString value;
        // An attribute with no "=" is still kept, with an empty value, so a bare "tls" is found by
        // Attribute with "".
        if (i < n && body[i] == u'=') {
            ++i;
            while (i < n && IsBlank(body[i]))
                ++i;
            if (i < n && (body[i] == u'"' || body[i] == u'\'')) {
                const QChar quote = body[i++];
                const qsizetype valueStart = i;
                // A value with no closing quote runs to the end of the tag body.
                while (i < n && body[i] != quote)
                    ++i;
                const QStringView quoted = body.mid(valueStart, i - valueStart);
                if (i < n) ++i;
                // A common value has nothing to decode.
                if (const QString* common = CommonValue(quoted)) {
                    // Here the value was taken whole from the list, so it needs no line-break
                    // removal or decoding.
                    if (!name.isEmpty()) tag.Attributes.append({name, *common});
                    continue;
                }
                value = quoted.toString();
            } else {
                const qsizetype valueStart = i;
                // An unquoted value runs up to the next blank.
                while (i < n && !IsBlank(body[i]))
                    ++i;
                value = body.mid(valueStart, i - valueStart).toString();
                // "port=6667/" closes an empty element, it is no part of the value.
                if (value.endsWith(u'/')) value.chop(1);
            }
            // Line breaks inside a value are removed before character references are decoded.
            value.remove(u'\r');
            value.remove(u'\n');
            // Only what a written file can hold, so that saving and reading again changes nothing.
            value = WithoutNonXmlCharacters(DecodeCharacterReferences(value));
        } else if (name.isEmpty()) {
            if (i < n) ++i; // a stray character: step over it
            continue;
        }
        // A value whose "=" has no name before it is parsed and then dropped.
        if (!name.isEmpty()) tag.Attributes.append({name, value});
    }
    return tag;
}

QString Attribute(const XmlServerFile::Tag& tag, QLatin1String name, bool* found = nullptr)
{
    // The first attribute with the name wins, so a later duplicate is ignored. Names were lowered
    // by ParseTag, so the lookup is in lower case.
    for (const auto& attribute : tag.Attributes) {
        if (attribute.first == name) {
            if (found) *found = true;
            return attribute.second;
        }
    }
    if (found) *found = false;
    return {};
}

QString LowerOrTrue(const QString& value)
{
    // A blank value counts as on: " " gives "true", and "FALSE" gives "false".
    const QString lower = value.trimmed().toLower();
    return lower.isEmpty() ? QStringLiteral("true") : lower;
}

QString Decipher(const QString& stored, const QString& passphrase)
{
    // An empty value stays empty without going to the cipher.
    if (stored.isEmpty()) return {};
    // A password someone wrote into the file in clear is taken as it stands.
    return DecipherStoredPassword(stored, passphrase).value_or(stored);
}

void ApplyNetworkAttributes(const XmlServerFile::Tag& tag, TDBItem& item, const QString& passphrase)
{
    // The attributes apply in file order, and nickserv, nickservname and nicksys all set
    // NickServName, so the last one in the tag wins. A "false" nickserv or nicksys leaves the
    // field unchanged.
    for (const auto& [name, value] : tag.Attributes) {
        if (name == QLatin1String("name"))
            item.Name = value.trimmed();
        else if (name == QLatin1String("autoconnect"))
            item.AutoConnect = LowerOrTrue(value);
        else if (name == QLatin1String("reconnect"))
            item.Reconnect = LowerOrTrue(value);
        else if (name == QLatin1String("nickserv")) {
            if (value.trimmed() == QLatin1String("true")) item.NickServName = QStringLiteral("true");
        } else if (name == QLatin1String("nickservenabled"))
            item.NickServEnabled = value.trimmed().toLower();
        else if (name == QLatin1String("nickservname"))
            // Kept as it stands: the client writes a single blank for "no NickServ nick".
            item.NickServName = value;
        else if (name == QLatin1String("nickservpass"))
            item.NickServPass = Decipher(value.trimmed(), passphrase);
        else if (name == QLatin1String("nicksys")) {
            if (value.trimmed() == QLatin1String("true")) item.NickServName = QStringLiteral("nicksys");
        }
    }
}

QByteArray Quoted(const char* name, const QString& value, char quote)
{
    QByteArray out;
    // For example, Quoted("port", "6667", '"') gives ` port="6667"`, with a leading space that
    // separates it from the previous attribute.
    out.append(' ').append(name).append('=').append(quote);
    out.append(EncodeXmlAttribute(value));
    out.append(quote);
    return out;
}

QString OrDefault(QString& field, const char* fallback)
{
    // The default is written into the item itself, which is why Write takes the database by
    // non-const reference and changes it. Callers ignore the returned copy.
    if (field.isEmpty()) field = QString::fromLatin1(fallback);
    return field;
}

} // namespace

QList<XmlServerFile::Tag> XmlServerFile::Tokenize(const QString& text)
{
    QList<Tag> tags;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype open = text.indexOf(u'<', i);
        // Text after the last "<", and all text between tags, is ignored.
        if (open < 0) break;
        if (QStringView(text).mid(open, 4) == u"<!--") {
            const qsizetype end = text.indexOf(QLatin1String("-->"), open + 4);
            // A comment with no "-->" takes in the rest of the text.
            i = end < 0 ? n : end + 3;
            continue;
        }
        // The tag ends at the first ">" outside a quoted value.
        qsizetype j = open + 1;
        QChar quote;
        // A quote opens a value only after "=", blanks allowed, so an apostrophe elsewhere cannot
        // hide a ">". In `a = 'x>y'>`, the "=" sets the flag, the space keeps it, the apostrophe
        // opens the value, the inner ">" is passed over, and the last ">" ends the tag.
        bool afterEquals = false;
        for (; j < n; ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == u'>') {
                break;
            } else if (afterEquals && (c == u'"' || c == u'\'')) {
                quote = c;
            }
            if (quote.isNull() && c == u'=')
                afterEquals = true;
            else if (quote.isNull() && !IsBlank(c))
                afterEquals = false;
        }
        // Without a ">", the tag body runs to the end of the text.
        const QStringView body = QStringView(text).mid(open + 1, j - open - 1);
        i = j + 1;
        // Skips "<!DOCTYPE ...>", CDATA and "<?xml ...?>" tags.
        if (body.startsWith(u'!') || body.startsWith(u'?')) continue;
        tags.append(ParseTag(body));
    }
    return tags;
}

int XmlServerFile::Read(const QByteArray& bytes, TVeldtanDB& db, const QString& passphrase,
                        const FormatProgress& progress)
{
    // The whole document is decoded once; progress counts tags, not bytes.
    const QList<Tag> tags = Tokenize(DecodeXmlDocument(bytes));
    std::unique_ptr<TDBItem> open;
    int added = 0;
    const auto close = [&] {
        if (!open) return;
        // Only a missing reconnect gets a default when reading; autoconnect stays as it was read.
        if (open->Reconnect.isEmpty()) open->Reconnect = QStringLiteral("true");
        db.Append(std::move(open));
        ++added;
    };
    const qint64 total = tags.size();
    for (qint64 t = 0; t < total; ++t) {
        const Tag& tag = tags[t];
        if (tag.Element == QLatin1String("network")) {
            // A network that was never closed is ended by the next "network" tag.
            close();
            open = TVeldtanDB::NewItem();
            ApplyNetworkAttributes(tag, *open, passphrase);
        } else if (tag.Element == QLatin1String("/network")) {
            close();
        } else if (open && tag.Element == QLatin1String("server")) {
            open->Server = Attribute(tag, QLatin1String("name")).trimmed();
            open->Port = Attribute(tag, QLatin1String("port")).trimmed();
            // The client marks a TLS server with an attribute beside a plain
            // port; the editor keeps the mark as the port's "+".
            if (Attribute(tag, QLatin1String("tls")).trimmed() == QLatin1String("true") &&
                !open->Port.startsWith(QLatin1Char('+')))
                open->Port.prepend(QLatin1Char('+'));
            // The fingerprint is read whether or not tls is set.
            open->TlsFingerprint = Attribute(tag, QLatin1String("tlsfingerprint")).trimmed();
        } else if (open && tag.Element == QLatin1String("channel")) {
            TVeldtanDB::AddChannel(Attribute(tag, QLatin1String("name")).trimmed(),
                                   Attribute(tag, QLatin1String("key")).trimmed(), *open,
                                   Attribute(tag, QLatin1String("autojoin")).trimmed().toLower());
        }
        ReportProgress(progress, t + 1, total);
    }
    // This final close keeps the last network of a file that lacks "</network>".
    close();
    return added;
}

QByteArray XmlServerFile::Write(TVeldtanDB& db, Form form, const QString& passphrase)
{
    // The quote character also tells the two forms apart in the output.
    const char q = form == Form::Current ? '"' : '\'';
    QByteArray out;
    out.reserve(64 + db.Count() * 256);
    out.append("<?xml version='1.0' encoding='windows-1251' ?>\r\n<root>\r\n");
    for (int i = 0; i < db.Count(); ++i) {
        TDBItem& item = *db.ItemAt(i);
        // A nameless item is skipped before any defaults are written into it.
        if (item.Name.trimmed().isEmpty()) continue;
        OrDefault(item.Port, "6667");
        // The editor reads an empty autoconnect as on; the client would read it as off.
        OrDefault(item.AutoConnect, "true");
        OrDefault(item.NickServEnabled, "false");
        OrDefault(item.Reconnect, "true");
        out.append("  <network");
        out.append(Quoted("name", item.Name, q));
        out.append(Quoted("autoconnect", item.AutoConnect, q));
        if (form == Form::Current) {
            out.append(Quoted("reconnect", item.Reconnect, q));
            out.append(Quoted("nickservenabled", item.NickServEnabled, q));
            out.append(Quoted("nickservname", item.NickServName, q));
            out.append(Quoted("nickservpass", EncryptNickServPass(item.NickServPass, passphrase), q));
        } else {
            // This form writes neither reconnect nor the password. "nicksys" is true for that name
            // in any case.
            out.append(Quoted("nickserv", item.NickServEnabled, q));
            const bool nicksys = item.NickServName.toLower() == QLatin1String("nicksys");
            out.append(Quoted("nicksys", nicksys ? QStringLiteral("true") : QStringLiteral("false"), q));
        }
        out.append(">\r\n    <server");
        out.append(Quoted("name", item.Server, q));
        // A TLS port goes out as the client writes it: the plain number, which
        // any reader takes, and the mark older readers pass over.
        const bool tls = item.Port.startsWith(QLatin1Char('+'));
        // "+6697" goes out as port="6697" tls="true". A fingerprint is written only when tls is
        // set.
        out.append(Quoted("port", tls ? item.Port.mid(1) : item.Port, q));
        if (tls) out.append(Quoted("tls", QStringLiteral("true"), q));
        if (tls && !item.TlsFingerprint.isEmpty()) out.append(Quoted("tlsfingerprint", item.TlsFingerprint, q));
        out.append("/>\r\n");
        for (TItemChannel& channel : item.Channels) {
            // An empty autojoin becomes "true", both in the output and in the database.
            OrDefault(channel.AutoJoin, "true");
            out.append("    <channel");
            out.append(Quoted("name", channel.Name, q));
            out.append(Quoted("key", channel.Key, q));
            out.append(Quoted("autojoin", channel.AutoJoin, q));
            out.append("/>\r\n");
        }
        out.append("  </network>\r\n");
    }
    out.append("</root>\r\n");
    return out;
}

} // namespace quillon::veldtan
