// veldtan: the network list editor. Without --headless it opens its window
// (and the file given, if any); with it the command line does the editor's
// work for scripts.

#include "headlesscommand.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef VELDTAN_WITH_WINDOW
#include "ui/getchannelsattach.h"
#include "ui/getchannelspage.h"
#include "ui/veldtanwindow.h"
#include "web/channelcollector.h"

#include <QApplication>
#include <QSettings>
#endif

namespace {

#ifdef VELDTAN_WITH_WINDOW
// The window takes a file to open and nothing else: an option of the command
// line without --headless is a mistake the command line explains.
bool WantsWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0) return false;
    return true;
}
#endif

int RunCommandLine(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veldtan"));
    using quillon::veldtan::HeadlessCommand;
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        out << HeadlessCommand::HelpText();
        return HeadlessCommand::Success;
    }
    if (!arguments.contains(QLatin1String("--headless"))) {
        err << "veldtan: command line options need --headless; see veldtan --help\n";
        return HeadlessCommand::UsageError;
    }
    QString error;
    const auto parsed = HeadlessCommand::Parse(arguments, &error);
    if (!parsed) {
        err << "veldtan: " << error << "\n\n" << HeadlessCommand::HelpText();
        return HeadlessCommand::UsageError;
    }
    return HeadlessCommand::Run(*parsed, err);
}

} // namespace

int main(int argc, char** argv)
{
#ifdef VELDTAN_WITH_WINDOW
    if (WantsWindow(argc, argv)) {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("veldtan"));
        using namespace quillon::veldtan;
        // The services' root addresses are settings of the editor's own.
        WebServiceRoots roots;
        QSettings settings;
        roots.Load(settings);
        ChannelCollector collector(roots);
        auto window = std::make_unique<VeldtanWindow>();
        AttachGetChannelsPage(*window, new GetChannelsPage(collector));
        window->show();
        const QStringList arguments = app.arguments().mid(1);
        if (!arguments.isEmpty() && !arguments.first().startsWith(u'-')) window->OpenFile(arguments.first(), false);
        return app.exec();
    }
#endif
    return RunCommandLine(argc, argv);
}
