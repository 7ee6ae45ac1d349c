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

// printf-style "%.*f": fixed point, rounding halves away from zero on the decimal value
// nearest to the double (so 0.125 -> "0.13", 2.675 -> "2.68" as decimal intent).
std::string FormatFixed(double value, int decimals);

}  // namespace text
