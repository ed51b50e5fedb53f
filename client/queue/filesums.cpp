/*
 * Helpers for checking a finished download: the expected CRC32 taken from a file name and the MD5
 * from a line of pack details, the file's own sums, the text naming each mismatch, and a free name
 * for keeping a damaged copy. Only ComputeFileSums reads the file's bytes. The others work on
 * strings or check whether a path exists.
 */
#include "queue/filesums.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zlib.h>

namespace quillon {

namespace {

// 1 MiB per read, using one buffer for every chunk, so memory stays the same whatever the file's
// size.
constexpr qint64 kChunk = 1 << 20;
// AsidePath tries the numbered names ".2" through ".100" and then gives up.
constexpr int kMaxAsideNames = 100;

QString MismatchPart(const QString& what, const QByteArray& expected, const QByteArray& actual)
{
    return what + QStringLiteral(" mismatch: expected ") + QString::fromLatin1(expected) +
           QStringLiteral(", file has ") + QString::fromLatin1(actual);
}

} // namespace

QByteArray NameCrc32(const QString& fileName)
{
    // Brackets must pair up: "[89ABCDEF)" is no CRC group.
    static const QRegularExpression group(QStringLiteral("\\[([0-9A-Fa-f]{8})\\]|\\(([0-9A-Fa-f]{8})\\)"));
    QByteArray found;
    // Every group is visited and each overwrites found, so the last one wins: "Show [1A2B3C4D]
    // (89ABCDEF).mkv" gives "89abcdef".
    auto it = group.globalMatch(fileName);
    while (it.hasNext()) {
        const auto match = it.next();
        // Only one alternative matched, so one capture is empty: group 1 for square brackets,
        // group 2 for parentheses.
        const QString hex = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        found = hex.toLower().toLatin1();
    }
    return found;
}

QByteArray PackInfoMd5(const QString& line)
{
    static const QRegularExpression md5(QStringLiteral("^\\s*md5sum\\s+([0-9A-Fa-f]{32})\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto match = md5.match(line);
    return match.hasMatch() ? match.captured(1).toLower().toLatin1() : QByteArray();
}

ComputedSums ComputeFileSums(const QString& path, bool crc32, bool md5, const std::function<bool()>& stopped)
{
    ComputedSums result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    uLong crc = ::crc32(0L, Z_NULL, 0);
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        // Checked before every read, so a stop takes effect within one chunk.
        if (stopped && stopped()) {
            result.error = QStringLiteral("stopped");
            return result;
        }
        const qint64 read = file.read(chunk.data(), kChunk);
        if (read < 0) {
            result.error = file.errorString();
            return result;
        }
        // A read of zero is end of file, so an empty file gives the sums of no bytes.
        if (read == 0) break;
        if (crc32) crc = ::crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(read));
        if (md5) hash.addData(QByteArrayView(chunk.constData(), read));
    }
    // Padded to eight digits, so a value such as 0xabcdef compares equal to "00abcdef" from a
    // name.
    if (crc32) result.crc32 = QByteArray::number(quint32(crc), 16).rightJustified(8, '0');
    if (md5) result.md5 = hash.result().toHex();
    return result;
}

QString SumMismatch(const ExpectedSums& expected, const ComputedSums& computed)
{
    QStringList parts;
    // A sum with no expected value is never compared, so an empty ExpectedSums always gives an
    // empty result.
    if (!expected.crc32.isEmpty() && expected.crc32 != computed.crc32)
        parts << MismatchPart(QStringLiteral("CRC32"), expected.crc32, computed.crc32);
    if (!expected.md5.isEmpty() && expected.md5 != computed.md5)
        parts << MismatchPart(QStringLiteral("MD5"), expected.md5, computed.md5);
    return parts.join(QStringLiteral("; "));
}

QString AsidePath(const QString& path, const QString& suffix)
{
    const QString base = path + suffix;
    if (!QFileInfo::exists(base)) return base;
    for (int n = 2; n <= kMaxAsideNames; ++n) {
        const QString candidate = base + QLatin1Char('.') + QString::number(n);
        if (!QFileInfo::exists(candidate)) return candidate;
    }
    return {};
}

} // namespace quillon
