/*
 * Checks the plain helpers behind the manual queue form. CheckManualQueueForm turns a filled-in
 * ManualQueueForm into either a ManualQueueRequest or the first failing field with its message.
 * ParseReadyToUseCommand reads a bot and a pack out of a pasted "/msg" or "/ctcp" line, and
 * IsClipboardLink decides whether clipboard text is a single link. Each helper is driven by a
 * table of cases through a parameterised gtest suite, so a new case is one more table row. The
 * failure rows of the form table follow the order in which the checks run, and a row only holds if
 * every earlier check passes.
 */
#include "queue/manualqueueform.h"
#include "queue/xdcclink.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// One row of the form table: the form to check and the field expected to fail, with None meaning
// success. On success the row also gives the expected range and request command.
struct FormCase
{
    const char* name;
    ManualQueueForm form;
    ManualQueueField field;
    const char* error; // checked when the field is not None
    // First and last are compared only when the field is None. A last below first is still
    // accepted and gives a count of zero.
    qint64 first = 0;
    qint64 last = 0;
    int ctcp = -1; // -1: request string not set; 0/1: RequestByCtcp
    const char* command = "";
};

// gtest calls this to print a failing parameter, so a failure shows the case name instead of a
// dump of the struct.
void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds a form that passes the network and channel checks. The channel is given without '#', and
// every successful check is expected to return "#chan". CustomCommand is ticked only when a
// command pointer is passed, so nullptr and "" differ: "" ticks the box with an empty command.
ManualQueueForm Form(const char* bot, const char* pack, const char* to = "", const char* command = nullptr)
{
    ManualQueueForm form;
    form.Network = QStringLiteral("example");
    form.Channel = QStringLiteral("chan");
    form.Bot = QString::fromUtf8(bot);
    form.Pack = QString::fromUtf8(pack);
    form.To = QString::fromUtf8(to);
    form.CustomCommand = command != nullptr;
    form.Command = command ? QString::fromUtf8(command) : QString();
    return form;
}

// An otherwise valid form with the network cleared, so only the network check can fail.
ManualQueueForm WithoutNetwork()
{
    ManualQueueForm form = Form("SomeBot", "5");
    form.Network.clear();
    return form;
}

// A blank channel together with an empty bot and pack. The expected Channel error shows that the
// channel is checked before the bot.
ManualQueueForm WithoutChannel()
{
    ManualQueueForm form = Form("", "");
    form.Channel = QStringLiteral("  ");
    return form;
}

const char* const kSyntax = "Invalid syntax. Should be something like '/msg [bot] xdcc send #1'";

// Success rows come first. " SomeBot " with "#5" to "7" shows that the bot is trimmed and that a
// leading '#' on the pack is accepted. "99999999999" and "2147483648" both lie above 2147483647,
// the largest 32-bit signed value, so both are refused rather than wrapped.
const FormCase kForms[] = {
    {"Range", Form(" SomeBot ", "#5", "7"), ManualQueueField::None, "", 5, 7},
    {"EmptyRangeQueuesNothing", Form("SomeBot", "5", "3"), ManualQueueField::None, "", 5, 3},
    {"SinglePack", Form("SomeBot", "12"), ManualQueueField::None, "", 12, 12},
    {"CtcpCommand", Form("SomeBot", "3", "", "/ctcp SomeBot xdcc get #n"), ManualQueueField::None, "", 3, 3, 1,
     "xdcc get"},
    {"DefaultCommand", Form("SomeBot", "3", "", kManualQueueDefaultCommand), ManualQueueField::None, "", 3, 3, 0,
     "xdcc send"},
    {"CheckedButEmptyCommandIsIgnored", Form("SomeBot", "3", "", "  "), ManualQueueField::None, "", 3, 3},
    // The checks in their order: the first failing one is reported.
    {"NoNetwork", WithoutNetwork(), ManualQueueField::Network, "Please choose a valid network."},
    {"NoChannelBeforeNoBot", WithoutChannel(), ManualQueueField::Channel, "Please choose a valid channel."},
    {"NoBot", Form(" ", "5"), ManualQueueField::Bot, "Please fill in a bot name."},
    {"BotWithLineBreak", Form("Bot\r\nQUIT", "5"), ManualQueueField::Bot,
     "The bot name cannot hold blanks, commas or control characters."},
    {"NoPack", Form("SomeBot", " "), ManualQueueField::Pack, "Please fill in a pack number."},
    {"CommandSyntaxBeforePackNumber", Form("SomeBot", "x", "", "/say SomeBot xdcc send #1"),
     ManualQueueField::Command, kSyntax},
    {"CommandWithoutHash", Form("SomeBot", "1", "", "/msg SomeBot xdcc send 1"), ManualQueueField::Command,
     kSyntax},
    {"CommandWithControlCharacter", Form("SomeBot", "1", "", "/msg SomeBot xdcc\x01 send #1"),
     ManualQueueField::Command, kSyntax},
    {"PackNotANumber", Form("SomeBot", "#5a"), ManualQueueField::Pack, "Please fill in a valid pack number."},
    {"PackTooLarge", Form("SomeBot", "99999999999"), ManualQueueField::Pack, "Please fill in a valid pack number."},
    {"NegativePack", Form("SomeBot", "-3"), ManualQueueField::Pack, "Please fill in a valid pack number."},
    {"EndNotANumber", Form("SomeBot", "5", "seven"), ManualQueueField::To,
     "Please fill in a valid end pack number."},
    {"EndTooLarge", Form("SomeBot", "5", "2147483648"), ManualQueueField::To,
     "Please fill in a valid end pack number."},
};

class ManualQueueFormTest : public ::testing::TestWithParam<FormCase>
{
};

// The field is ASSERTed first, with the actual error streamed, so a wrong outcome stops before the
// error or the request is compared. Count is expected to be last - first + 1, or 0 when last is
// below first: 5..7 gives 3, and 5..3 gives 0.
TEST_P(ManualQueueFormTest, Checks)
{
    const FormCase& c = GetParam();
    const ManualQueueCheck check = CheckManualQueueForm(c.form);
    ASSERT_EQ(check.Field, c.field) << check.Error.toStdString();
    if (c.field != ManualQueueField::None) {
        EXPECT_EQ(check.Error, QString::fromUtf8(c.error));
        return;
    }
    EXPECT_EQ(check.Request.Network, QStringLiteral("example"));
    EXPECT_EQ(check.Request.Channel, QStringLiteral("#chan"));
    EXPECT_EQ(check.Request.Bot, QStringLiteral("SomeBot"));
    EXPECT_EQ(check.Request.First, c.first);
    EXPECT_EQ(check.Request.Last, c.last);
    EXPECT_EQ(check.Request.Count(), c.last < c.first ? 0 : c.last - c.first + 1);
    // A ctcp of -1 means the form's command was not used, so RequestByCtcp must stay empty. The
    // ticked-but-blank command row relies on this.
    EXPECT_EQ(check.Request.RequestByCtcp.has_value(), c.ctcp >= 0);
    if (c.ctcp >= 0) {
        EXPECT_EQ(*check.Request.RequestByCtcp, c.ctcp == 1);
        EXPECT_EQ(check.Request.RequestCommand, QString::fromUtf8(c.command));
    }
}

// The generator names each instance after the row's name field, so those names must stay valid
// gtest identifiers made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, ManualQueueFormTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// 0 to 2147483647 is refused by the range limit with its own message. 1 to 10000 is accepted and
// counts 10000. The hand-built request shows that Count works in qint64: 2147483647 - 0 + 1 =
// 2147483648 would not fit a 32-bit int.
TEST(ManualQueueForm, RangesAreBoundedAndCountWithoutOverflow)
{
    const ManualQueueCheck widest = CheckManualQueueForm(Form("SomeBot", "0", "2147483647"));
    EXPECT_EQ(widest.Field, ManualQueueField::To);
    EXPECT_EQ(widest.Error, QStringLiteral("Please fill in an end pack at most 10000 packs after the first."));
    const ManualQueueCheck largest = CheckManualQueueForm(Form("SomeBot", "1", "10000"));
    ASSERT_TRUE(largest.Ok());
    EXPECT_EQ(largest.Request.Count(), kManualQueueMaxRange);
    EXPECT_GT(largest.Request.Count(), kManualQueueAskAbove);
    ManualQueueRequest request;
    request.First = 0;
    request.Last = 2147483647;
    EXPECT_EQ(request.Count(), qint64(2147483648));
}

// The expected bot and pack for one pasted line. A null bot means the parser must return no value.
struct CommandCase
{
    const char* text;
    const char* bot; // nullptr: not a command
    const char* pack;
};

class ReadyToUseTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(ReadyToUseTest, BotAndPack)
{
    const CommandCase& c = GetParam();
    const auto command = ParseReadyToUseCommand(QString::fromUtf8(c.text));
    ASSERT_EQ(command.has_value(), c.bot != nullptr);
    if (!command) return;
    EXPECT_EQ(command->Bot, QString::fromUtf8(c.bot));
    EXPECT_EQ(command->Pack, QString::fromUtf8(c.pack));
}

// An accepted line may carry surrounding blanks and an upper-case XDCC SEND, and a pack given
// without '#' comes back as "#12". These lines yield nothing: a list command, a line without the
// leading slash, one holding CR LF, a comma in the nick, or trailing words.
INSTANTIATE_TEST_SUITE_P(Commands, ReadyToUseTest,
                         ::testing::Values(CommandCase{"/msg SomeBot xdcc send #5", "SomeBot", "#5"},
                                           CommandCase{"  /ctcp Bot XDCC SEND 12 ", "Bot", "#12"},
                                           CommandCase{"/msg SomeBot xdcc list", nullptr, nullptr},
                                           CommandCase{"xdcc send #5", nullptr, nullptr},
                                           CommandCase{"/msg SomeBot xdcc send #5\r\nQUIT", nullptr, nullptr},
                                           CommandCase{"/msg Some,Bot xdcc send #5", nullptr, nullptr},
                                           CommandCase{"/msg SomeBot xdcc send #5 extra", nullptr, nullptr}));

struct ClipboardCase
{
    QString text;
    bool link;
};

class ClipboardLinkTest : public ::testing::TestWithParam<ClipboardCase>
{
};

// Only the first 60 characters of a failing text are printed, so the long cases stay readable.
TEST_P(ClipboardLinkTest, OnlyOneShortLineWithTheScheme)
{
    EXPECT_EQ(IsClipboardLink(GetParam().text), GetParam().link) << GetParam().text.left(60).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardLinkTest,
    ::testing::Values(ClipboardCase{QStringLiteral("xdcc://irc.example.net/chan/Bot/1"), true},
                      ClipboardCase{QStringLiteral("  irc://irc.example.net/chan \n"), true},
                      ClipboardCase{QStringLiteral("see irc://irc.example.net"), false},
                      ClipboardCase{QStringLiteral("http://example.net"), false},
                      ClipboardCase{QStringLiteral("IRC://irc.example.net"), false},
                      ClipboardCase{QStringLiteral("irc://a\nirc://b"), false},
                      ClipboardCase{QStringLiteral("irc://") + QString(2042, QLatin1Char('a')), true},
                      ClipboardCase{QStringLiteral("irc://") + QString(2043, QLatin1Char('a')), false},
                      ClipboardCase{QString(), false}));

} // namespace
