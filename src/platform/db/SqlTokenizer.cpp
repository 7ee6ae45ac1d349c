// The tokenizer of the suite's SQL: literals, quoted names, comments, parameters, variables.
#include "platform/db/SqlTokenizer.h"

#include <array>
#include <cstdint>

#include "platform/text/CodePage.h"

namespace db {
namespace {

// Byte classes, looked up once per byte: the tokenizer runs over every statement prepared.
enum : uint8_t { kSpace = 1, kNameStart = 2, kNameChar = 4, kDigit = 8, kParamChar = 16 };

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        const bool nameStart = letter || c == '_' || c == '#' || c == '$' || c >= 0x80;
        uint8_t f = 0;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') f |= kSpace;
        if (nameStart) f |= kNameStart;
        if (nameStart || digit || c == '@') f |= kNameChar;
        if (digit) f |= kDigit;
        if (letter || digit || c == '_') f |= kParamChar;
        t[static_cast<size_t>(c)] = f;
    }
    return t;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(unsigned char c, uint8_t cls) { return (kClasses[c] & cls) != 0; }

}  // namespace

std::vector<Token> Tokenize(std::string_view sql) { return Tokenize(sql, text::ProcessCodePage()); }

std::vector<Token> Tokenize(std::string_view s, int codePage) {
    const bool dbcs = codePage == text::CP_GBK || codePage == text::CP_BIG5;
    std::vector<Token> out;
    out.reserve(s.size() / 3 + 4);
    size_t i = 0;
    const size_t n = s.size();
    auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
    // Skips one character of a name, two bytes for a double-byte character.
    auto nameStep = [&](size_t k) -> size_t {
        const unsigned char b = static_cast<unsigned char>(s[k]);
        if (b >= 0x80 && dbcs && text::IsLeadByte(codePage, b) && k + 1 < n) return 2;
        return 1;
    };
    while (i < n) {
        const size_t start = i;
        const unsigned char c = at(i);
        TokKind kind;
        if (Is(c, kSpace)) {
            while (i < n && Is(at(i), kSpace)) ++i;
            kind = TokKind::Space;
        } else if (c == '-' && at(i + 1) == '-') {
            while (i < n && at(i) != '\n') ++i;
            kind = TokKind::Comment;
        } else if (c == '/' && at(i + 1) == '*') {
            i += 2;
            while (i < n && !(at(i) == '*' && at(i + 1) == '/')) ++i;
            i = i < n ? i + 2 : n;
            kind = TokKind::Comment;
        } else if (c == '\'') {
            // Neither lead nor trail bytes of GB or Big5 reach 0x27, so inside a literal a
            // quote is always a quote: a value that ends in a lone lead byte still ends
            // where its closing quote stands.
            ++i;
            while (i < n) {
                if (at(i) == '\'') {
                    if (at(i + 1) == '\'') { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = TokKind::String;
        } else if (c == '[' || c == '"') {
            const unsigned char close = c == '[' ? ']' : '"';
            // 0x5D (']') is a trail byte in both code pages, 0x22 ('"') in neither.
            const bool stepCharacters = close == ']';
            ++i;
            while (i < n) {
                if (at(i) == close) {
                    if (at(i + 1) == close) { i += 2; continue; }
                    ++i;
                    break;
                }
                i += stepCharacters ? nameStep(i) : 1;
            }
            kind = TokKind::QuotedName;
        } else if (c == ':') {
            if (at(i + 1) == ':') {
                i += 2;
                kind = TokKind::Punct;
            } else if (Is(at(i + 1), kParamChar)) {
                ++i;
                while (i < n && Is(at(i), kParamChar)) ++i;
                kind = TokKind::Param;
            } else {
                ++i;
                kind = TokKind::Punct;
            }
        } else if (c == '@') {
            ++i;
            if (at(i) == '@') ++i;
            while (i < n && Is(at(i), kNameChar)) i += nameStep(i);
            kind = i - start > 1 ? TokKind::Variable : TokKind::Punct;
        } else if (Is(c, kDigit) || (c == '.' && Is(at(i + 1), kDigit))) {
            while (i < n && (Is(at(i), kDigit) || at(i) == '.')) ++i;
            if ((at(i) == 'e' || at(i) == 'E') &&
                (Is(at(i + 1), kDigit) || ((at(i + 1) == '+' || at(i + 1) == '-') && Is(at(i + 2), kDigit)))) {
                i += 2;
                while (i < n && Is(at(i), kDigit)) ++i;
            }
            kind = TokKind::Number;
        } else if (Is(c, kNameStart)) {
            while (i < n && Is(at(i), kNameChar)) i += nameStep(i);
            kind = TokKind::Word;
        } else {
            // Two-character operators stay one token so that "<=" is never read as "=".
            static constexpr std::string_view kPairs[] = {"<=", ">=", "<>", "!=", "!<", "!>", "||", "=="};
            i += 1;
            if (c == '<' || c == '>' || c == '!' || c == '|' || c == '=')
                for (auto p : kPairs)
                    if (s.substr(start, 2) == p) { i = start + 2; break; }
            kind = TokKind::Punct;
        }
        out.push_back({kind, s.substr(start, i - start)});
    }
    return out;
}

}  // namespace db
