/*
 * Runs the window face from the parsed command line to an exit code. The data home is claimed
 * first, so a later start hands its links and queue file to the running one and leaves before
 * opening any file. The holder then shows an optional splash, starts the engine, builds the main
 * window and connects handed-over texts and activation requests to them. Only after all that does
 * it let SingleInstance emit the messages it holds. When the event loop ends, the engine is shut
 * down while the window still exists.
 */
#include "app/ui/guiapp.h"

#include "app/commandline.h"
#include "app/engine.h"
#include "app/singleinstance.h"
#include "app/ui/mainwindow.h"
#include "app/systempower.h"
#include "app/urlschemes.h"
#include "common/trace.h"
#include "app/ui/messageboxprompt.h"
#include "common/ui/icons.h"

#include "core/inifile.h"

#include <QApplication>
#include <QPainter>
#include <QSplashScreen>

#include <memory>
#include <QDir>

namespace quillon {

namespace {

// "quillonws": 0 maximized, 1 minimized, 2 normal.
void ShowAsStored(QWidget& window, int state)
{
    // Any stored value other than 1 or 2, including values out of range, shows the window
    // maximized.
    switch (state) {
    case 1: window.showMinimized(); break;
    case 2: window.showNormal(); break;
    default: window.showMaximized(); break;
    }
}

// "splashscreenenabled", read before the engine reads the rest: the splash
// shows while the settings, the network list and the rest load.
bool SplashWanted(const DataHome& home)
{
    IniFile ini;
    // A missing or unreadable settings file shows the splash, the same as the default "1".
    if (!ini.Load(home.SettingsPath()))
        return true;
    const QString value = ini.ReadString(QStringLiteral("settings"), QStringLiteral("splashscreenenabled"), QStringLiteral("1"));
    // Only "0" or "false" in any case turns the splash off. For example "FALSE" hides it, but "no"
    // keeps it.
    return value != QLatin1String("0") && value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

std::unique_ptr<QSplashScreen> ShowSplash()
{
    QPixmap picture(360, 200);
    picture.fill(QColor(28, 128, 227));
    {
        QPainter painter(&picture);
        Icon(IconId::Program).paint(&painter, QRect(24, 52, 96, 96));
        QFont font = painter.font();
        font.setPointSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(136, 60, 220, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillon"));
        font.setPointSize(10);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRect(136, 100, 220, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Loading..."));
    }
    auto splash = std::make_unique<QSplashScreen>(picture);
    splash->setWindowTitle(QStringLiteral("Loading..."));
    splash->show();
    // One pass of the event loop, so the splash is painted before the engine starts its blocking
    // load.
    QCoreApplication::processEvents();
    return splash;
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
    // Sets what the reply tells later starts: this holder has a window it will bring forward, so
    // their handed-over texts are not announced again.
    instance.SetHasWindow(true);
    // A value means this process does not hold the home (texts handed over, home held, or the
    // claim failed). The exit code is returned before anything in the home is opened.
    if (const auto code = instance.TakeHome(commandLine.HandOverTexts(home, QDir::currentPath()), prompt))
        return *code;
    std::unique_ptr<QSplashScreen> splash;
    if (SplashWanted(home))
        splash = ShowSplash();
    Engine engine(home, prompt);
    // Connected before StartDelivering. Until that call SingleInstance keeps incoming texts, so
    // texts that arrive while the engine and window start up are not lost.
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &engine, &Engine::OpenHandedOver);
    // A failed engine start ends the run with exit code 1.
    if (!engine.Start())
        return 1;
    if (engine.CurrentSettings().autoassociate) {
        // The desktop works without it: a failure is only traced.
        QString error;
        if (!UrlSchemes::Register(QCoreApplication::applicationFilePath(), &app, &error))
            Trace(QStringLiteral("[UrlSchemes.Register] -> ") + error);
    }
    app.setWindowIcon(Icon(IconId::Program));
    // Closing the last window ends the run only through the close query.
    app.setQuitOnLastWindowClosed(false);
    // Declared before the window, so it is destroyed after it. The window only keeps the raw
    // pointer given by SetSystemPower.
    const auto power = MakeLoginManagerPower();
    Tmainform window(engine, prompt);
    window.SetSystemPower(power.get());
    window.setWindowTitle(engine.Caption());
    window.SetStartQueueFile(commandLine.QueueFile(home, QDir::currentPath()));
    // Clears only the minimized bit, so a window that was maximized comes back maximized, then
    // raises it and gives it focus.
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    ShowAsStored(window, engine.CurrentSettings().quillonws);
    // finish keeps the splash up until the window is shown, then closes it.
    if (splash)
        splash->finish(&window);
    // Links given to this start are opened once the window exists to show their progress.
    for (const QString& link : commandLine.links)
        engine.OpenLink(link);
    // A failure to listen does not stop the run. It is reported in the message view so the user
    // knows later starts cannot pass links on.
    if (!instance.ServerError().isEmpty())
        engine.ShowMessage(QStringLiteral("*** Later starts can't hand links over (%1)").arg(instance.ServerError()));
    // From here on, texts from later starts are emitted, the held ones first, now that both engine
    // and window are connected.
    instance.StartDelivering();
    const int code = QApplication::exec();
    // Runs after the event loop returns but before the window, engine and instance go out of scope
    // in reverse order of declaration.
    engine.Shutdown();
    return code;
}

} // namespace quillon
