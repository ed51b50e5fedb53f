#pragma once

namespace quillon::veldtan {

// The editor with its window: the application, the window with its three
// pages, the file named first on the command line opened. Returns the exit code.
int RunVeldtanWindow(int& argc, char** argv);

} // namespace quillon::veldtan
