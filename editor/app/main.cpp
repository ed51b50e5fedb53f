// veldtan: the network list editor. Without --headless it opens its window
// (and the file given, if any); with it the command line does the editor's
// work for scripts.

#include "headlesscommand.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>

#ifdef VELDTAN_WITH_WINDOW
#include "ui/veldtanapp.h"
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
    if (WantsWindow(argc, argv)) return quillon::veldtan::RunVeldtanWindow(argc, argv);
#endif
    return RunCommandLine(argc, argv);
}
