/*
 * Matches a bot's reply against an ordered table of known wordings and turns the first row that
 * fits into a BotReplyMatch: the effect on the request, how to find it, the states to try, and an
 * optional queue position or number of seconds. MatchBotReply searches a copy lower-cased one
 * UTF-16 unit at a time, so every index it finds also points into the text as written. The
 * position word is cut from that original text, so its case is kept. StatesToSearch then turns the
 * match's finder into the ordered list of request states that the caller searches.
 */
#include "queue/botreplytable.h"

namespace quillon {

namespace {

using S = RequestState;
using E = ReplyEffect;
using F = ReplyFinder;

// Where the position comes from.
enum class Pos : quint8 {
    None,
    Word,        // the word after the deciding phrase
    Fixed99,     // the bot names no position
    SlashWord,   // the word after the phrase once the first "/" after it is a blank
    InPositionS, // the word after "in position " found in the text as written
    NumberWord   // the word after the phrase, read as a number of seconds
};

// Bit flags combined with | in a row's CleanUp. Each flag strips at most one character from the
// position word. For example, "#3," with LeadingHash | TrailingComma becomes "3".
enum Clean : quint8 {
    NoClean = 0,
    LeadingHash = 1,
    TrailingComma = 2,
    TrailingDot = 4,
};

// One recognised wording. First and Else become the match's First and Second states, which
// StatesToSearch orders according to the Finder.
struct Row
{
    // Copied to the match as Row. The order of kRows decides which row wins, not this number.
    int Number;
    // One phrase, or several of which any one decides; unused places are null.
    const char* Phrases[10];
    // A second phrase that must occur too; the position follows it.
    const char* AndPhrase;
    // How the position word is read once the phrases have matched; rows that name no position use
    // Pos::None.
    Pos Position;
    // A set of Clean flags; held as an int so that combinations such as LeadingHash |
    // TrailingComma fit.
    int CleanUp;
    E Effect;
    F Finder;
    S First;
    S Else;
    // Set only in the queue confirmations (rows 1 to 12) and in row 33.
    bool RemoveAnswer;
};

// The replies of the XDCC bots in the wild, most specific wordings first: the
// first row that matches decides.
// clang-format off
const Row kRows[] = {
    {1, {"all slots full, added queue in position "}, nullptr, Pos::Word, TrailingDot, E::Queue, F::FindSingle, S::Requesting, S::Queued, true},
    {2, {"added you to the main queue in position "}, nullptr, Pos::Word, TrailingDot, E::Queue, F::FindSingle, S::Requesting, S::Queued, true},
    {3, {"all slots full, added you to pack "}, "queue in position ", Pos::Word, LeadingHash | TrailingComma, E::Queue, F::FindSingle, S::Requesting, S::Queued, true},
    {4, {". it has been placed in queue slot "}, nullptr, Pos::Word, LeadingHash | TrailingComma, E::QueueNoReRequest, F::FindSingle, S::Requesting, S::Queued, true},
    {5, {"adding your file to queue slot "}, nullptr, Pos::Word, LeadingHash | TrailingComma | TrailingDot, E::Queue, F::FindSingle, S::Requesting, S::Queued, true},
    {6, {"you have been queued for "}, ", currently in main queue position ", Pos::Word, TrailingDot, E::Queue, F::FindSingle, S::Queued, S::Requesting, true},
    {7, {"you've been queued for "}, "in position ", Pos::Word, TrailingDot, E::Queue, F::FindSingle, S::Queued, S::Requesting, true},
    {8, {"your name has been listed and your file "}, "will be sent as soon as possible", Pos::Fixed99, NoClean, E::Queue, F::FindSingle, S::Queued, S::Requesting, true},
    {9, {"queueing you for pack "}, "in slot ", Pos::SlashWord, NoClean, E::Queue, F::FindSingle, S::Queued, S::Requesting, true},
    {10, {"queued "}, "m for ", Pos::InPositionS, TrailingDot, E::Queue, F::FindSingle, S::Queued, S::Requesting, true},
    {11, {"that file has already been queued in slot "}, nullptr, Pos::Word, LeadingHash | TrailingDot, E::Queue, F::FindSingle, S::Requesting, S::Queued, true},
    {12, {"[queued for: "}, "[queue position ", Pos::Word, TrailingDot, E::Queue, F::FindSingle, S::Queued, S::Requesting, true},
    {13, {"invalid pack number"}, nullptr, Pos::None, NoClean, E::Fatal, F::FirstOnly, S::Requesting, S::Requesting, false},
    {14, {"file pack not found"}, nullptr, Pos::None, NoClean, E::Fatal, F::FirstOnly, S::Requesting, S::Requesting, false},
    {15, {"all send slots and queue slots are full. please try again later!"}, nullptr, Pos::None, NoClean, E::QueueFull, F::FirstOnly, S::Requesting, S::Requesting, false},
    {16, {"is full, try again later"}, nullptr, Pos::None, NoClean, E::QueueFull, F::FirstOnly, S::Requesting, S::Requesting, false},
    {17, {"all of your queue slots are full"}, nullptr, Pos::None, NoClean, E::QueueFull, F::FirstOnly, S::Requesting, S::Requesting, false},
    {18, {"too many sends in progress right now"}, nullptr, Pos::None, NoClean, E::QueueFull, F::FirstOnly, S::Requesting, S::Requesting, false},
    {19, {"too many send in progress right now"}, nullptr, Pos::None, NoClean, E::QueueFull, F::FirstOnly, S::Requesting, S::Requesting, false},
    {20, {"all send and queue slots are full"}, nullptr, Pos::None, NoClean, E::QueueFull, F::FirstOnly, S::Requesting, S::Requesting, false},
    {21, {"removed you from the queue for "}, nullptr, Pos::None, NoClean, E::Cancelled, F::FirstElse, S::Queued, S::Removing, false},
    {22, {"removing "}, "from your queue.", Pos::None, NoClean, E::Cancelled, F::FirstElse, S::Queued, S::Removing, false},
    {23, {"the xdcc is down, try again later."}, nullptr, Pos::None, NoClean, E::LocallyQueued, F::FirstOnly, S::Requesting, S::Requesting, false},
    {24, {"shutting down. closing connection. (resume supported)"}, nullptr, Pos::None, NoClean, E::StopKeepMessage, F::FirstOnly, S::Receiving, S::Receiving, false},
    {25, {"you have failed to receive"}, nullptr, Pos::None, NoClean, E::StopKeepMessage, F::FirstOnly, S::Receiving, S::Receiving, false},
    {26, {"the owner has requested that no new connections are made in the next "}, nullptr, Pos::NumberWord, NoClean, E::LocallyQueuedRetry, F::FirstOnly, S::Requesting, S::Requesting, false},
    {27, {"has a slot limitation"}, nullptr, Pos::None, NoClean, E::LocallyQueued, F::FirstOnly, S::Requesting, S::Requesting, false},
    {28, {"all slots full, denied, you already have that item queued.", "your name has been listed and your file"}, nullptr, Pos::None, NoClean, E::AlreadyQueued, F::None, S::Requesting, S::Requesting, false},
    {29, {"you can't resume the transfer at a point greater than the size of the file"}, nullptr, Pos::None, NoClean, E::CancellingStop, F::FirstOnly, S::Resuming, S::Resuming, false},
    {30, {"you don't appear to be in a queue"}, nullptr, Pos::None, NoClean, E::Cancelled, F::FirstOnly, S::Removing, S::Removing, false},
    {31, {"you don't appear to be in an queue"}, nullptr, Pos::None, NoClean, E::Cancelled, F::FirstOnly, S::Removing, S::Removing, false},
    {32, {"you already requested that pack"}, nullptr, Pos::None, NoClean, E::AlreadyQueued, F::None, S::Requesting, S::Requesting, false},
    {33, {"i have automatically requeued"}, nullptr, Pos::Fixed99, NoClean, E::Requeued, F::RequeuedList, S::Queued, S::Queued, true},
    {34, {"you have no queues waiting"}, nullptr, Pos::None, NoClean, E::Nothing, F::None, S::Requesting, S::Requesting, false},
    {35, {"that queue already exists in queue slot"}, nullptr, Pos::None, NoClean, E::AlreadyQueued, F::None, S::Requesting, S::Requesting, false},
    {36, {"denied, you already have that item queued."}, nullptr, Pos::None, NoClean, E::AlreadyQueued, F::None, S::Requesting, S::Requesting, false},
    {37, {"you returned to the channel in time enough"}, nullptr, Pos::None, NoClean, E::AlreadyQueued, F::None, S::Requesting, S::Requesting, false},
    {38, {"you have a dcc pending, set your client to receive the transfer."}, nullptr, Pos::None, NoClean, E::Nothing, F::None, S::Requesting, S::Requesting, false},
    {39, {"you can only have 1 transfer at a time"}, nullptr, Pos::None, NoClean, E::LocallyQueued, F::FirstOnly, S::Requesting, S::Requesting, false},
    {40, {"you can only have one transfer at at time"}, nullptr, Pos::None, NoClean, E::LocallyQueued, F::FirstOnly, S::Requesting, S::Requesting, false},
    {41, {"sorry, xdcc is currently down"}, nullptr, Pos::None, NoClean, E::LocallyQueued, F::FirstOnly, S::Requesting, S::Requesting, false},
    {42, {" items queued, try again later"}, nullptr, Pos::None, NoClean, E::LocallyQueued, F::FirstOnly, S::Requesting, S::Requesting, false},
    {43, {"xdcc send denied, you must be on a known channel to request a pack"}, nullptr, Pos::None, NoClean, E::LocallyQueued, F::FirstOnly, S::Requesting, S::Requesting, false},
    {44, {"closing connection: dcc timeout"}, nullptr, Pos::None, NoClean, E::TimeoutStop, F::FirstElse, S::Cancelling, S::TimingOut, false},
    {45, {"closing connection: connection error, try again"}, nullptr, Pos::None, NoClean, E::ConnectionErrorStop, F::FirstElse, S::Connecting, S::Receiving, false},
    {46, {"closing connection: file error, report the problem to the owner"}, nullptr, Pos::None, NoClean, E::StopKeepMessage, F::FirstOnly, S::Receiving, S::Receiving, false},
    {47, {"closing connection: connection lost"}, nullptr, Pos::None, NoClean, E::StopKeepMessage, F::FirstOnly, S::Receiving, S::Receiving, false},
    {48, {"closing connection: under min speed"}, nullptr, Pos::None, NoClean, E::StopKeepMessage, F::FirstOnly, S::Receiving, S::Receiving, false},
    {49, {"xdcc: sending file", "brought to you by ", "to request details, type ",
          "closing connection: unable to transfer data (socket is not connected)", "you have successfully received",
          "transfer completed", "sending you ", "dcc send ", "sending pack ", "** "},
     nullptr, Pos::None, NoClean, E::Nothing, F::None, S::Requesting, S::Requesting, false},
    {50, {"sending "}, ". this file has been downloaded ", Pos::None, NoClean, E::Nothing, F::None, S::Requesting, S::Requesting, false},
};
// clang-format on

// End index of the first occurrence of the phrase in lower, or -1.
qsizetype EndOf(const QString& lower, const char* phrase)
{
    // indexOf here is case-sensitive, so the phrases must be written in lower case, as the table
    // does. For example, a phrase of 18 characters found at index 30 gives 48, the index of the
    // first character after it.
    const QLatin1StringView p(phrase);
    const qsizetype at = lower.indexOf(p);
    return at < 0 ? -1 : at + p.size();
}

// The first blank-separated word; nothing when there are only blanks.
QString FirstWord(const QString& rest)
{
    // Only the space character counts as a blank; a tab belongs to the word. For example, " 12.
    // more" gives "12.".
    qsizetype start = 0;
    while (start < rest.size() && rest.at(start) == QLatin1Char(' '))
        ++start;
    qsizetype end = start;
    while (end < rest.size() && rest.at(end) != QLatin1Char(' '))
        ++end;
    return rest.mid(start, end - start);
}

// The trailing comma is chopped before the dot is tested. So "5.," with both flags becomes "5."
// and then "5", while "5,." loses only the dot and becomes "5,".
QString CleanUp(QString word, int how)
{
    if ((how & LeadingHash) && word.startsWith(QLatin1Char('#'))) word.remove(0, 1);
    if ((how & TrailingComma) && word.endsWith(QLatin1Char(','))) word.chop(1);
    if ((how & TrailingDot) && word.endsWith(QLatin1Char('.'))) word.chop(1);
    return word;
}

} // namespace

// QChar::toLower maps one unit to one unit, so filling every index of the uninitialised string of
// the same size keeps all offsets. Full-string lowering could change the length and shift them.
QString LowerPerUnit(const QString& text)
{
    QString lower(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* out = lower.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Surrogate halves stay as they are: a pair is never split or changed.
        out[i] = in[i].isSurrogate() ? in[i] : in[i].toLower();
    }
    return lower;
}

std::optional<BotReplyMatch> MatchBotReply(const QString& stripped)
{
    // The end indexes found in this copy are used on stripped below, which is only valid because
    // the lengths are equal.
    const QString lower = LowerPerUnit(stripped);
    // Rows are tried in table order and the first one that fully matches returns, so a general
    // wording placed above a specific one would hide it.
    for (const Row& row : kRows) {
        qsizetype end = -1;
        // The list ends at the first null entry, or after all ten places. The first phrase found
        // decides, and its end index is kept.
        for (const char* phrase : row.Phrases) {
            if (!phrase) break;
            end = EndOf(lower, phrase);
            if (end >= 0) break;
        }
        if (end < 0) continue;
        // The second phrase's end replaces the first one's, so the position is read after the
        // second phrase. It is searched from the start of the text, not from after the first
        // phrase.
        if (row.AndPhrase) {
            end = EndOf(lower, row.AndPhrase);
            if (end < 0) continue; // only the first phrase: a later row may still fit
        }

        BotReplyMatch match;
        match.Row = row.Number;
        match.Effect = row.Effect;
        match.Finder = row.Finder;
        match.First = row.First;
        match.Second = row.Else;
        match.RemoveAnswer = row.RemoveAnswer;
        switch (row.Position) {
        case Pos::None:
            break;
        case Pos::Word:
            // For example, row 1 with "All slots full, added queue in position 3." takes the word
            // "3." and TrailingDot turns it into "3". If nothing follows the phrase, Position
            // stays empty.
            match.Position = CleanUp(FirstWord(stripped.mid(end)), row.CleanUp);
            break;
        case Pos::Fixed99:
            match.Position = QStringLiteral("99");
            break;
        // Row 9, for example: "queueing you for pack 4 in slot 2/5" becomes "2 5" after the slash,
        // so the first word is "2".
        case Pos::SlashWord: {
            QString rest = stripped.mid(end);
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            if (slash >= 0) rest[slash] = QLatin1Char(' ');
            match.Position = CleanUp(FirstWord(rest), row.CleanUp);
            break;
        }
        case Pos::InPositionS: {
            // Bots write this one in a fixed case; it is looked up as written.
            const QLatin1StringView marker("in position ");
            // The marker is searched from the start of the original text, with case. When it is
            // absent, Position stays empty although the row still matches.
            const qsizetype at = stripped.indexOf(marker);
            if (at >= 0) match.Position = CleanUp(FirstWord(stripped.mid(at + marker.size())), row.CleanUp);
            break;
        }
        // Position keeps the raw word even when it is not a number. For example, "300" sets Number
        // to 300, while "5min" leaves Number empty and Position "5min".
        case Pos::NumberWord: {
            match.Position = FirstWord(stripped.mid(end));
            bool ok = false;
            const int seconds = match.Position.toInt(&ok, 10);
            if (ok && seconds >= 0) match.Number = seconds;
            break;
        }
        }
        return match;
    }
    // No row fitted; the caller treats the text as something other than a recognised bot reply.
    return std::nullopt;
}

// For example, a FindSingle match with singleRequestOfBot false gives only {First}. With true it
// gives six states, searched in that order.
std::vector<RequestState> StatesToSearch(const BotReplyMatch& match, bool singleRequestOfBot)
{
    switch (match.Finder) {
    case F::None:
        return {};
    case F::FirstOnly:
        return {match.First};
    case F::FirstElse:
        return {match.First, match.Second};
    case F::FindSingle:
        if (!singleRequestOfBot) return {match.First};
        // With only one request of that bot in the queue, the reply can concern no other, so it is
        // searched in these further states as well.
        return {match.First, match.Second, S::LocallyQueued, S::QueueFull, S::TimedOut, S::Failed};
    case F::RequeuedList:
        return {S::Queued,   S::Failed,    S::LocallyQueued, S::Requesting,
                S::Resuming, S::TimingOut, S::TimedOut};
    }
    // Reached only for a Finder value outside the enum.
    return {};
}

} // namespace quillon
