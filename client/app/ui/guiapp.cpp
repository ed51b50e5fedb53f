#include "app/ui/guiapp.h"

#include "app/commandline.h"
#include "app/engine.h"
#include "app/singleinstance.h"
#include "app/ui/mainwindow.h"
#include "app/systempower.h"
#include "app/ui/messageboxprompt.h"
#include "common/ui/icons.h"

#include <QApplication>
#include <QDir>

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
    const DataHome home = DataHome::Resolve(commandLine.home);
    // Before the engine opens any file of the home.
    SingleInstance instance(home.Root());
    instance.SetHasWindow(true);
    if (const auto code = instance.TakeHome(commandLine.HandOverTexts(home, QDir::currentPath()), prompt))
        return *code;
    Engine engine(home, prompt);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &engine, &Engine::OpenHandedOver);
    if (!engine.Start())
        return 1;
    app.setWindowIcon(Icon(IconId::Program));
    // Closing the last window ends the run only through the close query.
    app.setQuitOnLastWindowClosed(false);
    const auto power = MakeLoginManagerPower();
    Tmainform window(engine, prompt);
    window.SetSystemPower(power.get());
    window.setWindowTitle(engine.Caption());
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    ShowAsStored(window, engine.CurrentSettings().quillonws);
    for (const QString& link : commandLine.links)
        engine.OpenLink(link);
    if (!instance.ServerError().isEmpty())
        engine.ShowMessage(QStringLiteral("*** Later starts can't hand links over (%1)").arg(instance.ServerError()));
    instance.StartDelivering();
    const int code = QApplication::exec();
    engine.Shutdown();
    return code;
}

} // namespace quillon
