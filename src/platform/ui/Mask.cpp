// TMaskEdit: an edit that keeps its input mask while edited.
#include "platform/ui/Mask.h"

#include <cctype>

#include "platform/text/CodePage.h"

namespace {
// Tells the places that take input from literals. A character of several bytes is not one of the
// mask characters, so it is a literal.
bool IsInputChar(const std::string& c) {
    if (c.size() != 1) return false;
    switch (c[0]) {
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#': return true;
        default: return false;
    }
}

// Decides whether a place of the given kind takes ch. The two cases of a letter kind are treated
// alike, while "9" differs from "0" in also taking a space.
bool Accepts(char kind, const std::string& ch) {
    // A character of several bytes is no letter or digit of these classes, but it is a character.
    if (ch.size() != 1) return !ch.empty() && (kind == 'C' || kind == 'c');
    char c = ch[0];
    // The character class functions need a value that is not negative, which a plain char above
    // 127 may be.
    unsigned char u = static_cast<unsigned char>(c);
    switch (kind) {
        case 'L': case 'l': return std::isalpha(u) != 0;
        case 'A': case 'a': return std::isalnum(u) != 0;
        case '0': case '9': return std::isdigit(u) != 0 || (kind == '9' && c == ' ');
        case '#': return std::isdigit(u) != 0 || c == '+' || c == '-' || c == ' ';
        // C and c take any single byte but the control characters below 32.
        default: return u >= 32;
    }
}
}  // namespace

// Rebuilds slots_ and both settings from mask_ in two passes: the first cuts the mask into fields
// at ";", the second turns the first field into places. "00/00;0;*" gives saveLiterals_ false,
// blank_ "*" and five places: two digits, the literal "/" and two digits.
void TCustomMaskEdit::Parse() {
    slots_.clear();
    saveLiterals_ = true;
    blank_ = "_";
    // Cut into whole characters first, so that a trail byte equal to "\" or ";" (Big5 has
    // such characters) is never read as one.
    const std::vector<std::string> chars = text::SplitChars(TextCodePage(), mask_);
    std::vector<std::vector<std::string>> fields(1);
    for (size_t i = 0; i < chars.size(); ++i) {
        // Both characters of the pair are kept, so "\;" does not end the field and the second pass
        // still sees the "\" that makes the next character a literal.
        if (chars[i] == "\\" && i + 1 < chars.size()) {
            fields.back().push_back(chars[i]);
            fields.back().push_back(chars[++i]);
        } else if (chars[i] == ";") {
            fields.emplace_back();
        } else {
            fields.back().push_back(chars[i]);
        }
    }
    // Only the last two fields are settings; earlier ";" belong to the mask.
    const std::vector<std::string>& m = fields[0];
    if (fields.size() >= 2) {
        // Just a lone "0" turns saving off; an empty field or other text leaves it on.
        saveLiterals_ = !(fields[1].size() == 1 && fields[1][0] == "0");
        if (fields.size() >= 3 && !fields[2].empty()) blank_ = fields[2][0];
    }
    for (size_t i = 0; i < m.size(); ++i) {
        const std::string& c = m[i];
        if (c == "!" || c == ">" || c == "<") continue;
        // A "\" with nothing after it fails this test and ends up as a literal itself.
        if (c == "\\" && i + 1 < m.size()) slots_.push_back({true, m[++i], 0});
        else if (IsInputChar(c)) slots_.push_back({false, " ", c[0]});
        else slots_.push_back({true, c, 0});
    }
}

// To be called after each change to slots_. It copies the masked text into text_, which the base
// class works with, before OnChange can run.
void TCustomMaskEdit::Sync() {
    text_ = Text();
    Invalidate();
    Change();
}

void TCustomMaskEdit::CaretToFirstBlank() {
    size_t i = 0;
    while (i < slots_.size() && (slots_[i].Literal || slots_[i].Ch != " ")) ++i;
    // At the end when every place is filled.
    SetCaret(static_cast<int>(i));
}

void TCustomMaskEdit::SetEditMask(std::string m) {
    // Read under the old mask, since Parse clears the places that hold the input. SetText then
    // lays it into the new ones: plain "1234" under "00/00;0;_" becomes 12/34.
    std::string old = Text();
    mask_ = std::move(m);
    Parse();
    SetText(old);
}

// With "1" and "2" typed into "00/00" this gives "12/__".
std::string TCustomMaskEdit::EditText() const {
    if (!IsMasked()) return text_;
    std::string s;
    for (const Slot& sl : slots_) s += sl.Literal ? sl.Ch : (sl.Ch == " " ? blank_ : sl.Ch);
    return s;
}

void TCustomMaskEdit::SetEditText(const std::string& v) {
    if (!IsMasked()) {
        TCustomEdit::SetText(v);
        return;
    }
    const std::vector<std::string> chars = text::SplitChars(TextCodePage(), v);
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].Literal) continue;
        std::string c = i < chars.size() ? chars[i] : " ";
        slots_[i].Ch = (c == blank_ || !Accepts(slots_[i].Kind, c)) ? " " : c;
    }
    ForgetUndo();
    Sync();
    CaretToFirstBlank();
}

// "12/__" on the screen is "12/  " with saved literals and "12  " without them.
std::string TCustomMaskEdit::Text() const {
    if (!IsMasked()) return text_;
    std::string s;
    for (const Slot& sl : slots_)
        if (!sl.Literal || saveLiterals_) s += sl.Ch;
    return s;
}

void TCustomMaskEdit::SetText(std::string v) {
    if (!IsMasked()) {
        TCustomEdit::SetText(std::move(v));
        return;
    }
    const std::vector<std::string> chars = text::SplitChars(TextCodePage(), v);
    size_t j = 0;
    for (Slot& sl : slots_) {
        if (sl.Literal) {
            // Saved literals stand in the text at their places.
            if (saveLiterals_ && j < chars.size()) ++j;
            continue;
        }
        std::string c = j < chars.size() ? chars[j++] : " ";
        sl.Ch = Accepts(sl.Kind, c) ? c : " ";
    }
    ForgetUndo();
    Sync();
    CaretToFirstBlank();
}

std::string TCustomMaskEdit::DisplayText() const { return IsMasked() ? EditText() : TCustomEdit::DisplayText(); }

// One entry for each place, so that the caret and selection positions of the base class are also
// indexes into slots_.
std::vector<std::string> TCustomMaskEdit::WindowChars() const {
    if (!IsMasked()) return TCustomEdit::WindowChars();
    std::vector<std::string> out;
    out.reserve(slots_.size());
    for (const Slot& sl : slots_) out.push_back(sl.Literal ? sl.Ch : (sl.Ch == " " ? blank_ : sl.Ch));
    return out;
}

// The window text of an earlier step: its characters go back into their places.
void TCustomMaskEdit::RestoreWindowText(const std::string& windowText) {
    if (IsMasked()) SetEditText(windowText);
    else TCustomEdit::RestoreWindowText(windowText);
}

// Blanks the places from "from" up to but not including "to", stopping at the end of the mask.
void TCustomMaskEdit::Blank(size_t from, size_t to) {
    for (size_t i = from; i < to && i < slots_.size(); ++i)
        if (!slots_[i].Literal) slots_[i].Ch = " ";
}

void TCustomMaskEdit::ReplaceSelection(const std::string& bytes) {
    if (!IsMasked()) {
        TCustomEdit::ReplaceSelection(bytes);
        return;
    }
    const size_t from = static_cast<size_t>(SelStart());
    // Kept for the way back below, because the selection is blanked before it is known whether the
    // new text fits anywhere.
    std::vector<Slot> before = slots_;
    Blank(from, from + static_cast<size_t>(SelLength()));
    size_t pos = from;
    // An empty replacement just blanks the selection, which counts as done.
    bool took = bytes.empty();
    for (const std::string& c : text::SplitChars(TextCodePage(), bytes)) {
        // The literal where it stands is stepped over; anything else goes to the next place
        // that takes input, if that place takes it.
        if (pos < slots_.size() && slots_[pos].Literal && slots_[pos].Ch == c) {
            ++pos;
            took = true;
            continue;
        }
        // With the caret on the "/" of "00/00", typing 5 moves at from 2 to 3, fills that place
        // and leaves the caret at 4; typing "/" itself moves it to 3.
        size_t at = pos;
        while (at < slots_.size() && slots_[at].Literal) ++at;
        if (at >= slots_.size()) break;
        if (!Accepts(slots_[at].Kind, c)) continue;
        slots_[at].Ch = c;
        pos = at + 1;
        took = true;
    }
    // A character that no place takes changes nothing, not even the selection.
    if (!took) {
        slots_ = std::move(before);
        return;
    }
    Sync();
    SetCaret(static_cast<int>(pos));
}

// The selected places become blank and nothing moves up, so the caret goes to where the selection
// began.
void TCustomMaskEdit::DeleteSelection() {
    if (!IsMasked()) {
        TCustomEdit::DeleteSelection();
        return;
    }
    if (SelLength() == 0) return;
    const int from = SelStart();
    Blank(static_cast<size_t>(from), static_cast<size_t>(from + SelLength()));
    Sync();
    SetCaret(from);
}

void TCustomMaskEdit::DeleteChar(bool forward) {
    // With a selection the base class calls DeleteSelection, which is the override above.
    if (!IsMasked() || SelLength() > 0) {
        TCustomEdit::DeleteChar(forward);
        return;
    }
    int at = CaretPos();
    // Delete blanks the next input place at or after the caret and leaves the caret where it is.
    if (forward) {
        while (at < static_cast<int>(slots_.size()) && slots_[static_cast<size_t>(at)].Literal) ++at;
        if (at >= static_cast<int>(slots_.size())) return;
        Blank(static_cast<size_t>(at), static_cast<size_t>(at) + 1);
        Sync();
        return;
    }
    // Backspace blanks the place before the caret that takes input, and the caret goes there.
    do --at;
    while (at >= 0 && slots_[static_cast<size_t>(at)].Literal);
    // Just literals, or nothing, lie before the caret. Otherwise at is the place found: in "12/3_"
    // with the caret at 3 the "/" is passed, the 2 is blanked and the caret goes to 1.
    if (at < 0) return;
    Blank(static_cast<size_t>(at), static_cast<size_t>(at) + 1);
    Sync();
    SetCaret(at);
}

void TCustomMaskEdit::PublishMaskProps(TPropList& p) {
    PublishEditProps(p);
    // Setting goes through SetEditMask, which keeps slots_ in step with mask_ and lays the present
    // text into the new places.
    p.Str("EditMask", "TEditMask", [this] { return mask_; }, [this](const std::string& v) { SetEditMask(v); });
}

void TMaskEdit::PublishProperties(TPropList& p) {
    TCustomMaskEdit::PublishProperties(p);
    PublishMaskProps(p);
}
