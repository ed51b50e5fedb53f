#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillon {

// The text form of a certificate's SHA-256 fingerprint: 32 bytes as upper-case
// hex pairs joined by colons ("AB:01:…"), the way certificate tools print it.
// Users paste it from such tools or from our own log, with or without colons.
QString FormatCertFingerprint(const QByteArray& digest);
// The canonical form of a pasted fingerprint: blanks and colons are dropped,
// and exactly 64 hex digits must remain. An empty text gives "" (no pin);
// anything else that is not a SHA-256 fingerprint gives nothing.
std::optional<QString> NormalizeCertFingerprint(const QString& text);

} // namespace quillon
