// Selection conditions: packing ranges and lists, reading them back, and their predicates.
#include "sqltext/Conditions.h"

#include "platform/text/AnsiText.h"

// Packs ranges and lists into tagged variant arrays, reads pieces back out and turns conditions
// into SQL predicates. AddCondition asks ConditionKind for the tag and passes the condition to the
// range or the list builder, which adds what it built to the caller's Where through Append. Where
// is the state that successive calls share, so predicates accumulate, while Fragment holds the
// latest one alone.
Variant RangeCondition(const Variant& From, const Variant& To) {
    return Variant::ArrayOf({Variant(std::string(RangeTag)), From, To});
}

Variant ListCondition(const std::vector<Variant>& Entries) {
    std::vector<Variant> packed{Variant(std::string(ListTag))};
    packed.insert(packed.end(), Entries.begin(), Entries.end());
    return Variant::ArrayOf(std::move(packed));
}

namespace {

// Unreadable range and list elements count as empty values, never as errors.
std::string ElementText(const Variant& array, int index) {
    try {
        return array.At(index).AsString();
    } catch (const Exception&) {
        return {};
    }
}

Variant EmptyText() { return Variant(std::string()); }

// An optional sign, digits and at most one decimal point: nothing else may be written
// into the SQL text unquoted.
bool IsDecimalNumber(std::string_view s) {
    // At least one digit is required: "-.5" and "5." pass, but "", "-", "." and "1e5" fail. Blanks
    // fail too, so callers trim first.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// The two ways a bound is written: as a quoted literal, or as the decimal number it must
// be (anything else would reach the SQL text unquoted).
std::string QuotedBound(const std::string& bound, std::string_view) { return text::QuotedStr(bound); }

std::string CheckedNumber(const std::string& bound, std::string_view field) {
    if (!IsDecimalNumber(bound))
        throw EConvertError("'" + bound + "' is not a valid number for the condition on " + std::string(field));
    return bound;
}

using TWriteBound = std::string (*)(const std::string& bound, std::string_view field);

// The predicate of the bounds on field, in its four forms: both bounds (Between, or "="
// when they are the same text), the from bound alone (a lower bound), the to bound alone
// (an upper bound that lets rows with a null column pass); "" for neither. write puts a
// bound into the text; gap stands between ">=" or "<=" and the bound (text predicates
// have a blank there, numeric ones none).
std::string RangePredicate(std::string_view field, const std::string& from, const std::string& to, TWriteBound write,
                           std::string_view gap) {
    const std::string f(field);
    if (from.empty() && to.empty()) return {};
    if (to.empty()) return " (" + f + ">=" + std::string(gap) + write(from, field) + ")";
    if (from.empty()) return " (" + f + "<=" + std::string(gap) + write(to, field) + " OR " + f + " IS NULL )";
    if (to == from) return " (" + f + "=" + write(from, field) + ") ";
    const std::string low = write(from, field);  // the from bound is checked first
    return " (" + f + " Between " + low + " and " + write(to, field) + ") ";
}

void Append(std::string& Where, const std::string& Fragment) {
    if (Where.empty())
        Where = "Where " + Fragment;
    else
        Where += " and " + Fragment;
}

}  // namespace

Variant GetCondition(const Variant& Container, uint16_t Index, int32_t Sub, int32_t SubSub) {
    const Variant& element = Container.At(Index);
    if (Sub == -1) return element;
    if (!element.IsArray()) return element.IsEmptyOrNull() ? EmptyText() : element;

    const std::string tag = element.At(0).AsString();
    const int high = element.HighBound();
    const bool isRange = tag == RangeTag;
    // Element 0 of a tagged array is the tag, so Sub 0 means the first value, and a Sub past the
    // end means the last: with three entries, 9 becomes 3. An untagged pair gets no such
    // correction.
    if (isRange || tag == ListTag) {
        if (Sub == 0) Sub = 1;
        if (Sub > high) Sub = high;
    }
    // A range bound is returned as stored, even when null, and SubSub plays no part.
    if (isRange) return element.At(Sub);

    const Variant& entry = element.At(Sub);
    if (SubSub == -1) return entry;
    if (entry.IsArray()) {
        if (SubSub < 0) SubSub = 0;
        if (SubSub > entry.HighBound()) SubSub = entry.HighBound();
        return entry.At(SubSub);
    }
    return entry.IsEmptyOrNull() ? EmptyText() : entry;
}

TConditionKind ConditionKind(const Variant& Condition) {
    if (!Condition.IsArray()) return TConditionKind::Untagged;
    const std::string tag = Condition.At(0).AsString();
    if (tag == ListTag) return TConditionKind::List;
    if (tag == RangeTag) return TConditionKind::Range;
    return TConditionKind::Untagged;
}

void AddCondition(std::string& Where, std::string_view Field, const Variant& Condition, TConditionMode Mode,
                  std::string& Fragment) {
    Fragment.clear();
    switch (ConditionKind(Condition)) {
        case TConditionKind::Range:
            AddRangeCondition(Where, Field, Condition, Mode, 1, Fragment);
            break;
        case TConditionKind::List:
            AddListCondition(Where, Field, Condition, Fragment);
            break;
        case TConditionKind::Untagged:
            AddRangeCondition(Where, Field, Condition, Mode, 0, Fragment);
            break;
    }
}

void AddRangeCondition(std::string& Where, std::string_view Field, const Variant& Condition, TConditionMode Mode,
                       int Offset, std::string& Fragment) {
    Fragment.clear();
    const bool numeric = Mode == TConditionMode::Number || Mode == TConditionMode::Number3;
    if (Mode != TConditionMode::Text && !numeric) return;

    std::string from;
    std::string to;
    if (Condition.IsArray()) {
        from = ElementText(Condition, Offset);
        to = ElementText(Condition, Offset + 1);
    } else if (!Condition.IsEmptyOrNull()) {
        if (numeric) {
            try {
                from = Condition.AsString();
            } catch (const Exception&) {
                from.clear();
            }
        } else {
            from = Condition.AsString();
        }
    }

    Fragment = numeric ? RangePredicate(Field, text::Trim(from), text::Trim(to), CheckedNumber, "")
                       : RangePredicate(Field, from, to, QuotedBound, " ");
    if (!Fragment.empty()) Append(Where, Fragment);
}

void AddListCondition(std::string& Where, std::string_view Field, const Variant& Condition,
                      std::string& Fragment) {
    Fragment.clear();
    std::string list;
    // Empty values are skipped before the separator is written, so "A", "" and "B" give two
    // literals with one comma between them.
    auto add = [&list](const std::string& value) {
        if (value.empty()) return;
        if (!list.empty()) list += ", ";
        list += text::QuotedStr(value);
    };
    if (Condition.IsArray()) {
        const int high = Condition.HighBound();
        // Starts at 1 to pass over the tag in element 0.
        for (int i = 1; i <= high; ++i) {
            std::string value;
            try {
                const Variant& entry = Condition.At(i);
                if (entry.IsArray())
                    value = ElementText(entry, 0);
                else if (!entry.IsEmptyOrNull())
                    value = entry.AsString();
            } catch (const Exception&) {
                // One unreadable entry is dropped and the rest of the list still counts.
                value.clear();
            }
            add(value);
        }
    } else if (!Condition.IsEmptyOrNull()) {
        add(Condition.AsString());
    }
    // A list without usable entries places no restriction on the field, rather than matching no
    // rows.
    if (list.empty()) return;
    Fragment = "(" + std::string(Field) + " IN (" + list + "))";
    Append(Where, Fragment);
}
