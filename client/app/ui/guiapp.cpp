#include "app/ui/guiapp.h"

#include "app/commandline.h"
#include "app/engine.h"
#include "app/singleinstance.h"
#include "app/ui/mainwindow.h"
#include "app/ui/messageboxprompt.h"

#include <QApplication>
#include <QDir>

namespace quillon {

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
    Tmainform window(engine);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &engine, &Engine::OpenHandedOver);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    if (!engine.Start())
        return 1;
    window.setWindowTitle(engine.Caption());
    window.show();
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
