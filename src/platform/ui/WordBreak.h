#pragma once
// The words of a text as a reader sees them, for moving and selecting by word: ICU's word
// rules, which also find the words of a Chinese text that has no blanks between them. A
// text is cut into segments (a word, a run of blanks, a punctuation mark); positions count
// whole characters, as the edits do.
#include <string>
#include <vector>

namespace ui {

struct TTextSegment {
    int From = 0, To = 0;  // characters [From, To)
    bool Blank = false;    // blanks only: no word starts there
};

// The segments of a text cut into characters of codePage; none for an empty text.
std::vector<TTextSegment> TextSegments(const std::vector<std::string>& chars, int codePage);
// Where Ctrl+Right goes from pos: the start of the next segment that is no blank, else the end.
int NextWordStart(const std::vector<TTextSegment>& segments, int pos);
// Where Ctrl+Left goes from pos: the start of the word at or before it, else 0.
int PreviousWordStart(const std::vector<TTextSegment>& segments, int pos);
// The segment holding the character at pos (the last one at the end), as a double click
// selects it; an empty text gives [0, 0).
TTextSegment SegmentAt(const std::vector<TTextSegment>& segments, int pos);

}  // namespace ui
