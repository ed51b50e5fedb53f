#pragma once

#include <QString>

namespace quillon {

// What a name read from a list file (packet list, queue file) must look like
// before it goes into the networks or the offers database: every one of them
// ends up in an IRC command line, and a CR, LF or NUL there would let a file
// send commands of its own; blanks and commas would split a parameter.

// A CR, LF or NUL anywhere.
bool HasLineBreaker(const QString& text);
// Codes below 32, DEL, the other control codes and the line and paragraph
// separators: nothing a name or host typed by the user may hold.
bool IsControlCharacter(QChar c);
// What the user may write into the network list: a network name or NickServ
// field without control characters (blanks are fine); a host, channel name or
// key, which become single parameters, without blanks and commas either.
bool IsSafeText(const QString& text);
bool IsSafeWord(const QString& text);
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
