#pragma once

namespace quillon {

struct CommandLine;

// Runs the window face of the client: creates the application, the engine
// and the main window, and returns the exit code. Kept behind this plain
// function so main() stays free of widget headers.
int RunGui(int& argc, char** argv, const CommandLine& commandLine);

} // namespace quillon
