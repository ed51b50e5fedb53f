#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

// What the quillon command line asks for. Parsed without an application
// object, so main() can choose the headless or the window face first.
struct CommandLine
{
    bool headless = false;
    bool help = false;
    bool version = false;
    QString home;              // --home DIR
    QString exportPacks;       // --export-packs FILE (headless): packet list text at exit
    QStringList get;           // --get LINK (headless, repeatable): xdcc:// links to fetch
    QStringList positional;    // e.g. a queue file to load
    QString error;             // set when the line cannot be used

    static CommandLine Parse(const QStringList& arguments);
    static QString HelpText();
    static QString VersionText();
};

} // namespace quillon
