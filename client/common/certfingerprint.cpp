/*
 * Builds the colon-joined upper-case hex form of SHA-256 digests. Normalizing passes the filtered
 * digits back through the formatter, so every accepted input comes out in one form.
 */
#include "common/certfingerprint.h"

namespace quillon {

namespace {

constexpr qsizetype kSha256Bytes = 32;

} // namespace

QString FormatCertFingerprint(const QByteArray& digest)
{
    // For 32 bytes this gives 95 characters: 64 digits and 31 colons.
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

std::optional<QString> NormalizeCertFingerprint(const QString& text)
{
    QByteArray hex;
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c.isSpace()) continue;
        const bool digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit) return std::nullopt;
        hex.append(char(c.unicode()));
    }
    if (hex.isEmpty()) return QString();
    // A 40-digit SHA-1 fingerprint is refused here.
    if (hex.size() != 2 * kSha256Bytes) return std::nullopt;
    return FormatCertFingerprint(QByteArray::fromHex(hex));
}

} // namespace quillon
