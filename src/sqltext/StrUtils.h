#pragma once
// Small stateless text and variant operations used when SQL texts are rewritten and
// parameters are read. Texts are bytes of the process code page; every search finds
// the first occurrence and never starts a match on the trail byte of a double-byte
// character. An empty search text is never found.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/variant/Variant.h"

// Field number N (counted from 1) of Text split at Separator. A text without separator
// is its own field 1; N of 0 or less, or beyond the last field, gives "".
std::string ExtractField(std::string_view Text, std::string_view Separator, int32_t N);

// Head receives the part of Text before the first Separator and Text keeps the part
// after it; without a separator the whole text moves into Head and Text becomes "".
void SplitHead(std::string& Text, std::string_view Separator, std::string& Head);

// A copy of IfTrue when Condition holds, else a copy of IfFalse (arrays copied whole).
Variant ChooseValue(bool Condition, const Variant& IfTrue, const Variant& IfFalse);

// Text with every occurrence of Old replaced by New, searched again from the start after
// each replacement, so an occurrence that the inserted text forms with its neighbours is
// replaced too. Old and New equal apart from ASCII case replace nothing. TrimResult
// removes leading and trailing characters 0..32 from the result.
// A New that contains Old would make the replacement endless and raises an Exception.
std::string ReplaceAll(std::string_view Text, std::string_view Old, std::string_view New, bool TrimResult);
