#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>

namespace quillon {

struct TXiRCBot;

// One pack of the offers database: its bot, its number as announced ("#"
// and the digits, leading zeros kept) and as an integer, the description
// (characters that would be markup replaced by blanks) and the size, as the
// normalised text and in KiB. The database owns packs through shared
// pointers; the GUI jobs, list rows and requests that keep one check Freed
// before they use it. Main thread only.
struct TXiRCPack
{
    TXiRCPack() = default;
    TXiRCPack(const TXiRCPack&) = delete;
    TXiRCPack& operator=(const TXiRCPack&) = delete;

    // Alive: still in the database.
    bool Alive() const;

    std::shared_ptr<TXiRCBot> Bot;
    QString PackNo;
    qint32 Number = 0;
    QString Description;
    QString SizeText;
    qint64 SizeKB = 0;
    // Row handles the packet list and search results models give the pack;
    // -1: no row.
    qint32 PacketsNode = -1;
    qint32 ResultsNode = -1;
    // Named by a link, a copied command or the manual-add dialog rather than
    // announced by its bot; its size and description are then guesses.
    bool ManualEntry = false;
    // A download of this pack was checked against its sums and matched.
    bool Verified = false;
    std::atomic<bool> Freed{false};
};

} // namespace quillon
