#pragma once

#include <QString>

namespace quillon {

// What a name read from a list file (packet list, queue file) must look like
// before it goes into the networks or the offers database: every one of them
// ends up in an IRC command line, and a CR, LF or NUL there would let a file
// send commands of its own; blanks and commas would split a parameter.

// A CR, LF or NUL anywhere.
bool HasLineBreaker(const QString& text);
// A word that goes into a command line as a parameter: a key, a nick.
bool IsIrcWord(const QString& text);
// A server's host name or address (an IPv6 address may start with ':').
bool IsHostName(const QString& text);
bool IsChannelName(const QString& text);
bool IsNick(const QString& text);
// "#" and up to nine digits: it becomes the argument of "xdcc send".
bool IsPackNo(const QString& text);
// For texts that are only shown: control characters become blanks.
QString Displayable(QString text);

} // namespace quillon
