/*
 * Maps the save dialog's filters and the chosen file names to export formats, and writes a
 * PackExportTable as HTML, UTF-16 text, RTF or TAB text. ExportPackTable opens an AtomicFileWriter
 * and wraps it in a ChunkedWriter. One Write function then pulls each row through table.row as it
 * goes and escapes every cell for its format. The file is committed only after every piece and the
 * final flush have succeeded. PackExportFormatForFilter needs the same withPacketListFile flag as
 * PackExportFilters, because that flag shifts every index by one.
 */
#include "offers/packlistexport.h"

#include "core/atomicfile.h"
#include "offers/txircpack.h"

#include <QFileInfo>

namespace quillon {

namespace {

// The entries of kTableFilters keep the dialog's order after the optional packet list entry, so a
// filter index selects its format by position.
struct FilterEntry
{
    const char* caption;
    PackExportFormat format;
};

// Comma separated, plain text and report files all write the same TAB text.
const FilterEntry kTableFilters[] = {
    {"HTML file in UTF-8 (*.htm *.html)", PackExportFormat::Html},
    {"Unicode UTF-16 text file (*.uni)", PackExportFormat::Utf16Text},
    {"Rich text UTF-16 file (*.rtf)", PackExportFormat::Rtf},
    {"Comma separated file (*.csv)", PackExportFormat::TabText},
    {"Plain ANSI text file (*.txt)", PackExportFormat::TabText},
    {"Report file (*.rpt)", PackExportFormat::TabText},
};

// Where the extension of the file name begins, -1 when it has none. A name
// that only starts with a '.' (a hidden file) has none either.
qsizetype ExtensionStart(const QString& path)
{
    // The extension must start after the last '/'. For "dir.v2/file" nameStart is 7 and the dot is
    // at 3, so the result is -1. For "a/b.txt" the result is 3. For "a/.cfg" the dot equals
    // nameStart, so the result is -1.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > nameStart ? dot : -1;
}

bool NameHasDot(const QString& path)
{
    // Unlike ExtensionStart, a leading dot counts here, so ".cfg" keeps its name when exported as
    // HTML or as a packet list file.
    return path.indexOf(QLatin1Char('.'), path.lastIndexOf(QLatin1Char('/')) + 1) >= 0;
}

QString WithExtension(const QString& path, const QString& extension)
{
    const qsizetype start = ExtensionStart(path);
    // "list.csv" with ".txt" gives "list.txt", and "list" gives "list.txt".
    return (start < 0 ? path : path.left(start)) + extension;
}

bool IsControl(QChar c)
{
    // This covers TAB, CR and LF as well, so HTML and RTF cells turn line breaks into blanks too.
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

QString TextCell(QString text)
{
    // A row is one line whatever the cells hold.
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    }
    return text;
}

QByteArray HtmlCell(QString text)
{
    // HTML 4 allows no control characters at all.
    for (QChar& c : text) {
        if (IsControl(c)) c = QLatin1Char(' ');
    }
    return text.toHtmlEscaped().toUtf8();
}

QByteArray RtfCell(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // These three characters are RTF syntax, so each one is written behind a backslash.
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += char(unit);
        } else if (IsControl(c)) {
            out += ' ';
        } else if (unit < 0x80) {
            out += char(unit);
        } else {
            // One UTF-16 unit per \u (a signed 16-bit number), with '?' for
            // readers that do not know it.
            out += "\\u";
            out += QByteArray::number(int(qint16(unit)));
            out += '?';
        }
    }
    return out;
}

QByteArray Utf16(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Low byte first, to match the FF FE byte order mark written at the start of the file. For
        // example, 'A' gives 41 00.
        bytes += char(unit & 0xff);
        bytes += char(unit >> 8);
    }
    return bytes;
}

// Collects the output and hands it to the file in large pieces.
class ChunkedWriter
{
public:
    explicit ChunkedWriter(AtomicFileWriter& file) : m_file(file) {}

    bool Add(const QByteArray& bytes)
    {
        m_buffer += bytes;
        // Bytes are buffered until at least 256 KiB have gathered, and only then flushed. The
        // result is false only when a flush fails.
        return m_buffer.size() < kChunk || Flush();
    }
    bool Flush()
    {
        // The buffer is cleared even when the write fails, and every caller stops at the first
        // false. The final call from ExportPackTable may flush an empty buffer.
        const bool ok = m_file.Write(m_buffer);
        m_buffer.clear();
        return ok;
    }

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    AtomicFileWriter& m_file;
    QByteArray m_buffer;
};

bool WriteHtml(ChunkedWriter& out, const PackExportTable& table)
{
    if (!out.Add("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n"
                 "<html>\r\n"
                 "  <head>\r\n"
                 "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                 "    <title>Quillon export</title>\r\n"
                 "  </head>\r\n"
                 "<body>\r\n"
                 "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n"))
        return false;
    // Wraps each cell of one row in the given tag pair; the same code serves the header row and
    // the data rows.
    const auto line = [](const QStringList& cells, const char* open, const char* close) {
        QByteArray html("<tr>");
        for (const QString& cell : cells) {
            html += open;
            html += HtmlCell(cell);
            html += close;
        }
        html += "</tr>\r\n";
        return html;
    };
    if (!out.Add(line(table.headers, "<th>", "</th>"))) return false;
    for (int row = 0; row < table.rows; ++row) {
        if (!out.Add(line(table.row(row), "<td>", "</td>"))) return false;
    }
    return out.Add("</table>\r\n</body></html>");
}

bool WriteUtf16Text(ChunkedWriter& out, const PackExportTable& table)
{
    // FF FE is the little-endian byte order mark. No header row follows, only the data rows.
    if (!out.Add(QByteArray("\xff\xfe", 2))) return false;
    for (int row = 0; row < table.rows; ++row) {
        QString line;
        const QStringList cells = table.row(row);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0) line += QLatin1Char('\t');
            line += TextCell(cells.at(i));
        }
        line += QLatin1String("\r\n");
        if (!out.Add(Utf16(line))) return false;
    }
    return true;
}

bool WriteRtf(ChunkedWriter& out, const PackExportTable& table)
{
    if (!out.Add("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\\f0\\fs18\r\n"))
        return false;
    // Every row repeats its cell layout, as RTF readers expect.
    QByteArray layout("\\trowd\\trgaph60");
    // Column right edges are set every 1600 twips, so three columns give \cellx1600, \cellx3200
    // and \cellx4800.
    for (qsizetype i = 0; i < table.headers.size(); ++i)
        layout += "\\cellx" + QByteArray::number(qint64(i + 1) * 1600);
    layout += "\r\n\\pard\\intbl ";
    const auto line = [&layout](const QStringList& cells, bool bold) {
        QByteArray rtf = layout;
        for (const QString& cell : cells) {
            // Each header cell is put in its own group, so the bold ends at the cell's end.
            rtf += bold ? "{\\b " + RtfCell(cell) + "}" : RtfCell(cell);
            rtf += "\\cell ";
        }
        rtf += "\\row\r\n";
        return rtf;
    };
    if (!out.Add(line(table.headers, true))) return false;
    for (int row = 0; row < table.rows; ++row) {
        if (!out.Add(line(table.row(row), false))) return false;
    }
    return out.Add("\\pard\r\n}");
}

bool WriteTabText(ChunkedWriter& out, const PackExportTable& table)
{
    for (int row = 0; row < table.rows; ++row) {
        // Each row becomes Windows-1252 bytes through PacketListText::Line; no header line is
        // written.
        if (!out.Add(PacketListText::Line(table.row(row)))) return false;
    }
    return true;
}

} // namespace

QStringList PackExportFilters(bool withPacketListFile)
{
    QStringList filters;
    // When this entry is present, every table filter's index moves up by one.
    if (withPacketListFile) filters << QStringLiteral("Quillon Packet List (*.qvp)");
    for (const FilterEntry& entry : kTableFilters)
        filters << QString::fromLatin1(entry.caption);
    return filters;
}

PackExportFormat PackExportFormatForFilter(int index, bool withPacketListFile)
{
    if (withPacketListFile) {
        // The index is reduced here so that it points into kTableFilters.
        if (index == 0) return PackExportFormat::PacketListFile;
        --index;
    }
    // An index out of range, negative ones included, falls back to TAB text.
    if (index < 0 || index >= int(std::size(kTableFilters))) return PackExportFormat::TabText;
    return kTableFilters[index].format;
}

PackExportFormat PackExportFormatForPath(const QString& path)
{
    const qsizetype start = ExtensionStart(path);
    // The extension is compared in lowercase, so "LIST.HTM" is HTML. A name without an extension,
    // or a hidden file such as ".rtf", is TAB text.
    const QString extension = start < 0 ? QString() : path.mid(start + 1).toLower();
    if (extension == QLatin1String("qvp")) return PackExportFormat::PacketListFile;
    if (extension == QLatin1String("htm") || extension == QLatin1String("html"))
        return PackExportFormat::Html;
    if (extension == QLatin1String("uni")) return PackExportFormat::Utf16Text;
    if (extension == QLatin1String("rtf")) return PackExportFormat::Rtf;
    return PackExportFormat::TabText;
}

QString PackExportFileName(const QString& chosen, PackExportFormat format)
{
    switch (format) {
    case PackExportFormat::PacketListFile:
        // Only a name with no dot gets an extension: "list.old" stays as it is here, but becomes
        // "list.txt" as TAB text.
        return NameHasDot(chosen) ? chosen : chosen + QStringLiteral(".qvp");
    case PackExportFormat::Html:
        return NameHasDot(chosen) ? chosen : chosen + QStringLiteral(".html");
    case PackExportFormat::Utf16Text:
        return WithExtension(chosen, QStringLiteral(".uni"));
    case PackExportFormat::Rtf:
        return WithExtension(chosen, QStringLiteral(".rtf"));
    case PackExportFormat::TabText:
        return WithExtension(chosen, QStringLiteral(".txt"));
    }
    // Reached only by a value outside the enum.
    return chosen;
}

PackExportTable PackExportTableOf(const std::vector<std::shared_ptr<TXiRCPack>>& packs,
                                  const PacketListText::Columns& visible)
{
    PackExportTable table;
    for (int column = 0; column < PacketListText::ColumnCount; ++column) {
        // Headers keep the column order and leave hidden columns out, just as the rows do, so the
        // two stay aligned.
        if (visible[size_t(column)]) table.headers << PacketListText::Headers()[size_t(column)];
    }
    table.rows = int(packs.size());
    // The packs are captured by reference and read only when a row is written; visible is copied,
    // so it may go away earlier.
    table.row = [&packs, visible](int row) {
        QStringList cells;
        const TXiRCPack& pack = *packs[size_t(row)];
        for (int column = 0; column < PacketListText::ColumnCount; ++column) {
            if (visible[size_t(column)]) cells << PacketListText::Cell(pack, column);
        }
        return cells;
    };
    return table;
}

bool ExportPackTable(const QString& path, PackExportFormat format, const PackExportTable& table,
                     QString* error)
{
    // Stores the reason when the caller asked for one, and always returns false.
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    if (format == PackExportFormat::PacketListFile)
        return fail(QStringLiteral("a packet list file holds the database, not a table"));
    // With zero rows the row function is never called, so a table without one is accepted in that
    // case.
    if (table.rows > 0 && !table.row) return fail(QStringLiteral("no rows to read"));
    AtomicFileWriter file(path);
    // If the file cannot be opened, nothing has been written.
    if (!file.Open()) return fail(file.ErrorString());
    ChunkedWriter out(file);
    bool ok = false;
    switch (format) {
    case PackExportFormat::Html:
        ok = WriteHtml(out, table);
        break;
    case PackExportFormat::Utf16Text:
        ok = WriteUtf16Text(out, table);
        break;
    case PackExportFormat::Rtf:
        ok = WriteRtf(out, table);
        break;
    case PackExportFormat::TabText:
    // The packet list file was turned away above; it is listed only so that the switch covers
    // every value.
    case PackExportFormat::PacketListFile:
        ok = WriteTabText(out, table);
        break;
    }
    // The last partial chunk must be flushed before Commit, or up to 256 KiB would be lost. When
    // any step fails, Commit is not reached, so the file is not replaced.
    if (!ok || !out.Flush() || !file.Commit()) return fail(file.ErrorString());
    // Clears a reason left over from an earlier call.
    if (error) error->clear();
    return true;
}

} // namespace quillon
