#pragma once

#include <QList>
#include <QString>

namespace quillon {

// How a stretch of IRC text is drawn: the mIRC colour numbers 0–15 (-1 for
// the view's own colour) and the style switches.
struct IrcStyle
{
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;

    bool operator==(const IrcStyle&) const = default;
};

// Text without codes, and the style it is drawn in.
struct IrcStyleRun
{
    QString text;
    IrcStyle style;

    bool operator==(const IrcStyleRun&) const = default;
};

// Splits a line holding mIRC codes into runs of text, each with one style;
// neighbouring runs always differ in style and none is empty. The runs'
// texts together are the line without its codes.
//   byte 2, 29, 31, 22: bold, italic, underline, reverse on or off;
//   byte 15: everything off;
//   byte 3 with numbers (irctext.h ReadIrcColourCode): foreground, and the
//     background when given; 99 is the view's own colour, and so are 16–98,
//     the extended palette a 16-colour view does not have; byte 3 alone
//     ends both colours;
//   byte 4 with its hexadecimal RGB: removed, the colours stay as they are.
QList<IrcStyleRun> ParseIrcStyleRuns(const QString& line);

} // namespace quillon
