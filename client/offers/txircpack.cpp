/*
 * Reports whether a pack is still in the database by reading its Freed flag.
 */
#include "offers/txircpack.h"

namespace quillon {

bool TXiRCPack::Alive() const
{
    return !Freed.load(std::memory_order_relaxed);
}

} // namespace quillon
