#pragma once
// Selection conditions of a batch and their SQL predicates.
//
// The caller packs its conditions into one variant array, condition k at element k.
// A condition is empty or null (no restriction), a single value (a lower bound), a range
// (an array tagged in element 0 with the one-character text "\x04": element 1 from,
// element 2 to), a list (tagged "\x05": elements 1..high are the picked entries, each a
// value or an array whose element 0 is the value) or an untagged pair (element 0 from,
// element 1 to).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/Variant.h"

// The tags in element 0 of a range and of a list condition.
inline constexpr std::string_view RangeTag = "\x04";
inline constexpr std::string_view ListTag = "\x05";

// A range condition From..To and a list condition of the entries in their order, packed
// as the selection panel packs them (the tag, then the values).
Variant RangeCondition(const Variant& From, const Variant& To);
Variant ListCondition(const std::vector<Variant>& Entries);

// One condition, or a piece of it, out of the container. Sub -1 gives element Index
// whatever its shape; otherwise Sub picks from a range (1 from, 2 to), a list entry or a
// pair element, and SubSub (unless -1) the element of an array entry. An Index outside
// the container raises EVariantIndexError.
Variant GetCondition(const Variant& Container, uint16_t Index, int32_t Sub, int32_t SubSub);

// The shape of a condition as its tag tells it. The values are those the callers of the
// suite compare with.
enum class TConditionKind : int {
    Untagged = -1,  // a single value, an untagged pair, or no value
    Range = 0,
    List = 1,
};

// An array whose element 0 is missing or null raises the variant error.
TConditionKind ConditionKind(const Variant& Condition);

// How the values of a condition are written into its predicate. The values are those the
// callers of the suite pass; the two numeric modes write alike.
enum class TConditionMode : int {
    Text = 1,     // quoted literals, every single quote doubled
    Number = 2,   // decimal numbers, trimmed and unquoted
    Number3 = 3,  // the callers' second numeric mode: as Number
};

// Appends the predicate of Condition on Field to Where: "Where " + predicate when Where
// is empty, else Where + " and " + predicate (so a caller with a WHERE clause ends it in
// an always-true predicate). Fragment receives the predicate, or "" when none was built
// (also for a mode that is none of the three).
void AddCondition(std::string& Where, std::string_view Field, const Variant& Condition, TConditionMode Mode,
                  std::string& Fragment);

// Single values, pairs (Offset 0) and ranges (Offset 1, past the tag). A numeric bound
// that is not a decimal number raises EConvertError instead of reaching the SQL text.
void AddRangeCondition(std::string& Where, std::string_view Field, const Variant& Condition, TConditionMode Mode,
                       int Offset, std::string& Fragment);

// Lists: Field IN (...) of the non-empty entries, duplicates and order kept.
void AddListCondition(std::string& Where, std::string_view Field, const Variant& Condition,
                      std::string& Fragment);
