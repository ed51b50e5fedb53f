/*
 * Splits an IRC line into runs of text that share one style in a single pass. Plain characters are
 * skipped, and each control code first closes the text gathered so far under the current style,
 * then changes the style and steps past itself. Append joins a run to the last one when their
 * styles match, so codes that change nothing leave no split. The colour readers report where each
 * colour code ends.
 */
#include "common/ircstyleruns.h"

#include "common/irctext.h"

namespace quillon {

namespace {

// 99 means "default", and 16–98 are colours a 16-colour palette does not
// have: showing them in the view's own colour keeps the text readable, where
// wrapping them onto 0–15 would pick an unrelated colour (white on white).
int PaletteColour(int number)
{
    return number >= 0 && number <= 15 ? number : -1;
}

void Append(QList<IrcStyleRun>& runs, const QString& line, qsizetype from, qsizetype to,
            const IrcStyle& style)
{
    // Two codes in a row give an empty span, which adds no run.
    if (to <= from) return;
    if (!runs.isEmpty() && runs.last().style == style)
        runs.last().text.append(QStringView(line).mid(from, to - from));
    else
        runs.append({line.mid(from, to - from), style});
}

} // namespace

QList<IrcStyleRun> ParseIrcStyleRuns(const QString& line)
{
    QList<IrcStyleRun> runs;
    IrcStyle style;
    qsizetype textStart = 0;
    for (qsizetype i = 0; i < line.size();) {
        const char16_t c = line.at(i).unicode();
        if (c != IrcBold && c != IrcColour && c != IrcHexColour && c != IrcReset && c != IrcReverse &&
            c != IrcItalic && c != IrcUnderline) {
            ++i;
            continue;
        }
        Append(runs, line, textStart, i, style);
        switch (c) {
        case IrcBold:
            style.bold = !style.bold;
            ++i;
            break;
        case IrcItalic:
            style.italic = !style.italic;
            ++i;
            break;
        case IrcUnderline:
            style.underline = !style.underline;
            ++i;
            break;
        case IrcReverse:
            style.reverse = !style.reverse;
            ++i;
            break;
        case IrcReset:
            style = IrcStyle();
            ++i;
            break;
        case IrcColour: {
            const IrcColourCode code = ReadIrcColourCode(line, i);
            // A colour code without a number clears both colours. A foreground alone keeps the
            // background, so 4 after 1,8 gives 4 on 8.
            if (code.foreground < 0) {
                style.foreground = style.background = -1;
            } else {
                style.foreground = PaletteColour(code.foreground);
                if (code.background >= 0) style.background = PaletteColour(code.background);
            }
            i = code.end;
            break;
        }
        case IrcHexColour:
            // Hex colours are skipped without changing the style.
            i = ReadIrcHexColourCode(line, i).end;
            break;
        }
        textStart = i;
    }
    Append(runs, line, textStart, line.size(), style);
    return runs;
}

} // namespace quillon
