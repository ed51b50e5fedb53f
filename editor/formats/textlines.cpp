/*
 * Converts between file bytes and lines. Reading tries strict UTF-8 first and falls back to
 * Windows-1251; writing always gives Windows-1251 with CR LF line ends.
 */
#include "formats/textlines.h"

#include "common/codepage.h"

#include <QStringDecoder>

namespace quillon::veldtan {

QStringList TextFileLines(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The byte order mark is dropped only for the UTF-8 try; the fallback decodes all the bytes.
    QString text = utf8.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    if (utf8.hasError()) text = DecodeWindows1251(bytes);
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
    }
    // A final line break adds no empty line: "a\r\nb\r\n" gives ["a","b"], and empty bytes give no
    // lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QByteArray TextFileBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        out.append(EncodeWindows1251(line));
        out.append("\r\n");
    }
    return out;
}

} // namespace quillon::veldtan
