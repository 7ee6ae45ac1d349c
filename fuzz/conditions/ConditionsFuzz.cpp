// Selection conditions of any shape and values, and the text operations the SQL rules use.
// A value reaches the predicate only as a whole quoted literal (or, in the numeric modes,
// as a decimal number); nothing in a value can add SQL. The first byte picks the mode,
// the shape and the code page of the text operations; the rest, split at 0x1F, are the
// values.
#include <algorithm>
#include <vector>

#include "FuzzCheck.h"
#include "platform/core/Exception.h"
#include "platform/db/SqlTokenizer.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "sqltext/Conditions.h"
#include "sqltext/StrUtils.h"

namespace {

Variant Shape(int shape, const std::vector<std::string>& v, uint8_t extra) {
    auto at = [&](size_t i) { return i < v.size() ? v[i] : std::string(); };
    switch (shape) {
        case 0: return Variant(at(0));
        case 1: return Variant::ArrayOf({Variant(std::string(RangeTag)), Variant(at(0)), Variant(at(1))});
        case 2: {
            std::vector<Variant> list{Variant(std::string(ListTag))};
            for (size_t i = 0; i < v.size(); ++i) {
                if (i % 3 == 1) list.push_back(Variant::ArrayOf({Variant(v[i])}));
                else if (i % 5 == 4) list.push_back(Variant::Null());
                else list.emplace_back(v[i]);
            }
            return Variant::ArrayOf(std::move(list));
        }
        case 3: return Variant::ArrayOf({Variant(at(0)), Variant(at(1))});
        case 4: return Variant();
        case 5: return Variant::Null();
        case 6: return Variant::ArrayOf({Variant::Null(), Variant(at(0))});
        default: return extra % 2 ? Variant(static_cast<int>(extra) - 100) : Variant(extra / 7.0);
    }
}

// The predicate's tokens: its own words and punctuation, the values as closed literals
// (each one of the given values), numbers only where the mode writes numbers.
void CheckPredicate(const std::string& fragment, const std::vector<std::string>& values, bool numeric) {
    static const char* const kWords[] = {"MB001", "Between", "and", "OR", "IS", "NULL", "IN"};
    static const char* const kPuncts[] = {"(", ")", "=", ">=", "<=", ",", "+", "-"};
    for (const db::Token& t : db::Tokenize(fragment, text::CP_UTF8)) {
        const std::string tok(t.text);
        switch (t.kind) {
            case db::TokKind::Space: break;
            case db::TokKind::String: {
                FUZZ_CHECK(!numeric, "a literal in a numeric predicate: " + Shown(fragment));
                FUZZ_CHECK(tok.size() >= 2 && tok.back() == '\'', "an open literal: " + Shown(fragment));
                std::string value;
                for (size_t i = 1; i + 1 < tok.size(); ++i) {
                    value += tok[i];
                    if (tok[i] == '\'') ++i;
                }
                FUZZ_CHECK(std::find(values.begin(), values.end(), value) != values.end(),
                           "a literal that is no given value: " + Shown(value) + " in " + Shown(fragment));
                break;
            }
            case db::TokKind::Number: FUZZ_CHECK(numeric, "a number in a text predicate: " + Shown(fragment)); break;
            case db::TokKind::Word:
                FUZZ_CHECK(std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return tok == w; }),
                           "a word from a value: " + Shown(tok) + " in " + Shown(fragment));
                break;
            case db::TokKind::Punct:
                FUZZ_CHECK(std::any_of(std::begin(kPuncts), std::end(kPuncts), [&](const char* p) { return tok == p; }),
                           "punctuation from a value: " + Shown(tok) + " in " + Shown(fragment));
                break;
            default: FUZZ_CHECK(false, "a token no predicate has: " + Shown(tok) + " in " + Shown(fragment));
        }
    }
}

void TextOperations(const std::vector<std::string>& v, uint8_t extra) {
    auto at = [&](size_t i) { return i < v.size() ? v[i] : std::string(); };
    const std::string text = at(0), separator = at(1), replacement = at(2);
    std::string rest = text, head;
    SplitHead(rest, separator, head);
    if (head != text) FUZZ_CHECK(head + separator + rest == text, "SplitHead lost a part of " + Shown(text));
    ExtractField(text, separator, static_cast<int32_t>(extra % 6) - 1);
    try {
        const std::string replaced = ReplaceAll(text, separator, replacement, false);
        if (!separator.empty() && !text::SameText(separator, replacement))
            FUZZ_CHECK(text::AnsiPos(separator, replaced) == 0, "ReplaceAll left '" + Shown(separator) + "' in " +
                                                                     Shown(replaced));
        ReplaceAll(text, separator, replacement, true);
    } catch (const Exception&) {
        // A replacement that holds the text it replaces is refused.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    const uint8_t extra = size > 1 ? data[1] : 0;
    std::vector<std::string> values;
    std::string_view rest = FuzzText(data + 1, size - 1);
    for (;;) {
        const size_t cut = rest.find('\x1f');
        values.emplace_back(rest.substr(0, cut));
        if (cut == std::string_view::npos || values.size() == 12) break;
        rest.remove_prefix(cut + 1);
    }
    const auto mode = static_cast<TConditionMode>(1 + control % 3);
    const int shape = (control / 3) % 8;
    // The text operations search double-byte aware: both kinds of code page.
    text::SetProcessCodePage(control & 0x80 ? text::CP_GBK : text::CP_UTF8);
    TextOperations(values, extra);
    // The predicates are read back by the tokenizer in UTF-8 (a GB lead byte before the
    // closing quote is the tokenizer's own matter).
    text::SetProcessCodePage(text::CP_UTF8);

    const Variant condition = Shape(shape, values, extra);
    if (!condition.IsArray() && !condition.IsEmptyOrNull()) values.push_back(condition.AsString());
    bool list = false;
    try {
        list = ConditionKind(condition) == TConditionKind::List;
    } catch (const Exception&) {
        // An array without its element 0 is refused; it is no list either.
    }
    std::string where = control & 0x40 ? " where 1=1 " : "";
    std::string fragment;
    try {
        AddCondition(where, "MB001", condition, mode, fragment);
        // A list is written as literals in every mode.
        if (!fragment.empty()) CheckPredicate(fragment, values, mode != TConditionMode::Text && !list);
    } catch (const Exception&) {
        // A numeric bound that is no number, an array without its first element.
    }
    const Variant container = Variant::ArrayOf({Variant(), condition, Variant(std::string("tail"))});
    try {
        GetCondition(container, static_cast<uint16_t>(extra % 4), static_cast<int32_t>(extra / 4 % 6) - 2,
                     static_cast<int32_t>(extra / 24 % 5) - 2);
    } catch (const Exception&) {
        // A piece outside the container or of another shape is refused: an answer, no finding.
    }
    return 0;
}
