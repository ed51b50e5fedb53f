/*
 * Enciphers and deciphers stored passwords with libgcrypt. Every byte-level call goes through
 * RunCipher, which keys Twofish with the SHA-256 of the passphrase, makes the IV by enciphering a
 * zero block in ECB mode, and then runs CFB-8 over the bytes. The text functions wrap that in
 * UTF-8 and Base64. DecipherStoredPassword adds checks that tell cipher text apart from a password
 * written in clear. libgcrypt is initialised once per process, before the first cipher is opened.
 */
#include "core/stringcipher.h"

#include "common/trace.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <gcrypt.h>

#include <array>
#include <mutex>

namespace quillon {

namespace {

constexpr size_t kBlockSize = 16;

// The setup runs once even when several threads cipher at the same time; libgcrypt needs its
// version check and finished initialisation before the other calls.
void InitGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// One value, one fresh cipher: key = SHA-256(passphrase), IV = E_k(0^16),
// CFB-8 over the bytes. The handle is closed (and its key wiped) on return.
QByteArray RunCipher(const QByteArray& input, const QString& passphrase, bool encrypt)
{
    InitGcrypt();
    QByteArray key = QCryptographicHash::hash(passphrase.toUtf8(), QCryptographicHash::Sha256);
    // CFB-8 works one byte per step without padding, so the output is exactly as long as the
    // input: 5 plain bytes give 5 cipher bytes.
    QByteArray output(input.size(), '\0');

    gcry_cipher_hd_t ecb = nullptr;
    gcry_cipher_hd_t cfb = nullptr;
    std::array<unsigned char, kBlockSize> iv{};
    // The chain stops at the first call that fails. A null input with length 0 makes gcrypt
    // encipher the zero-filled iv array in place, so the IV depends only on the passphrase.
    bool ok = gcry_cipher_open(&ecb, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_ECB, GCRY_CIPHER_SECURE) == 0
              && gcry_cipher_setkey(ecb, key.constData(), key.size()) == 0
              && gcry_cipher_encrypt(ecb, iv.data(), iv.size(), nullptr, 0) == 0
              && gcry_cipher_open(&cfb, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CFB8, GCRY_CIPHER_SECURE) == 0
              && gcry_cipher_setkey(cfb, key.constData(), key.size()) == 0
              && gcry_cipher_setiv(cfb, iv.data(), iv.size()) == 0;
    // An empty input needs no cipher call, and its result is empty either way.
    if (ok && !input.isEmpty()) {
        auto* out = reinterpret_cast<unsigned char*>(output.data());
        const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
        ok = (encrypt ? gcry_cipher_encrypt(cfb, out, output.size(), in, input.size())
                      : gcry_cipher_decrypt(cfb, out, output.size(), in, input.size()))
             == 0;
    }
    gcry_cipher_close(ecb);
    gcry_cipher_close(cfb);
    // Wipes the local copies of the key and the IV before either return path.
    key.fill('\0');
    iv.fill(0);
    // Any failure gives an empty array, which callers cannot tell from the result of an empty
    // input.
    if (!ok) {
        Trace(QStringLiteral("[StringCipher.RunCipher]"));
        return {};
    }
    return output;
}

} // namespace

QString DefaultCipherPassphrase()
{
    // 32 printable ASCII characters; the editor uses the same default.
    return QStringLiteral("Quillon&Veldtan:shared-pass-2005");
}

QByteArray EncryptBytes(const QByteArray& plain, const QString& passphrase)
{
    return RunCipher(plain, passphrase, true);
}

QByteArray DecryptBytes(const QByteArray& cipher, const QString& passphrase)
{
    return RunCipher(cipher, passphrase, false);
}

QString EncryptNickServPass(const QString& plain, const QString& passphrase)
{
    if (plain.isEmpty())
        return {};
    return QString::fromLatin1(EncryptBytes(plain.toUtf8(), passphrase).toBase64());
}

std::optional<QString> DecipherStoredPassword(const QString& stored, const QString& passphrase)
{
    // Base64 text is always a multiple of 4 characters long, so "abc" gives nothing at once; so
    // does any character above ASCII, which toLatin1 could not carry unchanged.
    if (stored.size() % 4 != 0) return std::nullopt;
    for (QChar c : stored) {
        if (c.unicode() > 0x7F) return std::nullopt;
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Decoding is strict: any non-Base64 character gives nothing, and so does an empty decoding,
    // which covers "".
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    const QByteArray bytes = DecryptBytes(decoded.decoded, passphrase);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // Invalid UTF-8, or an empty result such as a cipher failure gives, means the text was not
    // cipher text.
    if (utf8.hasError() || text.isEmpty()) return std::nullopt;
    // Every character must be printable: one below 0x20, DEL or any other control character
    // rejects the whole text.
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return text;
}

QString DecryptNickServPass(const QString& cipherText, const QString& passphrase)
{
    if (cipherText.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(cipherText.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Unlike in DecipherStoredPassword, the length is checked after decoding, and the deciphered
    // bytes are not checked: QString::fromUtf8 replaces invalid sequences.
    if (!decoded || cipherText.size() % 4 != 0) {
        Trace(QStringLiteral("[DecryptNickServPass] -> not Base64"));
        return {};
    }
    return QString::fromUtf8(DecryptBytes(*decoded, passphrase));
}

} // namespace quillon
