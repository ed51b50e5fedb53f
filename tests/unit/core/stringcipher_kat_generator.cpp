// Recomputes the known answers of stringcipher_test.cpp with Botan, a Twofish
// implementation independent of the one the client links. The CFB-8 loop is
// written out here from the block cipher, and cross-checked against Botan's
// own CFB mode, so that neither library's mode code decides the answers alone.
//
// Usage: stringcipher_kat_generator  (prints C++ table rows to stdout)

#include <botan/base64.h>
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/hex.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Key = SHA-256(passphrase); IV = Twofish_K(0^16); CFB with 8-bit segments:
// each byte is XORed with the first byte of E_K(register), then the register
// shifts left by one byte and takes the cipher text byte.
Bytes EncryptCfb8(const std::string& passphrase, const Bytes& plain)
{
    auto sha = Botan::HashFunction::create_or_throw("SHA-256");
    const Botan::secure_vector<uint8_t> key = sha->process(passphrase);

    auto twofish = Botan::BlockCipher::create_or_throw("Twofish");
    twofish->set_key(key);

    uint8_t reg[16] = {};
    twofish->encrypt(reg); // the IV, in place

    Bytes out;
    out.reserve(plain.size());
    for (uint8_t p : plain) {
        uint8_t block[16];
        twofish->encrypt(reg, block);
        const uint8_t c = p ^ block[0];
        out.push_back(c);
        for (int i = 0; i < 15; ++i)
            reg[i] = reg[i + 1];
        reg[15] = c;
    }
    return out;
}

Bytes EncryptWithBotanCfb(const std::string& passphrase, const Bytes& plain)
{
    auto sha = Botan::HashFunction::create_or_throw("SHA-256");
    const Botan::secure_vector<uint8_t> key = sha->process(passphrase);
    auto twofish = Botan::BlockCipher::create_or_throw("Twofish");
    twofish->set_key(key);
    uint8_t iv[16] = {};
    twofish->encrypt(iv);

    auto mode = Botan::Cipher_Mode::create_or_throw("Twofish/CFB(8)", Botan::ENCRYPTION);
    mode->set_key(key);
    mode->start(iv, sizeof iv);
    Botan::secure_vector<uint8_t> buffer(plain.begin(), plain.end());
    mode->finish(buffer);
    return Bytes(buffer.begin(), buffer.end());
}

// The bytes as a C++ string literal body (hex escapes for anything outside
// printable ASCII, split so that a following hex digit is not swallowed).
std::string CLiteral(const Bytes& bytes)
{
    std::string s;
    bool lastWasHex = false;
    for (uint8_t b : bytes) {
        const bool printable = b >= 0x20 && b < 0x7f && b != '"' && b != '\\';
        if (printable) {
            const bool isHexDigit = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
            if (lastWasHex && isHexDigit)
                s += "\" \"";
            s += static_cast<char>(b);
            lastWasHex = false;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            s += esc;
            lastWasHex = true;
        }
    }
    return s;
}

struct Case
{
    const char* name;
    std::string passphrase;
    std::string plainUtf8;
};

} // namespace

int main()
{
    const std::string defaultPass = "Quillon&Veldtan:shared-pass-2005";
    const std::string otherPass = "An0ther pass phrase, 32 chars ok";

    const std::vector<Case> cases = {
        {"OneChar", defaultPass, "x"},
        {"AsciiPassword", defaultPass, "hunter2"},
        {"FullBlock", defaultPass, "0123456789abcdef"},
        {"LongText", defaultPass, "a NickServ password longer than one Twofish block"},
        {"NonAscii", defaultPass, "p\xC3\xA4ss\xE2\x82\xAC\xD0\xB6"}, // päss€ж
        {"OtherPassphrase", otherPass, "hunter2"},
        {"OtherPassphraseLong", otherPass, "a NickServ password longer than one Twofish block"},
    };

    // The block cipher's own published vector, to show that this Botan
    // agrees with the one in the test before anything is derived from it.
    {
        auto twofish = Botan::BlockCipher::create_or_throw("Twofish");
        twofish->set_key(Botan::hex_decode("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF"));
        uint8_t block[16] = {};
        twofish->encrypt(block);
        std::printf("// Twofish-256 ECB, key 0123..EEFF, zero block -> %s\n",
                    Botan::hex_encode(block, sizeof block).c_str());
    }

    int mismatches = 0;
    std::printf("// name, passphrase, plain text (UTF-8), Base64 cipher text\n");
    for (const Case& c : cases) {
        const Bytes plain = ToBytes(c.plainUtf8);
        const Bytes own = EncryptCfb8(c.passphrase, plain);
        if (own != EncryptWithBotanCfb(c.passphrase, plain)) {
            std::fprintf(stderr, "CFB-8 loop and Botan CFB(8) disagree for %s\n", c.name);
            ++mismatches;
        }
        std::printf("{\"%s\", \"%s\", \"%s\", \"%s\"},\n", c.name, CLiteral(ToBytes(c.passphrase)).c_str(),
                    CLiteral(plain).c_str(), Botan::base64_encode(own).c_str());
    }
    return mismatches == 0 ? 0 : 1;
}
