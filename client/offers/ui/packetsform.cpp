/*
 * Hosts the packet list panel in an MDI sub-window whose close requests are always refused.
 */
#include "offers/ui/packetsform.h"

#include "common/ui/icons.h"
#include "offers/ui/packetlistpanel.h"

#include <QCloseEvent>

namespace quillon {

Tpacketsform::Tpacketsform(PacketListPanel* panel, QWidget* parent) : QMdiSubWindow(parent), m_panel(panel)
{
    setObjectName(QStringLiteral("packetsform"));
    setWindowTitle(QStringLiteral("Packet list"));
    setWindowIcon(Icon(IconId::Program));
    setWidget(panel);
}

void Tpacketsform::closeEvent(QCloseEvent* event)
{
    // Ignoring the event vetoes the close, so the window and its panel stay.
    event->ignore();
}

} // namespace quillon
