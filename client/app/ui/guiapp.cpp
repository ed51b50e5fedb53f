#include "app/ui/guiapp.h"

#include "app/commandline.h"
#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "app/ui/messageboxprompt.h"

#include <QApplication>

namespace quillon {

int RunGui(int& argc, char** argv, const CommandLine& commandLine)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));

    MessageBoxPrompt prompt;
    Engine engine(DataHome::Resolve(commandLine.home), prompt);
    Tmainform window(engine);
    if (!engine.Start())
        return 1;
    window.setWindowTitle(engine.Caption());
    window.show();
    const int code = QApplication::exec();
    engine.Shutdown();
    return code;
}

} // namespace quillon
