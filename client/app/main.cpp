#include "app/commandline.h"
#include "app/consoleprompt.h"
#include "app/engine.h"
#include "app/headlessrunner.h"
#include "app/singleinstance.h"
#include "app/ui/guiapp.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

// Parses the arguments and answers help, version and parse errors at once. Any other start goes to
// the window unless it is headless. A headless start first claims the data home through
// SingleInstance, which may end the process after handing the texts to the instance that already
// holds the home. Only after that claim are the engine and the runner built, and the runner then
// runs the event loop.
int main(int argc, char** argv)
{
    using namespace quillon;

    QStringList arguments;
    // Every argument, the program name included, is decoded with the local 8-bit encoding.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine = CommandLine::Parse(arguments);

    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "quillon: %s\n%s", qPrintable(commandLine.error),
                     qPrintable(CommandLine::HelpText()));
        // A parse error prints the reason and the help to standard error and exits with 2.
        return 2;
    }
    if (commandLine.help) {
        std::fputs(qPrintable(CommandLine::HelpText()), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::fputs(qPrintable(CommandLine::VersionText()), stdout);
        return 0;
    }
    if (!commandLine.headless) return RunGui(argc, argv, commandLine);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    ConsolePrompt prompt;
    const DataHome home = DataHome::Resolve(commandLine.home);
    // Before the engine opens any file of the home. The packet list export
    // and import need a run of their own, so they are never handed over.
    SingleInstance instance(home.Root());
    // A value means this start is over, either handed over (0) or refused (1); no value means this
    // process now owns the home.
    if (const auto code =
            instance.TakeHome(commandLine.HandOverTexts(home, QDir::currentPath()), prompt,
                              commandLine.exportPacks.isEmpty() && commandLine.importPacks.isEmpty()))
        return *code;
    Engine engine(home, prompt);
    HeadlessRunner runner(engine);
    runner.SetExportPacksPath(commandLine.exportPacks);
    runner.SetImportPacksPath(commandLine.importPacks);
    runner.SetGetLinks(commandLine.get);
    runner.SetLinks(commandLine.links);
    runner.SetQueueFile(commandLine.QueueFile(home, QDir::currentPath()));
    runner.SetSingleInstance(&instance);
    return runner.Run();
}
