#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

class DataHome;

// What the quillon command line asks for. Parsed without an application
// object, so main() can choose the headless or the window face first.
struct CommandLine
{
    bool headless = false;
    bool help = false;
    bool version = false;
    QString home;           // --home DIR
    QString exportPacks;    // --export-packs FILE (headless): packet list at exit
    QString importPacks;    // --import-packs FILE (headless): packet list file loaded at start
    QStringList get;        // --get LINK (headless, repeatable): xdcc:// links to fetch
    QStringList links;      // -irchyperlink LINK, or irc:// and xdcc:// links given alone
    QStringList positional; // e.g. a queue file to load
    QString error;          // set when the line cannot be used

    static CommandLine Parse(const QStringList& arguments);
    // What a start hands to the instance already running on its data home:
    // the links, the --get links and the queue file (the first positional
    // argument) as an absolute path.
    QStringList HandOverTexts(const DataHome& home, const QString& workingFolder) const;
    // A queue file argument as an absolute path: one pair of surrounding
    // double quotes removed; a bare name is taken from the home's "qvl"
    // folder, a name with a folder from the working folder. "" stays "".
    // The queue file of the first positional argument, by QueueFilePath; "" for none.
    QString QueueFile(const DataHome& home, const QString& workingFolder) const;
    static QString QueueFilePath(const QString& argument, const DataHome& home, const QString& workingFolder);

    static QString HelpText();
    static QString VersionText();
};

} // namespace quillon
