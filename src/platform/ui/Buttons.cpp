// TSpeedButton: a button drawn on its parent's window, with a glyph of up to four cells.
#include "platform/ui/Buttons.h"

#include <algorithm>

#include "platform/ui/StdCtrls.h"

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
    SetControlStyle(csCaptureMouse | csClickEvents | csDoubleClicks);
    // Glyph() hands out the bitmap itself, so edits to it pass through no setter; this handler
    // ties them to a repaint. It lives in a member and cannot outlast the button it captures.
    glyph_.OnChange = [this] { Invalidate(); };
}

void TSpeedButton::SetGlyph(const TBitmap* v) { glyph_.Assign(v); }

void TSpeedButton::SetNumGlyphs(int v) {
    // Clamped before the comparison, so 9 counts as 4. Paint divides by this number and relies on
    // its never being 0.
    v = std::clamp(v, 1, 4);
    if (v == numGlyphs_) return;
    numGlyphs_ = v;
    Invalidate();
}

void TSpeedButton::SetFlat(bool v) { SetLook(flat_, v); }

// A button of group 0 cannot stay down. In a group without AllowAllUp a button that is down
// refuses to come up by itself; it is released only when another one of the group under the same
// parent goes down.
void TSpeedButton::SetDown(bool v) {
    if (groupIndex_ == 0) v = false;
    if (v == down_) return;
    if (!v && !allowAllUp_ && groupIndex_ != 0) return;
    down_ = v;
    if (v && Parent())
        for (TControl* c : Parent()->ControlList())
            if (auto* b = dynamic_cast<TSpeedButton*>(c); b && b != this && b->groupIndex_ == groupIndex_ && b->down_) {
                // Written directly, because SetDown(false) would be refused here when AllowAllUp
                // is off.
                b->down_ = false;
                b->Invalidate();
            }
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout v) { SetLook(layout_, v); }
void TSpeedButton::SetMargin(int v) { SetLook(margin_, v); }
void TSpeedButton::SetSpacing(int v) { SetLook(spacing_, v); }

void TSpeedButton::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (b == TMouseButton::mbLeft) {
        pressing_ = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(b, s, x, y);
}

void TSpeedButton::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    // A release counts only after a press on this button. pressing_ is the look while the mouse is
    // held; down_ is the lasting state and is not touched here.
    if (b == TMouseButton::mbLeft && pressing_) {
        pressing_ = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(b, s, x, y);
}

void TSpeedButton::Click() {
    // An up button goes down. A button already down comes up if AllowAllUp is set, else it asks
    // for true again and nothing changes. The state is settled before the inherited Click runs.
    if (groupIndex_ != 0) SetDown(!down_ || !allowAllUp_);
    TGraphicControl::Click();
}

// A button that is hidden or disabled, or whose parent is not showing, leaves the character
// untaken and returns false.
bool TSpeedButton::DialogChar(char ch) {
    if (IsHotkey(Caption(), ch) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
        Click();
        return true;
    }
    return false;
}

void TSpeedButton::Paint() {
    TCanvas& c = Canvas();
    bool sunk = down_ || pressing_;
    c.Brush.Color = clBtnFace;
    c.FillRect(ClientRect());
    if (!flat_ || sunk)
        DrawFrame3D(c, ClientRect(), sunk ? clBtnShadow : clBtnHighlight, sunk ? clBtnHighlight : cl3DDkShadow, 1);
    if (!flat_ && !sunk) DrawFrame3D(c, TRect{1, 1, Width() - 1, Height() - 1}, cl3DLight, clBtnShadow, 1);
    int off = sunk ? 1 : 0;
    int gw = 0, gh = 0;
    if (!glyph_.Empty()) {
        // The cells lie side by side: a bitmap 64 wide with 4 glyphs has cells of 16.
        gw = glyph_.Width() / numGlyphs_;
        gh = glyph_.Height();
    }
    std::string cap = StripHotkey(Caption());
    int tw = cap.empty() ? 0 : c.TextWidth(cap);
    int total = gw + (gw && tw ? spacing_ : 0) + tw;
    // A negative margin centres glyph, gap and caption as one block: 16 + 4 + 40 = 60 in a button
    // 100 wide starts at 20.
    int x = margin_ >= 0 ? margin_ : (Width() - total) / 2;
    if (gw) {
        // Disabled comes before sunk, and a state whose cell is absent falls back to cell 0: with
        // two glyphs a pressed button still shows the first.
        int cell = !Enabled() && numGlyphs_ > 1 ? 1 : (sunk && numGlyphs_ > 2 ? 2 : 0);
        int gy = (Height() - gh) / 2;
        c.BrushCopy(TRect{x + off, gy + off, x + off + gw, gy + off + gh}, glyph_, TRect{cell * gw, 0, (cell + 1) * gw, gh},
                    glyph_.TransparentColor());
        x += gw + (tw ? spacing_ : 0);
    }
    if (tw) {
        TRect r{x + off, off, x + off + tw, Height() + off};
        DrawCaption(c, r, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    }
}

void TSpeedButton::PublishSpeedProps(TPropList& p) {
    PublishCaption(p);
    PublishFont(p);
    PublishVisual(p);
    p.Obj<TBitmap>("Glyph", "TBitmap", [this] { return &glyph_; });
    p.Ord("NumGlyphs", "TNumGlyphs", tkInteger, [this] { return numGlyphs_; },
          [this](int64_t v) { SetNumGlyphs(static_cast<int>(v)); });
    p.Bool("Flat", [this] { return flat_; }, [this](bool v) { SetFlat(v); });
    p.Bool("Down", [this] { return down_; }, [this](bool v) { SetDown(v); });
    p.Int("GroupIndex", [this] { return groupIndex_; }, [this](int64_t v) { groupIndex_ = static_cast<int>(v); });
    p.Bool("AllowAllUp", [this] { return allowAllUp_; }, [this](bool v) { allowAllUp_ = v; });
    p.Enum<TButtonLayout>("Layout", "TButtonLayout", [this] { return layout_; }, [this](TButtonLayout v) { SetLayout(v); });
    p.Int("Margin", [this] { return margin_; }, [this](int64_t v) { SetMargin(static_cast<int>(v)); });
    p.Int("Spacing", [this] { return spacing_; }, [this](int64_t v) { SetSpacing(static_cast<int>(v)); });
}

void TSpeedButton::PublishProperties(TPropList& p) {
    TGraphicControl::PublishProperties(p);
    PublishSpeedProps(p);
}
