#pragma once
// Operations on 8-bit texts of the process code page.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// First occurrence of sub in s, aware of double-byte characters of the code page: a match
// never starts on the trail byte of a double-byte character. 1-based position, 0 when not
// found; an empty sub is never found.
size_t AnsiPos(std::string_view sub, std::string_view s, int codePage);
size_t AnsiPos(std::string_view sub, std::string_view s);  // process code page

// Removes leading and/or trailing characters with codes 0..32.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ASCII letters only; other bytes (including double-byte characters) unchanged.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // equal with ASCII letters folded
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0 with ASCII letters folded
int CompareStr(std::string_view a, std::string_view b);   // ordinal byte comparison, prefix smaller

// SQL string literal: single quotes around s, each single quote inside doubled.
std::string QuotedStr(std::string_view s);

// A count in words for the messages people read: "1 day", "3 days", "0.5 days". number is
// the count as it is shown; the noun is one when it reads "1", else many.
std::string Counted(std::string_view number, std::string_view one, std::string_view many);
std::string Counted(long long n, std::string_view one, std::string_view many);

}  // namespace text
