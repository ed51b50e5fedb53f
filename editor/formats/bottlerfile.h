#pragma once

#include "db/veldtandb.h"
#include "formats/formatprogress.h"

#include <QByteArray>
#include <QDateTime>

namespace quillon::veldtan {

// Bottler's "servers.ini": a first line naming Bottler, then one section a
// network: "[name]", "server host", "port n", "channel #name key" lines and
// the four option lines dccallow, reconnect, passive and disabled.
//
// Reading stays inside each section (it ends at the next "[" line or the end
// of the file) and finds the lines by their words; the channel lines are
// those before the first option line. A section without channels is left out.
class BottlerFile
{
public:
    // False (nothing read) when the first line does not name Bottler; else
    // the networks are appended and *added tells how many.
    static bool Read(const QByteArray& bytes, TVeldtanDB& db, int* added = nullptr,
                     const FormatProgress& progress = {});
    // `generated` is the time written into the header.
    static QByteArray Write(const TVeldtanDB& db, const QDateTime& generated);
};

} // namespace quillon::veldtan
