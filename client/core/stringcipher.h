#pragma once

#include <QString>
#include <optional>

namespace quillon {

// The string cipher for passwords kept in files (NickServ passwords, the proxy
// password): Twofish-256 keyed with SHA-256 of a 32-character passphrase,
// CFB with 8-bit segments, IV = the encryption of a zero block, Base64 text.
// The passphrase is a setting ("cipherpassphrase") shared with the editor.

// Default passphrase of the setting; files written with it are readable by
// every installation that has not changed it.
QString DefaultCipherPassphrase();

// Plain text (sent as UTF-8 bytes) to Base64 cipher text; "" gives "".
QString EncryptNickServPass(const QString& plain, const QString& passphrase);

// Base64 cipher text to plain text; "" gives "". Text that is not Base64
// gives "" and a trace line.
QString DecryptNickServPass(const QString& cipherText, const QString& passphrase);

// A password as a file keeps it (the proxy password in the settings, a
// NickServ password in the network list): its plain text when the stored
// text is the Base64 cipher text of printable text, nothing when it is not —
// a password someone wrote into the file in clear, to be taken as it stands
// and stored enciphered. An empty text gives nothing too.
std::optional<QString> DecipherStoredPassword(const QString& stored, const QString& passphrase);

// Byte-level forms used by the two above and by file formats that store raw bytes.
QByteArray EncryptBytes(const QByteArray& plain, const QString& passphrase);
QByteArray DecryptBytes(const QByteArray& cipher, const QString& passphrase);

} // namespace quillon
