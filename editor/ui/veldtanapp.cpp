/*
 * Starts the editor. It creates the application, loads the web service roots from the settings,
 * and builds a channel collector from them. It attaches a get-channels page using that collector,
 * shows the window, and opens the first command-line argument as a file unless that argument
 * starts with '-'. It returns the event loop's exit code.
 */
#include "ui/veldtanapp.h"

#include "ui/getchannelsattach.h"
#include "ui/getchannelspage.h"
#include "ui/veldtanwindow.h"
#include "web/channelcollector.h"

#include <QApplication>
#include <QSettings>
#include <memory>

namespace quillon::veldtan {

int RunVeldtanWindow(int& argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veldtan"));
    // The services' root addresses are settings of the editor's own.
    WebServiceRoots roots;
    QSettings settings;
    roots.Load(settings);
    ChannelCollector collector(roots);
    auto window = std::make_unique<VeldtanWindow>();
    AttachGetChannelsPage(*window, new GetChannelsPage(collector));
    window->show();
    // mid(1) drops the program name; only the first remaining argument is looked at.
    const QStringList arguments = app.arguments().mid(1);
    if (!arguments.isEmpty() && !arguments.first().startsWith(u'-')) window->OpenFile(arguments.first(), false);
    return app.exec();
}

} // namespace quillon::veldtan
