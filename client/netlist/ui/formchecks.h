#pragma once

#include <QString>

class QLineEdit;

namespace quillon {

// Shared by the network, server and channel dialogs.

// A character below 32 (CR, LF, NUL, tabs, IRC colour codes): texts of the
// network list end up in IRC lines, where these break or style the line.
bool HasControlCharacter(const QString& text);
// Keeps what the user types in lower case, as network names, hosts and
// channel names are stored; the cursor stays where it was.
void ForceLowerCase(QLineEdit& edit);

} // namespace quillon
