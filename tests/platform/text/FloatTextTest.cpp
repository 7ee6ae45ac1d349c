#include "platform/text/FloatText.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"

using namespace text;

TEST(FloatToStr, FollowsTheFifteenDigitRule) {
    struct Case { double value; const char* expected; };
    const Case cases[] = {
        {0, "0"},
        {100, "100"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.000005, "5E-6"},
        {0.000015, "0.000015"},
        {0.00001, "0.00001"},
        {1.5e-7, "1.5E-7"},
        {-1.5e-7, "-1.5E-7"},
        {1e15, "1E15"},
        {999999999999999, "999999999999999"},
        {123456789012345.6, "123456789012346"},
        {9999999999999999.0, "1E16"},
        {1.23456789012346e20, "1.23456789012346E20"},
        {1e100, "1E100"},
        {1e-100, "1E-100"},
        {12.5, "12.5"},
        {-0.0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
}

TEST(FloatToStr, RoundingToFifteenDigitsCanReachTheExponentLimit) {
    // 999999999999999.9 rounds to 1E15 at 15 digits and must then use the exponent form.
    EXPECT_EQ(FloatToStr(999999999999999.9), "1E15");
    EXPECT_EQ(FloatToStr(0.0000099999999999999999), "0.00001");
}

TEST(FormatFixed, RoundsDecimalHalvesAwayFromZero) {
    struct Case { double value; int decimals; const char* expected; };
    const Case cases[] = {
        {0.125, 2, "0.13"},   {2.675, 2, "2.68"},   {0.005, 2, "0.01"},  {-0.125, 2, "-0.13"},
        {1.005, 2, "1.01"},   {0.5, 0, "1"},        {1.5, 0, "2"},       {2.5, 0, "3"},
        {9.995, 2, "10.00"},  {99.5, 0, "100"},     {0, 2, "0.00"},      {-0.001, 2, "0.00"},
        {1234.5678, 4, "1234.5678"}, {1e20, 1, "100000000000000000000.0"}, {1.25e-7, 3, "0.000"},
        {3, 3, "3.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value;
}

TEST(CurrToStr, KeepsUpToFourDecimals) {
    EXPECT_EQ(CurrToStr(12.5), "12.5");
    EXPECT_EQ(CurrToStr(0.12345), "0.1235");
    EXPECT_EQ(CurrToStr(7), "7");
}

TEST(StrToFloat, ParsesTheDecimalSyntaxOnly) {
    struct Case { const char* text; double value; };
    const Case good[] = {
        {"1.5", 1.5}, {"  -2.25 ", -2.25}, {"+3", 3}, {"1e3", 1000}, {"1.5E-2", 0.015},
        {".5", 0.5}, {"5.", 5}, {"1e-400", 0},
    };
    for (const Case& c : good) EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text;
    for (const char* bad : {"", " ", "abc", "1,5", "1.5.2", "e5", "1e", "--1", "0x10", "1e400", "1 2", "nan", "inf"})
        EXPECT_FALSE(TryStrToFloat(bad).has_value()) << bad;
    try {
        StrToFloat("12a");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid floating point value");
    }
}

TEST(StrToInt, ParsesDecimalAndHexWithinRange) {
    struct Case { const char* text; int32_t value; };
    const Case good[] = {
        {"0", 0}, {" 42 ", 42}, {"-17", -17}, {"+5", 5}, {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"$FF", 255}, {"$FFFFFFFF", -1}, {"0x10", 16},
    };
    for (const Case& c : good) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    for (const char* bad : {"", "2147483648", "-2147483649", "1.0", "12a", "$", "$1FFFFFFFF", "- 1"})
        EXPECT_FALSE(TryStrToInt(bad).has_value()) << bad;
    try {
        StrToInt("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}
