#pragma once

#include "offers/packetlisttext.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

struct TXiRCPack;

// The file formats the packet list and the search results can be exported
// to. Comma separated, plain text and report files are all TAB text.
enum class PackExportFormat { PacketListFile, Html, Utf16Text, Rtf, TabText };

// The save dialog's filter entries in order; the packet list window offers
// the packet list file first, the search results do not offer it.
QStringList PackExportFilters(bool withPacketListFile);
PackExportFormat PackExportFormatForFilter(int index, bool withPacketListFile);
// By the name's extension: .qvp, .htm/.html, .uni, .rtf, anything else TAB text.
PackExportFormat PackExportFormatForPath(const QString& path);
// The name the format is actually written to: ".html" or ".qvp" appended to
// a file name without a '.', the extension changed to ".uni", ".rtf" or
// ".txt" for the other formats. Fixed before anyone is asked whether a file
// may be replaced, so the question names the file that will be replaced.
QString PackExportFileName(const QString& chosen, PackExportFormat format);

// What is exported: the visible columns' headers and the rows in display
// order, each read only when it is written, so that a million rows never
// stand in memory as one text.
struct PackExportTable
{
    QStringList headers;
    int rows = 0;
    std::function<QStringList(int)> row;
};

// The packs' visible columns, as the packet list shows them. The table reads
// the packs while it is written: they must outlive it.
PackExportTable PackExportTableOf(const std::vector<std::shared_ptr<TXiRCPack>>& packs,
                                  const PacketListText::Columns& visible);

// Writes the table in the format (not the packet list file, which holds the
// database rather than a table), replacing the file only once it is whole.
// False with the reason when it cannot be written; the old file then stays.
bool ExportPackTable(const QString& path, PackExportFormat format, const PackExportTable& table,
                     QString* error = nullptr);

} // namespace quillon
