// Panel and bevel.
#include "platform/ui/ExtCtrls.h"

#include "platform/ui/StdCtrls.h"

// Paints two decorative controls: a panel that nests bevels and a border around its caption, and a
// bevel that draws only lines or frames. Property setters hand the new value and its field to
// SetLook, and Paint reads those fields afresh each time. The publishing methods expose the same
// getters and setters by name, so a value set through a property list takes the same path as one
// set in code.
TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
    SetControlStyle(csAcceptsControls | csClickEvents | csSetCaption | csOpaque | csDoubleClicks);
}

void TCustomPanel::SetAlignment(TAlignment v) { SetLook(alignment_, v); }
void TCustomPanel::SetBevelInner(TPanelBevel v) { SetLook(bevelInner_, v); }
void TCustomPanel::SetBevelOuter(TPanelBevel v) { SetLook(bevelOuter_, v); }
void TCustomPanel::SetBevelWidth(int v) { SetLook(bevelWidth_, v); }
void TCustomPanel::SetBorderWidth(int v) { SetLook(borderWidth_, v); }

void TCustomPanel::Paint() {
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    // Draws one bevel and then shrinks r, captured by reference, so whatever comes next lands
    // inside it. bvNone neither draws nor shrinks.
    auto bevel = [&](TPanelBevel b) {
        if (b == bvNone) return;
        // bvSpace skips the drawing but still takes up the bevel's width below.
        if (b != bvSpace)
            DrawFrame3D(c, r, b == bvLowered ? clBtnShadow : clBtnHighlight, b == bvLowered ? clBtnHighlight : clBtnShadow,
                        bevelWidth_);
        r = TRect{r.Left + bevelWidth_, r.Top + bevelWidth_, r.Right - bevelWidth_, r.Bottom - bevelWidth_};
    };
    // The order outer bevel, border, inner bevel sets the nesting. From a client area of 185 by 41
    // with a raised outer bevel of 1, a border of 3 and no inner bevel, r goes to 1,1,184,40 and
    // then 4,4,181,37, where the caption is drawn.
    bevel(bevelOuter_);
    r = TRect{r.Left + borderWidth_, r.Top + borderWidth_, r.Right - borderWidth_, r.Bottom - borderWidth_};
    bevel(bevelInner_);
    DrawCaption(c, r,
                DT_SINGLELINE | DT_VCENTER |
                    (alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT));
}

// Kept apart from PublishProperties so that a class derived from TCustomPanel decides for itself
// whether to publish these; TPanel does.
void TCustomPanel::PublishPanelProps(TPropList& p) {
    PublishCaption(p);
    PublishStdProps(p);
    p.Enum<TAlignment>("Alignment", "TAlignment", [this] { return alignment_; }, [this](TAlignment v) { SetAlignment(v); });
    p.Enum<TPanelBevel>("BevelInner", "TPanelBevel", [this] { return bevelInner_; }, [this](TPanelBevel v) { SetBevelInner(v); });
    p.Enum<TPanelBevel>("BevelOuter", "TPanelBevel", [this] { return bevelOuter_; }, [this](TPanelBevel v) { SetBevelOuter(v); });
    p.Ord("BevelWidth", "TBevelWidth", tkInteger, [this] { return bevelWidth_; },
          [this](int64_t v) { SetBevelWidth(static_cast<int>(v)); });
    p.Ord("BorderWidth", "TBorderWidth", tkInteger, [this] { return borderWidth_; },
          [this](int64_t v) { SetBorderWidth(static_cast<int>(v)); });
}

void TPanel::PublishProperties(TPropList& p) {
    TCustomPanel::PublishProperties(p);
    PublishPanelProps(p);
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape v) { SetLook(shape_, v); }
void TBevel::SetStyle(TBevelStyle v) { SetLook(style_, v); }

void TBevel::Paint() {
    TCanvas& c = Canvas();
    // Colour a goes on the upper or left side and b on the lower or right. Shadow first makes the
    // shape look sunken, highlight first makes it look raised.
    TColor a = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor b = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    int w = Width(), h = Height();
    auto hline = [&](int y, TColor col) {
        c.Pen.Color = col;
        c.MoveTo(0, y);
        c.LineTo(w, y);
    };
    auto vline = [&](int x, TColor col) {
        c.Pen.Color = col;
        c.MoveTo(x, 0);
        c.LineTo(x, h);
    };
    switch (shape_) {
        case bsBox: DrawFrame3D(c, ClientRect(), a, b, 1); break;
        // Two one-pixel frames, the second shifted right and down by one, read as a groove or
        // ridge. At 50 by 50 they span 0,0,49,49 and 1,1,50,50, so both fit; b is drawn last and
        // wins where they cross.
        case bsFrame:
            DrawFrame3D(c, TRect{0, 0, w - 1, h - 1}, a, a, 1);
            DrawFrame3D(c, TRect{1, 1, w, h}, b, b, 1);
            break;
        case bsTopLine: hline(0, a); hline(1, b); break;
        // The pair sits on the last two rows, 48 and 49 at height 50, with b on the outer edge.
        case bsBottomLine: hline(h - 2, a); hline(h - 1, b); break;
        case bsLeftLine: vline(0, a); vline(1, b); break;
        case bsRightLine: vline(w - 2, a); vline(w - 1, b); break;
        // Draws nothing; the control just occupies its bounds.
        case bsSpacer: break;
    }
}

void TBevel::PublishProperties(TPropList& p) {
    TGraphicControl::PublishProperties(p);
    PublishVisual(p);
    p.Enum<TBevelShape>("Shape", "TBevelShape", [this] { return shape_; }, [this](TBevelShape v) { SetShape(v); });
    p.Enum<TBevelStyle>("Style", "TBevelStyle", [this] { return style_; }, [this](TBevelStyle v) { SetStyle(v); });
}
