#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace quillon {

// What the "Manually add to queue" dialog holds when "Queue" is pressed.
struct ManualQueueForm
{
    QString Network;
    QString Channel;
    QString Bot;
    QString Pack;
    // End of a range; may be empty.
    QString To;
    // The "Different request string (optional):" box and its text.
    bool CustomCommand = false;
    QString Command;
};

// The packs the form asks for, checked.
struct ManualQueueRequest
{
    QString Network;
    // With its leading "#".
    QString Channel;
    QString Bot;
    qint64 First = 0;
    // Below First: nothing to queue.
    qint64 Last = 0;
    // Set when the request string was given: how the bot is asked for packs.
    std::optional<bool> RequestByCtcp;
    QString RequestCommand;

    qint64 Count() const { return Last < First ? 0 : Last - First + 1; }
};

enum class ManualQueueField : quint8 { None, Network, Channel, Bot, Pack, Command, To };

struct ManualQueueCheck
{
    // None when the form can be queued.
    ManualQueueField Field = ManualQueueField::None;
    QString Error;
    ManualQueueRequest Request;

    bool Ok() const { return Field == ManualQueueField::None; }
};

// Ranges above this many packs are asked about first.
constexpr qint64 kManualQueueAskAbove = 100;
// No command queues more than this many packs (a typo in "To:" must not
// make millions of requests).
constexpr qint64 kManualQueueMaxRange = 10000;
// The default text of the request string field.
inline constexpr const char* kManualQueueDefaultCommand = "/msg [bot] xdcc send #n";

// The dialog's checks, in its order; the first that fails names the field
// and the text of its error box. Words that reach IRC lines (bot, channel,
// request words) must not hold blanks or control characters; pack numbers
// are whole numbers that fit a pack number.
ManualQueueCheck CheckManualQueueForm(const ManualQueueForm& form);

// A copied request command ("/msg Bot xdcc send #5" or "/ctcp Bot xdcc send
// #5"): the bot and the pack ("#" and digits). Nothing for other text.
struct ReadyToUseCommand
{
    QString Bot;
    QString Pack;
};
std::optional<ReadyToUseCommand> ParseReadyToUseCommand(const QString& text);

} // namespace quillon
