/*
 * Wires the get-channels page into the main window. The page's mode texts and its add-links button
 * follow the window's file state whenever it changes, and the page's add-links request is checked
 * again before the window's database is touched.
 */
#include "ui/getchannelsattach.h"

#include "tools/bulktools.h"
#include "ui/getchannelspage.h"
#include "ui/veldtanwindow.h"

namespace quillon::veldtan {

void AttachGetChannelsPage(VeldtanWindow& window, GetChannelsPage* page)
{
    window.SetGetChannelsPage(page);
    const auto follow = [&window, page] {
        page->SetBottlerMode(window.Files().CurrentMode() == ServerFiles::Mode::Bottler);
        page->SetAddLinksEnabled((window.Files().CurrentMode() != ServerFiles::Mode::None) && !window.ToolRunning());
    };
    follow();
    QObject::connect(&window, &VeldtanWindow::fileStateChanged, page, follow);
    QObject::connect(page, &GetChannelsPage::AddLinksToDatabase, &window, [&window](const QStringList& links) {
        // The state is checked again when the signal arrives, and the network page's unsaved edits
        // must be settled first; the window hears of a change only when at least one link was
        // added.
        if (links.isEmpty() || !(window.Files().CurrentMode() != ServerFiles::Mode::None) || window.ToolRunning()) return;
        if (!window.ResolvePageEdits()) return;
        if (AddLinks(window.Database(), links) > 0) window.DatabaseChangedByTool();
    });
}

} // namespace quillon::veldtan
