#include "common/timestampformat.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <ostream>

using namespace quillon;

namespace {

struct StampCase
{
    const char* stored;
    const char* qt;    // the translated pattern
    const char* shown; // drawn for Thursday 7 March 2024, 14:05:09.250
};

void PrintTo(const StampCase& c, std::ostream* os)
{
    *os << c.stored;
}

class TimestampFormatTest : public testing::TestWithParam<StampCase>
{
};

TEST_P(TimestampFormatTest, TranslatesAndDraws)
{
    const StampCase& c = GetParam();
    const QString qt = TimestampFormatToQt(QString::fromUtf8(c.stored), QLocale::c());
    EXPECT_EQ(qt.toStdString(), c.qt);
    const QDateTime when(QDate(2024, 3, 7), QTime(14, 5, 9, 250));
    EXPECT_EQ(QLocale::c().toString(when, qt).toStdString(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, TimestampFormatTest,
    testing::Values(
        StampCase{"[hh:mm]", "[hh:mm]", "[14:05]"}, StampCase{"", "", ""},
        StampCase{"hh:nn:ss", "hh:mm:ss", "14:05:09"}, StampCase{"[HH:MM:SS]", "[hh:mm:ss]", "[14:05:09]"},
        StampCase{"h:n:s", "h:m:s", "14:5:9"},
        // m is the month unless an hour was the last field, whatever lies between.
        StampCase{"dd/mm/yyyy hh:mm", "dd/MM/yyyy hh:mm", "07/03/2024 14:05"},
        StampCase{"mm hh", "MM hh", "03 14"}, StampCase{"hh dd mm", "hh dd MM", "14 07 03"},
        StampCase{"hh x mm", "hh' x 'MM", "14 x 03"}, StampCase{"hh 'at' mm", "hh' at 'mm", "14 at 05"},
        StampCase{"d-m-yy", "d-M-yy", "7-3-24"}, StampCase{"y yyy", "yy yyyy", "24 2024"},
        StampCase{"ddd dddd mmm mmmm", "ddd dddd MMM MMMM", "Thu Thursday Mar March"},
        StampCase{"aaa", "ddd", "Thu"}, StampCase{"ss.zzz", "ss.zzz", "09.250"},
        // am/pm turns the hour into a 12-hour one, in the case it is written.
        StampCase{"hh:nn am/pm", "hh:mm ap", "02:05 pm"}, StampCase{"h:nn AM/PM", "h:mm AP", "2:05 PM"},
        StampCase{"h a/p", "h ap", "2 pm"}, StampCase{"h ampm", "h Ap", "2 PM"},
        // Quoted text is kept as written, either quote; an unclosed one runs to the end.
        StampCase{"\"hh\" hh", "'hh 'hh", "hh 14"}, StampCase{"\"it's\" hh", "'it''s 'hh", "it's 14"},
        StampCase{"'it''s'", "'its'", "its"}, StampCase{"hh 'rest", "hh' rest'", "14 rest"},
        // Letters that are no field stay as they are.
        StampCase{"<hh>wk", "<hh'>wk'", "<14>wk"}, StampCase{"éhh", "'é'hh", "é14"}));

TEST(TimestampFormatLocaleTest, UsesTheLocaleForWholeDatesAndTimes)
{
    const QLocale locale = QLocale::c();
    EXPECT_EQ(TimestampFormatToQt(QStringLiteral("t"), locale), locale.timeFormat(QLocale::ShortFormat));
    EXPECT_EQ(TimestampFormatToQt(QStringLiteral("tt"), locale), locale.timeFormat(QLocale::LongFormat));
    EXPECT_EQ(TimestampFormatToQt(QStringLiteral("ddddd"), locale), locale.dateFormat(QLocale::ShortFormat));
    EXPECT_EQ(TimestampFormatToQt(QStringLiteral("dddddd"), locale), locale.dateFormat(QLocale::LongFormat));
}

} // namespace
