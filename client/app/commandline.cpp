#include "app/commandline.h"

namespace quillon {

CommandLine CommandLine::Parse(const QStringList& arguments)
{
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--headless")) {
            line.headless = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            line.help = true;
        } else if (arg == QLatin1String("--version")) {
            line.version = true;
        } else if (arg == QLatin1String("--home")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--home needs a folder");
                return line;
            }
            line.home = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--home="))) {
            line.home = arg.mid(7);
        } else if (arg == QLatin1String("--export-packs")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--export-packs needs a file");
                return line;
            }
            line.exportPacks = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--export-packs="))) {
            line.exportPacks = arg.mid(15);
        } else if (arg == QLatin1String("--get")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--get needs an xdcc:// link");
                return line;
            }
            line.get << arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--get="))) {
            line.get << arg.mid(6);
        } else if (arg.startsWith(QLatin1String("--"))) {
            line.error = QStringLiteral("unknown option %1").arg(arg);
            return line;
        } else {
            line.positional.append(arg);
        }
    }
    if (!line.error.isEmpty() || line.help || line.version)
        return line;
    if (arguments.contains(QLatin1String("--home")) && line.home.isEmpty())
        line.error = QStringLiteral("--home needs a folder");
    if (!line.exportPacks.isEmpty() && !line.headless)
        line.error = QStringLiteral("--export-packs works with --headless only");
    if (!line.get.isEmpty() && !line.headless)
        line.error = QStringLiteral("--get works with --headless only");
    return line;
}

QString CommandLine::HelpText()
{
    return QStringLiteral(
        "Usage: quillon [options] [queue file]\n"
        "Downloads files offered by XDCC bots on IRC.\n"
        "\n"
        "Options:\n"
        "  --headless     run without windows; the message log goes to standard output\n"
        "  --home DIR     keep settings, logs, queue back-ups and downloads in DIR\n"
        "                 (default: $QUILLON_HOME, else $XDG_DATA_HOME/quillon)\n"
        "  --export-packs FILE\n"
        "                 with --headless: when the program ends, write every known pack\n"
        "                 to FILE as TAB-separated text (the packet list's visible columns)\n"
        "  --get LINK     with --headless: fetch the pack of an xdcc:// link\n"
        "                 (xdcc://host[:port]/channel/bot/pack), printing its progress\n"
        "                 every second; exits 0 when every pack given is complete,\n"
        "                 1 with the request's last message otherwise. May be repeated.\n"
        "  --version      print the version and exit\n"
        "  --help         print this help and exit\n");
}

QString CommandLine::VersionText()
{
    return QStringLiteral("quillon " QUILLON_VERSION_TEXT "\n");
}

} // namespace quillon
