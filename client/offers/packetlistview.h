#pragma once

#include <memory>

namespace quillon {

struct TXiRCPack;

// The packet list window as the offers database sees it: packs named by
// links, chat windows, queue files and imports get their row at once instead
// of through the GUI job queue, and rows of packs that left the database go
// in one sweep after each removal. The window hands its object to
// TxIrcOffers::SetPacketListView when it is created; without one (headless)
// nothing is shown. Main thread.
class PacketListView
{
public:
    virtual ~PacketListView() = default;

    // Appends a row for the pack at the end of the list.
    virtual void AppendRow(const std::shared_ptr<TXiRCPack>& pack) = 0;
    // Drops the rows whose pack is no longer alive.
    virtual void RemoveFreedRows() = 0;
};

} // namespace quillon
