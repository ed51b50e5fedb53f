#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;

namespace quillon {

// The icon in the notification area, hint "Quillon". A double click or the
// first menu item minimizes the main window when it shows and brings it back
// otherwise; the menu also has "Manually add" and "Exit".
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(QMainWindow& window, QAction* manuallyAdd, QAction* exit, QObject* parent = nullptr);
    ~TrayIcon() override;

    // False when the desktop has no notification area: minimizing must then
    // never hide the window.
    static bool Available();
    void Show();
    QMenu* Menu() const { return m_menu; }
    QAction* ToggleAction() const { return m_toggle; }
    void ToggleWindow();
    // The first item's text follows whether the window shows.
    void UpdateToggleText();

private:
    bool WindowShowing() const;

    QMainWindow& m_window;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_toggle = nullptr;
};

} // namespace quillon
