#pragma once

#include <QMdiSubWindow>

namespace quillon {

class PacketListPanel;

// The packet list window: every pack of the offers database. It lives as
// long as the main window; the user cannot close it.
class Tpacketsform : public QMdiSubWindow
{
    Q_OBJECT

public:
    explicit Tpacketsform(PacketListPanel* panel, QWidget* parent = nullptr);

    PacketListPanel& Panel() { return *m_panel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PacketListPanel* m_panel;
};

} // namespace quillon
