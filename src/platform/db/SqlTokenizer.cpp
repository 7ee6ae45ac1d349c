#include "platform/db/SqlTokenizer.h"

#include "platform/text/CodePage.h"

namespace db {
namespace {

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#' || c == '$' || c >= 0x80;
}
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '@'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsParamChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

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
        if (dbcs && text::IsLeadByte(codePage, at(k)) && k + 1 < n) return 2;
        return 1;
    };
    while (i < n) {
        const size_t start = i;
        const unsigned char c = at(i);
        TokKind kind;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            while (i < n && (at(i) == ' ' || at(i) == '\t' || at(i) == '\r' || at(i) == '\n' || at(i) == '\f' ||
                             at(i) == '\v'))
                ++i;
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
            // Lead bytes never reach 0x27, so a quote is always a quote.
            ++i;
            while (i < n) {
                if (at(i) == '\'') {
                    if (at(i + 1) == '\'') { i += 2; continue; }
                    ++i;
                    break;
                }
                i += nameStep(i);
            }
            if (i > n) i = n;
            kind = TokKind::String;
        } else if (c == '[' || c == '"') {
            const unsigned char close = c == '[' ? ']' : '"';
            ++i;
            while (i < n) {
                if (at(i) == close) {
                    if (at(i + 1) == close) { i += 2; continue; }
                    ++i;
                    break;
                }
                i += nameStep(i);
            }
            if (i > n) i = n;
            kind = TokKind::QuotedName;
        } else if (c == ':') {
            if (at(i + 1) == ':') {
                i += 2;
                kind = TokKind::Punct;
            } else if (IsParamChar(at(i + 1))) {
                ++i;
                while (i < n && IsParamChar(at(i))) ++i;
                kind = TokKind::Param;
            } else {
                ++i;
                kind = TokKind::Punct;
            }
        } else if (c == '@') {
            ++i;
            if (at(i) == '@') ++i;
            while (i < n && IsNameChar(at(i))) i += nameStep(i);
            if (i > n) i = n;
            kind = i - start > 1 ? TokKind::Variable : TokKind::Punct;
        } else if (IsDigit(c) || (c == '.' && IsDigit(at(i + 1)))) {
            while (i < n && (IsDigit(at(i)) || at(i) == '.')) ++i;
            if ((at(i) == 'e' || at(i) == 'E') &&
                (IsDigit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-') && IsDigit(at(i + 2))))) {
                i += 2;
                while (i < n && IsDigit(at(i))) ++i;
            }
            kind = TokKind::Number;
        } else if (IsNameStart(c)) {
            while (i < n && IsNameChar(at(i))) i += nameStep(i);
            if (i > n) i = n;
            kind = TokKind::Word;
        } else {
            // Two-character operators stay one token so that "<=" is never read as "=".
            static constexpr std::string_view kPairs[] = {"<=", ">=", "<>", "!=", "!<", "!>", "||", "=="};
            i += 1;
            for (auto p : kPairs)
                if (s.substr(start, 2) == p) { i = start + 2; break; }
            kind = TokKind::Punct;
        }
        out.push_back({kind, s.substr(start, i - start)});
    }
    return out;
}

}  // namespace db
