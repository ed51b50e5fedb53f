/*
 * Runs the editor without windows. Parse turns the command line into Arguments. Run sends a web
 * run to RunWeb; any other run reads the input and each appended file into one database, applies
 * the chosen clean steps and writes the output file. The kCleanSteps table serves three places:
 * Parse checks step names against it, HelpText lists it, and Run applies each named step's setter
 * to a single CleanOptions. Each file's type comes from KindOfFileName on its path. Messages and
 * progress go to the error stream, and the runs return Success or StepFailed.
 */
#include "headlesscommand.h"

#include "core/stringcipher.h"
#include "db/veldtandb.h"
#include "formats/serverfiles.h"
#include "tools/bulktools.h"
#include "tools/dnshostlookup.h"
#include "tools/listcleaner.h"
#include "web/channelcollector.h"
#include "web/webservice.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

namespace quillon::veldtan {

namespace {

// A clean step as the command line names it, the setter that turns it on in CleanOptions, and its
// help line. The setters only set fields, so the order the steps are given in does not change the
// options. The three sort steps all set SortKey, so the last one given wins.
struct CleanStep
{
    const char* Name;
    void (*Apply)(CleanOptions&);
    const char* Help;
};

// The help text lists the steps in this table's order.
constexpr CleanStep kCleanSteps[] = {
    {"duplicates", [](CleanOptions& o) { o.RemoveDuplicates = true; },
     "resolve the servers' addresses, remove duplicate channels and merge networks sharing an address"},
    {"no-ips", [](CleanOptions& o) { o.DeleteNoIps = true; },
     "with duplicates: delete networks whose server the DNS says has no address"},
    {"disabled", [](CleanOptions& o) { o.DeleteDisabled = true; }, "delete disabled networks"},
    {"sort-name", [](CleanOptions& o) { o.SortKey = TVeldtanDB::ByName; }, "sort by network name"},
    {"sort-address", [](CleanOptions& o) { o.SortKey = TVeldtanDB::ByServer; }, "sort by server address"},
    {"sort-channels", [](CleanOptions& o) { o.SortKey = TVeldtanDB::ByChannelCount; },
     "sort by channel count, most first"},
    {"uppercase", [](CleanOptions& o) { o.UpperCase = true; }, "network names in upper case"},
    {"lowercase", [](CleanOptions& o) { o.LowerCase = true; }, "network names in lower case"},
};

// Exact, case-sensitive match that returns null for an unknown name. Parse trims names before it
// calls this, and Run dereferences the result unchecked because Parse has already refused unknown
// names.
const CleanStep* FindStep(const QString& name)
{
    for (const CleanStep& step : kCleanSteps) {
        if (name == QLatin1String(step.Name)) return &step;
    }
    return nullptr;
}

// Prints "text: n%" on every tenth of the way.
FormatProgress Percent(QTextStream& err, const QString& text)
{
    // The counter is held through a shared_ptr, so every copy of the returned callback tracks the
    // same last percentage.
    auto last = std::make_shared<int>(-1);
    return [&err, text, last](qint64 done, qint64 total) {
        // A total of zero or less counts as 100%. Example: 250 of 1000 gives 25.
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        // A line is printed only when the tens digit changes, so 23% after 21% prints nothing.
        // Because -1/10 is 0 in integer division, the first line comes at 10% or later.
        if (percent / 10 == *last / 10) return;
        *last = percent;
        err << text << ": " << percent << "%\n";
        err.flush();
    };
}

// Prints the outcome's message only when there is one, and passes the outcome's Ok flag on as the
// result.
bool Report(QTextStream& err, const ServerFiles::Outcome& outcome)
{
    if (!outcome.Message.isEmpty()) err << outcome.Message << "\n";
    err.flush();
    return outcome.Ok;
}

// Reads one file into the database. The append flag tells whether it adds to what is already
// loaded or replaces it.
bool Read(ServerFiles& files, TVeldtanDB& db, const QString& path, bool append, QTextStream& err)
{
    const ServerFileKind kind = KindOfFileName(path);
    if (kind == ServerFileKind::LinkList) {
        IrcUrlList links;
        if (!Report(err, files.ImportLinkList(path, links, Percent(err, QStringLiteral("reading ") + path))))
            return false;
        // A link list clears the database only when it is the first input. Appended link lists add
        // to what is there.
        if (!append) db.Clear();
        const int added = AddLinks(db, links.Links());
        err << "added " << added << " channels from " << path << "\n";
        return true;
    }
    // A dump can only be written, so reading one is refused.
    if (kind == ServerFileKind::Dump) {
        err << "error opening " << path << " - a dumped database cannot be read back!\n";
        return false;
    }
    err << "parsing file " << QFileInfo(path).fileName() << "...\n";
    // Every other kind, Unknown included, goes to Open, and the append flag is passed along.
    const ServerFiles::Outcome outcome = files.Open(path, append, Percent(err, QStringLiteral("reading ") + path));
    if (!Report(err, outcome)) return false;
    err << "read " << outcome.Count << " networks from " << path << "\n";
    return true;
}

// Picks the writer from the output file's name. The client's XML and Bottler's file both go
// through SaveAs, in the form chosen by --old-form.
bool Write(ServerFiles& files, const HeadlessCommand::Arguments& arguments, QTextStream& err)
{
    const QString& out = arguments.Output;
    switch (KindOfFileName(out)) {
    case ServerFileKind::Dump: return Report(err, files.DumpDatabase(out));
    case ServerFileKind::LinkList: return Report(err, files.CreateLinkList(out));
    case ServerFileKind::ClientXml:
    case ServerFileKind::Bottler:
        return Report(err, files.SaveAs(out, arguments.OlderForm ? XmlServerFile::Form::Older
                                                                 : XmlServerFile::Form::Current));
    // Unknown leaves the switch and reaches the error below, as does any kind no case returns for.
    case ServerFileKind::Unknown: break;
    }
    err << "error writing " << QFileInfo(out).fileName() << "! unknown file type\n";
    return false;
}

} // namespace

QString HeadlessCommand::HelpText()
{
    QString text = QStringLiteral(
        "Usage: veldtan [FILE]\n"
        "       veldtan --headless IN [--append IN2]... [--clean STEP,STEP...] --save OUT [options]\n"
        "       veldtan --headless --web-search SERVICE WORDS... [--offline-bots] [--root SERVICE=URL]...\n"
        "               --save LINKS.txt\n"
        "       veldtan --headless --web-page URL --save LINKS.txt\n"
        "\n"
        "Without --headless the editor's window opens, with FILE loaded if one is given.\n"
        "\n"
        "Edits server lists without windows: reads IN, appends every IN2, runs the list\n"
        "cleaner's steps and saves OUT. Each file's type is told by its name:\n"
        "  *.xml   the client's network list (tarvik.xml)\n"
        "  *.ini   Bottler's server file (servers.ini)\n"
        "  *.txt   an irc:// link list: read, its links are added as networks and channels;\n"
        "          written, one link for every channel\n"
        "  *.vdd   a dump of the database (written only)\n"
        "\n"
        "Clean steps (run in this order, whatever order they are given in):\n");
    for (const CleanStep& step : kCleanSteps)
        text += QStringLiteral("  %1%2\n").arg(QLatin1String(step.Name), -15).arg(QLatin1String(step.Help));
    text += QStringLiteral(
        "\n"
        "Options:\n"
        "  --old-form            write an .xml file in the older (beta) form\n"
        "  --dns SERVER[:PORT]   DNS server for the address look-ups (repeatable);\n"
        "                        default: the nameservers of /etc/resolv.conf\n"
        "  --lookup-timeout MS   time-out of each look-up (default 5000)\n"
        "  --passphrase-file F   the cipher passphrase for NickServ passwords, from a file\n"
        "                        (default: the client's default passphrase)\n"
        "  --help                this text\n"
        "\n"
        "Web channel search (collects irc:// channel links into a link list):\n"
        "  --web-search SERVICE WORDS...  search the pack-search service for the words;\n"
        "                        SERVICE is packetnews, ircspy, xdccspy, xdccz or all;\n"
        "                        commas part keywords (\"anime music, ebooks\" makes two)\n"
        "  --offline-bots        include offline bots (packetnews only)\n"
        "  --root SERVICE=URL    the service's root address for this run (repeatable)\n"
        "  --web-page URL        take the links of one http or https page\n"
        "Exit code 1 when no page could be downloaded or the list was not saved.\n"
        "\n"
        "Progress and messages go to standard error. Exit code: 0 when every step\n"
        "succeeded, 1 when one failed (a file not read or written, look-ups left\n"
        "unanswered), 2 for a wrong command line.\n");
    return text;
}

// Walks the arguments once and stops at the first problem: it stores the message through error and
// returns nullopt. Options may come in any order; the run's kind and required files are checked
// after the walk.
std::optional<HeadlessCommand::Arguments> HeadlessCommand::Parse(const QStringList& arguments, QString* error)
{
    Arguments parsed;
    const auto fail = [&](const QString& why) -> std::optional<Arguments> {
        *error = why;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // value() advances i, so a consumed value is not seen again as an option or as the input.
        // It returns nullopt at the end of the list.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        // --headless is only skipped here, so it may stand anywhere.
        if (arg == QLatin1String("--headless")) continue;
        if (arg == QLatin1String("--old-form")) {
            parsed.OlderForm = true;
        } else if (arg == QLatin1String("--offline-bots")) {
            parsed.OfflineBots = true;
        } else if (arg == QLatin1String("--web-search")) {
            const std::optional<QString> service = value();
            if (!service) return fail(QStringLiteral("--web-search needs a service and words"));
            // "all" is taken apart from the service names that WebServiceByName knows.
            if (*service != QLatin1String("all") && !WebServiceByName(*service))
                return fail(QStringLiteral("unknown web search service: ") + *service);
            parsed.WebSearchService = *service;
            // Search words run up to the next argument that starts with "--". For example,
            // "--web-search all anime music --save x.txt" takes two words.
            while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                parsed.WebSearchWords.append(arguments[++i]);
            if (parsed.WebSearchWords.isEmpty()) return fail(QStringLiteral("--web-search needs words to search for"));
        } else if (arg == QLatin1String("--root") || arg == QLatin1String("--web-page")) {
            const std::optional<QString> v = value();
            if (!v) return fail(arg + QStringLiteral(" needs a value"));
            if (arg == QLatin1String("--web-page")) {
                if (!WebServiceRoots::IsWebAddress(QUrl(*v))) return fail(QStringLiteral("not an http or https address: ") + *v);
                parsed.WebPage = *v;
            } else {
                // The root is checked here with a throwaway WebServiceRoots and kept as text.
                // RunWeb sets it again and dereferences the service lookup unchecked, relying on
                // this check.
                const qsizetype equals = v->indexOf(u'=');
                WebServiceRoots roots;
                const auto service = WebServiceByName(v->left(equals));
                // The equals < 0 test is needed: with no '=', left(-1) gives the whole string,
                // which could still name a service.
                if (equals < 0 || !service) return fail(QStringLiteral("--root needs SERVICE=URL: ") + *v);
                if (!roots.SetRoot(*service, v->mid(equals + 1)))
                    return fail(QStringLiteral("not an http or https address: ") + v->mid(equals + 1));
                parsed.RootOverrides.append(*v);
            }
        } else if (arg == QLatin1String("--append") || arg == QLatin1String("--save") ||
                   arg == QLatin1String("--clean") || arg == QLatin1String("--dns") ||
                   arg == QLatin1String("--lookup-timeout") || arg == QLatin1String("--passphrase-file")) {
            const std::optional<QString> v = value();
            if (!v) return fail(arg + QStringLiteral(" needs a value"));
            if (arg == QLatin1String("--append")) parsed.Appends.append(*v);
            if (arg == QLatin1String("--save")) parsed.Output = *v;
            if (arg == QLatin1String("--dns")) parsed.DnsServers.append(*v);
            if (arg == QLatin1String("--passphrase-file")) parsed.PassphraseFile = *v;
            if (arg == QLatin1String("--clean")) {
                // Empty parts are skipped and each name is trimmed, so "duplicates, no-ips" gives
                // two steps. A repeated step is stored twice, which changes nothing because its
                // setter only sets a field.
                for (const QString& step : v->split(u',', Qt::SkipEmptyParts)) {
                    // The message shows the step as it was typed, before trimming.
                    if (!FindStep(step.trimmed())) return fail(QStringLiteral("unknown clean step: ") + step);
                    parsed.CleanSteps.append(step.trimmed());
                }
            }
            if (arg == QLatin1String("--lookup-timeout")) {
                bool ok = false;
                // A value that is not a number leaves ok false, and zero or a negative value is
                // refused as well.
                parsed.LookupTimeoutMs = v->toInt(&ok);
                if (!ok || parsed.LookupTimeoutMs <= 0) return fail(QStringLiteral("--lookup-timeout needs milliseconds"));
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("unknown option: ") + arg);
        } else if (parsed.Input.isEmpty()) {
            // The first bare argument becomes the input file, and any further bare argument is an
            // error.
            parsed.Input = arg;
        } else {
            return fail(QStringLiteral("more than one input file: ") + arg);
        }
    }
    // A web run reads no input file and must save a .txt link list. Its --clean, --dns and input
    // checks do not apply.
    if (parsed.IsWebRun()) {
        if (!parsed.WebSearchService.isEmpty() && !parsed.WebPage.isEmpty())
            return fail(QStringLiteral("--web-search and --web-page cannot be combined"));
        if (!parsed.Input.isEmpty()) return fail(QStringLiteral("a web search reads no input file: ") + parsed.Input);
        if (parsed.Output.isEmpty()) return fail(QStringLiteral("no --save file"));
        if (KindOfFileName(parsed.Output) != ServerFileKind::LinkList)
            return fail(QStringLiteral("the found links are saved as a link list (*.txt): ") + parsed.Output);
        return parsed;
    }
    if (parsed.Input.isEmpty()) return fail(QStringLiteral("no input file"));
    if (parsed.Output.isEmpty()) return fail(QStringLiteral("no --save file"));
    // The no-ips step depends on the address look-ups that the duplicates step runs.
    if (parsed.CleanSteps.contains(QLatin1String("no-ips")) && !parsed.CleanSteps.contains(QLatin1String("duplicates")))
        return fail(QStringLiteral("the clean step no-ips needs the step duplicates"));
    // DNS servers are checked only for file runs, the only runs that use them.
    for (const QString& server : parsed.DnsServers) {
        if (!DnsHostLookup::ParseServer(server)) return fail(QStringLiteral("not a DNS server: ") + server);
    }
    return parsed;
}

// Runs the collector inside a local event loop until Finished, then exports what it collected as a
// link list.
int HeadlessCommand::RunWeb(const Arguments& arguments, QTextStream& err)
{
    WebServiceRoots roots;
    for (const QString& root : arguments.RootOverrides) {
        const qsizetype equals = root.indexOf(u'=');
        roots.SetRoot(*WebServiceByName(root.left(equals)), root.mid(equals + 1));
    }
    ChannelCollector collector(roots);
    QEventLoop loop;
    WebOutcome outcome;
    // Carriage-return line feeds in a status become spaces, so each status prints as one line.
    // With the loop as context, these connections end when the loop goes away.
    QObject::connect(&collector, &ChannelCollector::StatusChanged, &loop, [&err](int, const QString& text) {
        err << QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")) << "\n";
        err.flush();
    });
    QObject::connect(&collector, &ChannelCollector::Finished, &loop, [&](int, const WebOutcome& ended) {
        outcome = ended;
        loop.quit();
    });
    bool started = false;
    if (!arguments.WebPage.isEmpty()) {
        started = collector.StartSinglePage(arguments.WebPage);
    } else {
        // For "all" the lookup gives nullopt, and that is passed to StartSearch as it is.
        const std::optional<WebService> service = WebServiceByName(arguments.WebSearchService);
        started = collector.StartSearch(arguments.WebSearchWords.join(u' '), service, arguments.OfflineBots);
    }
    // A refused start returns before the loop runs, and nothing is saved.
    if (!started) return StepFailed;
    loop.exec();

    TVeldtanDB db;
    // The database stays empty; it and the default passphrase exist only so ServerFiles can export
    // the collected list.
    ServerFiles files(db, DefaultCipherPassphrase());
    const bool written = Report(err, files.ExportLinkList(arguments.Output, collector.List()));
    if (written) err << "saved " << collector.List().Count() << " links to " << arguments.Output << "\n";
    if (outcome.Requests > 0 && outcome.FailedRequests == outcome.Requests)
        err << "no page could be downloaded\n";
    err.flush();
    // Success needs the list saved and at least one request to have succeeded, unless no requests
    // were made. Example: 4 requests with 4 failed gives StepFailed even though the list was
    // saved; with 3 failed it gives Success.
    const bool downloaded = outcome.Requests == 0 || outcome.FailedRequests < outcome.Requests;
    return written && downloaded ? Success : StepFailed;
}

int HeadlessCommand::Run(const Arguments& arguments, QTextStream& err)
{
    if (arguments.IsWebRun()) return RunWeb(arguments, err);
    QString passphrase = DefaultCipherPassphrase();
    if (!arguments.PassphraseFile.isEmpty()) {
        QFile file(arguments.PassphraseFile);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "error reading " << arguments.PassphraseFile << "! " << file.errorString() << "\n";
            return StepFailed;
        }
        // Trimming keeps a trailing newline in the file out of the passphrase.
        passphrase = QString::fromUtf8(file.readAll()).trimmed();
    }

    TVeldtanDB db;
    ServerFiles files(db, passphrase);
    // Every file is read even after a failure. Read comes before && so it is not short-circuited,
    // and ok stays false once any read has failed.
    bool ok = Read(files, db, arguments.Input, false, err);
    for (const QString& path : arguments.Appends)
        ok = Read(files, db, path, true, err) && ok;

    if (!arguments.CleanSteps.isEmpty()) {
        CleanOptions options;
        for (const QString& name : arguments.CleanSteps)
            FindStep(name)->Apply(options);
        options.LookupTimeoutMs = arguments.LookupTimeoutMs;
        QList<DnsHostLookup::Server> servers;
        for (const QString& text : arguments.DnsServers)
            servers.append(*DnsHostLookup::ParseServer(text));
        // Without --dns, the system's nameservers are used.
        if (servers.isEmpty()) servers = DnsHostLookup::SystemServers();
        DnsHostLookup lookup(servers);
        CleanerHooks hooks;
        hooks.Status = [&err](const QString& text) { err << text << "\n"; };
        hooks.Log = [&err](const QString& text) { err << text << "\n"; };
        ListCleaner cleaner(db, lookup, hooks);
        const bool ran = cleaner.Run(options);
        // The files are marked modified whether or not the cleaner succeeded.
        files.SetModified();
        err << "resolved ips: " << cleaner.Count().ResolvedIps
            << ", duplicate channels: " << cleaner.Count().DuplicateChannels
            << ", duplicate servers: " << cleaner.Count().DuplicateServers << "\n";
        if (cleaner.Count().Unanswered > 0)
            err << cleaner.Count().Unanswered << " look-ups went unanswered; those networks were kept as they were\n";
        // Unanswered look-ups fail the run even when the cleaner itself finished.
        ok = ran && cleaner.Count().Unanswered == 0 && ok;
    }

    // A list read only in part is still saved: the messages above tell what is missing.
    const bool written = Write(files, arguments, err);
    if (written) err << "saved " << db.Count() << " networks to " << arguments.Output << "\n";
    err << db.Statistics() << "\n";
    err.flush();
    // Success needs every read, the clean and the write to have succeeded. A partly read list is
    // still saved but returns StepFailed.
    return ok && written ? Success : StepFailed;
}

} // namespace quillon::veldtan
