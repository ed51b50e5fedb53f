/*
 * Hosts a results panel in an MDI sub-window that deletes itself when closed, shows the match
 * count in its title, and runs a hook once a close is accepted.
 */
#include "offers/ui/resultsform.h"

#include "common/ui/icons.h"
#include "offers/ui/packetlistpanel.h"

#include <QCloseEvent>

namespace quillon {

Tresultsform::Tresultsform(PacketListPanel* panel, QWidget* parent) : QMdiSubWindow(parent), m_panel(panel)
{
    setObjectName(QStringLiteral("resultsform"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(Icon(IconId::Program));
    setWidget(panel);
    ShowCount(0);
}

QString Tresultsform::Caption(int count)
{
    return count == 1 ? QStringLiteral("Search results (1 match)")
                      : QStringLiteral("Search results (%1 matches)").arg(count);
}

void Tresultsform::ShowCount(int count)
{
    setWindowTitle(Caption(count));
}

void Tresultsform::closeEvent(QCloseEvent* event)
{
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    // Clearing the hook before calling it means it runs at most once.
    if (auto closed = std::exchange(m_closed, nullptr)) closed();
}

} // namespace quillon
