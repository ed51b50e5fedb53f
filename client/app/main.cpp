#include "app/commandline.h"
#include "app/consoleprompt.h"
#include "app/engine.h"
#include "app/headlessrunner.h"
#include "app/ui/guiapp.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace quillon;

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine = CommandLine::Parse(arguments);

    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "quillon: %s\n%s", qPrintable(commandLine.error),
                     qPrintable(CommandLine::HelpText()));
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
    if (!commandLine.headless)
        return RunGui(argc, argv, commandLine);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    ConsolePrompt prompt;
    Engine engine(DataHome::Resolve(commandLine.home), prompt);
    HeadlessRunner runner(engine);
    runner.SetExportPacksPath(commandLine.exportPacks);
    runner.SetGetLinks(commandLine.get);
    return runner.Run();
}
