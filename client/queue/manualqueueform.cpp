/*
 * Checks the fields of the manual-add dialog in a fixed order and turns them into a
 * ManualQueueRequest; it also recognises a pasted request command and extracts its bot and pack.
 * Both paths rely on PackNumber, which accepts an optional "#" followed by up to ten digits that
 * fit a 32-bit pack number, and on IsIrcWord for the words that end up in IRC lines.
 * CheckManualQueueForm returns at the first field that fails, with that field's error text, so the
 * dialog can point at one box. A check that passes carries the request, with the channel given a
 * leading "#".
 */
#include "queue/manualqueueform.h"

#include "offers/listnamechecks.h"

#include <QStringList>

namespace quillon {

namespace {

// Pack numbers are 32-bit in the offers database.
constexpr qint64 kMaxPackNumber = 0x7FFFFFFF;

// Capping the text at ten digits keeps toLongLong from overflowing. "#4294967295" passes the digit
// test but is above kMaxPackNumber, so it gives nothing. A lone "#" becomes empty and fails.
std::optional<qint64> PackNumber(QString text)
{
    if (text.startsWith(QLatin1Char('#'))) text.remove(0, 1);
    if (text.isEmpty() || text.size() > 10) return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value > kMaxPackNumber) return std::nullopt;
    return value;
}

ManualQueueCheck Fail(ManualQueueField field, const QString& error)
{
    ManualQueueCheck check;
    check.Field = field;
    check.Error = error;
    return check;
}

} // namespace

ManualQueueCheck CheckManualQueueForm(const ManualQueueForm& form)
{
    const QString bot = form.Bot.trimmed();
    const QString pack = form.Pack.trimmed();
    const QString to = form.To.trimmed();
    // When the box is unticked the command text is ignored, so RequestByCtcp stays unset and
    // RequestCommand stays empty.
    const QString command = form.CustomCommand ? form.Command.trimmed() : QString();

    if (form.Network.trimmed().isEmpty())
        return Fail(ManualQueueField::Network, QStringLiteral("Please choose a valid network."));
    QString channel = form.Channel.trimmed();
    if (channel.isEmpty() || !IsIrcWord(channel))
        return Fail(ManualQueueField::Channel, QStringLiteral("Please choose a valid channel."));
    if (bot.isEmpty()) return Fail(ManualQueueField::Bot, QStringLiteral("Please fill in a bot name."));
    if (!IsIrcWord(bot))
        return Fail(ManualQueueField::Bot, QStringLiteral("The bot name cannot hold blanks, commas or control characters."));
    if (pack.isEmpty()) return Fail(ManualQueueField::Pack, QStringLiteral("Please fill in a pack number."));

    ManualQueueRequest request;
    if (!command.isEmpty()) {
        const QString syntax = QStringLiteral("Invalid syntax. Should be something like '/msg [bot] xdcc send #1'");
        const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString first = words.value(0).toLower();
        // The first word is lowered before the test, so "/MSG" and "/Ctcp" are accepted too.
        if ((first != QLatin1String("/msg") && first != QLatin1String("/ctcp")) || words.size() < 3)
            return Fail(ManualQueueField::Command, syntax);
        // The words after the bot word, with the blank before them.
        const QString rest = QLatin1Char(' ') + words.mid(2).join(QLatin1Char(' ')).toLower();
        // For "/msg Bot XDCC SEND #1", rest is " xdcc send #1", hash is 10 and RequestCommand
        // becomes "xdcc send". Because of the leading blank, a "#" right after the bot word is
        // found at 0 and leaves an empty command.
        const qsizetype hash = rest.indexOf(QLatin1String(" #"));
        if (hash < 0) return Fail(ManualQueueField::Command, syntax);
        // This loop covers the whole command text, the bot word included, not just the words kept
        // in RequestCommand.
        for (const QChar c : command)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
                return Fail(ManualQueueField::Command, syntax);
        request.RequestByCtcp = first != QLatin1String("/msg");
        request.RequestCommand = rest.left(hash).trimmed();
        // An empty request command falls back to "xdcc send", as in "/msg Bot #4".
        if (request.RequestCommand.isEmpty()) request.RequestCommand = QStringLiteral("xdcc send");
    }
    const auto firstNumber = PackNumber(pack);
    if (!firstNumber) return Fail(ManualQueueField::Pack, QStringLiteral("Please fill in a valid pack number."));
    std::optional<qint64> lastNumber = firstNumber;
    if (!to.isEmpty()) {
        lastNumber = PackNumber(to);
        if (!lastNumber)
            return Fail(ManualQueueField::To, QStringLiteral("Please fill in a valid end pack number."));
    }
    // "1" to "10001" is 10001 packs and fails here. When To is below the first pack the span is
    // negative and passes, and the request's Count is 0.
    if (*lastNumber - *firstNumber + 1 > kManualQueueMaxRange)
        return Fail(ManualQueueField::To,
                    QStringLiteral("Please fill in an end pack at most %1 packs after the first.").arg(kManualQueueMaxRange));
    // The channel is checked without its "#" and gains one only here, so "movies" and "#movies"
    // give the same request.
    if (!channel.startsWith(QLatin1Char('#'))) channel.prepend(QLatin1Char('#'));
    request.Network = form.Network.trimmed();
    request.Channel = channel;
    request.Bot = bot;
    request.First = *firstNumber;
    request.Last = *lastNumber;
    ManualQueueCheck check;
    check.Request = request;
    return check;
}

std::optional<ReadyToUseCommand> ParseReadyToUseCommand(const QString& text)
{
    const QString line = text.trimmed();
    const QString lower = line.toLower();
    // These cheap tests on the lowered text turn away most clipboard text before it is split into
    // words.
    if (!lower.contains(QLatin1String("xdcc send"))) return std::nullopt;
    if (!lower.contains(QLatin1String("/msg")) && !lower.contains(QLatin1String("/ctcp"))) return std::nullopt;
    // One command line, not a pasted page.
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.size() > 512)
        return std::nullopt;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2) return std::nullopt;
    ReadyToUseCommand command;
    // The second word is taken as the bot whatever the first word is, so "/ctcp Bot xdcc send #5"
    // gives "Bot".
    command.Bot = words[1];
    const qsizetype send = lower.indexOf(QLatin1String("send "));
    // The pack is everything after the first "send ": "xdcc send 5" gives "5", which becomes "#5".
    // Any further words make PackNumber fail below.
    QString pack = line.mid(send + 5).trimmed();
    if (!pack.startsWith(QLatin1Char('#'))) pack.prepend(QLatin1Char('#'));
    if (!IsIrcWord(command.Bot) || !PackNumber(pack)) return std::nullopt;
    command.Pack = pack;
    return command;
}

} // namespace quillon
