#pragma once

#include <QMdiSubWindow>
#include <functional>

namespace quillon {

class PacketListPanel;

// The search results window: the packs the last search found, a second view
// built like the packet list. It exists while there are results or the user
// keeps it open; closing it runs the closed hook (which ends the search's
// auto-refresh and drops the results) and deletes it.
class Tresultsform : public QMdiSubWindow
{
    Q_OBJECT

public:
    explicit Tresultsform(PacketListPanel* panel, QWidget* parent = nullptr);

    PacketListPanel& Panel() { return *m_panel; }
    void SetClosedHook(std::function<void()> closed) { m_closed = std::move(closed); }
    // "Search results (N matches)", "(1 match)".
    void ShowCount(int count);
    static QString Caption(int count);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PacketListPanel* m_panel;
    std::function<void()> m_closed;
};

} // namespace quillon
