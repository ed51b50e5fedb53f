#pragma once

#include "db/veldtandb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillon::veldtan::test {

QByteArray VeldtanFixture(const QString& name);
QString U(const char* utf8);

// A network with its server, flags and channels ("#name" or "#name:key").
TDBItem* AddNetwork(TVeldtanDB& db, const QString& name, const QString& server, const QStringList& channels = {},
                    const QStringList& ips = {});
QStringList Names(const TVeldtanDB& db);
QStringList ChannelNames(const TDBItem& item);

// A small list with the awkward values: an ampersand, quotes, Cyrillic and
// a character Windows-1251 lacks, a keyed channel, a NickServ password.
void FillSample(TVeldtanDB& db);

// The passphrase the tests encipher with.
QString TestPassphrase();

} // namespace quillon::veldtan::test
