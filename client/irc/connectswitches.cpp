/*
 * The setters store the switch and emit changed, even when the value stays the same.
 */
#include "irc/connectswitches.h"

namespace quillon {

void ConnectSwitches::SetAutoConnect(bool on)
{
    m_autoConnect = on;
    emit changed();
}

void ConnectSwitches::SetAutoJoin(bool on)
{
    m_autoJoin = on;
    emit changed();
}

} // namespace quillon
