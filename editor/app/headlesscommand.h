#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace quillon::veldtan {

// The editor's work without windows, for scripts and tests:
//   veldtan --headless IN [--append IN2]... [--clean STEP,STEP...] --save OUT
//   veldtan --headless --web-search SERVICE WORDS... [--offline-bots] [--root SERVICE=URL]... --save LINKS
//   veldtan --headless --web-page URL --save LINKS
// Every file's format is told by its name as the dialogs tell it. Progress
// and messages go to standard error; the exit code says whether every step
// succeeded.
class HeadlessCommand
{
public:
    enum ExitCode { Success = 0, StepFailed = 1, UsageError = 2 };

    struct Arguments
    {
        QString Input;
        QStringList Appends;
        QStringList CleanSteps;
        QString Output;
        bool OlderForm = false;
        QStringList DnsServers;
        int LookupTimeoutMs = 5000;
        QString PassphraseFile;

        // The web channel search instead of a file: a service name or "all",
        // the keywords, and the roots given on the command line.
        QString WebSearchService;
        QStringList WebSearchWords;
        bool OfflineBots = false;
        QStringList RootOverrides; // SERVICE=URL
        QString WebPage;

        bool IsWebRun() const { return !WebSearchService.isEmpty() || !WebPage.isEmpty(); }
    };

    static QString HelpText();
    // Nothing, and *error set, when the arguments are no valid command.
    static std::optional<Arguments> Parse(const QStringList& arguments, QString* error);
    static int Run(const Arguments& arguments, QTextStream& err);

private:
    static int RunWeb(const Arguments& arguments, QTextStream& err);
};

} // namespace quillon::veldtan
