/*
 * Turns the program's argument list into a CommandLine, and from it works out what a later start
 * hands to a running instance. Parse walks the arguments once and stops at the first one it cannot
 * use, then checks which options need --headless. QueueFilePath and QueueFile turn the first
 * positional argument into a path, and HandOverTexts joins that path with the links and the --get
 * links. Links are recognised in two ways: a link given alone needs an exact lower-case scheme,
 * while the value of -irchyperlink may use any letter case. HelpText and VersionText return fixed
 * text.
 */
#include "app/commandline.h"

#include "core/datahome.h"

#include <QDir>

namespace quillon {

namespace {

// Only the exact lower-case schemes are links.
bool IsLink(const QString& text)
{
    return text.startsWith(QLatin1String("irc://")) || text.startsWith(QLatin1String("xdcc://"));
}

// What -irchyperlink takes: a link in any letter case. Anything else is
// refused here, so that a handed-over link can never be taken for a queue
// file (those are handed over as absolute paths).
bool IsLinkAnyCase(const QString& text)
{
    return text.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("xdcc://"), Qt::CaseInsensitive);
}

} // namespace

CommandLine CommandLine::Parse(const QStringList& arguments)
{
    CommandLine line;
    // Index 0 is the program's own name and is skipped. An option with a value takes it either as
    // the next argument or after "=": "--home /data" and "--home=/data" both set home to "/data".
    // The "=" forms cut the option's own length: 7 for "--home=", 15 for the two pack options and
    // 6 for "--get=".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--headless")) {
            line.headless = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            line.help = true;
        } else if (arg == QLatin1String("--version")) {
            line.version = true;
        } else if (arg == QLatin1String("--home")) {
            // A value option at the end of the list sets error and returns at once, keeping the
            // fields parsed so far.
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--home needs a folder");
                return line;
            }
            // ++i consumes the value so the loop does not read it again as an argument. The value
            // is taken as given, even one that starts with "--".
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
        } else if (arg == QLatin1String("--import-packs")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--import-packs needs a file");
                return line;
            }
            line.importPacks = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--import-packs="))) {
            line.importPacks = arg.mid(15);
        } else if (arg == QLatin1String("--get")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--get needs an xdcc:// link");
                return line;
            }
            // --get may repeat; each value is appended in order and is not checked here.
            line.get << arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--get="))) {
            line.get << arg.mid(6);
        } else if (arg == QLatin1String("-irchyperlink")) {
            // The value must look like a link in any letter case, so "-irchyperlink /tmp/q.qvl" is
            // refused rather than taken as a link.
            if (i + 1 >= arguments.size() || !IsLinkAnyCase(arguments.at(i + 1))) {
                line.error = QStringLiteral("-irchyperlink needs an irc:// or xdcc:// link");
                return line;
            }
            line.links << arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--"))) {
            line.error = QStringLiteral("unknown option %1").arg(arg);
            return line;
        } else if (IsLink(arg)) {
            line.links << arg;
        } else {
            // Every argument that is neither an option nor a link is kept in order; only the first
            // is later used as the queue file.
            line.positional.append(arg);
        }
    }
    // Help and version skip the --headless checks, so "--export-packs f --help" gives help with no
    // error. Each check below overwrites error, so when several fail the last message is kept; for
    // example, --get's message replaces --export-packs'.
    if (!line.error.isEmpty() || line.help || line.version) return line;
    // Catches "--home" followed by an empty argument, which the loop accepts as its value.
    if (arguments.contains(QLatin1String("--home")) && line.home.isEmpty())
        line.error = QStringLiteral("--home needs a folder");
    if (!line.exportPacks.isEmpty() && !line.headless)
        line.error = QStringLiteral("--export-packs works with --headless only");
    if (!line.importPacks.isEmpty() && !line.headless)
        line.error = QStringLiteral("--import-packs works with --headless only");
    if (!line.get.isEmpty() && !line.headless)
        line.error = QStringLiteral("--get works with --headless only");
    return line;
}

QString CommandLine::QueueFilePath(const QString& argument, const DataHome& home,
                                   const QString& workingFolder)
{
    // Exactly one pair of quotes is removed, and only when both ends carry one: "\"a b.qvl\""
    // becomes "a b.qvl", while a lone quote character stays as it is.
    QString name = argument;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    // Two quotes with nothing between them end up here and give "", the same result as no queue
    // file.
    if (name.isEmpty()) return {};
    // Only "/" marks a folder. "list.qvl" becomes BackupFolder() + "list.qvl" with no separator
    // added, so the folder text must end in one for the result to name a file inside it.
    if (!name.contains(QLatin1Char('/'))) return home.BackupFolder() + name;
    // A relative name resolves against workingFolder and an absolute one stays as it is; cleanPath
    // folds "." and "..". For example, "../q/a.qvl" from "/home/u/work" gives "/home/u/q/a.qvl".
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(name));
}

QString CommandLine::QueueFile(const DataHome& home, const QString& workingFolder) const
{
    // Only the first positional argument counts; the others are ignored here.
    return positional.isEmpty() ? QString() : QueueFilePath(positional.first(), home, workingFolder);
}

QStringList CommandLine::HandOverTexts(const DataHome& home, const QString& workingFolder) const
{
    // Links come first, then --get links, then the queue file, so the receiving instance meets
    // them in that order.
    QStringList texts = links + get;
    const QString queueFile = QueueFile(home, workingFolder);
    if (!queueFile.isEmpty()) texts << queueFile;
    return texts;
}

QString CommandLine::HelpText()
{
    // The help is fixed text; keep it in step with Parse when options change.
    return QStringLiteral("Usage: quillon [options] [queue file] [link...]\n"
                          "Downloads files offered by XDCC bots on IRC.\n"
                          "\n"
                          "Options:\n"
                          "  --headless     run without windows; the message log goes to standard output\n"
                          "  --home DIR     keep settings, logs, queue back-ups and downloads in DIR\n"
                          "                 (default: $QUILLON_HOME, else $XDG_DATA_HOME/quillon)\n"
                          "  --export-packs FILE\n"
                          "                 with --headless: when the program ends, write every known pack\n"
                          "                 to FILE; a name ending in .qvp gets a packet list file that\n"
                          "                 --import-packs and the packet list window load again; .htm or\n"
                          "                 .html an HTML table, .uni UTF-16 text, .rtf a rich-text table,\n"
                          "                 any other name TAB-separated text (the packet list's visible\n"
                          "                 columns)\n"
                          "  --import-packs FILE\n"
                          "                 with --headless: load the packs of a packet list file (.qvp) at\n"
                          "                 start, adding the networks, servers and channels it names\n"
                          "  --get LINK     with --headless: fetch the pack of an xdcc:// link\n"
                          "                 (xdcc://host[:port]/channel/bot/pack), printing its progress\n"
                          "                 every second; exits 0 when every pack given is complete,\n"
                          "                 1 with the request's last message otherwise. May be repeated.\n"
                          "  -irchyperlink LINK\n"
                          "                 add the server and channel of an irc:// or xdcc:// link and\n"
                          "                 queue an xdcc:// link's pack (a link may also be given alone)\n"
                          "  --version      print the version and exit\n"
                          "  --help         print this help and exit\n"
                          "\n"
                          "One Quillon runs per data home. A later start on the same home hands its\n"
                          "links, --get links and queue file to the running one, which brings its\n"
                          "window to the front, and exits 0; --get then leaves the fetch to the\n"
                          "running one and does not wait. --export-packs and --import-packs refuse to\n"
                          "start there.\n"
                          "Another data home runs side by side.\n");
}

QString CommandLine::VersionText()
{
    // QUILLON_VERSION_TEXT is joined to the literals at compile time, so it must expand to a
    // string literal.
    return QStringLiteral("quillon " QUILLON_VERSION_TEXT "\n");
}

} // namespace quillon
