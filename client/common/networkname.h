#pragma once

#include <QString>

namespace quillon {

// The network name a server's host stands for: the label before its last
// dot ("irc.NAME.TLD" and "NAME.TLD" give NAME; a dot at the very end is
// ignored). A host without a dot, an IP address, or one whose label is empty
// names itself. The old INI conversion, the links and the network list
// editor's naming tools share it, so a host is always named alike and a link
// finds the network an earlier link added.
QString NetworkNameOfHost(const QString& host);

} // namespace quillon
