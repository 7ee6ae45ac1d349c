// Standard controls: label, edit, memo, combo box, list box, group box, check box, button.
#include "platform/ui/StdCtrls.h"

#include <algorithm>
#include <cstdlib>

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WordBreak.h"

// Paints and drives the standard controls on top of the TGraphicControl and TWinControl bases.
// Most of the code is the single-line edit: its key, mouse, menu and clipboard handlers run their
// changes through UserEdit, which keeps the undo history, while SetEditedText writes the text and
// SetCaret places the caret. Caret, anchor and selection count whole characters as WindowChars
// splits them from the bytes of text_, never bytes. The memo, combo box and list box instead hook
// their string list's OnChange to react to new contents. The PublishProperties methods register
// getters and setters over the same fields the code paints from.
void DrawFrame3D(TCanvas& c, TRect r, TColor topLeft, TColor bottomRight, int width) {
    // Each pass draws one ring and then shrinks the rectangle by a pixel on every side. The pen
    // goes up the left side, along the top, down the right side and back along the bottom. Right
    // and Bottom are exclusive, so a rectangle 0, 0, 10, 5 has its far corner at 9, 4; the last
    // line aims at Left - 1 because a line leaves out its end point.
    for (int i = 0; i < width; ++i) {
        c.Pen.Color = topLeft;
        c.MoveTo(r.Left, r.Bottom - 1);
        c.LineTo(r.Left, r.Top);
        c.LineTo(r.Right - 1, r.Top);
        c.Pen.Color = bottomRight;
        c.LineTo(r.Right - 1, r.Bottom - 1);
        c.LineTo(r.Left - 1, r.Bottom - 1);
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
}

// The frame has to follow the fill, which covers the outer pixels too. A dark top left with a
// light bottom right looks sunken; swapping the two colours, as the combo box does for its arrow
// button, looks raised.
void DrawSunkenField(TCanvas& c, TRect r, TColor fill) {
    c.Brush.Color = fill;
    c.FillRect(r);
    DrawFrame3D(c, r, clBtnShadow, clBtnHighlight, 1);
}

// Only a selected row is filled, so the caller must have painted the normal background already.
// The font colour is set in both cases, because rows share one canvas and the row after a selected
// one would otherwise keep the highlight colour.
void SetItemColors(TCanvas& c, bool selected, TRect back, TColor textColor) {
    if (selected) {
        c.Brush.Color = clHighlight;
        c.FillRect(back);
        c.Font.SetColor(clHighlightText);
    } else {
        c.Font.SetColor(textColor);
    }
}

namespace {
// Works on its own copy, so the caller can still compare the result with its list, or clear that
// list and refill it from the result. Items that compare equal may end up in either order.
std::vector<std::string> SortedByText(std::vector<std::string> v) {
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return text::CompareText(a, b) < 0; });
    return v;
}
}  // namespace

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
    SetControlStyle(ControlStyle() | csSetCaption);
}

// Turning it on measures at once; turning it off leaves the label at its last size, since
// AdjustBounds then returns without doing anything.
void TLabel::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustBounds();
}
void TLabel::SetAlignment(TAlignment v) { SetLook(alignment_, v); }
void TLabel::SetLayout(TTextLayout v) { SetLook(layout_, v); }
void TLabel::SetTransparent(bool v) { SetLook(transparent_, v); }

// Fits the label to its caption while the top left corner stays put. The font is assigned first
// because the measuring depends on it, and DT_CALCRECT draws nothing but only grows r to the size
// of the text. It runs again on each change of text or font.
void TLabel::AdjustBounds() {
    if (!autoSize_) return;
    canvas_.Font.Assign(Font());
    TRect r{0, 0, 0, 0};
    canvas_.DrawText(Caption(), r, DT_SINGLELINE | DT_CALCRECT);
    SetBounds(Left(), Top(), r.Width(), r.Height());
}

void TLabel::TextChanged() {
    AdjustBounds();
    TGraphicControl::TextChanged();
}

void TLabel::FontChanged() {
    AdjustBounds();
    TGraphicControl::FontChanged();
}

void TLabel::Paint() {
    TCanvas& c = Canvas();
    if (!transparent_) {
        c.Brush.Color = Color();
        c.FillRect(ClientRect());
    }
    TRect r = ClientRect();
    // Left and top alignment add no flag, being the default of DrawText. DT_VCENTER and DT_BOTTOM
    // work only together with DT_SINGLELINE.
    unsigned flags = DT_SINGLELINE | (alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : 0) |
                     (layout_ == tlCenter ? DT_VCENTER : layout_ == tlBottom ? DT_BOTTOM : 0);
    DrawCaption(c, r, flags);
}

// The hotkey of a label moves the focus to the control it is tied to. Without such a control, or
// when that control cannot take the focus, the key is reported as not handled.
bool TLabel::DialogChar(char ch) {
    if (focusControl_ && IsHotkey(Caption(), ch) && focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        return true;
    }
    return false;
}

void TLabel::PublishProperties(TPropList& p) {
    TGraphicControl::PublishProperties(p);
    PublishCaption(p);
    PublishFont(p);
    PublishColor(p);
    PublishVisual(p);
    p.Bool("AutoSize", [this] { return autoSize_; }, [this](bool v) { SetAutoSize(v); });
    p.Enum<TAlignment>("Alignment", "TAlignment", [this] { return alignment_; }, [this](TAlignment v) { SetAlignment(v); });
    p.Enum<TTextLayout>("Layout", "TTextLayout", [this] { return layout_; }, [this](TTextLayout v) { SetLayout(v); });
    p.Bool("Transparent", [this] { return transparent_; }, [this](bool v) { SetTransparent(v); });
    p.Obj<TWinControl>("FocusControl", "TWinControl", [this] { return focusControl_; });
}

// ---- TCustomEdit

namespace {
// Joins the characters from up to but not including to. Both ends may lie beyond the list: for
// "a", "b", "c" the range 1 to 2 gives "b", and 5 to 9 gives an empty string.
std::string Joined(const std::vector<std::string>& chars, size_t from = 0, size_t to = std::string::npos) {
    std::string out;
    for (size_t i = from; i < chars.size() && i < to; ++i) out += chars[i];
    return out;
}

// RestartBlink starts this timer, StopBlink ends it and WndProc answers its ticks, all by this
// number.
constexpr int kCaretTimer = 1;

// The edit menu in the user's language, as the system's own reads: Chinese in a Chinese
// locale (traditional in Taiwan, Hong Kong and Macao), else English.
struct TEditMenuTexts {
    const char *Undo, *Cut, *Copy, *Paste, *Delete, *SelectAll;
};
// The first of the three variables that is set and not empty decides, in the order POSIX gives
// them. Only the start of the value is compared, so "zh_TW.UTF-8" matches as well, and the
// traditional locales have to be tested before the plain "zh" that would also match them.
TEditMenuTexts EditMenuTexts() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    if (locale.rfind("zh_TW", 0) == 0 || locale.rfind("zh_HK", 0) == 0 || locale.rfind("zh_MO", 0) == 0)
        return {"復原(&U)", "剪下(&T)", "複製(&C)", "貼上(&P)", "刪除(&D)", "全選(&A)"};
    if (locale.rfind("zh", 0) == 0) return {"撤销(&U)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除(&D)", "全选(&A)"};
    return {"&Undo", "Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"};
}
}  // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    InitInputField();
    SetControlStyle(csClickEvents | csDoubleClicks);
}

void TCustomEdit::SetPasswordChar(char c) { SetLook(passwordChar_, c); }

// The charset of the font decides how bytes are split into characters, so another font charset can
// change the number of characters in the same text, and with it what a caret index points at.
int TCustomEdit::TextCodePage() const { return CharsetCodePage(Font().Charset()); }

// The basis of all index arithmetic in the edit. With a double-byte code page, a letter followed
// by a two-byte character gives two elements although text_ holds three bytes. The list is built
// anew on each call.
std::vector<std::string> TCustomEdit::WindowChars() const { return text::SplitChars(TextCodePage(), text_); }

// Has as many elements as WindowChars, masked or not, so an index into one is good for the other.
std::vector<std::string> TCustomEdit::DisplayChars() const {
    std::vector<std::string> chars = WindowChars();
    // One password character for each character, however many bytes it takes.
    if (passwordChar_)
        for (std::string& c : chars) c = std::string(1, passwordChar_);
    return chars;
}

std::string TCustomEdit::DisplayText() const { return Joined(DisplayChars()); }

// During an editing step the caret still has its old place when OnChange runs, because
// SetEditedText sets it only after SetText has returned.
void TCustomEdit::TextChanged() {
    // Text set from outside an editing step starts the caret after its last character,
    // and a new history.
    if (!editing_) {
        caret_ = anchor_ = static_cast<int>(WindowChars().size());
        scroll_ = 0;
        ForgetUndo();
    }
    TWinControl::TextChanged();
    Change();
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

// Both ends are clamped to the text, so callers may pass positions just outside it: the left arrow
// at the start asks for -1 and gets 0. The text must already be the new one, since the limit is
// taken from it.
void TCustomEdit::SetCaret(int caret, int anchor) {
    const int n = static_cast<int>(WindowChars().size());
    caret_ = std::clamp(caret, 0, n);
    anchor_ = std::clamp(anchor, 0, n);
    ScrollToCaret();
    Invalidate();
    CaretMoved();
}

// The caret shows at once where it went, and the input method hears of it.
void TCustomEdit::CaretMoved() {
    if (!Focused()) return;
    RestartBlink();
    Window()->CaretChanged();
}

// Beginning with the caret shown keeps it visible while it is being moved or typed at. When the
// system gives no positive blink time no timer is started, and the caret stays on steadily.
void TCustomEdit::RestartBlink() {
    caretShown_ = true;
    const int blink = ui::Backend().CaretBlinkTime();
    if (blink > 0) Window()->SetTimer(kCaretTimer, blink);
}

void TCustomEdit::StopBlink() {
    caretShown_ = true;
    Window()->KillTimer(kCaretTimer);
}

// Takes only the tick of its own timer and passes every other message on. A tick that arrives
// without the focus stops the timer instead of toggling the caret.
void TCustomEdit::WndProc(TMessage& m) {
    if (m.Msg == WM_TIMER && m.WParam == kCaretTimer) {
        if (!Focused()) {
            StopBlink();
            return;
        }
        caretShown_ = !caretShown_;
        Invalidate();
        return;
    }
    TWinControl::WndProc(m);
}

// The editing_ flag tells TextChanged that this change comes from within, so that the caret and
// the undo history are not reset. It must be cleared when SetText throws too, or text set later
// from outside would be taken for an editing step. The caret comes last, since SetCaret clamps it
// to the new text.
void TCustomEdit::SetEditedText(const std::string& s, int caret) {
    editing_ = true;
    try {
        SetText(s);
    } catch (...) {
        editing_ = false;
        throw;
    }
    editing_ = false;
    SetCaret(caret);
}

void TCustomEdit::SetSelStart(int v) { SetCaret(v); }

// The start of the selection becomes the anchor and the caret goes to its end. The start is read
// first because SetCaret moves both. A negative length counts as 0 and removes the selection.
void TCustomEdit::SetSelLength(int v) {
    const int start = SelStart();
    SetCaret(start + std::max(0, v), start);
}

std::string TCustomEdit::SelText() const {
    return Joined(WindowChars(), static_cast<size_t>(SelStart()), static_cast<size_t>(SelStart() + SelLength()));
}

// Always an undo step of its own, never part of a typing run. The read-only flag is not tested
// here but in the handlers of the user's input.
void TCustomEdit::SetSelText(const std::string& v) {
    UserEdit(false, [&] { ReplaceSelection(v); });
}

void TCustomEdit::SelectAll() { SetCaret(static_cast<int>(WindowChars().size()), 0); }

void TCustomEdit::ClearSelection() {
    UserEdit(false, [&] { DeleteSelection(); });
}

void TCustomEdit::SelectWord(int pos) {
    // A password edit tells nothing of where its words are.
    if (passwordChar_) {
        SelectAll();
        return;
    }
    // The caret goes to the end of the word and the anchor to its start, so a later move with
    // Shift extends from the start.
    const ui::TTextSegment word = ui::SegmentAt(ui::TextSegments(WindowChars(), TextCodePage()), pos);
    SetCaret(word.To, word.From);
}

// Returns the index to move to, not a distance. A password edit goes straight to either end, as
// stops in between would show where its words begin.
int TCustomEdit::WordStep(bool forward) {
    const int n = static_cast<int>(WindowChars().size());
    if (passwordChar_) return forward ? n : 0;
    const std::vector<ui::TTextSegment> segments = ui::TextSegments(WindowChars(), TextCodePage());
    return forward ? ui::NextWordStart(segments, caret_) : ui::PreviousWordStart(segments, caret_);
}

// ---- Undo

TCustomEdit::TEditState TCustomEdit::State() const { return TEditState{Joined(WindowChars()), caret_, anchor_}; }

// Runs step and records the state before it if the text has changed; a step that changes nothing
// leaves both stacks alone. Whether it continues a typing run has to be decided before step runs,
// since step changes the selection. Typing "abc" into an empty edit pushes only the empty state,
// at the "a", so one Undo takes back all three letters. Typing over a selection starts a new
// entry. A new change also drops what could have been redone.
void TCustomEdit::UserEdit(bool typing, const std::function<void()>& step) {
    const TEditState before = State();
    // Characters typed one after the other are undone together.
    const bool continues = typing && typingRun_ && !undo_.empty() && SelLength() == 0;
    step();
    if (State().Text == before.Text) return;
    if (!continues) undo_.push_back(before);
    redo_.clear();
    typingRun_ = typing;
}

// Does nothing while Restore puts a state back, so that the change of text cannot empty the very
// stacks Undo and Redo are moving states between.
void TCustomEdit::ForgetUndo() {
    if (restoring_) return;
    undo_.clear();
    redo_.clear();
    typingRun_ = false;
}

void TCustomEdit::ClearUndo() { ForgetUndo(); }

void TCustomEdit::RestoreWindowText(const std::string& windowText) { SetEditedText(windowText, 0); }

// RestoreWindowText leaves the caret at 0, so the saved caret and anchor are set after it, when
// the text they belong to is in place. Ending the typing run makes the next typed character a new
// undo entry.
void TCustomEdit::Restore(const TEditState& state) {
    restoring_ = true;
    try {
        RestoreWindowText(state.Text);
    } catch (...) {
        restoring_ = false;
        throw;
    }
    restoring_ = false;
    SetCaret(state.Caret, state.Anchor);
    typingRun_ = false;
}

// Moves one state from undo_ to the edit and the current one to redo_; Redo is the mirror image.
// The state is copied before pop_back destroys it. UserEdit is bypassed on purpose, as it would
// clear redo_. With undo_ holding "" and the text "abc", the text becomes "" and redo_ holds
// "abc".
void TCustomEdit::Undo() {
    if (readOnly_ || undo_.empty()) return;
    const TEditState earlier = undo_.back();
    undo_.pop_back();
    redo_.push_back(State());
    Restore(earlier);
}

void TCustomEdit::Redo() {
    if (readOnly_ || redo_.empty()) return;
    const TEditState later = redo_.back();
    redo_.pop_back();
    undo_.push_back(State());
    Restore(later);
}

// Puts bytes, in the edit's code page, in place of the selection, or inserts them at the caret
// when nothing is selected. It records no history itself, so callers wrap it in UserEdit.
void TCustomEdit::ReplaceSelection(const std::string& bytes) {
    std::vector<std::string> chars = WindowChars();
    std::vector<std::string> in = text::SplitChars(TextCodePage(), bytes);
    const size_t from = static_cast<size_t>(SelStart()), to = from + static_cast<size_t>(SelLength());
    // maxLength_ counts bytes, and kept starts with the bytes that stay outside the selection.
    // With a limit of 5 and 4 bytes kept, a two-byte character does not fit and the loop stops
    // there, even if a shorter one follows.
    if (maxLength_ > 0) {
        // Whole characters only: what does not fit is left out from the end.
        size_t kept = text_.size() - Joined(chars, from, to).size();
        size_t n = 0;
        while (n < in.size() && kept + in[n].size() <= static_cast<size_t>(maxLength_)) kept += in[n++].size();
        in.resize(n);
        // When nothing fits, the selection stays instead of being deleted for no gain. Empty input
        // still goes on, and so deletes the selection.
        if (in.empty() && !bytes.empty()) return;
    }
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(from), chars.begin() + static_cast<std::ptrdiff_t>(to));
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(from), in.begin(), in.end());
    // The caret lands after the inserted characters, counted in characters: replacing two at index
    // 3 with four puts it at 7.
    SetEditedText(Joined(chars), static_cast<int>(from + in.size()));
}

void TCustomEdit::DeleteSelection() {
    if (SelLength() == 0) return;
    std::vector<std::string> chars = WindowChars();
    const int from = SelStart();
    chars.erase(chars.begin() + from, chars.begin() + from + SelLength());
    SetEditedText(Joined(chars), from);
}

// Without a selection it selects the one character next to the caret and deletes that, so a
// character of several bytes goes as a whole. At the end of the text going forward, or at its
// start going back, it does nothing.
void TCustomEdit::DeleteChar(bool forward) {
    if (SelLength() > 0) {
        DeleteSelection();
        return;
    }
    const int n = static_cast<int>(WindowChars().size());
    if (forward ? caret_ >= n : caret_ <= 0) return;
    SetCaret(forward ? caret_ + 1 : caret_ - 1, caret_);
    DeleteSelection();
}

void TCustomEdit::CopyToClipboard() {
    // What a password edit hides is not handed to other programs either.
    if (passwordChar_ || SelLength() == 0) return;
    // The bytes are converted from the edit's own code page, so another program gets the right
    // characters whatever code page it uses.
    Clipboard()->SetAsWideText(text::ToUtf16(SelText(), TextCodePage()));
}

// The tests of CopyToClipboard are repeated here because it returns silently: without them, hidden
// text would be deleted though it was never copied. Copying has to come first, as it reads the
// selection that the deletion removes.
void TCustomEdit::CutToClipboard() {
    if (readOnly_ || passwordChar_ || SelLength() == 0) return;
    CopyToClipboard();
    UserEdit(false, [&] { DeleteSelection(); });
}

void TCustomEdit::PasteFromClipboard() {
    if (readOnly_) return;
    // Text without a line break is taken whole, since the search then gives npos; "ab" followed by
    // a break and "cd" pastes only "ab". Text that begins with a break leaves nothing to paste,
    // and the selection stays as it is.
    std::u16string t = Clipboard()->AsWideText();
    // One line fits into a single-line edit.
    t = t.substr(0, t.find_first_of(u"\r\n"));
    if (!t.empty()) UserEdit(false, [&] { ReplaceSelection(text::FromUtf16(t, TextCodePage())); });
}

void TCustomEdit::MoveCaret(int to, bool extend) {
    // Typing after the caret moved is a step of its own.
    typingRun_ = false;
    SetCaret(to, extend ? anchor_ : to);
}

// The base class gets key by reference first, so a change made there decides which case runs here.
// Moves may ask for one place beyond the text, which SetCaret clamps. Shift with Delete cuts, Ctrl
// with Insert copies and Shift with Insert pastes, beside the usual Ctrl letters.
void TCustomEdit::KeyDown(int& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    const bool extend = (shift & ssShift) != 0, ctrl = (shift & ssCtrl) != 0;
    const int n = static_cast<int>(WindowChars().size());
    switch (key) {
        case VK_LEFT:
            if (ctrl) MoveCaret(WordStep(false), extend);
            // Without Shift a selection collapses to its side first.
            else if (!extend && SelLength() > 0) MoveCaret(SelStart(), false);
            else MoveCaret(caret_ - 1, extend);
            break;
        case VK_RIGHT:
            if (ctrl) MoveCaret(WordStep(true), extend);
            else if (!extend && SelLength() > 0) MoveCaret(SelStart() + SelLength(), false);
            else MoveCaret(caret_ + 1, extend);
            break;
        case VK_HOME: MoveCaret(0, extend); break;
        case VK_END: MoveCaret(n, extend); break;
        case VK_DELETE:
            if (extend) CutToClipboard();
            else if (!readOnly_) UserEdit(false, [&] { DeleteChar(true); });
            break;
        case VK_INSERT:
            if (ctrl) CopyToClipboard();
            else if (extend) PasteFromClipboard();
            break;
        case 'A': if (ctrl) SelectAll(); break;
        case 'C': if (ctrl) CopyToClipboard(); break;
        case 'X': if (ctrl) CutToClipboard(); break;
        case 'V': if (ctrl) PasteFromClipboard(); break;
        case 'Z':
            if (ctrl && extend) Redo();
            else if (ctrl) Undo();
            break;
        case 'Y': if (ctrl) Redo(); break;
        default: break;
    }
}

// A key that is zero after the base call has been used up and types nothing. The cast to unsigned
// matters because bytes from 0x80 up are negative where char is signed and would fail the test
// against 32. Control characters other than backspace are dropped; Ctrl shortcuts arrive as such
// and are dealt with in KeyDown.
void TCustomEdit::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    if (!key || readOnly_) return;
    if (key == '\b') {
        UserEdit(false, [&] { DeleteChar(false); });
    } else if (static_cast<unsigned char>(key) >= 32 && key != 0x7F) {
        const std::string typed(1, key);
        UserEdit(true, [&] { ReplaceSelection(typed); });
    }
}

// May bring several characters at once; they join the current typing run just like single keys.
void TCustomEdit::TextInput(const std::string& bytes) {
    if (!readOnly_) UserEdit(true, [&] { ReplaceSelection(bytes); });
}

bool TCustomEdit::TakesInputMethod() const noexcept { return WantsChars() && !readOnly_ && !passwordChar_; }

// The composition is kept apart from text_, so it makes no undo entry and raises no OnChange.
// ShownChars merges it in for drawing. The cursor counts characters within the composition and is
// clamped to its length.
void TCustomEdit::Composition(const std::string& bytes, int cursor) {
    preedit_ = bytes;
    preeditCursor_ = std::clamp(cursor, 0, static_cast<int>(text::SplitChars(TextCodePage(), preedit_).size()));
    ScrollToCaret();
    Invalidate();
    CaretMoved();
}

void TCustomEdit::DoEnter() {
    // A press of the mouse puts the caret where it was pressed right after this.
    if (autoSelect_) SelectAll();
    RestartBlink();
    TWinControl::DoEnter();
}

void TCustomEdit::DoExit() {
    StopBlink();
    // A composition left unfinished goes with the focus, as the input method's does.
    preedit_.clear();
    TWinControl::DoExit();
}

bool TCustomEdit::DefaultContextMenu(TPoint MousePos) {
    if (!Focused() && CanFocus()) SetFocus();
    const TEditMenuTexts t = EditMenuTexts();
    const bool selected = SelLength() > 0;
    const int n = static_cast<int>(WindowChars().size());
    auto item = [](const char* caption, bool enabled) {
        return ui::TPopupItem{text::ToUtf16(caption, text::CP_UTF8), enabled, false};
    };
    const ui::TPopupItem separator{u"", false, true};
    const std::vector<ui::TPopupItem> items = {
        item(t.Undo, CanUndo() && !readOnly_),
        separator,
        item(t.Cut, selected && !readOnly_ && !passwordChar_),
        item(t.Copy, selected && !passwordChar_),
        item(t.Paste, !readOnly_ && !Clipboard()->AsWideText().empty()),
        item(t.Delete, selected && !readOnly_),
        separator,
        item(t.SelectAll, n > 0 && SelLength() < n),
    };
    // The case numbers are positions in items, in which 1 and 6 are the separators, so a change to
    // the list must be matched here. A result of -1, when nothing was chosen, falls to the
    // default.
    switch (TrackPopup(*this, MousePos.X, MousePos.Y, items)) {
        case 0: Undo(); break;
        case 2: CutToClipboard(); break;
        case 3: CopyToClipboard(); break;
        case 4: PasteFromClipboard(); break;
        case 5: if (!readOnly_) ClearSelection(); break;
        case 7: SelectAll(); break;
        default: break;
    }
    return true;
}

// Measures the prefix as one string, not as a sum of single widths, so that positions agree with
// the text as it is drawn in one piece. A count beyond the end gives the full width.
int TCustomEdit::PrefixWidth(const std::vector<std::string>& chars, int n) {
    return n <= 0 ? 0 : Canvas().TextWidth(Joined(chars, 0, static_cast<size_t>(n)));
}

// The character drawn at client x (the last one beyond the text).
int TCustomEdit::CharUnder(int x) {
    const std::vector<std::string> chars = DisplayChars();
    // The 4 is the left edge of the text area in Paint and also appears in CaretRect and CharAt;
    // all of them must agree, or clicks would miss the drawn text.
    const int left = 4 - scroll_;
    for (int k = 0; k + 1 <= static_cast<int>(chars.size()); ++k)
        if (x < left + PrefixWidth(chars, k + 1)) return k;
    return std::max(0, static_cast<int>(chars.size()) - 1);
}

// The composition goes in at the caret, so indexes beyond caret_ are shifted by its length. Use
// them with ShownCaret, not with caret_ alone. In a password edit the composed characters are
// masked as well.
std::vector<std::string> TCustomEdit::ShownChars() const {
    std::vector<std::string> chars = DisplayChars();
    if (preedit_.empty()) return chars;
    std::vector<std::string> composed = text::SplitChars(TextCodePage(), preedit_);
    if (passwordChar_)
        for (std::string& c : composed) c = std::string(1, passwordChar_);
    chars.insert(chars.begin() + std::min(caret_, static_cast<int>(chars.size())), composed.begin(), composed.end());
    return chars;
}

int TCustomEdit::ShownCaret() const { return caret_ + (preedit_.empty() ? 0 : preeditCursor_); }

TRect TCustomEdit::CaretRect() {
    ScrollToCaret();
    const int x = 4 - scroll_ + PrefixWidth(ShownChars(), ShownCaret());
    return TRect{x, 4, x + 1, Height() - 4};
}

// The character boundary nearest to client x.
int TCustomEdit::CharAt(int x) {
    // Finds a gap between characters, where CharUnder finds a character. With characters 10 wide
    // and no scrolling the boundaries lie at 4, 14 and 24: x = 12 gives boundary 1, being 2 away
    // from 14, while CharUnder gives character 0.
    const std::vector<std::string> chars = DisplayChars();
    const int left = 4 - scroll_;
    int best = 0, bestDistance = std::abs(x - left);
    for (int k = 1; k <= static_cast<int>(chars.size()); ++k) {
        int d = std::abs(x - (left + PrefixWidth(chars, k)));
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

// Scrolls no further than needed to bring the caret into view, and not at all when the whole text
// fits. The visible width is that of the text area in Paint, from 4 to Width() - 3. At a width of
// 121 it is 114: a caret at 150 with no scrolling sets scroll_ to 37, which puts it on the last
// visible pixel, 113.
void TCustomEdit::ScrollToCaret() {
    const std::vector<std::string> chars = ShownChars();
    const int visible = std::max(1, Width() - 7);
    const int at = PrefixWidth(chars, ShownCaret());
    if (PrefixWidth(chars, static_cast<int>(chars.size())) < visible) scroll_ = 0;
    else if (at - scroll_ >= visible) scroll_ = at - visible + 1;
    else if (at < scroll_) scroll_ = at;
}

void TCustomEdit::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (b == TMouseButton::mbLeft && (s & ssDouble)) {
        // The second press of a double click selects the word under it, which a move
        // of the still pressed button does not undo.
        typingRun_ = false;
        SelectWord(CharUnder(x));
        selecting_ = false;
    } else if (b == TMouseButton::mbLeft) {
        MoveCaret(CharAt(x), (s & ssShift) != 0);
        selecting_ = true;
    }
    TWinControl::MouseDown(b, s, x, y);
}

void TCustomEdit::MouseMove(TShiftState s, int x, int y) {
    // selecting_ says that a single press began the drag here, and ssLeft that the button is still
    // down; the second test ends the selecting even when the release was not seen.
    if (selecting_ && (s & ssLeft)) MoveCaret(CharAt(x), true);
    TWinControl::MouseMove(s, x, y);
}

void TCustomEdit::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (b == TMouseButton::mbLeft) selecting_ = false;
    TWinControl::MouseUp(b, s, x, y);
}

void TCustomEdit::Paint() {
    TCanvas& c = Canvas();
    c.Brush.Color = Enabled() ? Color() : clBtnFace;
    c.FillRect(ClientRect());
    if (Ctl3D()) {
        DrawFrame3D(c, ClientRect(), clBtnShadow, clBtnHighlight, 1);
        DrawFrame3D(c, TRect{1, 1, Width() - 1, Height() - 1}, cl3DDkShadow, cl3DLight, 1);
    } else {
        c.Pen.Color = clWindowFrame;
        c.Brush.Style = bsClear;
        c.Rectangle(0, 0, Width(), Height());
    }
    if (!Enabled()) c.Font.SetColor(clGrayText);
    // Has to come before x0 is worked out from scroll_, since the width, font or text may have
    // changed since the last scroll.
    ScrollToCaret();
    const std::vector<std::string> chars = ShownChars();
    const TRect r{4, 2, Width() - 3, Height() - 2};
    const int h = c.TextHeight(" ");
    const int y = r.Top + (r.Height() - h) / 2, x0 = r.Left - scroll_;
    c.Brush.Style = bsClear;
    c.TextRect(r, x0, y, Joined(chars));
    // Composition, selection and caret show only in the edit that has the focus.
    if (!Focused()) return;
    if (!preedit_.empty()) {
        // The composition is underlined where it stands; the selection waits until it is committed.
        const int composed = static_cast<int>(text::SplitChars(TextCodePage(), preedit_).size());
        const int from = x0 + PrefixWidth(chars, caret_), to = x0 + PrefixWidth(chars, caret_ + composed);
        c.Pen.Color = c.Font.Color();
        c.MoveTo(std::max(from, r.Left), y + h - 1);
        c.LineTo(std::min(to, r.Right), y + h - 1);
    } else if (SelLength() > 0) {
        const int from = x0 + PrefixWidth(chars, SelStart());
        const int to = x0 + PrefixWidth(chars, SelStart() + SelLength());
        // The whole text is already drawn in its normal colour; the selected part is filled over
        // and drawn once more in the highlight colour. Clipping to the band lets from lie left of
        // the text area when scrolled, while the characters still land exactly on the first
        // drawing.
        const TRect band = IntersectRect(TRect{from, y, to, y + h}, r);
        c.Brush.Style = bsSolid;
        c.Brush.Color = clHighlight;
        c.FillRect(band);
        c.Brush.Style = bsClear;
        c.Font.SetColor(clHighlightText);
        c.TextRect(band, from,
                   y, Joined(chars, static_cast<size_t>(SelStart()), static_cast<size_t>(SelStart() + SelLength())));
    }
    const int x = x0 + PrefixWidth(chars, ShownCaret());
    if (caretShown_ && x >= r.Left && x < r.Right) {
        c.Pen.Color = clWindowText;
        c.MoveTo(x, 4);
        c.LineTo(x, Height() - 4);
    }
}

void TCustomEdit::PublishEditProps(TPropList& p) {
    PublishTextProp(p);
    PublishStdProps(p);
    // A new limit does not shorten the text already there; it takes effect in the next
    // ReplaceSelection.
    p.Int("MaxLength", [this] { return maxLength_; }, [this](int64_t v) { maxLength_ = static_cast<int>(v); });
    p.Bool("ReadOnly", [this] { return readOnly_; }, [this](bool v) { readOnly_ = v; });
    p.Bool("AutoSelect", [this] { return autoSelect_; }, [this](bool v) { autoSelect_ = v; });
    // Read through unsigned char so that a character above 127 gives a positive ordinal.
    p.Ord("PasswordChar", "Char", tkChar, [this] { return static_cast<unsigned char>(passwordChar_); },
          [this](int64_t v) { SetPasswordChar(static_cast<char>(v)); });
}

void TEdit::PublishProperties(TPropList& p) {
    TCustomEdit::PublishProperties(p);
    PublishEditProps(p);
}

// ---- TMemo

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {
    SetBounds(0, 0, 185, 89);
    // The memo's text lives in lines_, and every change to it repaints and raises OnChange through
    // this hook, so the key handlers below need not do either.
    lines_.OnChange = [this] {
        Invalidate();
        Change();
    };
}

// Calls the base of TCustomEdit directly, since the single-line handling there works on text_.
// Input goes to the end of the last line: Enter adds a line, and backspace removes the last
// character or, if the last line is empty, that line.
void TMemo::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    if (!key || ReadOnly()) return;
    if (key == '\r') {
        lines_.Add("");
    } else if (key == '\b') {
        if (lines_.Count() > 0) {
            std::string last = lines_[lines_.Count() - 1];
            if (last.empty()) {
                lines_.Delete(lines_.Count() - 1);
            } else {
                // The last character, however many bytes it takes.
                std::vector<std::string> chars = text::SplitChars(TextCodePage(), last);
                lines_.Put(lines_.Count() - 1, last.substr(0, last.size() - chars.back().size()));
            }
        }
    } else if (static_cast<unsigned char>(key) >= 32) {
        TextInput(std::string(1, key));
    }
}

void TMemo::TextInput(const std::string& bytes) {
    if (ReadOnly()) return;
    // An empty memo has no line to append to, so the first input creates one.
    if (lines_.Count() == 0) lines_.Add(bytes);
    else lines_.Put(lines_.Count() - 1, lines_[lines_.Count() - 1] + bytes);
}

void TMemo::Paint() {
    TCanvas& c = Canvas();
    DrawSunkenField(c, ClientRect(), Enabled() ? Color() : clBtnFace);
    int y = 3;
    for (int i = 0; i < lines_.Count() && y < Height(); ++i) {
        TRect r{4, y, Width() - 3, Height() - 2};
        // DT_NOPREFIX shows an ampersand in the text as it is instead of underlining the next
        // character.
        c.DrawText(lines_[i], r, DT_SINGLELINE | DT_NOPREFIX);
        y += c.TextHeight("Wg");
    }
}

void TMemo::PublishProperties(TPropList& p) {
    TCustomEdit::PublishProperties(p);
    PublishEditProps(p);
    // Hands out a pointer to the member; the list stays owned by the memo.
    p.Obj<TStrings>("Lines", "TStrings", [this] { return &lines_; });
    p.Bool("WordWrap", [this] { return wordWrap_; }, [this](bool v) { wordWrap_ = v; });
}

// ---- TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 145, 21);
    InitInputField();
    items_.OnChange = [this] { ItemsChanged(); };
}

void TCustomComboBox::ItemsChanged() {
    // Rewriting the items loses the selection unless the selected line is still there.
    if (itemIndex_ >= items_.Count() || (itemIndex_ >= 0 && items_[itemIndex_] != text_)) itemIndex_ = -1;
    if (sorted_) {
        std::vector<std::string> v = SortedByText(items_.Items());
        // A list already in order is left alone, without rewriting it.
        if (v != items_.Items()) {
            // The hook is set aside during the rewrite, since Clear and Add would otherwise run
            // ItemsChanged on a half-filled list.
            auto keep = std::move(items_.OnChange);
            items_.Clear();
            for (auto& s : v) items_.Add(s);
            items_.OnChange = std::move(keep);
        }
    }
    Invalidate();
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (v == style_) return;
    style_ = v;
    Invalidate();
}

// -1 selects nothing and empties the text; any other index outside the list goes to ListIndexError
// before anything changes. OnChange is not raised here, which is why KeyDown raises it after each
// call.
void TCustomComboBox::SetItemIndex(int v) {
    if (v < -1 || v >= items_.Count()) ListIndexError(v);
    if (v == itemIndex_) return;
    itemIndex_ = v;
    text_ = v >= 0 ? items_[v] : std::string();
    Invalidate();
}

void TCustomComboBox::SetSorted(bool v) {
    sorted_ = v;
    if (v) ItemsChanged();
}

std::string TCustomComboBox::Text() const { return text_; }

// With an edit field, text that is not in the list is kept and only the index becomes -1; in the
// list styles such text leaves the box empty. The index and text are both set before OnChange
// runs, so a handler sees them agree.
void TCustomComboBox::SetText(std::string v) {
    int i = items_.IndexOf(v);
    if (style_ == csDropDownList || style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) {
        // A list without an edit field can only show one of its items.
        itemIndex_ = i;
        text_ = i >= 0 ? items_[i] : std::string();
    } else {
        itemIndex_ = i;
        text_ = std::move(v);
    }
    Invalidate();
    if (OnChange) OnChange(this);
}

void TCustomComboBox::KeyDown(int& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    // With nothing selected the index is -1, so Down picks item 0. At either end of the list the
    // key changes nothing and raises no OnChange.
    if (key == VK_DOWN && itemIndex_ + 1 < items_.Count()) {
        SetItemIndex(itemIndex_ + 1);
        if (OnChange) OnChange(this);
    } else if (key == VK_UP && itemIndex_ > 0) {
        SetItemIndex(itemIndex_ - 1);
        if (OnChange) OnChange(this);
    }
}

void TCustomComboBox::Paint() {
    TCanvas& c = Canvas();
    DrawSunkenField(c, ClientRect(), Enabled() ? Color() : clBtnFace);
    // The button is a square inside the border: in a box of 145 by 21 it is 17 wide, from 126 to
    // 143.
    int bw = Height() - 4;
    TRect btn{Width() - bw - 2, 2, Width() - 2, Height() - 2};
    c.Brush.Color = clBtnFace;
    c.FillRect(btn);
    DrawFrame3D(c, btn, clBtnHighlight, clBtnShadow, 1);
    int cx = (btn.Left + btn.Right) / 2, cy = (btn.Top + btn.Bottom) / 2;
    c.Pen.Color = clBtnText;
    // Four lines, each a pixel shorter at both ends, make an arrow pointing down: 7, 5, 3 and 1
    // pixels wide, as the end point is not drawn.
    for (int i = 0; i < 4; ++i) {
        c.MoveTo(cx - 3 + i, cy - 1 + i);
        c.LineTo(cx + 4 - i, cy - 1 + i);
    }
    TRect r{4, 2, btn.Left - 1, Height() - 2};
    c.DrawText(text_, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TCustomComboBox::PublishComboProps(TPropList& p) {
    PublishTextProp(p);
    PublishStdProps(p);
    p.Enum<TComboBoxStyle>("Style", "TComboBoxStyle", [this] { return style_; }, [this](TComboBoxStyle v) { SetStyle(v); });
    p.Obj<TStrings>("Items", "TStrings", [this] { return &items_; });
    p.Int("ItemIndex", [this] { return itemIndex_; }, [this](int64_t v) { SetItemIndex(static_cast<int>(v)); });
    p.Bool("Sorted", [this] { return sorted_; }, [this](bool v) { SetSorted(v); });
    p.Int("DropDownCount", [this] { return dropDownCount_; }, [this](int64_t v) { dropDownCount_ = static_cast<int>(v); });
}

void TComboBox::PublishProperties(TPropList& p) {
    TCustomComboBox::PublishProperties(p);
    PublishComboProps(p);
}

// ---- TListBox

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 97);
    InitInputField();
    // Here only an index past the end is dropped; the text of the selected item is not compared,
    // as the combo box does.
    items_.OnChange = [this] {
        if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
        Invalidate();
    };
}

void TListBox::SetStyle(TListBoxStyle v) { SetLook(style_, v); }

void TListBox::SetItemIndex(int v) {
    if (v < -1 || v >= items_.Count()) ListIndexError(v);
    itemIndex_ = v;
    Invalidate();
}

void TListBox::SetSorted(bool v) {
    sorted_ = v;
    if (!v) return;
    // The sorted copy must be made before Clear, which empties the list it is taken from.
    // Switching sorting off leaves the items in their present order.
    std::vector<std::string> s = SortedByText(items_.Items());
    items_.BeginUpdate();
    items_.Clear();
    for (auto& x : s) items_.Add(x);
    items_.EndUpdate();
}

void TListBox::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    // The reverse of the row rectangles in Paint: with rows 16 high, y = 20 gives 18 / 16, row 1.
    // The lower limit of 1 prevents a division by zero. A press below the last item leaves the
    // selection as it is.
    int i = (y - 2) / std::max(1, itemHeight_);
    if (i >= 0 && i < items_.Count()) SetItemIndex(i);
    TWinControl::MouseDown(b, s, x, y);
}

void TListBox::Paint() {
    TCanvas& c = Canvas();
    DrawSunkenField(c, ClientRect(), Color());
    for (int i = 0; i < items_.Count(); ++i) {
        TRect r{2, 2 + i * itemHeight_, Width() - 2, 2 + (i + 1) * itemHeight_};
        // Rows only go downwards, so the first one beyond the bottom ends the loop.
        if (r.Top >= Height()) break;
        SetItemColors(c, i == itemIndex_, r, Font().Color());
        // Moved in only after the row is filled, so the highlight spans the full width while the
        // text keeps a margin.
        r.Left += 2;
        c.DrawText(items_[i], r, DT_SINGLELINE | DT_NOPREFIX);
    }
}

void TListBox::PublishProperties(TPropList& p) {
    TWinControl::PublishProperties(p);
    PublishStdProps(p);
    p.Enum<TListBoxStyle>("Style", "TListBoxStyle", [this] { return style_; }, [this](TListBoxStyle v) { SetStyle(v); });
    p.Obj<TStrings>("Items", "TStrings", [this] { return &items_; });
    p.Bool("MultiSelect", [this] { return multiSelect_; }, [this](bool v) { multiSelect_ = v; });
    p.Bool("Sorted", [this] { return sorted_; }, [this](bool v) { SetSorted(v); });
    p.Int("ItemHeight", [this] { return itemHeight_; }, [this](int64_t v) { itemHeight_ = static_cast<int>(v); });
}

// ---- TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
    SetControlStyle(csAcceptsControls | csClickEvents | csSetCaption | csDoubleClicks);
}

void TCustomGroupBox::Paint() {
    TCanvas& c = Canvas();
    int h = c.TextHeight("0");
    // The top edge runs through the middle of the caption's line: with a text height of 13 it lies
    // at 5. The second frame, one pixel further in and with the colours swapped, makes the line
    // look etched.
    TRect frame{0, h / 2 - 1, Width(), Height()};
    c.Brush.Style = bsClear;
    DrawFrame3D(c, frame, clBtnShadow, clBtnHighlight, 1);
    DrawFrame3D(c, TRect{1, h / 2, Width() - 1, Height() - 1}, clBtnHighlight, clBtnShadow, 1);
    if (!Caption().empty()) {
        TRect r{8, 0, 0, 0};
        c.DrawText(Caption(), r, DT_SINGLELINE | DT_CALCRECT);
        r.Right += 2;
        c.Brush.Style = bsSolid;
        c.Brush.Color = Color();
        // Wipes out the piece of frame behind the caption, so it must come after both frames and
        // before the caption is drawn.
        c.FillRect(TRect{r.Left - 1, r.Top, r.Right + 1, r.Bottom});
        r.Left += 1;
        DrawCaption(c, r, DT_SINGLELINE);
    }
}

// The hotkey of a group box moves the focus on through SelectNext instead of taking it. A
// character that is not its own goes on to the base class.
bool TCustomGroupBox::DialogChar(char ch) {
    if (IsHotkey(Caption(), ch) && CanFocus()) {
        SelectNext(nullptr, true);
        return true;
    }
    return TCustomControl::DialogChar(ch);
}

void TGroupBox::PublishProperties(TPropList& p) {
    TCustomGroupBox::PublishProperties(p);
    PublishCaption(p);
    PublishStdProps(p);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

void TCheckBox::SetState(TCheckBoxState v) {
    if (v == state_) return;
    state_ = v;
    Invalidate();
}

void TCheckBox::SetAlignment(TAlignment v) { SetLook(alignment_, v); }

// With allowGrayed_ the clicks go from unchecked to grayed, checked and back to unchecked; without
// it a grayed state set by code still leads to checked. The state changes before the base class
// handles the click, so what runs there sees the new one.
void TCheckBox::Click() {
    switch (state_) {
        case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
    }
    TWinControl::Click();
}

void TCheckBox::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    if (key == ' ') Click();
}

// The hotkey takes the focus and toggles the box, whereas that of a button clicks without moving
// the focus.
bool TCheckBox::DialogChar(char ch) {
    if (IsHotkey(Caption(), ch) && CanFocus()) {
        SetFocus();
        Click();
        return true;
    }
    return false;
}

void TCheckBox::Paint() {
    TCanvas& c = Canvas();
    int box = 13;
    int y = (Height() - box) / 2;
    // taRightJustify refers to the text: the box then stands at the left edge and the caption to
    // its right.
    int x = alignment_ == taRightJustify ? 0 : Width() - box;
    c.Brush.Color = Enabled() ? clWindow : clBtnFace;
    c.FillRect(TRect{x, y, x + box, y + box});
    DrawFrame3D(c, TRect{x, y, x + box, y + box}, clBtnShadow, clBtnHighlight, 1);
    if (state_ != cbUnchecked) {
        c.Pen.Color = state_ == cbGrayed ? clGray : clWindowText;
        // Draws the tick three times, each a pixel lower, to make its strokes three pixels thick.
        for (int i = 0; i < 3; ++i) {
            c.MoveTo(x + 3, y + 5 + i);
            c.LineTo(x + 5, y + 7 + i);
            c.LineTo(x + 10, y + 2 + i);
        }
    }
    // Leaves a gap of 4 pixels beside the box: at a width of 97 the caption runs from 17 to 97, or
    // from 1 to 80 when the box is on the right.
    TRect r{alignment_ == taRightJustify ? box + 4 : 1, 0, alignment_ == taRightJustify ? Width() : Width() - box - 4,
            Height()};
    DrawCaption(c, r, DT_SINGLELINE | DT_VCENTER);
    // The hotkey mark is taken out before measuring, because it is not drawn as a character and
    // would make the focus frame too wide.
    if (Focused()) c.DrawFocusRect(TRect{r.Left - 1, 0, r.Left + c.TextWidth(StripHotkey(Caption())) + 2, Height()});
}

void TCheckBox::PublishProperties(TPropList& p) {
    TWinControl::PublishProperties(p);
    PublishCaption(p);
    PublishStdProps(p);
    p.Enum<TAlignment>("Alignment", "TLeftRight", [this] { return alignment_; }, [this](TAlignment v) { SetAlignment(v); });
    p.Bool("AllowGrayed", [this] { return allowGrayed_; }, [this](bool v) { allowGrayed_ = v; });
    p.Bool("Checked", [this] { return Checked(); }, [this](bool v) { SetChecked(v); });
    p.Enum<TCheckBoxState>("State", "TCheckBoxState", [this] { return state_; }, [this](TCheckBoxState v) { SetState(v); });
}

// ---- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

// The base class sees the key first; if it changes it to something else, no click follows.
void TButton::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    if (key == ' ' || key == '\r') Click();
}

bool TButton::DialogChar(char ch) {
    if (IsHotkey(Caption(), ch) && CanFocus()) {
        Click();
        return true;
    }
    return false;
}

void TButton::Paint() {
    TCanvas& c = Canvas();
    c.Brush.Color = clBtnFace;
    c.FillRect(ClientRect());
    DrawFrame3D(c, ClientRect(), clBtnHighlight, cl3DDkShadow, 1);
    DrawFrame3D(c, TRect{1, 1, Width() - 1, Height() - 1}, cl3DLight, clBtnShadow, 1);
    TRect r = ClientRect();
    DrawCaption(c, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (Focused()) c.DrawFocusRect(TRect{4, 4, Width() - 4, Height() - 4});
}

void TButton::PublishProperties(TPropList& p) {
    TWinControl::PublishProperties(p);
    PublishCaption(p);
    PublishFont(p);
    PublishVisual(p);
    PublishTabs(p);
    p.Ord("ModalResult", "TModalResult", tkInteger, [this] { return modalResult_; },
          [this](int64_t v) { modalResult_ = static_cast<int>(v); });
}
