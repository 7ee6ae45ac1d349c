// TBitCheckBox: the three-state check box that draws its state's picture and its caption.
#include "controls/BtChkBox.h"

#include <algorithm>

#include "controls/ChkGlyphs.h"

namespace {
// Draws a check box from one picture per state, each picture holding one cell or two side by side,
// the second for the disabled look. Mouse and space bar go through Click, the caption's hotkey
// through DialogChar, and both reach Toggle, which picks the next state; SetState stores it and
// invalidates, and Paint then chooses picture and cell count from the state. The cell counts must
// stay in 1..2, because Paint divides by them.
int ClampCells(int v) { return std::clamp(v, 1, 2); }
}  // namespace

TBitCheckBox::TBitCheckBox(TComponent* owner) : TCustomControl(owner) {
    // Comes first because the three glyph setters below, given null, load their pictures by
    // resource name.
    RegisterCheckBoxGlyphs();
    SetControlStyle(csClickEvents | csSetCaption);
    alignment_ = taRightJustify;
    state_ = cbUnchecked;
    SetBounds(Left(), Top(), 97, 17);
    SetParentCtl3D(true);
    allowGrayed_ = false;
    SetTabStop(true);
    SetCheckedGlyph(nullptr);
    SetGrayedGlyph(nullptr);
    SetUncheckedGlyph(nullptr);
    // Must follow the glyph setters, which may have derived other counts from the sizes of the
    // default pictures.
    checkedNum_ = grayedNum_ = uncheckedNum_ = 1;
}

TBitCheckBox::~TBitCheckBox() = default;

// Without grayed the box alternates between unchecked and checked; with it the cycle is unchecked,
// grayed, checked, unchecked. A grayed box goes to checked even when allowGrayed_ is off, since
// SetState accepts any state.
void TBitCheckBox::Toggle() {
    switch (state_) {
        case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        default: SetState(cbChecked); break;
    }
}

void TBitCheckBox::SetAlignment(TLeftRight v) {
    if (v == alignment_) return;
    alignment_ = v;
    Invalidate();
}

void TBitCheckBox::SetState(TCheckBoxState v) {
    if (v == state_) return;
    state_ = v;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TBitmap& target, const TBitmap* v, const char* resource, int& count) {
    if (v) target.Assign(v);
    else target.LoadFromResourceName(resource);
    // Cells are taken to be square: 26x13 gives 2, 39x13 gives 3 and is clamped to 2, while 20x13
    // is no whole multiple and leaves the count as it was. The height test also prevents a
    // division by zero for an empty picture.
    if (target.Height() != 0 && target.Width() % target.Height() == 0) count = ClampCells(target.Width() / target.Height());
    Invalidate();
}

void TBitCheckBox::SetCheckedGlyph(const TBitmap* v) { SetGlyph(checked_, v, "CHECKED", checkedNum_); }
void TBitCheckBox::SetGrayedGlyph(const TBitmap* v) { SetGlyph(grayed_, v, "GRAYED", grayedNum_); }
void TBitCheckBox::SetUncheckedGlyph(const TBitmap* v) { SetGlyph(unchecked_, v, "UNCHECKED", uncheckedNum_); }

// Overrides the count derived from the picture's size, but a later SetCheckedGlyph may derive it
// anew, so set the picture first.
void TBitCheckBox::SetCheckedNumGlyphs(int v) {
    checkedNum_ = ClampCells(v);
    Invalidate();
}
void TBitCheckBox::SetGrayedNumGlyphs(int v) {
    grayedNum_ = ClampCells(v);
    Invalidate();
}
void TBitCheckBox::SetUncheckedNumGlyphs(int v) {
    uncheckedNum_ = ClampCells(v);
    Invalidate();
}

void TBitCheckBox::Click() {
    // The state changes before the inherited Click, so an OnClick handler already sees the new
    // one. Focus is tested last, after the handler may have hidden or disabled the box.
    Toggle();
    TCustomControl::Click();
    if (Showing() && CanFocus()) SetFocus();
}

void TBitCheckBox::KeyPress(char& key) {
    // The inherited call runs first and takes key by reference; a handler that changes it keeps
    // the space from toggling.
    TCustomControl::KeyPress(key);
    if (key == ' ') Click();
}

bool TBitCheckBox::DialogChar(char ch) {
    if (IsHotkey(Caption(), ch) && Enabled() && CanFocus()) {
        SetFocus();
        // SetFocus may not succeed, and then the state stays, though the key still counts as
        // handled. Toggle is called directly here, so the inherited Click does not run.
        if (Focused()) Toggle();
        return true;
    }
    return TCustomControl::DialogChar(ch);
}

void TBitCheckBox::Ctl3DChanged() {
    AlignControls();
    TCustomControl::Ctl3DChanged();
}

void TBitCheckBox::Paint() {
    TCanvas& c = Canvas();
    c.Font.Assign(Font());
    c.Brush.Color = Color();
    c.Brush.Style = bsSolid;
    c.FillRect(ClientRect());
    // Stays clear while the text is drawn, so that the gray caption does not wipe out the
    // highlight copy beneath it.
    c.Brush.Style = bsClear;

    const TBitmap* pic;
    int cells;
    switch (state_) {
        case cbUnchecked: pic = &unchecked_; cells = uncheckedNum_; break;
        case cbChecked: pic = &checked_; cells = checkedNum_; break;
        default: pic = &grayed_; cells = grayedNum_; break;
    }
    int cellW = pic->Width() / cells;

    const std::string& cap = Caption();
    TRect r;
    // With 13-pixel cells the caption starts at 17, right of the picture; in the other alignment
    // it starts at 1 and the picture moves to the right edge.
    r.Left = alignment_ == taRightJustify ? cellW + 4 : 1;
    r.Right = r.Left + c.TextWidth(cap);
    // TextWidth counts the "&" that only marks the hotkey, so its width is taken off again.
    if (cap.find('&') != std::string::npos) r.Right -= c.TextWidth("&");
    int th = c.TextHeight(cap);
    // In a client height of 17 with text 13 high, Top is 2 - 2 = 0 and Bottom 16. Taller text can
    // give a negative Top, which the intersection cuts off.
    r.Top = (ClientHeight() - th) / 2 - 2;
    r.Bottom = r.Top + th + 3;
    r = IntersectRect(r, ClientRect());

    if (Enabled()) {
        c.DrawText(cap, r, DT_SINGLELINE | DT_VCENTER);
    } else {
        TColor keep = c.Font.Color();
        if (Ctl3D()) {
            // Embossed look: the highlight copy, one pixel down and right, must come before the
            // gray text that covers most of it.
            TRect s{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
            c.Font.SetColor(clBtnHighlight);
            c.DrawText(cap, s, DT_SINGLELINE | DT_VCENTER);
        }
        c.Font.SetColor(clGrayText);
        c.DrawText(cap, r, DT_SINGLELINE | DT_VCENTER);
        c.Font.SetColor(keep);
    }
    // BrushCopy puts the brush colour where the picture has its transparent colour, so the brush
    // must be solid and in the background colour again.
    c.Brush.Style = bsSolid;
    c.Brush.Color = Color();

    if (Focused()) {
        TRect f = r;
        if (f.Left > 0) --f.Left;
        if (f.Top > 0) --f.Top;
        ++f.Right;
        if (f.Bottom < Height()) ++f.Bottom;
        c.DrawFocusRect(f);
    }

    int x = alignment_ == taLeftJustify ? ClientWidth() - cellW : 0;
    int y = (ClientHeight() - pic->Height()) / 2;
    // A picture with a single cell looks the same enabled and disabled.
    int cell = (!Enabled() && cells == 2) ? 1 : 0;
    c.BrushCopy(TRect{x, y, x + cellW, y + pic->Height()}, *pic, TRect{cell * cellW, 0, (cell + 1) * cellW, pic->Height()},
                pic->TransparentColor());
}

void TBitCheckBox::PublishProperties(TPropList& p) {
    TCustomControl::PublishProperties(p);
    p.Enum<TLeftRight>("Alignment", "TLeftRight", [this] { return alignment_; }, [this](TLeftRight v) { SetAlignment(v); });
    // Written without a repaint: it affects only the next Toggle, not the state shown now.
    p.Bool("AllowGrayed", [this] { return allowGrayed_; }, [this](bool v) { allowGrayed_ = v; });
    PublishCaption(p);
    p.Bool("Checked", [this] { return Checked(); }, [this](bool v) { SetChecked(v); });
    // Hands out the bitmap itself, so a change made through it bypasses SetGlyph and leaves the
    // cell count alone; CheckedNumGlyphs has to supply it.
    p.Obj<TBitmap>("CheckedGlyph", "TBitmap", [this] { return &checked_; });
    p.Int("CheckedNumGlyphs", [this] { return checkedNum_; }, [this](int64_t v) { SetCheckedNumGlyphs(static_cast<int>(v)); });
    PublishColor(p);
    PublishCtl3D(p);
    p.Ord("DragCursor", "TCursor", tkInteger, [this] { return DragCursor(); },
          [this](int64_t v) { SetDragCursor(static_cast<int>(v)); });
    p.Enum<TDragMode>("DragMode", "TDragMode", [this] { return DragMode(); }, [this](TDragMode v) { SetDragMode(v); });
    p.Bool("Enabled", [this] { return Enabled(); }, [this](bool v) { SetEnabled(v); });
    PublishFont(p);
    p.Obj<TBitmap>("GrayedGlyph", "TBitmap", [this] { return &grayed_; });
    p.Int("GrayedNumGlyphs", [this] { return grayedNum_; }, [this](int64_t v) { SetGrayedNumGlyphs(static_cast<int>(v)); });
    p.Bool("ParentShowHint", [this] { return ParentShowHint(); }, [this](bool v) { SetParentShowHint(v); });
    p.Obj<TComponent>("PopupMenu", "TPopupMenu", [this] { return PopupMenu(); });
    p.Bool("ShowHint", [this] { return ShowHint(); }, [this](bool v) { SetShowHint(v); });
    p.Enum<TCheckBoxState>("State", "TCheckBoxState", [this] { return state_; }, [this](TCheckBoxState v) { SetState(v); });
    PublishTabs(p);
    p.Obj<TBitmap>("UncheckedGlyph", "TBitmap", [this] { return &unchecked_; });
    p.Int("UncheckedNumGlyphs", [this] { return uncheckedNum_; },
          [this](int64_t v) { SetUncheckedNumGlyphs(static_cast<int>(v)); });
    p.Bool("Visible", [this] { return Visible(); }, [this](bool v) { SetVisible(v); });
    p.Event("OnClick", "TNotifyEvent");
    PublishDragEvents(p);
    p.Event("OnEnter", "TNotifyEvent");
    p.Event("OnExit", "TNotifyEvent");
    p.Event("OnKeyDown", "TKeyEvent");
    p.Event("OnKeyPress", "TKeyPressEvent");
    p.Event("OnKeyUp", "TKeyEvent");
    p.Event("OnMouseDown", "TMouseEvent");
    p.Event("OnMouseMove", "TMouseMoveEvent");
    p.Event("OnMouseUp", "TMouseEvent");
}
