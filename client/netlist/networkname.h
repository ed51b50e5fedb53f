#pragma once

#include <QString>

namespace quillon {

// The network name a server's host stands for: the label before its last
// dot ("irc.NAME.TLD" and "NAME.TLD" give NAME); a host without a dot, or
// whose label is empty, names itself. The client's old INI conversion and the
// network list editor's naming tools share it, so both name a host alike.
QString NetworkNameOfHost(const QString& host);

} // namespace quillon
