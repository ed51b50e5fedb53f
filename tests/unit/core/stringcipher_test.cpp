#include "core/stringcipher.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <gcrypt.h>

#include <string>

namespace quillon {
namespace {

const char kDefaultPass[] = "Quillon&Veldtan:shared-pass-2005";
const char kOtherPass[] = "An0ther pass phrase, 32 chars ok";

// ---------------------------------------------------------------------------
// The block cipher itself: published Twofish-256 vectors through libgcrypt, so
// a library that is not Twofish (or takes the key the wrong way round) shows
// up here rather than as a mysterious mismatch below. Each vector was also
// checked against Botan's Twofish.

struct BlockVector
{
    const char* name;
    const char* keyHex;
    const char* plainHex;
    const char* cipherHex;
};

void PrintTo(const BlockVector& v, std::ostream* os)
{
    *os << v.name;
}

class TwofishBlockVector : public ::testing::TestWithParam<BlockVector>
{
protected:
    static void SetUpTestSuite() { gcry_check_version(nullptr); }

    // Runs one ECB block in the given direction; empty on any library error.
    static QByteArray RunBlock(const QByteArray& key, const QByteArray& in, bool encrypt)
    {
        gcry_cipher_hd_t hd = nullptr;
        QByteArray out(in.size(), '\0');
        bool ok = gcry_cipher_open(&hd, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_ECB, 0) == 0
                  && gcry_cipher_setkey(hd, key.constData(), key.size()) == 0;
        if (ok) {
            ok = (encrypt ? gcry_cipher_encrypt(hd, out.data(), out.size(), in.constData(), in.size())
                          : gcry_cipher_decrypt(hd, out.data(), out.size(), in.constData(), in.size()))
                 == 0;
        }
        gcry_cipher_close(hd);
        return ok ? out : QByteArray();
    }
};

TEST_P(TwofishBlockVector, EncryptsAndDecryptsTheBlock)
{
    const BlockVector& v = GetParam();
    const QByteArray key = QByteArray::fromHex(v.keyHex);
    const QByteArray plain = QByteArray::fromHex(v.plainHex);
    const QByteArray cipher = QByteArray::fromHex(v.cipherHex);
    ASSERT_EQ(key.size(), 32);

    EXPECT_EQ(RunBlock(key, plain, true).toHex().toUpper(), cipher.toHex().toUpper());
    EXPECT_EQ(RunBlock(key, cipher, false).toHex().toUpper(), plain.toHex().toUpper());
}

INSTANTIATE_TEST_SUITE_P(
    Published, TwofishBlockVector,
    ::testing::Values(
        // The 256-bit example of the Twofish paper.
        BlockVector{"PaperKey256", "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
                    "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"},
        // The iterated 256-bit table (ECB_TBL): first, second, third and last rows.
        BlockVector{"Table256I1", "0000000000000000000000000000000000000000000000000000000000000000",
                    "00000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
        BlockVector{"Table256I2", "0000000000000000000000000000000000000000000000000000000000000000",
                    "57FF739D4DC92C1BD7FC01700CC8216F", "D43BB7556EA32E46F2A282B7D45B4E0D"},
        BlockVector{"Table256I3", "57FF739D4DC92C1BD7FC01700CC8216F00000000000000000000000000000000",
                    "D43BB7556EA32E46F2A282B7D45B4E0D", "90AFE91BB288544F2C32DC239B2635E6"},
        BlockVector{"Table256I49", "248A7F3528B168ACFDD1386E3F51E30C2E2158BC3E5FC714C1EEECA0EA696D48",
                    "431058F4DBC7F734DA4F02F04CC4F459", "37FE26FF1CF66175F5DDF4C33B97A205"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Known answers of the whole recipe, computed by stringcipher_kat_generator
// (Botan's Twofish with a hand-written CFB-8 loop). Files written by the client
// and by the editor depend on these staying exactly the same.

struct KnownAnswer
{
    const char* name;
    const char* passphrase;
    const char* plainUtf8;
    const char* base64;
};

void PrintTo(const KnownAnswer& k, std::ostream* os)
{
    *os << k.name;
}

class StringCipherKnownAnswer : public ::testing::TestWithParam<KnownAnswer>
{
};

TEST_P(StringCipherKnownAnswer, EnciphersToTheExpectedBase64)
{
    const KnownAnswer& k = GetParam();
    EXPECT_EQ(EncryptNickServPass(QString::fromUtf8(k.plainUtf8), QString::fromLatin1(k.passphrase)),
              QString::fromLatin1(k.base64));
}

TEST_P(StringCipherKnownAnswer, DeciphersBackToTheText)
{
    const KnownAnswer& k = GetParam();
    EXPECT_EQ(DecryptNickServPass(QString::fromLatin1(k.base64), QString::fromLatin1(k.passphrase)),
              QString::fromUtf8(k.plainUtf8));
}

TEST_P(StringCipherKnownAnswer, CipherTextHasOneByteForEachByteOfText)
{
    const KnownAnswer& k = GetParam();
    const QByteArray plain(k.plainUtf8);
    EXPECT_EQ(EncryptBytes(plain, QString::fromLatin1(k.passphrase)).size(), plain.size());
    EXPECT_EQ(QByteArray::fromBase64(k.base64).size(), plain.size());
}

TEST_P(StringCipherKnownAnswer, WrongPassphraseDoesNotGiveTheTextBack)
{
    const KnownAnswer& k = GetParam();
    const QString wrong = QString::fromLatin1(k.passphrase) == kDefaultPass ? QString::fromLatin1(kOtherPass)
                                                                             : QString::fromLatin1(kDefaultPass);
    EXPECT_NE(DecryptNickServPass(QString::fromLatin1(k.base64), wrong), QString::fromUtf8(k.plainUtf8));
}

INSTANTIATE_TEST_SUITE_P(
    Botan, StringCipherKnownAnswer,
    ::testing::Values(
        KnownAnswer{"OneChar", kDefaultPass, "x", "rw=="},
        KnownAnswer{"AsciiPassword", kDefaultPass, "hunter2", "v8S6EzOsIw=="},
        KnownAnswer{"FullBlock", kDefaultPass, "0123456789abcdef", "58w2FU1k1ykMEzj711hpUQ=="},
        KnownAnswer{"LongText", kDefaultPass, "a NickServ password longer than one Twofish block",
                    "tovmQjWdP3LA7kFKIT7jQYEuXZAgkEJy0lIcXlh20Remd36NndPLcUzNLqWnewcG5g=="},
        // "päss€ж": two-, three- and two-byte UTF-8 sequences.
        KnownAnswer{"NonAscii", kDefaultPass, "p\xC3\xA4ss\xE2\x82\xAC\xD0\xB6", "p9RsuhwwhNAn1w=="},
        KnownAnswer{"OtherPassphrase", kOtherPass, "hunter2", "ChgyyeSXNQ=="},
        KnownAnswer{"OtherPassphraseLong", kOtherPass, "a NickServ password longer than one Twofish block",
                    "A5dZvZdcHhnrBsrOjwFIg7EqZanSUJCCi1m1cv5qAEnmJ7c+H6Mcw89NqHQUEjO3Rg=="}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Edge cases.

TEST(StringCipher, DefaultPassphraseIsTheSharedThirtyTwoCharacterText)
{
    // The known answers above use this value; changing it makes every stored
    // password of every existing installation unreadable.
    const QString pass = DefaultCipherPassphrase();
    EXPECT_EQ(pass, QString::fromLatin1(kDefaultPass));
    EXPECT_EQ(pass.size(), 32);
}

TEST(StringCipher, EmptyTextGivesEmptyTextBothWays)
{
    EXPECT_EQ(EncryptNickServPass(QString(), DefaultCipherPassphrase()), QString());
    EXPECT_EQ(EncryptNickServPass(QStringLiteral(""), DefaultCipherPassphrase()), QString());
    EXPECT_EQ(DecryptNickServPass(QString(), DefaultCipherPassphrase()), QString());
    EXPECT_TRUE(EncryptBytes(QByteArray(), DefaultCipherPassphrase()).isEmpty());
    EXPECT_TRUE(DecryptBytes(QByteArray(), DefaultCipherPassphrase()).isEmpty());
}

TEST(StringCipher, SameTextTwiceGivesTheSameCipherText)
{
    const QString text = QStringLiteral("same password");
    const QString first = EncryptNickServPass(text, DefaultCipherPassphrase());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(EncryptNickServPass(text, DefaultCipherPassphrase()), first);
}

TEST(StringCipher, OneCharacterPasswordGivesFourBase64CharactersWithTwoFills)
{
    for (const char* one : {"a", "Z", "0", " ", "~", "="}) {
        SCOPED_TRACE(one);
        const QString cipher = EncryptNickServPass(QString::fromLatin1(one), DefaultCipherPassphrase());
        ASSERT_EQ(cipher.size(), 4);
        EXPECT_TRUE(cipher.endsWith(QStringLiteral("==")));
        EXPECT_NE(cipher.at(1), QLatin1Char('='));
        EXPECT_EQ(DecryptNickServPass(cipher, DefaultCipherPassphrase()), QString::fromLatin1(one));
    }
}

TEST(StringCipher, CipherTextCutToAFileFieldDoesNotDecipherToTheText)
{
    const QString text = QStringLiteral("a NickServ password longer than one Twofish block");
    const QString cipher = EncryptNickServPass(text, DefaultCipherPassphrase());
    ASSERT_GT(cipher.size(), 30);

    // The 30-character field of the old binary files.
    EXPECT_NE(DecryptNickServPass(cipher.left(30), DefaultCipherPassphrase()), text);

    // Cut on a Base64 group boundary the rest still deciphers, but only to the
    // front of the text: 28 characters carry 21 bytes.
    const QString front = DecryptNickServPass(cipher.left(28), DefaultCipherPassphrase());
    EXPECT_NE(front, text);
    EXPECT_EQ(front, text.left(21));
}

class StringCipherNotBase64 : public ::testing::TestWithParam<const char*>
{
};

TEST_P(StringCipherNotBase64, GivesEmptyText)
{
    EXPECT_EQ(DecryptNickServPass(QString::fromUtf8(GetParam()), DefaultCipherPassphrase()), QString());
}

INSTANTIATE_TEST_SUITE_P(Inputs, StringCipherNotBase64,
                         ::testing::Values("not base64!", "@@@@", "v8S6EzO*Iw==", "v8S6 EzOsIw==",
                                           "r\xC3\xA4=="));

TEST(StringCipher, BytesOfEveryValueRoundTrip)
{
    // File formats that keep raw cipher bytes go through the byte forms; NUL and
    // high bytes must survive, and every length (not only whole blocks) works.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    for (int length : {1, 15, 16, 17, 33, 256}) {
        SCOPED_TRACE(length);
        const QByteArray plain = all.left(length);
        const QByteArray cipher = EncryptBytes(plain, QString::fromLatin1(kOtherPass));
        ASSERT_EQ(cipher.size(), plain.size());
        EXPECT_NE(cipher, plain);
        EXPECT_EQ(DecryptBytes(cipher, QString::fromLatin1(kOtherPass)), plain);
    }
}

} // namespace
} // namespace quillon
