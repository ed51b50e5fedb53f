/*
 * Counts nested holds and keeps one running flag; Release stops at zero, and BeginAction refuses
 * while an action runs.
 */
#include "netlist/actionsbracket.h"

namespace quillon {

void ActionsBracket::Hold()
{
    ++m_holds;
}

void ActionsBracket::Release()
{
    if (m_holds > 0) --m_holds;
}

bool ActionsBracket::BeginAction()
{
    if (m_running) return false;
    m_running = true;
    return true;
}

void ActionsBracket::EndAction()
{
    m_running = false;
}

} // namespace quillon
