#pragma once

#include "db/veldtandb.h"

#include <QByteArray>
#include <QDateTime>

namespace quillon::veldtan {

// The ".vdd" dump: every item and channel of the database as "key=value"
// lines between "###networkstart###" and "###networkend###", for reading by
// people. The NickServ password is enciphered as in the XML forms. There is
// no reader.
QByteArray DumpDatabase(const TVeldtanDB& db, const QDateTime& generated, const QString& passphrase);

} // namespace quillon::veldtan
