// Date-time values and their texts.
#include "platform/text/DateTime.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"

using namespace text;

TEST(DateTime, EncodesDaysSince18991230) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // Day zero is 30 December, so the 31st is day 1 and New Year is day 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2024, 3, 15), 45366);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    // 2023 is no leap year. The Try form reports an impossible date as an empty optional, while
    // EncodeDate throws for one.
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29).has_value());
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1).has_value());
    EXPECT_THROW(EncodeDate(2024, 4, 31), EConvertError);
    EXPECT_THROW(EncodeDateTime({2024, 1, 1, 24, 0, 0, 0}), EConvertError);
    // Days of the week count from Sunday as 1, which makes Friday 6.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 15)), 6);  // a Friday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 17)), 1);  // a Sunday
}

TEST(DateTime, FormatsAndDecodesWithMilliseconds) {
    TDateTime dt = EncodeDateTime({2024, 3, 15, 13, 45, 1, 7});
    EXPECT_EQ(FormatYYYYMMDD(dt), "20240315");
    EXPECT_EQ(FormatYYYYMMDDHHNNSSZZZ(dt), "20240315134501007");
    EXPECT_EQ(DateTimeToStr(dt), "2024/03/15 13:45:01");
    EXPECT_EQ(DateToStr(dt), "2024/03/15");
    DateParts p = DecodeDateTime(dt);
    EXPECT_EQ(p.Millisecond, 7);
    EXPECT_EQ(p.Second, 1);
    // 23:59:59.9996 rounds into the next day instead of showing millisecond 1000.
    DateParts q = DecodeDateTime(EncodeDate(2024, 12, 31) + 86399999.6 / 86400000.0);
    // 86399999.6 ms round to 86400000, a whole day, so the carry has to run through day, month and
    // year.
    EXPECT_EQ(q.Year, 2025);
    EXPECT_EQ(q.Hour, 0);
    EXPECT_EQ(q.Millisecond, 0);
}

TEST(DateTime, ReadableTextLeavesOutMidnightAndDayZero) {
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 15)), "2024/03/15");
    // Half a day on day zero has no date worth showing, so only the time appears. With zero as the
    // whole value the date is shown, or the text would be empty.
    EXPECT_EQ(DateTimeToStr(0.5), "12:00:00");
    EXPECT_EQ(DateTimeToStr(0), "1899/12/30");
}

TEST(DateTime, Parses) {
    struct Case { const char* text; DateParts parts; };
    // Parts not listed are zero. The fraction .5 is half a second, hence 500 milliseconds and not
    // 5.
    const Case good[] = {
        {"20240315", {2024, 3, 15}},
        {"2024/03/15", {2024, 3, 15}},
        {"2024-3-5", {2024, 3, 5}},
        {" 2024/03/15 13:45 ", {2024, 3, 15, 13, 45}},
        {"2024-03-15 13:45:01", {2024, 3, 15, 13, 45, 1}},
        {"2024-03-15 13:45:01.5", {2024, 3, 15, 13, 45, 1, 500}},
    };
    for (const Case& c : good) {
        auto dt = ParseDateTime(c.text);
        ASSERT_TRUE(dt.has_value()) << c.text;
        // Comparing the texts checks every part down to the millisecond without depending on the
        // last bits of the day fraction.
        EXPECT_EQ(FormatYYYYMMDDHHNNSSZZZ(*dt), FormatYYYYMMDDHHNNSSZZZ(EncodeDateTime(c.parts))) << c.text;
    }
    // The rejected texts include mixed separators, days and times out of range, trailing
    // characters and the day-first order.
    for (const char* bad : {"", "2024", "20240230", "2024/02/30", "2024/03-15", "2024/03/15 25:00",
                            "2024/03/15 12:60", "2024/03/15x", "15/03/2024"})
        EXPECT_FALSE(ParseDateTime(bad).has_value()) << bad;
    // The compact form needs exactly eight digits: the first text has seven, the second has eight
    // characters but one is a dash.
    EXPECT_FALSE(ParseYYYYMMDD("2024031").has_value());
    EXPECT_FALSE(ParseYYYYMMDD("2024-315").has_value());
}
