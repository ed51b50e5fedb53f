/*
 * Turns packs into rows of single-byte text for the TAB exports. Cell reads one column of a pack,
 * going through its bot and the bot's channel and network. Line joins the cells with TABs, ends
 * the row with CR LF and encodes it. Build runs both over every pack for the visible columns.
 * Write passes the result of Build to WriteFileAtomically, so the whole text stands in memory
 * before the file is replaced.
 */
#include "offers/packetlisttext.h"

#include "common/codepage.h"
#include "core/atomicfile.h"
#include "core/settings.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"

namespace quillon {

namespace {

QString Advertised(const QString& text)
{
    // Only the exact text "n" is replaced; any other text, an empty one included, passes through
    // unchanged.
    return text == QLatin1String("n") ? QStringLiteral("?") : text;
}

QString OneLine(QString text)
{
    // The copy is changed in place, one character for one, so the length stays the same:
    // "a\tb\r\n" becomes "a b  ".
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

const std::array<QString, PacketListText::ColumnCount>& PacketListText::Headers()
{
    // Built once on the first call; index i is the header of column i, in the numbering that Cell
    // switches on.
    static const std::array<QString, ColumnCount> headers{
        QStringLiteral("Bot"),      QStringLiteral("No"),       QStringLiteral("Description"),
        QStringLiteral("Size"),     QStringLiteral("Channel"),  QStringLiteral("Network"),
        QStringLiteral("Fr Slots"), QStringLiteral("Fr Queue"), QStringLiteral("Speed"),
        QStringLiteral("Record"),   QStringLiteral("Score")};
    return headers;
}

PacketListText::Columns PacketListText::VisibleColumns(const Settings& settings)
{
    // Index i of the array must be column i, in the same order as Headers and Cell, or a header
    // would sit over the wrong column.
    return {settings.colbot,     settings.colno,      settings.coldesc,  settings.colsize,
            settings.colchannel, settings.colnetwork, settings.colslots, settings.colqueue,
            settings.colspeed,   settings.colrecord,  settings.colscore};
}

QString PacketListText::Cell(const TXiRCPack& pack, int column)
{
    // A pack may have no bot; every column that comes from the bot is then empty.
    const TXiRCBot* bot = pack.Bot.get();
    switch (column) {
    case 0:
        return bot ? OneLine(bot->Nick) : QString();
    case 1:
        return OneLine(pack.PackNo);
    case 2:
        return OneLine(pack.Description);
    case 3:
        return OneLine(pack.SizeText);
    case 4: {
        // The bot holds its channel and network weakly; once either is removed, lock yields null
        // and the cell is empty.
        const auto channel = bot ? bot->Channel.lock() : nullptr;
        return channel ? OneLine(channel->Name) : QString();
    }
    case 5: {
        const auto network = bot ? bot->Network.lock() : nullptr;
        return network ? OneLine(network->Name) : QString();
    }
    case 6:
        return bot ? OneLine(Advertised(bot->FreeSlotsText)) : QString();
    case 7:
        return bot ? OneLine(Advertised(bot->FreeQueueText)) : QString();
    case 8:
        return bot ? OneLine(bot->CurrentSpeedText) : QString();
    case 9:
        return bot ? OneLine(bot->RecordSpeedText) : QString();
    case 10:
        // A number can hold no TAB or line break, so it skips OneLine.
        return bot ? QString::number(bot->Score) : QString();
    default:
        return QString();
    }
}

QByteArray PacketListText::Line(const QStringList& cells)
{
    QString text;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) text.append(QLatin1Char('\t'));
        // The cells are cleaned again here, so rows that do not come from Cell cannot split a line
        // either.
        text.append(OneLine(cells.at(i)));
    }
    text.append(QLatin1String("\r\n"));
    return EncodeWindows1252(text);
}

QByteArray PacketListText::Build(const std::vector<std::shared_ptr<TXiRCPack>>& packs, const Columns& visible)
{
    QByteArray text;
    for (const auto& pack : packs) {
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column) {
            // A hidden column adds neither a cell nor a TAB, so three visible columns give two
            // TABs per line.
            if (visible[size_t(column)]) cells.append(Cell(*pack, column));
        }
        text.append(Line(cells));
    }
    return text;
}

bool PacketListText::Write(const QString& path, TxIrcOffers& offers, const Columns& visible, QString* error)
{
    return WriteFileAtomically(path, Build(offers.Packs(), visible), error);
}

} // namespace quillon
