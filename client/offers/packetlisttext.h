#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace quillon {

struct Settings;
struct TXiRCPack;
class TxIrcOffers;

// The packet list as single-byte text (Windows-1252): one line per pack,
// ended by CR LF, the visible columns separated by a TAB. It is what the
// "Comma separated file", "Plain ANSI text file" and "Report file" exports
// write, and what the headless client leaves behind with --export-packs.
class PacketListText
{
public:
    static constexpr int ColumnCount = 11;
    // The pack number's column ("No").
    static constexpr int NoColumn = 1;
    using Columns = std::array<bool, ColumnCount>;

    // The headers of the columns: "Bot", "No", … "Score".
    static const std::array<QString, ColumnCount>& Headers();
    // Visibility by the settings "colbot" … "colscore".
    static Columns VisibleColumns(const Settings& settings);

    // The text the column shows for the pack. Free slots and queue show "?"
    // for "n" (nothing advertised). TABs and line breaks become blanks.
    static QString Cell(const TXiRCPack& pack, int column);
    // One line of the text: the cells separated by a TAB, ended by CR LF, as
    // single bytes. A TAB or line break inside a cell becomes a blank, so a
    // cell can never split its row.
    static QByteArray Line(const QStringList& cells);
    static QByteArray Build(const std::vector<std::shared_ptr<TXiRCPack>>& packs, const Columns& visible);

    // Writes every pack of the database in database order, replacing the
    // file in one step. False with a reason when it cannot be written.
    static bool Write(const QString& path, TxIrcOffers& offers, const Columns& visible,
                      QString* error = nullptr);
};

} // namespace quillon
