#pragma once

#include "offers/packetlistmodel.h"
#include "offers/packetlistview.h"

#include <functional>
#include <memory>

namespace quillon {

// The packet list as the offers database sees it: links and imports append
// their rows at once, and a removal sweeps the freed packs out of both lists.
class PacketListViews : public PacketListView
{
public:
    explicit PacketListViews(std::function<void()> removed) : m_removed(std::move(removed)) {}
    void SetModels(PacketListModel* packets, PacketListModel* results)
    {
        m_packets = packets;
        m_results = results;
    }
    void AppendRow(const std::shared_ptr<TXiRCPack>& pack) override
    {
        if (m_packets) m_packets->AppendRow(pack);
    }
    void RemoveFreedRows() override
    {
        if (m_packets) m_packets->RemoveFreedRows();
        if (m_results) m_results->RemoveFreedRows();
        if (m_removed) m_removed();
    }

private:
    PacketListModel* m_packets = nullptr;
    PacketListModel* m_results = nullptr;
    std::function<void()> m_removed;
};

} // namespace quillon
