#pragma once

#include <QString>

namespace quillon {

// Whether a text can be sent as our nick: 1 to 30 characters, letters
// (a-z, A-Z), digits, "-" and the specials []\`_^{|}, not starting with a
// digit or "-" (RFC 2812's nickname rule, with the length modern servers allow).
bool IsValidIrcNick(const QString& nick);

} // namespace quillon
