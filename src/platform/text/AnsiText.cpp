// Operations on 8-bit texts of the process code page that respect its double-byte characters.
#include "platform/text/AnsiText.h"

#include <algorithm>

#include "platform/text/CodePage.h"

namespace text {

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed and would be trimmed
// as blanks.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
}  // namespace

size_t AnsiPos(std::string_view sub, std::string_view s, int codePage) {
    if (sub.empty() || sub.size() > s.size()) return 0;
    if (codePage != CP_GBK && codePage != CP_BIG5) {
        // UTF-8 is self-synchronising and single-byte pages have no trail bytes.
        size_t p = s.find(sub);
        return p == std::string_view::npos ? 0 : p + 1;
    }
    size_t i = 0;
    while (i + sub.size() <= s.size()) {
        if (s.compare(i, sub.size(), sub) == 0) return i + 1;
        // Steps over whole characters, since a trail byte can equal an ASCII character. In the GBK
        // bytes 81 5C 5C a search for "\" passes the first 5C and answers 3. A lead byte at the
        // very end counts as one byte.
        i += (IsLeadByte(codePage, static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    }
    return 0;
}

size_t AnsiPos(std::string_view sub, std::string_view s) { return AnsiPos(sub, s, ProcessCodePage()); }

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    // Going backwards by bytes cuts no character: trail bytes of GBK and Big5 start at 0x40 and
    // UTF-8 continuation bytes at 0x80, above the blanks.
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpperAscii(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerAscii(c);
    return r;
}

// Folding keeps the length, so texts of different sizes are refused without a comparison.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folding to upper case puts "_" (95) after the letters (65 to 90). The unsigned
        // comparison puts bytes from 0x80 up after ASCII.
        auto x = static_cast<unsigned char>(UpperAscii(a[i]));
        auto y = static_cast<unsigned char>(UpperAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareStr(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string QuotedStr(std::string_view s) {
    std::string r;
    r.reserve(s.size() + 2);
    r += '\'';
    for (char c : s) {
        // O'Brien becomes 'O''Brien'.
        if (c == '\'') r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

std::string Counted(std::string_view number, std::string_view one, std::string_view many) {
    std::string s(number);
    s += ' ';
    // The shown text decides, not its value: "1.0" and "-1" both take many.
    s += number == "1" ? one : many;
    return s;
}

std::string Counted(long long n, std::string_view one, std::string_view many) {
    return Counted(std::to_string(n), one, many);
}

}  // namespace text
