#pragma once

#include "core/userprompt.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace quillon {

// Shared by the network, server and channel dialogs.

// Says why a field was refused and puts the cursor back into it.
void RefuseField(UserPrompt& prompt, QWidget& field, const QString& text);
// Keeps what the user types in lower case, as network names, hosts and
// channel names are stored; the cursor stays where it was.
void ForceLowerCase(QLineEdit& edit);

} // namespace quillon
