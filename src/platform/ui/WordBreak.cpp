// Word segments of a text through ICU's word break iterator.
#include "platform/ui/WordBreak.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <memory>

#include "platform/text/CodePage.h"

namespace ui {

namespace {
// Cuts a list of characters into consecutive segments that cover it without gaps, and answers word
// movement and selection queries on them. TextSegments joins the characters into UTF-16, lets ICU
// find the boundaries in code units and maps these back to character indexes. The three lookups
// work on the resulting list alone and rely on its ascending order.
bool IsBlank(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        UChar32 c = s[i];
        if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, s[i + 1]);
            ++i;
        }
        if (!u_isUWhiteSpace(c)) return false;
    }
    return true;
}
}  // namespace

std::vector<TTextSegment> TextSegments(const std::vector<std::string>& chars, int codePage) {
    // The UTF-16 text, and where each character starts in it.
    std::u16string wide;
    std::vector<int32_t> starts;
    for (const std::string& c : chars) {
        starts.push_back(static_cast<int32_t>(wide.size()));
        wide += text::ToUtf16(c, codePage);
    }
    const int n = static_cast<int>(chars.size());
    std::vector<TTextSegment> out;
    if (n == 0) return out;
    // With starts {0, 1, 3} and four units in all, units 1 and 2 both give character 1, and unit 4
    // gives n, which is 3.
    auto charAt = [&](int32_t unit) {
        // The character that starts at or holds this code unit.
        int k = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), unit) - starts.begin()) - 1;
        return unit >= static_cast<int32_t>(wide.size()) ? n : std::max(0, k);
    };
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
        ubrk_open(UBRK_WORD, uloc_getDefault(), reinterpret_cast<const UChar*>(wide.data()),
                  static_cast<int32_t>(wide.size()), &err),
        &ubrk_close);
    std::vector<int> bounds{0};
    if (U_SUCCESS(err)) {
        for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) {
            const int k = charAt(b);
            // A boundary inside a character is rounded down to that character's start; taking only
            // those that advance keeps every segment non-empty.
            if (k > bounds.back()) bounds.push_back(k);
        }
    }
    // Without the iterator the whole text is one word.
    if (bounds.back() != n) bounds.push_back(n);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int from = bounds[i], to = bounds[i + 1];
        const size_t a = static_cast<size_t>(starts[static_cast<size_t>(from)]);
        // starts has no entry for n, so the last segment ends where the UTF-16 text does.
        const size_t b = to < n ? static_cast<size_t>(starts[static_cast<size_t>(to)]) : wide.size();
        out.push_back(TTextSegment{from, to, IsBlank(std::u16string_view(wide).substr(a, b - a))});
    }
    return out;
}

// "ab cd" has the segments [0,2), [2,3) and [3,5): from 0 this gives 3, from 3 it gives the end,
// 5.
int NextWordStart(const std::vector<TTextSegment>& segments, int pos) {
    for (const TTextSegment& s : segments)
        if (s.From > pos && !s.Blank) return s.From;
    return segments.empty() ? 0 : segments.back().To;
}

// The comparison is strict, so a caret already at a word start moves on to the word before: in "ab
// cd", 4 gives 3 and 3 gives 0.
int PreviousWordStart(const std::vector<TTextSegment>& segments, int pos) {
    int best = 0;
    for (const TTextSegment& s : segments)
        if (s.From < pos && !s.Blank) best = s.From;
    return best;
}

TTextSegment SegmentAt(const std::vector<TTextSegment>& segments, int pos) {
    if (segments.empty()) return TTextSegment{};
    for (const TTextSegment& s : segments)
        if (pos >= s.From && pos < s.To) return s;
    return pos < 0 ? segments.front() : segments.back();
}

}  // namespace ui
