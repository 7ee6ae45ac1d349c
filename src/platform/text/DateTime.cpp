// TDateTime and its texts: days since 1899-12-30, dates YYYYMMDD, server date-times.
#include "platform/text/DateTime.h"

#include <cmath>
#include <cstdio>

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"

namespace text {

namespace {

// Converts between day-count doubles, calendar parts and fixed-layout date texts. Encoding turns a
// date into days since 1970, shifts them by kEpochOffset to days since 1899-12-30, and adds the
// time of day as a fraction. The formatters all start from DecodeDateTime, which rounds to whole
// milliseconds, so they agree on the moment they show. The parsers answer nullopt for bad text or
// ranges, while EncodeDate and EncodeDateTime raise EConvertError. No state is kept between calls.
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's civil algorithm).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day comes last and shifts no month start; January
    // and February belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are lowered first to get the floor; yoe
    // then stays in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. 2024-03-15 gives doy 14, yoe 24, doe 8780 and, with era
    // 5, the result 19797.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: 19797 gives era 5, doe 8780, yoe 24, doy 14 and mp 0, hence
// 2024-03-15.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365; the last term keeps the final day of an era,
    // 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// This is negative (-25569), so subtracting it from a 1970-based count moves to the TDateTime
// base: 19797 becomes 45366.
constexpr int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

bool ValidDate(int y, int m, int d) {
    // The year range keeps every accepted date within four digits, as the texts need.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool ValidTime(int h, int n, int s, int ms) {
    return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Reads 1..maxDigits digits at s[i]; advances i.
bool ReadNumber(std::string_view s, size_t& i, size_t minDigits, size_t maxDigits, int& out) {
    // On failure out is untouched but i may have moved, so callers must give up at once, as
    // ParseDateTime does.
    size_t start = i;
    int v = 0;
    while (i < s.size() && i - start < maxDigits && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    if (i - start < minDigits) return false;
    out = v;
    return true;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
    if (!ValidDate(year, month, day)) return std::nullopt;
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
}

TDateTime EncodeDate(int year, int month, int day) {
    if (auto d = TryEncodeDate(year, month, day)) return *d;
    throw EConvertError("Invalid argument to date encode");
}

TDateTime EncodeDateTime(const DateParts& p) {
    if (!ValidDate(p.Year, p.Month, p.Day) || !ValidTime(p.Hour, p.Minute, p.Second, p.Millisecond))
        throw EConvertError("Invalid argument to date encode");
    double date = EncodeDate(p.Year, p.Month, p.Day);
    double time = (p.Hour * 3600000.0 + p.Minute * 60000.0 + p.Second * 1000.0 + p.Millisecond) / kMsPerDay;
    return date + time;
}

DateParts DecodeDateTime(TDateTime dt) {
    DateParts p;
    if (!std::isfinite(dt)) return p;
    // Rounding the whole value before splitting it lets a time just short of midnight carry into
    // the next day instead of showing 1000 milliseconds.
    const auto totalMs = static_cast<int64_t>(std::llround(dt * static_cast<double>(kMsPerDay)));
    int64_t days = totalMs / kMsPerDay;
    int64_t ms = totalMs % kMsPerDay;
    // The time of day always counts forward from midnight: -0.25 splits into day 0 and -21600000
    // ms, which becomes day -1 at 18:00. This matches the date + time sum of EncodeDateTime.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

int DayOfWeek(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    // The remainder is made non-negative for days before day 0. Day 0 gives (0 + 7 + 6) % 7 = 6,
    // and so 7.
    int64_t days = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) - kEpochOffset;
    // Day 0 (1899-12-30) was a Saturday.
    int64_t w = ((days % 7) + 7 + 6) % 7;
    return static_cast<int>(w) + 1;
}

std::string FormatYYYYMMDD(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", p.Year, p.Month, p.Day);
    return b;
}

std::string FormatYYYYMMDDHHNNSSZZZ(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    char b[32];
    std::snprintf(b, sizeof b, "%04d%02d%02d%02d%02d%02d%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second, p.Millisecond);
    return b;
}

std::string DateToStr(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    char b[16];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", p.Year, p.Month, p.Day);
    return b;
}

std::string DateTimeToStr(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    // Milliseconds count here although they are not written, so half a second past midnight still
    // shows 00:00:00.
    const bool midnight = p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0;
    const bool dayZero = p.Year == 1899 && p.Month == 12 && p.Day == 30;
    std::string r;
    if (!dayZero || midnight) r = DateToStr(dt);
    if (!midnight) {
        if (!r.empty()) r += ' ';
        r += Two(p.Hour) + ":" + Two(p.Minute) + ":" + Two(p.Second);
    }
    return r;
}

std::optional<TDateTime> ParseYYYYMMDD(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    auto num = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    return TryEncodeDate(num(0, 4), num(4, 2), num(6, 2));
}

std::optional<TDateTime> ParseDateTime(std::string_view raw) {
    std::string t = Trim(raw);
    std::string_view s = t;
    // Eight bare digits must be tried first, since the readable form demands a separator after the
    // year.
    if (auto d = ParseYYYYMMDD(s)) return d;
    size_t i = 0;
    DateParts p;
    if (!ReadNumber(s, i, 4, 4, p.Year)) return std::nullopt;
    if (i >= s.size() || (s[i] != '/' && s[i] != '-')) return std::nullopt;
    // The second separator must equal the first, so "2024/03-15" is rejected.
    const char sep = s[i++];
    if (!ReadNumber(s, i, 1, 2, p.Month)) return std::nullopt;
    if (i >= s.size() || s[i] != sep) return std::nullopt;
    ++i;
    if (!ReadNumber(s, i, 1, 2, p.Day)) return std::nullopt;
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T') return std::nullopt;
        while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
        if (!ReadNumber(s, i, 1, 2, p.Hour)) return std::nullopt;
        if (i >= s.size() || s[i] != ':') return std::nullopt;
        ++i;
        if (!ReadNumber(s, i, 2, 2, p.Minute)) return std::nullopt;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!ReadNumber(s, i, 2, 2, p.Second)) return std::nullopt;
            if (i < s.size() && s[i] == '.') {
                ++i;
                size_t start = i;
                if (!ReadNumber(s, i, 1, 3, p.Millisecond)) return std::nullopt;
                // The digits are a decimal fraction, so short ones are scaled: ".7" is 700 ms and
                // ".07" is 70 ms.
                for (size_t k = i - start; k < 3; ++k) p.Millisecond *= 10;
            }
        }
        if (i != s.size()) return std::nullopt;
    }
    // Checking here keeps EncodeDateTime from raising, so a date such as 2023/02/29 yields
    // nullopt.
    if (!ValidDate(p.Year, p.Month, p.Day) || !ValidTime(p.Hour, p.Minute, p.Second, p.Millisecond))
        return std::nullopt;
    return EncodeDateTime(p);
}

}  // namespace text
