#pragma once

#include <QString>
#include <optional>

namespace quillon {

enum class LinkScheme : quint8 { Irc, Xdcc };

// A link from a web page or the clipboard:
//   irc://host[:port][/channel[?key]]
//   xdcc://host[:port]/channel[?key]/bot/pack[/description]
// Parts the link leaves out are empty. Host, channel and bot are lower case.
struct XdccLink
{
    LinkScheme Scheme = LinkScheme::Irc;
    QString Host;
    int Port = 6667;
    // As written (e.g. "chan" or "#chan"): the caller adds "#" where needed.
    QString Channel;
    QString Key;
    QString Bot;
    // With a leading "#" (added when the link has none).
    QString Pack;
    // Keeps its case; may contain "/".
    QString Description;
};

// Reads an irc:// or xdcc:// link; only the lower-case prefixes count.
// Surrounding blanks and one trailing "/" or "\" are ignored. Web pages
// percent-encode links (a channel often as "%23chan"), so every part is
// decoded after the link is split. Nothing comes back for another scheme, a
// link without a host, a port that is not 1 to 65535, or a host, channel,
// key, bot or pack holding blanks or control characters (they would end up
// in IRC commands); error then says why.
std::optional<XdccLink> ParseLink(const QString& text, QString* error = nullptr);

// Whether copied text is a link worth opening: one line of at most 2 KiB
// that begins with "irc://" or "xdcc://" (blanks around it aside).
bool IsClipboardLink(const QString& text);

} // namespace quillon
