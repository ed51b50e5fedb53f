#pragma once

namespace quillon::veldtan {

class GetChannelsPage;
class VeldtanWindow;

// Puts the "get channels" page into the window's tab and joins them: the
// page's "add all links" adds to the window's list (after the network page's
// unsaved edits are settled) and follows the open file's mode, and is off
// while no file is open or a tool runs.
void AttachGetChannelsPage(VeldtanWindow& window, GetChannelsPage* page);

} // namespace quillon::veldtan
