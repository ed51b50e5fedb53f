#include "queue/xdcclink.h"

#include "offers/listnamechecks.h"

#include <QStringList>
#include <QUrl>

namespace quillon {

namespace {

QString Decode(const QString& part)
{
    // Text without "%" is returned as it is, skipping the UTF-8 round trip.
    if (!part.contains(QLatin1Char('%'))) return part;
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// Parts that become words of IRC commands or a server address.
bool IsWordSafe(const QString& part)
{
    return IsSafeText(part) && !part.contains(QLatin1Char(' '));
}

// The description is shown and may name the file; line breaks and other
// control characters become blanks.
QString CleanDescription(QString text)
{
    for (QChar& c : text) {
        if (IsControlCharacter(c)) c = QLatin1Char(' ');
    }
    return text;
}

std::optional<XdccLink> Reject(QString* error, const QString& why)
{
    // error may be null, in which case only nullopt reports the failure.
    if (error) *error = why;
    return std::nullopt;
}

} // namespace

std::optional<XdccLink> ParseLink(const QString& text, QString* error)
{
    const QString link = text.trimmed();
    XdccLink result;
    QString rest;
    if (link.startsWith(QLatin1String("irc://"))) {
        result.Scheme = LinkScheme::Irc;
        rest = link.mid(6);
    } else if (link.startsWith(QLatin1String("xdcc://"))) {
        result.Scheme = LinkScheme::Xdcc;
        rest = link.mid(7);
    } else {
        return Reject(error, QStringLiteral("Not an irc:// or xdcc:// link."));
    }
    // Only one trailing character goes: "host//" still leaves "host/", whose empty path then gives
    // an empty channel.
    if (rest.endsWith(QLatin1Char('/')) || rest.endsWith(QLatin1Char('\\'))) rest.chop(1);

    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString hostPort = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);

    // host, host:port, [v6], [v6]:port
    QString host = hostPort;
    QString port;
    if (hostPort.startsWith(QLatin1Char('['))) {
        // "[::1]:7000" gives host "::1" and port "7000"; "[::1]x" is refused because what follows
        // "]" must start with ":".
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Reject(error, QStringLiteral("The server address of the link is not closed by \"]\"."));
        host = hostPort.mid(1, close - 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return Reject(error, QStringLiteral("The server address of the link is not valid."));
            port = after.mid(1);
        }
    } else {
        // The first colon splits host from port, so an unbracketed "::1" leaves an empty host and
        // is refused as naming no server.
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = hostPort.left(colon);
            port = hostPort.mid(colon + 1);
        }
    }
    // Decoding comes after the split, so "%3A" in a host never acts as a port separator.
    host = Decode(host).toLower();
    if (host.isEmpty()) return Reject(error, QStringLiteral("The link names no server."));
    if (!IsWordSafe(host)) return Reject(error, QStringLiteral("The server name of the link is not valid."));
    result.Host = host;
    // Without a port in the link, Port keeps the struct's 6667.
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok, 10);
        // The first character must be a digit, so a signed port such as "+80" is refused even
        // where toInt would read it.
        if (!ok || number < 1 || number > 65535 || !port.at(0).isDigit())
            return Reject(
                error, QStringLiteral("The port of the link is not a number from 1 to 65535: %1").arg(port));
        result.Port = number;
    }

    {
        // channel[?key] / bot / pack / description (which may hold "/")
        const QStringList parts = path.split(QLatin1Char('/'));
        // value(0) gives an empty channel when the link has no path at all.
        QString channel = parts.value(0);
        const qsizetype question = channel.indexOf(QLatin1Char('?'));
        if (question >= 0) {
            // "%23chan?k" gives Key "k" and, after decoding, Channel "#chan"; only the first "?"
            // splits.
            result.Key = Decode(channel.mid(question + 1));
            channel.truncate(question);
        }
        result.Channel = Decode(channel).toLower();
        if (result.Scheme == LinkScheme::Xdcc) {
            result.Bot = Decode(parts.value(1)).toLower();
            result.Pack = Decode(parts.value(2));
            // Pack "5" becomes "#5"; "#5" is kept as it is.
            if (!result.Pack.isEmpty() && !result.Pack.startsWith(QLatin1Char('#')))
                result.Pack.prepend(QLatin1Char('#'));
            // Parts from the fourth on are joined back with "/", so "…/5/a/b" gives the
            // description "a/b".
            if (parts.size() > 3)
                result.Description = CleanDescription(Decode(parts.mid(3).join(QLatin1Char('/'))));
        }
    }
    // The description is not checked here; CleanDescription has already turned its control
    // characters into blanks.
    for (const QString* word : {&result.Channel, &result.Key, &result.Bot, &result.Pack}) {
        if (!IsWordSafe(*word))
            return Reject(error, QStringLiteral("The link holds blanks or control characters: %1").arg(link));
    }
    // It becomes the argument of "xdcc send".
    if (!result.Pack.isEmpty() && !IsPackNo(result.Pack))
        return Reject(error, QStringLiteral("The pack of the link is not a number: %1").arg(result.Pack));
    return result;
}

bool IsClipboardLink(const QString& text)
{
    constexpr qsizetype kMaxLinkBytes = 2048;
    const QString line = text.trimmed();
    if (line.isEmpty() || line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) return false;
    // The limit counts UTF-8 bytes, so a link with non-ASCII text reaches it with fewer than 2048
    // characters.
    if (line.toUtf8().size() > kMaxLinkBytes) return false;
    return line.startsWith(QLatin1String("irc://")) || line.startsWith(QLatin1String("xdcc://"));
}

} // namespace quillon
