#pragma once
// Number <-> text rules of the system. The decimal separator is always ".".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// The general float-to-text rule: at most 15 significant digits, no trailing zeros,
// exponent form below 0.00001 and from 10^15 on (0.000005 -> "5E-6", 0.000015 ->
// "0.000015", 1e15 -> "1E15", 1.5e-7 -> "1.5E-7", -2.5 -> "-2.5", 0 -> "0").
std::string FloatToStr(double value);
// The same 15 significant digits, always in positional notation: 8.88178419700125E-16 ->
// "0.000000000000000888178419700125", 1e15 -> "1000000000000000", -2.5 -> "-2.5". For
// readers that take an exponent's letter for something else.
std::string FloatToPlainStr(double value);
// A number text ([sign] digits [. digits] [E [sign] digits]) rounded to `scale` decimal
// places, halves away from zero, on its decimal digits (as a server's NUMERIC(p, scale)
// column stores it): ("13.7472527472527", 6) -> "13.747253", ("9.69999999999999", 6) ->
// "9.7", ("8.88E-16", 6) -> "0", ("-0.0000005", 6) -> "-0.000001". Positional, without
// trailing zeros; nullopt for a text of another form or a scale below 0.
std::optional<std::string> RoundDecimalText(std::string_view number, int scale);
// Currency values: up to 4 decimals, no trailing zeros.
std::string CurrToStr(double value);
std::string IntToStr(int64_t value);

// Parsing: leading and trailing blanks allowed; "." decimal separator; optional sign and
// exponent for floats. Failure raises EConvertError "'<s>' is not a valid floating point
// value" / "'<s>' is not a valid integer value".
double StrToFloat(std::string_view s);
std::optional<double> TryStrToFloat(std::string_view s);
int32_t StrToInt(std::string_view s);  // decimal or $hex, range of int32
std::optional<int32_t> TryStrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);

// printf-style "%.*f": fixed point, rounding halves away from zero on the value taken at
// 15 significant digits, the precision with which the system writes numbers (so 0.125 ->
// "0.13", 2.675 -> "2.68", and 0.075 * 3, the double 0.22499999999999998, -> "0.23").
std::string FormatFixed(double value, int decimals);

// Numbers at the precision of their text. A quantity, factor or quantity break stands
// for the decimal of its 15 significant digits, the decimal the float-to-text rule
// writes: 3 * 0.7 is the double 2.0999999999999996, written and meant as 2.1. These
// compare and divide those decimals exactly (as scaled integers), so that a quotient
// that is whole in decimal stays whole and a real fraction of a large quantity is never
// taken for an error of the binary form. Values that are not finite compare as they are.
int CompareDecimal(double a, double b);  // -1, 0 or 1
// ceil(dividend / divisor) of the two decimals; nullopt when the divisor is 0, a value
// is not finite, or the ceiling lies outside the 64-bit range.
std::optional<int64_t> CeilDecimalQuotient(double dividend, double divisor);
// The decimal of value times whole, as the nearest double: 0.7 * 3 gives the double of
// 2.1, not 2.0999999999999996.
double MultiplyDecimal(double value, int64_t whole);

}  // namespace text
