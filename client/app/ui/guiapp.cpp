#include "app/ui/guiapp.h"

#include "app/commandline.h"
#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "app/systempower.h"
#include "app/ui/messageboxprompt.h"
#include "common/ui/icons.h"

#include <QApplication>

namespace quillon {

namespace {

// "quillonws": 0 maximized, 1 minimized, 2 normal.
void ShowAsStored(QWidget& window, int state)
{
    switch (state) {
    case 1: window.showMinimized(); break;
    case 2: window.showNormal(); break;
    default: window.showMaximized(); break;
    }
}

} // namespace

int RunGui(int& argc, char** argv, const CommandLine& commandLine)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));

    MessageBoxPrompt prompt;
    Engine engine(DataHome::Resolve(commandLine.home), prompt);
    if (!engine.Start())
        return 1;
    app.setWindowIcon(Icon(IconId::Program));
    // Closing the last window ends the run only through the close query.
    app.setQuitOnLastWindowClosed(false);
    const auto power = MakeLoginManagerPower();
    Tmainform window(engine, prompt);
    window.SetSystemPower(power.get());
    window.setWindowTitle(engine.Caption());
    ShowAsStored(window, engine.CurrentSettings().quillonws);
    const int code = QApplication::exec();
    engine.Shutdown();
    return code;
}

} // namespace quillon
