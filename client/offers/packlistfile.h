#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quillon {

class PackListNetworks;
class TxIrcOffers;

// What an export or import did: Ok only when the whole database was written
// or the whole file read; Message is the line for the message log (it says
// how much was done when something went wrong), Notes further lines.
struct PackListResult
{
    bool Ok = false;
    // False when an export found no pack and wrote no file.
    bool Written = false;
    int Packs = 0;
    QString Message;
    QStringList Notes;
};

// The packet list file (".qvp"): the whole offers database grouped by
// network, channel and bot, as tagged fixed-size records after the two
// header bytes 0x00 0x01. Tag 1 network (116 bytes), 2 its current server
// (56), 3 channel (64), 4 bot (21), 5 pack (123).
namespace PackListFile {

// The record size of a tag (the tags of offers/packtree.h), -1 for a tag
// the file never holds.
int RecordSize(quint8 tag);

} // namespace PackListFile

// Writes every pack of the database with its bot, channel and network into a
// new file at path, replacing it only once it is complete. No pack: no file.
PackListResult ExportPacksFromDatabase(const QString& path, TxIrcOffers& offers, const QString& passphrase);

// Reads a packet list file into the database, creating what the networks
// lack. What was read before a fault stays.
PackListResult ImportPacksFromDatabase(const QString& path, TxIrcOffers& offers, PackListNetworks& networks,
                                       const QString& passphrase);

} // namespace quillon
