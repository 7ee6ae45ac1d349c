// TTabSet: a row of tabs with titles from a string list.
#include "platform/ui/Tabs.h"

#include "platform/ui/StdCtrls.h"

// Draws a row of tabs and keeps one of them selected. Painting and hit testing both walk the
// titles from x = 4 and give each its text width plus 12 pixels, so the two sums must change
// together. Clicks and the published TabIndex go through SetTabIndex, which repaints before it
// raises OnChange.
TTabSet::TTabSet(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 21);
    SetTabStop(true);
    tabs_.OnChange = [this] {
        // Removing tabs can leave the index past the end: index 2 with two tabs left becomes 1,
        // and an empty list gives -1. The tab set's own OnChange is not raised here.
        if (tabIndex_ >= tabs_.Count()) tabIndex_ = tabs_.Count() - 1;
        Invalidate();
    };
}

void TTabSet::SetTabIndex(int v) {
    // Choosing the current tab again raises no event.
    if (v < -1 || v >= tabs_.Count() || v == tabIndex_) return;
    tabIndex_ = v;
    Invalidate();
    if (OnChange) OnChange(this);
}

void TTabSet::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    int left = 4;
    for (int i = 0; i < tabs_.Count(); ++i) {
        int w = canvas_.TextWidth(tabs_[i]) + 12;
        if (x >= left && x < left + w) SetTabIndex(i);
        left += w;
    }
    TCustomControl::MouseDown(b, s, x, y);
}

void TTabSet::Paint() {
    TCanvas& c = Canvas();
    c.Pen.Color = clBtnShadow;
    c.MoveTo(0, 0);
    c.LineTo(Width(), 0);
    int left = 4;
    for (int i = 0; i < tabs_.Count(); ++i) {
        int w = c.TextWidth(tabs_[i]) + 12;
        TRect r{left, 0, left + w, Height() - 2};
        c.Brush.Color = i == tabIndex_ ? clWindow : clBtnFace;
        c.FillRect(r);
        c.Pen.Color = clBtnText;
        c.MoveTo(r.Left, r.Top);
        c.LineTo(r.Left + 3, r.Bottom);
        c.LineTo(r.Right - 3, r.Bottom);
        c.LineTo(r.Right, r.Top - 1);
        TRect t = r;
        c.DrawText(tabs_[i], t, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        left += w;
    }
}

void TTabSet::PublishProperties(TPropList& p) {
    TCustomControl::PublishProperties(p);
    PublishFont(p);
    PublishVisual(p);
    PublishTabs(p);
    p.Obj<TStrings>("Tabs", "TStrings", [this] { return &tabs_; });
    p.Int("TabIndex", [this] { return tabIndex_; }, [this](int64_t v) { SetTabIndex(static_cast<int>(v)); });
}
