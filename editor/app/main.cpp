// veldtan: the network list editor. Its windows are not built yet; the
// headless command line does the editor's work for scripts.

#include "headlesscommand.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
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
        err << "veldtan: only the command line is available in this build; see veldtan --help\n";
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
