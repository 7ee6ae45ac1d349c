#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using TDateTime = double;

namespace text {

struct DateParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

TDateTime EncodeDateTime(const DateParts& parts);  // raises EConvertError on an invalid date
TDateTime EncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
DateParts DecodeDateTime(TDateTime dt);  // milliseconds rounded, never 1000
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday

std::string FormatYYYYMMDD(TDateTime dt);                // "20240315"
std::string FormatYYYYMMDDHHNNSSZZZ(TDateTime dt);       // "20240315134501007" (17 characters)
// The readable default date-time text: "2024/03/15 13:45:01"; the time is left out when
// it is midnight and the date when it is day 0 (as DateTimeToStr does).
std::string DateTimeToStr(TDateTime dt);
std::string DateToStr(TDateTime dt);   // "2024/03/15"

// "YYYYMMDD" (exactly 8 digits, a valid date) -> date.
std::optional<TDateTime> ParseYYYYMMDD(std::string_view s);
// Readable forms: "YYYY/MM/DD", "YYYY-MM-DD", either with " HH:NN[:SS[.ZZZ]]", or "YYYYMMDD".
std::optional<TDateTime> ParseDateTime(std::string_view s);

}  // namespace text
