/*
 * Builds the one-display window in one of two forms. The network form holds its network weakly.
 * The dedicated form has no network, and its viewport gets an event filter that turns wheel turns
 * into page scrolls. Both constructors share Build, which lays out the MessageView and makes it
 * the focus proxy.
 */
#include "irc/ui/tmessageform.h"

#include "irc/txircnetwork.h"
#include "irc/ui/messageview.h"

#include <QVBoxLayout>
#include <QWheelEvent>

namespace quillon {

Tmessageform::Tmessageform(const std::shared_ptr<TxIrcNetwork>& network, QWidget* parent)
    : QWidget(parent), m_network(network), m_dedicated(false)
{
    setObjectName(QStringLiteral("networkMessages"));
    setWindowTitle(network->Name);
    Build();
}

Tmessageform::Tmessageform(QWidget* parent) : QWidget(parent), m_dedicated(true)
{
    setObjectName(QStringLiteral("privateMessages"));
    setWindowTitle(QStringLiteral("Private messages"));
    Build();
    // The filter sits on the viewport because wheel events reach a scroll area there.
    m_display->viewport()->installEventFilter(this);
}

void Tmessageform::Build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_display = new MessageView(this);
    m_display->setObjectName(QStringLiteral("messagesDisplay"));
    layout->addWidget(m_display);
    setFocusProxy(m_display);
}

bool Tmessageform::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // One wheel notch is 120: 240 gives two PageUps, and -360 gives three PageDowns. A delta
        // under 120 gives no step. At most ten pages move per event.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        for (int i = 0; i < std::abs(steps) && i < 10; ++i)
            steps > 0 ? m_display->PageUp() : m_display->PageDown();
        // Consuming the event stops the view's own line-by-line scroll from also running.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillon
