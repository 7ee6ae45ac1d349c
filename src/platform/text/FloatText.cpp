// The system's number texts: the float-to-text rule and reading numbers from texts.
#include "platform/text/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"

namespace text {

namespace {

std::string NonFinite(double value) {
    // NaN is tested first because it is not less than 0 and would otherwise read "INF".
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Decimal digits of |value| rounded to `precision` significant digits, trailing zeros
// removed, and the exponent of the first digit (value = d.ddd * 10^exponent).
struct Decimal {
    // Holds at least one digit and no sign; callers take the sign from the value itself.
    std::string digits;
    int exponent = 0;
};

Decimal ToDecimal(double value, int precision) {
    // to_chars rounds exactly as "%.*e" does, without the locale and format parsing: every
    // number the run writes and every quantity it compares passes through here.
    char buf[64];
    // The scientific form has one digit before the point, hence precision - 1 after it. With
    // precision 15, 1234.5 is written "1.23450000000000e+03" and ends up as digits "12345" with
    // exponent 3.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                   precision - 1);
    Decimal d;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits += *p;
    if (p < res.ptr && *p == 'e') {
        ++p;
        const bool negative = p < res.ptr && *p == '-';
        // from_chars accepts no "+", so the sign of the exponent is stepped over here and applied
        // afterwards.
        if (p < res.ptr && (*p == '-' || *p == '+')) ++p;
        std::from_chars(p, res.ptr, d.exponent);
        if (negative) d.exponent = -d.exponent;
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// A decimal of 15 significant digits as a scaled integer: value = units * 10^exponent,
// with |units| in [10^14, 10^15), or units 0 for the value 0.
struct Scaled {
    int64_t units = 0;
    int exponent = 0;
};

// Turns a double into the 15-digit decimal that people would read, so that the callers can
// calculate exactly in integers. 2.5 has the digits "25", padded to 250000000000000 units with
// exponent -14.
Scaled ScaledOf(double value) {
    if (value == 0) return {};
    const Decimal d = ToDecimal(value, 15);
    int64_t units = 0;
    for (char c : d.digits) units = units * 10 + (c - '0');
    // ToDecimal dropped the trailing zeros; putting them back keeps units in the range that
    // CompareDecimal and CeilDecimalQuotient rely on.
    for (size_t k = d.digits.size(); k < 15; ++k) units *= 10;
    return {value < 0 ? -units : units, d.exponent - 14};
}

__extension__ typedef __int128 Int128;

// The caller passes at most 19: 10^19 times a 15-digit unit count stays below 10^34, well inside
// 128 bits.
Int128 Pow10(int n) {
    Int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the float syntax: [sign] digits [. digits] [E [sign] digits], a digit somewhere
// in the mantissa. Returns the body without a leading "+".
bool ValidFloatSyntax(std::string_view s) {
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t mantissaDigits = 0;
    while (i < n && IsDigit(s[i])) ++i, ++mantissaDigits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) ++i, ++mantissaDigits;
    }
    // ".5" and "5." pass, a lone "." does not.
    if (mantissaDigits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // Anything left over makes the text invalid, blanks included, so callers trim first.
    return i == n;
}

template <typename Int>
std::optional<Int> ParseInteger(std::string_view raw, bool allowHexWrap) {
    // Reads the sign first and the base prefix after it, so "-$10" is -16. The rest is read as an
    // unsigned magnitude and fitted to Int at the end.
    std::string t = Trim(raw);
    std::string_view s = t;
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // A sign or a "$" with nothing behind it ends here.
    if (s.empty()) return std::nullopt;
    using U = std::make_unsigned_t<Int>;
    unsigned long long v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The second test refuses trailing characters, as in "12a". A second sign fails as well, since
    // from_chars takes none for an unsigned type.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    if (base == 16 && allowHexWrap) {
        // Hex texts name the bit pattern: "$FFFFFFFF" is -1.
        if (v > std::numeric_limits<U>::max()) return std::nullopt;
        auto bits = static_cast<Int>(static_cast<U>(v));
        // Negating in the unsigned type avoids signed overflow for the lowest value. For 32 bits
        // "-$FFFFFFFF" gives 1.
        return negative ? static_cast<Int>(-static_cast<U>(bits)) : bits;
    }
    const unsigned long long maxPos = static_cast<unsigned long long>(std::numeric_limits<Int>::max());
    if (negative) {
        // The negative range reaches one further than the positive one: -2147483648 fits 32 bits,
        // 2147483648 does not.
        if (v > maxPos + 1) return std::nullopt;
        // Taking 1 off before negating and again after it reaches the lowest value without
        // overflow. For "-0" the unsigned v - 1 wraps, converts to -1 and comes out as 0.
        return static_cast<Int>(-static_cast<long long>(v - 1) - 1);
    }
    if (v > maxPos) return std::nullopt;
    return static_cast<Int>(v);
}

}  // namespace

std::string FloatToStr(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (value == 0) return "0";
    Decimal d = ToDecimal(value, 15);
    std::string r = value < 0 ? "-" : "";
    const int e = d.exponent;
    // Plain notation covers exponents -5 to 14: 0.00001 stays as it is, while 0.00000125 becomes
    // "1.25E-6" and 10^15 becomes "1E15".
    if (e < -5 || e >= 15) {
        r += d.digits[0];
        if (d.digits.size() > 1) r += "." + d.digits.substr(1);
        r += "E" + std::to_string(e);
        return r;
    }
    if (e >= 0) {
        std::string digits = d.digits;
        // Zeros dropped by ToDecimal are needed again before the point: 1200 arrives as "12" with
        // exponent 3.
        if (digits.size() < static_cast<size_t>(e + 1)) digits.append(static_cast<size_t>(e + 1) - digits.size(), '0');
        r += digits.substr(0, static_cast<size_t>(e + 1));
        if (digits.size() > static_cast<size_t>(e + 1)) r += "." + digits.substr(static_cast<size_t>(e + 1));
    } else {
        // Exponent -3 puts two zeros after the point: 0.0012 is "0." + "00" + "12".
        r += "0." + std::string(static_cast<size_t>(-e - 1), '0') + d.digits;
    }
    return r;
}

// Follows FloatToStr but has no exponent form, so 10^15 is written out in 16 digits and very large
// or small values give long texts.
std::string FloatToPlainStr(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (value == 0) return "0";
    const Decimal d = ToDecimal(value, 15);
    const int e = d.exponent;
    std::string r = value < 0 ? "-" : "";
    if (e >= 0) {
        std::string digits = d.digits;
        const auto whole = static_cast<size_t>(e + 1);
        if (digits.size() < whole) digits.append(whole - digits.size(), '0');
        r += digits.substr(0, whole);
        if (digits.size() > whole) r += "." + digits.substr(whole);
    } else {
        r += "0." + std::string(static_cast<size_t>(-e - 1), '0') + d.digits;
    }
    return r;
}

// Rounds on the digits of the text without going through a double, so a number longer than 15
// digits keeps them all. Halves go away from zero: "2.345" at scale 2 gives "2.35", "-2.345" gives
// "-2.35". Trailing zeros of the fraction are dropped.
std::optional<std::string> RoundDecimalText(std::string_view raw, int scale) {
    const std::string t = Trim(raw);
    if (scale < 0 || !ValidFloatSyntax(t)) return std::nullopt;
    std::string_view s = t;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
    // The digits of the mantissa, and where its point stands among them once the exponent
    // has moved it.
    std::string digits;
    // -1 stands for no point seen; the point then belongs after the last digit.
    long long point = -1;
    size_t i = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.')
            point = static_cast<long long>(digits.size());
        else
            digits += s[i];
    }
    if (point < 0) point = static_cast<long long>(digits.size());
    if (i < s.size()) {
        long long exponent = 0;
        std::string_view e = s.substr(i + 1);
        const bool down = !e.empty() && e[0] == '-';
        if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
        // The cap keeps a long row of exponent digits from overflowing.
        for (char c : e) exponent = std::min<long long>(exponent * 10 + (c - '0'), 100000);
        // "12.5e-3" has the digits "125" and its point moves from 2 to -1. The step below then
        // makes it "00125" with the point at 1, which reads 0.0125.
        point += down ? -exponent : exponent;
    }
    // Digits put before or after so that the point lies inside and `scale` places follow it.
    if (point < 1) {
        const long long lead = 1 - point;
        // The two limits of 100000 keep a short text with a huge exponent from building an
        // enormous string.
        if (lead > 100000) return "0";
        digits.insert(0, static_cast<size_t>(lead), '0');
        point = 1;
    }
    if (point > static_cast<long long>(digits.size())) {
        if (point > 100000) return std::nullopt;
        digits.append(static_cast<size_t>(point) - digits.size(), '0');
    }
    const auto keep = static_cast<size_t>(point) + static_cast<size_t>(scale);
    // The first dropped digit decides and has to be read before the cut.
    const bool up = digits.size() > keep && digits[keep] >= '5';
    if (digits.size() > keep) digits.resize(keep);
    digits.append(keep - digits.size(), '0');
    if (up) {
        // Carries over a run of nines. "9.995" at scale 2 keeps "999", which turns to "000"; the
        // new leading 1 moves the point to 2 and the result is "10".
        size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) {
            digits.insert(digits.begin(), '1');
            ++point;
        } else {
            ++digits[k - 1];
        }
    }
    std::string whole = digits.substr(0, static_cast<size_t>(point));
    std::string fraction = digits.substr(static_cast<size_t>(point));
    // The limit leaves one digit when all are zeros, so "000" becomes "0" and not an empty text.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // A negative number that rounds to zero loses its sign: "-0.004" at scale 2 is "0".
    const bool zero = whole == "0" && fraction.empty();
    return (negative && !zero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

std::string CurrToStr(double value) {
    std::string r = FormatFixed(value, 4);
    // Zeros are cut only behind a point, which also leaves "INF" and "NAN" alone. 10 goes from
    // "10.0000" to "10." and then to "10".
    if (r.find('.') != std::string::npos) {
        while (r.back() == '0') r.pop_back();
        if (r.back() == '.') r.pop_back();
    }
    return r;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::optional<double> TryStrToFloat(std::string_view raw) {
    std::string t = Trim(raw);
    // Also keeps out "inf" and "nan", which from_chars would accept, and guarantees a first
    // character for s[0].
    if (!ValidFloatSyntax(t)) return std::nullopt;
    std::string_view s = t;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to represent reads as zero; too large is not a valid value.
        auto epos = s.find_first_of("eE");
        // from_chars reports both directions as out of range, so the sign of the exponent tells
        // them apart: "1e-400" reads as 0, "1e400" is refused.
        bool tiny = epos != std::string_view::npos && epos + 1 < s.size() && s[epos + 1] == '-';
        if (!tiny) return std::nullopt;
        v = 0;
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

double StrToFloat(std::string_view s) {
    if (auto v = TryStrToFloat(s)) return *v;
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

std::optional<int32_t> TryStrToInt(std::string_view s) { return ParseInteger<int32_t>(s, true); }

int32_t StrToInt(std::string_view s) {
    if (auto v = TryStrToInt(s)) return *v;
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

int64_t StrToInt64(std::string_view s) {
    if (auto v = ParseInteger<int64_t>(s, true)) return *v;
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

// Rounds the 15-digit decimal, not the binary value: 1.005 with 2 decimals gives "1.01", although
// the double lies slightly below 1.005.
std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (decimals < 0) decimals = 0;
    const auto dec = static_cast<size_t>(decimals);
    std::string intPart = "0", frac;
    if (value != 0) {
        const Decimal d = ToDecimal(value, 15);
        const int e = d.exponent;
        if (e >= 0) {
            std::string digits = d.digits;
            if (digits.size() < static_cast<size_t>(e + 1)) digits.append(static_cast<size_t>(e + 1) - digits.size(), '0');
            intPart = digits.substr(0, static_cast<size_t>(e + 1));
            frac = digits.substr(static_cast<size_t>(e + 1));
        } else {
            frac = std::string(static_cast<size_t>(-e - 1), '0') + d.digits;
        }
    }
    // Read before the resize, which cuts off the deciding digit.
    bool roundUp = frac.size() > dec && frac[dec] >= '5';
    frac.resize(dec, '0');
    if (roundUp) {
        size_t i = frac.size();
        bool carry = true;
        // The carry runs from the fraction into the whole part: 9.996 with 2 decimals turns "99"
        // into "00" and "9" into "0", then gets a leading 1 and reads "10.00".
        while (carry && i > 0) {
            --i;
            if (frac[i] == '9') frac[i] = '0';
            else { ++frac[i]; carry = false; }
        }
        i = intPart.size();
        while (carry && i > 0) {
            --i;
            if (intPart[i] == '9') intPart[i] = '0';
            else { ++intPart[i]; carry = false; }
        }
        if (carry) intPart.insert(intPart.begin(), '1');
    }
    // Keeps "-0.00" from appearing when a small negative value rounds to zero.
    bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                   frac.find_first_not_of('0') == std::string::npos;
    std::string r = (value < 0 && !allZero) ? "-" : "";
    r += intPart;
    if (dec > 0) r += "." + frac;
    return r;
}

// Compares at 15 significant digits, so 0.1 + 0.2 equals 0.3.
int CompareDecimal(double a, double b) {
    // Infinities order as usual; NaN is neither less nor greater, so it gives 0 against any value.
    if (!std::isfinite(a) || !std::isfinite(b)) return a < b ? -1 : (b < a ? 1 : 0);
    const Scaled x = ScaledOf(a), y = ScaledOf(b);
    const int sx = (x.units > 0) - (x.units < 0), sy = (y.units > 0) - (y.units < 0);
    if (sx != sy) return sx < sy ? -1 : 1;
    if (sx == 0) return 0;
    // Both have 15 digits, so the exponent orders them first.
    int magnitude = 0;
    if (x.exponent != y.exponent) {
        magnitude = x.exponent < y.exponent ? -1 : 1;
    } else {
        const int64_t ax = x.units < 0 ? -x.units : x.units, ay = y.units < 0 ? -y.units : y.units;
        magnitude = (ax > ay) - (ax < ay);
    }
    // Among negative numbers the larger magnitude is the smaller value: -5 against -3 gives -1.
    return sx * magnitude;
}

// Rounds the quotient up, towards positive infinity, after taking both numbers as 15-digit
// decimals: 0.1 + 0.2 divided by 0.1 gives exactly 3.
std::optional<int64_t> CeilDecimalQuotient(double dividend, double divisor) {
    if (!std::isfinite(dividend) || !std::isfinite(divisor) || divisor == 0) return std::nullopt;
    const Scaled a = ScaledOf(dividend), b = ScaledOf(divisor);
    if (a.units == 0) return 0;
    const bool positive = (a.units > 0) == (b.units > 0);
    // The two 15-digit unit counts differ by less than a factor of 10 either way, so the
    // exponents alone bound the quotient: |q| lies between 10^(d-1) and 10^(d+1).
    const int d = a.exponent - b.exponent;
    // The quotient would exceed 10^19, beyond the largest int64_t of about 9.2 * 10^18.
    if (d >= 20) return std::nullopt;
    // The quotient lies strictly between -0.1 and 0.1 and is not 0, so rounding up gives 1 or 0.
    if (d <= -2) return positive ? 1 : 0;
    Int128 n = a.units, m = b.units;
    if (d >= 0)
        n *= Pow10(d);
    else
        m *= 10;
    Int128 q = n / m;
    // Integer division cuts towards zero, which already rounds a negative quotient up: -7 / 2
    // gives -3, while 7 / 2 gives 3 and needs the extra 1.
    if (n % m != 0 && positive) ++q;
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min()) return std::nullopt;
    return static_cast<int64_t>(q);
}

double MultiplyDecimal(double value, int64_t whole) {
    if (!std::isfinite(value)) return value * static_cast<double>(whole);
    const Scaled a = ScaledOf(value);
    // 15 digits times a 64-bit number stays below 10^34, so the product is exact.
    const Int128 product = static_cast<Int128>(a.units) * whole;
    if (product == 0) return 0;
    std::string digits;
    for (Int128 rest = product < 0 ? -product : product; rest > 0; rest /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    // Reading the exact product back rounds just once: 0.1 times 3 becomes "300000000000000e-15",
    // the same double as 0.3.
    const std::string t = digits + "e" + std::to_string(a.exponent);
    double r = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), r);
    if (res.ec != std::errc()) return value * static_cast<double>(whole);  // beyond the double range
    return product < 0 ? -r : r;
}

}  // namespace text
