/*
 * Parameterised tests for the offer unit parsers. GetExactSize reads a size text into KiB and
 * rewrites the text in place to a normal form. GetExactSpeed reads a speed text into a number, or
 * -1. ParseInt32 accepts only a whole signed 32-bit number. Each size case names the expected KiB
 * and the text left behind.
 */
#include "offers/offerunits.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>

using namespace quillon;

namespace {

struct SizeCase
{
    const char* text;
    qint64 kib;
    const char* normalised;
};

class ExactSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(ExactSize, ReadsAndNormalises)
{
    QString text = QString::fromLatin1(GetParam().text);
    // GetExactSize takes the string by reference, and the next check reads what it left there.
    EXPECT_EQ(GetExactSize(text), GetParam().kib);
    EXPECT_EQ(text, QString::fromLatin1(GetParam().normalised));
}

// Examples from the cases: "700m" is 700 × 1024 = 716800 KiB, and "1.4 GB" is 1.4 × 1048576 =
// 1468006.4, cut to 1468006. A bare "700" is read as bytes, so it is 0 KiB and is rewritten
// "700b". Text with no number becomes "?" with 0. In "1.5,2G" the dropped point leaves 15, so 15 ×
// 1048576 = 15728640.
INSTANTIATE_TEST_SUITE_P(
    SizeTexts, ExactSize,
    ::testing::Values(SizeCase{"?", 0, "?"}, SizeCase{"", 0, "?"}, SizeCase{"none", 0, "?"},
                      SizeCase{"700", 0, "700b"}, SizeCase{"1.5M", 1536, "1.5M"},
                      SizeCase{"700m", 716800, "700m"}, SizeCase{"1.4 GB", 1468006, "1.4G"},
                      SizeCase{"350 kb", 350, "350k"}, SizeCase{"[ 10M]", 10240, "10M"},
                      SizeCase{"1.0G", 1048576, "1.0G"},
                      // The number stops at a comma: without a point before it the
                      // digits so far count, with one the point is dropped.
                      SizeCase{"1,5G", 1048576, "1,5G"}, SizeCase{"1.5,2G", 15728640, "1.5,2G"},
                      SizeCase{"1.5.2K", 15, "1.5.2K"}, SizeCase{"2.K", 2, "2.K"}, SizeCase{"5X", 0, "5X"},
                      SizeCase{"size 12 k", 12, "12k"},
                      // Beyond 2 TiB the value still fits (64 bits).
                      SizeCase{"3T", 3221225472LL, "3T"},
                      SizeCase{"99999999999999999999999999T", std::numeric_limits<qint64>::max(),
                               "99999999999999999999999999T"}));

struct SpeedCase
{
    const char* text;
    double speed;
};

class ExactSpeed : public ::testing::TestWithParam<SpeedCase>
{
};

TEST_P(ExactSpeed, Reads)
{
    EXPECT_DOUBLE_EQ(GetExactSpeed(QString::fromLatin1(GetParam().text)), GetParam().speed);
}

// Per the cases, a value in cps is divided by 1000, so 12345cps gives 12.345, and a comma works as
// the decimal point. Text without one clean finite number gives -1, for example a second point or
// "inf".
INSTANTIATE_TEST_SUITE_P(SpeedTexts, ExactSpeed,
                         ::testing::Values(SpeedCase{"n/a", -1}, SpeedCase{"nothing", -1},
                                           SpeedCase{"12.5", 12.5}, SpeedCase{"12,5", 12.5},
                                           SpeedCase{"0.0kb/s", 0.0}, SpeedCase{"43690.7kb/s", 43690.7},
                                           SpeedCase{"12345cps", 12.345}, SpeedCase{"1e3", 1000},
                                           SpeedCase{"", -1}, SpeedCase{"kb", -1},
                                           SpeedCase{"\xab"
                                                     "5",
                                                     -1},
                                           SpeedCase{"5.5.5kb", -1}, SpeedCase{"inf", -1}));

// A German user's locale writes 1,5 for one and a half; sizes and speeds
// from bots still read '.' as the point.
TEST(OfferUnits, DecimalPointDoesNotFollowTheLocale)
{
    // The default locale is put back at the end. The checks use EXPECT, not ASSERT, so a failure
    // does not skip that restore.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QString size = QStringLiteral("1.5M");
    EXPECT_EQ(GetExactSize(size), 1536);
    EXPECT_DOUBLE_EQ(GetExactSpeed(QStringLiteral("12.5KB/s")), 12.5);
    EXPECT_DOUBLE_EQ(GetExactSpeed(QStringLiteral("12,5")), 12.5);
    QLocale::setDefault(saved);
}

TEST(OfferUnits, ParseInt32TakesOnlyWholeNumbers)
{
    qint32 value = 7;
    EXPECT_TRUE(ParseInt32(u"-2147483648", value));
    EXPECT_EQ(value, std::numeric_limits<qint32>::min());
    EXPECT_TRUE(ParseInt32(u"+05", value));
    EXPECT_EQ(value, 5);
    // Each rejected text must leave value at its earlier 7, so a failed parse writes nothing into
    // it.
    for (const char16_t* bad : {u"", u"-", u"2147483648", u"1 ", u" 1", u"1a", u"0x10", u"99999999999"}) {
        value = 7;
        EXPECT_FALSE(ParseInt32(bad, value)) << QString::fromUtf16(bad).toStdString();
        EXPECT_EQ(value, 7);
    }
}

} // namespace
