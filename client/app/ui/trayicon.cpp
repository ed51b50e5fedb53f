/*
 * Wraps the main window in a notification-area icon whose context menu holds a toggle item
 * followed by the caller's two actions. The toggle, a double click and a plain click all go
 * through ToggleWindow. The toggle's text is refreshed after each toggle and each time the menu
 * opens, so it matches the window even when the window was minimized some other way.
 */
#include "app/ui/trayicon.h"

#include "common/ui/icons.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quillon {

TrayIcon::TrayIcon(QMainWindow& window, QAction* manuallyAdd, QAction* exit, QObject* parent)
    : QObject(parent), m_window(window), m_icon(new QSystemTrayIcon(Icon(IconId::Program), this)),
      m_menu(new QMenu(&window))
{
    m_icon->setToolTip(QStringLiteral("Quillon"));
    m_toggle = m_menu->addAction(QStringLiteral("Minimize Quillon"), this, &TrayIcon::ToggleWindow);
    m_menu->addAction(manuallyAdd);
    m_menu->addSeparator();
    m_menu->addAction(exit);
    // Refreshes the text on each opening, since the window may have been minimized or restored
    // through its own title bar since the last toggle.
    connect(m_menu, &QMenu::aboutToShow, this, &TrayIcon::UpdateToggleText);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            ToggleWindow();
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::Show()
{
    if (Available())
        m_icon->show();
}

bool TrayIcon::WindowShowing() const
{
    // A window that is visible but minimized counts as not showing, so a click brings it back
    // rather than minimizing it again.
    return m_window.isVisible() && !m_window.isMinimized();
}

void TrayIcon::ToggleWindow()
{
    if (WindowShowing()) {
        m_window.showMinimized();
    } else {
        // Clears only the minimized flag and keeps any maximized or full-screen state. Without
        // this, show() on a minimized window would leave it minimized.
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }
    UpdateToggleText();
}

void TrayIcon::UpdateToggleText()
{
    m_toggle->setText(WindowShowing() ? QStringLiteral("Minimize Quillon") : QStringLiteral("Show Quillon"));
}

} // namespace quillon
