// Text operations on SQL that leave string literals and quoted names alone.
#include "platform/db/SqlText.h"

#include "platform/db/SqlTokenizer.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

namespace db {
namespace {

bool IsLiteral(const Token& t) { return t.kind == TokKind::String || t.kind == TokKind::QuotedName; }

bool HasQuote(std::string_view s) { return s.find_first_of("'\"[") != std::string_view::npos; }
bool MayHoldComment(std::string_view s) { return s.find("--") != std::string_view::npos || s.find("/*") != std::string_view::npos; }

// One flag per byte: true inside a string literal or a quoted name (quotes included), and
// with comments, inside a comment too.
std::vector<bool> LiteralBytes(std::string_view sql, bool comments = false) {
    std::vector<bool> inside(sql.size(), false);
    for (const Token& t : Tokenize(sql)) {
        if (!IsLiteral(t) && !(comments && t.kind == TokKind::Comment)) continue;
        const size_t at = static_cast<size_t>(t.text.data() - sql.data());
        for (size_t k = 0; k < t.text.size(); ++k) inside[at + k] = true;
    }
    return inside;
}

// Whether a literal or quoted name token ends with its closing quote, read as the
// tokenizer reads it (a doubled quote is part of the value).
bool IsClosed(std::string_view t, int codePage) {
    if (t.empty()) return false;
    const char close = t.front() == '[' ? ']' : t.front();
    const bool dbcs = codePage == text::CP_GBK || codePage == text::CP_BIG5;
    size_t i = 1;
    while (i < t.size()) {
        if (t[i] == close) {
            if (i + 1 < t.size() && t[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1 == t.size();
        }
        const auto b = static_cast<unsigned char>(t[i]);
        i += (dbcs && b >= 0x80 && text::IsLeadByte(codePage, b) && i + 1 < t.size()) ? 2 : 1;
    }
    return false;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

bool IsClosedLiteral(std::string_view token) { return IsClosed(token, text::ProcessCodePage()); }

std::vector<std::string> SplitSqlLines(std::string_view sql) {
    std::vector<std::string> lines;
    if (sql.empty()) return lines;
    if (sql.find_first_of("\r\n") == std::string_view::npos) {
        lines.emplace_back(sql);
        return lines;
    }
    // A comment keeps its bytes too: a bare CR inside a "--" comment that became a line
    // break would turn the rest of the comment into SQL. Only the text up to its last line
    // break needs reading: the tokens of a prefix are those of the whole text up to there.
    const std::string_view head = sql.substr(0, sql.find_last_of("\r\n") + 1);
    const std::vector<bool> inside = HasQuote(head) || MayHoldComment(head) ? LiteralBytes(head, true)
                                                                             : std::vector<bool>();
    size_t i = 0;
    while (i < sql.size()) {
        size_t j = i;
        while (j < head.size() && ((!inside.empty() && inside[j]) || (sql[j] != '\n' && sql[j] != '\r'))) ++j;
        if (j >= head.size()) j = sql.size();
        lines.emplace_back(sql.substr(i, j - i));
        if (j < sql.size() && sql[j] == '\r' && j + 1 < sql.size() && sql[j + 1] == '\n') ++j;
        i = j + 1;
    }
    return lines;
}

namespace {

// piece with every marker replaced, appended to out; a marker never starts at the trail
// byte of a double-byte character.
void AppendReplaced(std::string& out, std::string_view piece, std::string_view marker, std::string_view replacement,
                    int codePage, bool* found) {
    for (size_t p; (p = text::AnsiPos(marker, piece, codePage)) != 0;) {
        out += piece.substr(0, p - 1);
        out += replacement;
        piece.remove_prefix(p - 1 + marker.size());
        if (found) *found = true;
    }
    out += piece;
}

}  // namespace

std::string ReplaceOutsideLiterals(std::string_view sql, std::string_view marker, std::string_view replacement,
                                   bool* found) {
    if (found) *found = false;
    if (marker.empty() || sql.find(marker) == std::string_view::npos) return std::string(sql);
    const int codePage = text::ProcessCodePage();
    std::string out;
    out.reserve(sql.size() + 16);
    if (!HasQuote(sql)) {
        // No literal and no quoted name: every occurrence is a marker.
        AppendReplaced(out, sql, marker, replacement, codePage, found);
        return out;
    }
    // Only the text up to the last occurrence needs its tokens; the rest is copied.
    const std::string_view head = sql.substr(0, sql.rfind(marker) + marker.size());
    for (const Token& t : Tokenize(head)) {
        if (IsLiteral(t)) {
            out += t.text;
            continue;
        }
        // The tokenizer never ends a token inside a name, so a marker of name characters
        // lies within one token.
        AppendReplaced(out, t.text, marker, replacement, codePage, found);
    }
    out += sql.substr(head.size());
    return out;
}

size_t FindOutsideLiterals(std::string_view sql, std::string_view pattern, size_t from) {
    if (pattern.empty() || pattern.size() > sql.size()) return std::string_view::npos;
    size_t candidate = sql.find(pattern, from);
    if (candidate == std::string_view::npos) return std::string_view::npos;
    const int codePage = text::ProcessCodePage();
    const bool dbcs = codePage == text::CP_GBK || codePage == text::CP_BIG5;
    const bool quotes = HasQuote(sql);
    if (!quotes && !dbcs) return candidate;
    // The literals are read only as far as the first candidate needs; the tokens of a
    // prefix are those of the whole text up to there.
    std::vector<bool> inside;
    if (quotes) inside = LiteralBytes(sql.substr(0, candidate + pattern.size()));
    for (size_t i = 0; i + pattern.size() <= sql.size();) {
        if (i >= from && sql.compare(i, pattern.size(), pattern) == 0) {
            if (i + pattern.size() > inside.size() && quotes) inside = LiteralBytes(sql);
            bool outside = true;
            for (size_t k = i; k < i + pattern.size() && outside && quotes; ++k) outside = !inside[k];
            if (outside) return i;
        }
        const auto b = static_cast<unsigned char>(sql[i]);
        i += (dbcs && b >= 0x80 && text::IsLeadByte(codePage, b) && i + 1 < sql.size()) ? 2 : 1;
    }
    return std::string_view::npos;
}

std::string TrimOutsideLiterals(std::string_view sql) {
    size_t b = 0;
    while (b < sql.size() && IsBlank(sql[b])) ++b;
    size_t e = sql.size();
    bool openEnd = false;
    // Only trailing blanks raise the question whether they belong to a literal left open.
    if (e > b && IsBlank(sql[e - 1]) && HasQuote(sql)) {
        const std::vector<Token> tokens = Tokenize(sql);
        openEnd = !tokens.empty() && IsLiteral(tokens.back()) && !IsClosed(tokens.back().text, text::ProcessCodePage());
    }
    if (!openEnd)
        while (e > b && IsBlank(sql[e - 1])) --e;
    return std::string(sql.substr(b, e - b));
}

}  // namespace db
