// Literals of data-changing statements taken out as parameters.
#include "platform/db/sqlite/LiteralParameters.h"

#include <limits>

#include "platform/db/SqlTokenizer.h"
#include "platform/text/AnsiText.h"

namespace db {
namespace {

// Above this many literals a text is left as it is: the engine's limit of parameters is
// far off, and such texts are no per-record statements.
constexpr size_t kMaxLiterals = 500;

bool IsWord(const Token& t, std::string_view word) {
    return t.kind == TokKind::Word && text::SameText(t.text, word);
}

bool Significant(const Token& t) { return t.kind != TokKind::Space && t.kind != TokKind::Comment; }

// Words after which, or within whose clauses, a literal is no plain value.
bool RefusedWord(const Token& t) {
    static constexpr std::string_view kWords[] = {"ORDER", "GROUP", "CAST", "COLLATE", "RETURNING",
                                                  "WINDOW", "OVER", "PRAGMA", "CREATE", "ALTER"};
    if (t.kind != TokKind::Word) return false;
    for (std::string_view w : kWords)
        if (text::SameText(t.text, w)) return true;
    return false;
}

// digits [. digits] | . digits, then an optional exponent: what the engine reads as a
// number literal. Integer is set when it is digits only.
bool WellFormedNumber(std::string_view s, bool& integer) {
    size_t i = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    integer = i == s.size();
    if (integer) return digits > 0;
    if (s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

bool MantissaIsZero(std::string_view number) {
    for (char c : number) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return false;
    }
    return true;
}

std::optional<int64_t> DigitsToInt64(std::string_view s) {
    uint64_t v = 0;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (char c : s) {
        const auto d = static_cast<uint64_t>(c - '0');
        if (v > (kMax - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return static_cast<int64_t>(v);
}

// The tokenizer ends an unclosed literal at the end of the text; the engine refuses it.
bool Closed(std::string_view literal) {
    for (size_t i = 1; i < literal.size(); ++i) {
        if (literal[i] != '\'') continue;
        if (i + 1 < literal.size() && literal[i + 1] == '\'') {
            ++i;
            continue;
        }
        return i + 1 == literal.size();
    }
    return false;
}

std::string StringValue(std::string_view literal) {
    std::string out;
    out.reserve(literal.size());
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        out += literal[i];
        if (literal[i] == '\'') ++i;  // '' stands for one quote
    }
    return out;
}

}  // namespace

std::optional<LiteralValue> NumberLiteral(std::string_view number) {
    std::string_view digits = number;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    bool integer = false;
    if (!WellFormedNumber(digits, integer)) return std::nullopt;
    if (integer) {
        if (const std::optional<int64_t> v = DigitsToInt64(digits))
            return LiteralValue{LiteralValue::Kind::Integer, negative ? -*v : *v, 0, {}};
        // The engine reads the one integer without a positive of its own as an integer
        // too; any other beyond 64 bits as the real its text reads as.
        if (negative && digits == "9223372036854775808")
            return LiteralValue{LiteralValue::Kind::Integer, std::numeric_limits<int64_t>::min(), 0, {}};
    }
    return LiteralValue{LiteralValue::Kind::Real, 0, 0, std::string(number)};
}

std::optional<ParameterisedText> ParameteriseLiterals(std::string_view sql, int firstSlot) {
    const std::vector<Token> tokens = Tokenize(sql);
    size_t first = 0;
    while (first < tokens.size() && !Significant(tokens[first])) ++first;
    if (first == tokens.size()) return std::nullopt;
    const Token& verb = tokens[first];
    const bool insert = IsWord(verb, "INSERT") || IsWord(verb, "REPLACE");
    if (!insert && !IsWord(verb, "UPDATE") && !IsWord(verb, "DELETE")) return std::nullopt;

    ParameterisedText out;
    out.text.reserve(sql.size());
    // An INSERT names its columns before its values: nothing there is a value.
    bool inValues = !insert;
    const Token* previous = nullptr;  // the last significant token
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (RefusedWord(t) || t.kind == TokKind::Param || t.kind == TokKind::Variable) return std::nullopt;
        if (insert && !inValues && (IsWord(t, "VALUES") || IsWord(t, "SELECT"))) inValues = true;
        const Token* before = i > 0 ? &tokens[i - 1] : nullptr;  // adjacent, blanks included
        const Token* after = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        std::optional<LiteralValue> value;
        if (inValues && t.kind == TokKind::String) {
            // A text after AS is a name; one joined to a word is a blob or prefixed literal.
            const bool named = previous && IsWord(*previous, "AS");
            if (named) return std::nullopt;
            if (!(before && before->kind == TokKind::Word) && Closed(t.text))
                value = LiteralValue{LiteralValue::Kind::Text, 0, 0, StringValue(t.text)};
        } else if (inValues && t.kind == TokKind::Number) {
            bool integer = false;
            const bool joined = (before && (before->kind == TokKind::Word || before->kind == TokKind::Number ||
                                            (before->kind == TokKind::Punct && (before->text == "?" ||
                                                                                before->text == "." ||
                                                                                before->text == "$")))) ||
                                (after && (after->kind == TokKind::Word || after->kind == TokKind::Number ||
                                           after->kind == TokKind::String || after->kind == TokKind::QuotedName));
            if (!joined && WellFormedNumber(t.text, integer)) {
                // The engine folds a minus into the literal it reads, and -0.0 is then a
                // negative zero; a minus before a bound zero subtracts it from 0.
                const bool negativeZero = previous && previous->kind == TokKind::Punct && previous->text == "-" &&
                                          MantissaIsZero(t.text);
                if (!integer) {
                    if (!negativeZero) value = LiteralValue{LiteralValue::Kind::Real, 0, 0, std::string(t.text)};
                } else if (const std::optional<int64_t> v = DigitsToInt64(t.text)) {
                    value = LiteralValue{LiteralValue::Kind::Integer, *v, 0, {}};
                }
            }
        }
        if (value) {
            if (out.values.size() == kMaxLiterals) return std::nullopt;
            out.text += '?';
            out.text += std::to_string(firstSlot + static_cast<int>(out.values.size()));
            out.values.push_back(std::move(*value));
        } else {
            out.text.append(t.text);
        }
        if (Significant(t)) previous = &t;
    }
    if (out.values.empty()) return std::nullopt;
    return out;
}

}  // namespace db
