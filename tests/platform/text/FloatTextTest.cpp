// The float-to-text rule and the reading of numbers.
#include "platform/text/FloatText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/core/Exception.h"

using namespace text;

// The value is taken at 15 significant digits and trailing zeros are dropped, so 0.1 + 0.2, which
// is 0.30000000000000004 in binary, reads "0.3". Positional notation covers sizes from 0.00001 up
// to below 1E15; outside that range the exponent form is used, and negative zero loses its sign.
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
    // The lower limit is also judged after rounding: this value becomes 0.00001 at 15 digits,
    // which is still written in positional notation.
    EXPECT_EQ(FloatToStr(0.0000099999999999999999), "0.00001");
}

// For a reader that knows no exponent: the same fifteen digits, in positional notation.
TEST(FloatToPlainStr, WritesTheFifteenDigitsWithoutExponent) {
    // Zeros fill the places an exponent would have covered: 8.88178419700125E-16 gets 15 zeros
    // after the point before its first digit, and 1.23456789012346e20 gets six zeros after its 15
    // digits.
    struct Case { double value; const char* expected; };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {13.7472527472527, "13.7472527472527"},
        {8.88178419700125E-16, "0.000000000000000888178419700125"},
        {-0.000005, "-0.000005"},
        {1e15, "1000000000000000"},
        {1.23456789012346e20, "123456789012346000000"},
        {0.1 + 0.2, "0.3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToPlainStr(c.value), c.expected) << c.value;
}

// A value stored into a column with a scale, rounded as a server's NUMERIC rounds it: on
// the decimal digits of its text, halves away from zero.
TEST(RoundDecimalText, RoundsTheDecimalDigitsHalvesAwayFromZero) {
    // The number is a text, so 2.0000005 is a true half and not a binary neighbour of one. An
    // empty optional is expected for malformed numbers and for a negative scale.
    struct Case { const char* number; int scale; std::optional<std::string> expected; };
    // The scale is an upper limit and not a fixed width: 9.69999999999999 rounds to 9.700000 at
    // six places and is written "9.7". An exponent such as 1E-100000000 has to give "0" as well,
    // although written out it would need a hundred million places.
    const Case cases[] = {
        {"13.7472527472527", 6, "13.747253"},
        {"9.69999999999999", 6, "9.7"},
        {"-9.69999999999999", 6, "-9.7"},
        {"2.0000005", 6, "2.000001"},   // a half, away from zero
        {"-2.0000005", 6, "-2.000001"},
        {"2.00000049999", 6, "2"},
        {"999.9999995", 6, "1000"},     // the carry reaches the whole part
        {"8.88178419700125E-16", 6, "0"},
        {"-8.88E-16", 6, "0"},          // no negative zero
        {"5E-6", 5, "0.00001"},
        {"1.5E3", 0, "1500"},
        {"12.5", 0, "13"},
        {"0.5", 0, "1"},
        {"00042", 2, "42"},
        {"+3.25", 1, "3.3"},
        {".5", 0, "1"},
        {"7", 6, "7"},
        {"1E-100000000", 6, "0"},
        {"abc", 6, std::nullopt},
        {"1.2.3", 6, std::nullopt},
        {"1", -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundDecimalText(c.number, c.scale), c.expected) << c.number;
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

TEST(FormatFixed, RoundsTheFifteenDigitDecimal) {
    // The value is taken at 15 significant digits before its halves are rounded, also
    // where the shortest text that reads back has 16 or 17 digits.
    struct Case { double value; const char* expected; };
    // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
    // 1.00. At 15 digits it is 1.00500000000000, a half, which goes up to 1.01. By contrast
    // 1.00499999999999 already has 15 digits, stays below the half and gives 1.00.
    const Case cases[] = {
        {1.005, "1.01"},
        {27.02499999999999858, "27.03"},
        {0.00013025 * 100000 + 14, "27.03"},
        {2.675, "2.68"},
        {-1.005, "-1.01"},
        {1.00499999999999, "1.00"},
        {1.0049999999999997, "1.01"},  // two steps below the double of 1.005
        {0.075 * 3, "0.23"},           // 0.22499999999999998
        {0.05 * 0.7, "0.04"},          // 0.034999999999999996
        {-(0.175 * 7), "-1.23"},       // -1.2249999999999999
        {1234567890123.455, "1234567890123.46"},
        {20000000000000.01, "20000000000000.00"},  // beyond 15 digits nothing is left to round
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, 2), c.expected) << c.value;
}

TEST(DecimalAtTextPrecision, ComparesTheDecimalsTheNumbersAreWrittenAs) {
    // The expected result is the sign for a against b: -1 when a is smaller, 0 when both have the
    // same 15-digit decimal, 1 when a is larger.
    struct Case { double a, b; int expected; };
    // Sizes just below a power of ten need care: 999999999999999.9 has 16 digits and becomes 1E15,
    // so it equals 1e15, while 999999999999998 fits in 15 digits and stays smaller.
    const Case cases[] = {
        {3 * 0.7, 2.1, 0},  // 2.0999999999999996 is written and meant as 2.1
        {0.1 + 0.2, 0.3, 0},
        {2.1, 2.1000000000001, -1},
        {20000000.01, 20000000, 1},
        {-2.1, -3 * 0.7, 0},
        {-2.2, -2.1, -1},
        {-0.0, 0, 0},
        {1e-300, 0, 1},
        {-1e-300, 1e-300, -1},
        {999999999999999.9, 1e15, 0},  // rounds up to the next power of ten
        {1e15, 999999999999998, 1},
        {12, 9, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDecimal(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must only flip the sign, and equal pairs must stay 0 both ways.
        EXPECT_EQ(CompareDecimal(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(DecimalAtTextPrecision, CeilingOfAQuotientIsExact) {
    // An empty optional means that there is no 64-bit answer: the divisor is zero, an operand is
    // infinite or the quotient is too large.
    struct Case { double dividend, divisor; std::optional<int64_t> expected; };
    // Taking the ceiling of the binary quotient 2.1 / 0.3 would give 8. Subtracting a small
    // tolerance first is no way out, since 20000000.01 / 1 has to reach 20000001. The ceiling goes
    // towards positive infinity, so -30 / 12 = -2.5 gives -2 and -30 / -12 = 2.5 gives 3.
    const Case cases[] = {
        {2.1, 0.3, 7},            // 7.000000000000001 in binary
        {0.7, 0.1, 7},
        {3 * 0.7, 0.3, 7},
        {2.11, 0.3, 8},
        {20000000.01, 1, 20000001},  // within 1e-9 of a whole number, and still a fraction
        {20000000.01, 0.5, 40000001},
        {3000000000.5, 6, 500000001},
        {1500000000.5, 1, 1500000001},
        {3000000000.5, 0.5, 6000000001},
        {0.01, 1e20, 1},          // a positive fraction far below 1
        {-0.01, 1e20, 0},
        {-30, 12, -2},
        {30, -12, -2},
        {-30, -12, 3},
        {0, 12, 0},
        {36, 12, 3},
        {9.2e18, 1, 9200000000000000000},
        {1e19, 1, std::nullopt},  // beyond 64 bits
        {1e300, 1e-300, std::nullopt},
        {1, 0, std::nullopt},
        {std::numeric_limits<double>::infinity(), 1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CeilDecimalQuotient(c.dividend, c.divisor), c.expected)
        << c.dividend << " / " << c.divisor;
}

TEST(DecimalAtTextPrecision, MultiplesAreTheDoublesOfTheirDecimals) {
    // The comparisons are exact on purpose: the result has to be the very double that the literal
    // 2.1 stands for.
    EXPECT_EQ(MultiplyDecimal(0.7, 3), 2.1);
    // Plain multiplication gives 2.0999999999999996, so the check above cannot pass by ordinary
    // arithmetic.
    EXPECT_NE(0.7 * 3, 2.1);
    EXPECT_EQ(MultiplyDecimal(0.5, 40000001), 20000000.5);
    EXPECT_EQ(MultiplyDecimal(6, 500000001), 3000000006);
    EXPECT_EQ(MultiplyDecimal(-0.1, 3), -0.3);
    EXPECT_EQ(MultiplyDecimal(0.3, 0), 0);
    // The product 1E309 is beyond the range of a double and comes back as infinity, not as an
    // error.
    EXPECT_EQ(MultiplyDecimal(1e300, 1000000000), std::numeric_limits<double>::infinity());
}

TEST(CurrToStr, KeepsUpToFourDecimals) {
    EXPECT_EQ(CurrToStr(12.5), "12.5");
    // The fifth decimal is a half and rounds up, from 0.12345 to 0.1235. Unused decimals are not
    // filled with zeros, as the other two values show.
    EXPECT_EQ(CurrToStr(0.12345), "0.1235");
    EXPECT_EQ(CurrToStr(7), "7");
}

TEST(StrToFloat, ParsesTheDecimalSyntaxOnly) {
    struct Case { const char* text; double value; };
    // Blanks around the number are accepted, and digits may be absent on one side of the point. A
    // number too small for a double reads as 0, whereas one too large, 1e400 in the list below, is
    // refused.
    const Case good[] = {
        {"1.5", 1.5}, {"  -2.25 ", -2.25}, {"+3", 3}, {"1e3", 1000}, {"1.5E-2", 0.015},
        {".5", 0.5}, {"5.", 5}, {"1e-400", 0},
    };
    for (const Case& c : good) EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text;
    // Hexadecimal numbers, "nan" and "inf" are refused although the C function strtod reads them,
    // and a comma is no decimal point.
    for (const char* bad : {"", " ", "abc", "1,5", "1.5.2", "e5", "1e", "--1", "0x10", "1e400", "1 2", "nan", "inf"})
        EXPECT_FALSE(TryStrToFloat(bad).has_value()) << bad;
    try {
        // The throwing form puts the refused text into its message.
        StrToFloat("12a");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid floating point value");
    }
}

TEST(StrToInt, ParsesDecimalAndHexWithinRange) {
    struct Case { const char* text; int32_t value; };
    // Hexadecimal digits after "$" or "0x" fill the 32 bits as a pattern, so $FFFFFFFF is -1,
    // while a decimal number must lie within the signed range.
    const Case good[] = {
        {"0", 0}, {" 42 ", 42}, {"-17", -17}, {"+5", 5}, {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"$FF", 255}, {"$FFFFFFFF", -1}, {"0x10", 16},
    };
    for (const Case& c : good) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    // The first two numbers lie one beyond each end of the range, and $1FFFFFFFF needs 33 bits.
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
    // One more than the largest 64-bit value is refused instead of wrapping round to the negative
    // end.
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}
