/*
 * Tests the Windows-1251 and Windows-1252 conversions, IRC line decoding, and name case mapping at
 * both byte and character level. Byte inputs are built with Bytes so that values above 0x7F can be
 * written as numbers. The case tests check that the byte functions and the QString functions
 * agree, and that characters outside the case table are left unchanged.
 */
#include "common/codepage.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Each int becomes one byte, so Bytes({'#', 0xD1}) is the two bytes 0x23 0xD1.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

TEST(CodePageTest, CyrillicNamesRoundTripThroughWindows1251)
{
    const QString name = QStringLiteral("#Сериалы-ЁЖ");
    const QByteArray bytes = Bytes({'#', 0xD1, 0xE5, 0xF0, 0xE8, 0xE0, 0xEB, 0xFB, '-', 0xA8, 0xC6});
    EXPECT_EQ(EncodeWindows1251(name), bytes);
    EXPECT_EQ(DecodeWindows1251(bytes), name);

    // Every byte decodes to a character that encodes back to the same byte.
    QByteArray all;
    // All 256 byte values must survive a decode and re-encode. This shows that each code page maps
    // every byte to its own distinct character.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(EncodeWindows1251(DecodeWindows1251(all)), all);
    EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
}

TEST(CodePageTest, MissingCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(EncodeWindows1251(QStringLiteral("aé日b")), QByteArray("a??b"));
    EXPECT_EQ(EncodeWindows1252(QStringLiteral("€é Ж")), Bytes({0x80, 0xE9, ' ', '?'}));
    // A character outside the BMP is one character, so one mark.
    EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    // Windows1252Byte works on a single character and also falls back to '?' when there is no byte
    // for it.
    EXPECT_EQ(Windows1252Byte(u'€'), 0x80);
    EXPECT_EQ(Windows1252Byte(u'é'), 0xE9);
    EXPECT_EQ(Windows1252Byte(u'Ж'), '?');
}

TEST(CodePageTest, IrcLinesAreUtf8WhenValidElseWindows1252)
{
    struct
    {
        QByteArray bytes;
        QString text;
    } const cases[] = {
        {"PING :irc.example.net", QStringLiteral("PING :irc.example.net")},
        {"caf\xC3\xA9 \xD0\x96", QStringLiteral("café Ж")},
        {"caf\xE9", QStringLiteral("café")},
        {"\x80 5", QStringLiteral("€ 5")},
        // One bad sequence makes the whole line Windows-1252.
        {"\xC3\xA9\xE9", QStringLiteral("Ã©é")},
        {"\xC3", QStringLiteral("Ã")},
        {QByteArray(), QString()},
    };
    // On failure the input is printed as hex, because the raw bytes may not print readably.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeIrcLine(c.bytes), c.text) << c.bytes.toHex().constData();
}

// (upper, lower) byte pairs of the Windows-1251 name table.
const std::pair<int, int> kCasePairs[] = {
    {'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xC8, 0xE8}, {0xDF, 0xFF}, {0x80, 0x90}, {0x81, 0x83},
    {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC},
    {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

// For each pair, the test checks lowering, raising, lowering an already-lower byte (no change),
// and the character-level functions applied to the decoded bytes.
TEST(CodePageTest, NameCaseTablePairs)
{
    for (const auto& [upper, lower] : kCasePairs) {
        const QByteArray up = Bytes({upper});
        const QByteArray low = Bytes({lower});
        EXPECT_EQ(LowerName1251(up), low) << upper;
        EXPECT_EQ(UpperName1251(low), up) << lower;
        EXPECT_EQ(LowerName1251(low), low) << lower;
        EXPECT_EQ(LowerName(DecodeWindows1251(up)), DecodeWindows1251(low)) << upper;
        EXPECT_EQ(UpperName(DecodeWindows1251(low)), DecodeWindows1251(up)) << lower;
    }
}

// This covers all 256 bytes, including those without case. Mapping the decoded character must give
// the same result as mapping the byte and then decoding.
TEST(CodePageTest, NameCaseOnCharactersAgreesWithBytes)
{
    for (int i = 0; i < 256; ++i) {
        const QByteArray b = Bytes({i});
        EXPECT_EQ(LowerName(DecodeWindows1251(b)), DecodeWindows1251(LowerName1251(b))) << i;
        EXPECT_EQ(UpperName(DecodeWindows1251(b)), DecodeWindows1251(UpperName1251(b))) << i;
    }
}

TEST(CodePageTest, CharactersOutsideTheTableStay)
{
    // Only characters in the table change: ASCII letters and Cyrillic С change, while É and Ω are
    // kept.
    EXPECT_EQ(LowerName(QStringLiteral("Irc.ÉCOLE-Ω-Сеть")), QStringLiteral("irc.École-Ω-сеть"));
    EXPECT_EQ(UpperName(QStringLiteral("irc.école-ß-сеть")), QStringLiteral("IRC.éCOLE-ß-СЕТЬ"));
    // 0xB5 (micro sign) and 0xB9 (numero sign) have no case.
    EXPECT_EQ(LowerName1251(Bytes({0xB5, 0xB9, '1'})), Bytes({0xB5, 0xB9, '1'}));
}

} // namespace
