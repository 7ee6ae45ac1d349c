// TDBNavigator: the row of buttons that moves through a data set.
#include "platform/ui/DBCtrls.h"

#include "platform/ui/StdCtrls.h"

namespace {
// Draws a strip of ten equal cells and turns a left press on one of them into an OnClick call
// carrying that cell's TNavigateBtn. The control touches no data itself; moving through records is
// up to the OnClick listener. Hint texts come from the control's own list first and from this
// table otherwise, so the table must keep the order of TNavigateBtn.
const char* const kDefaultHints[] = {"First record", "Prior record", "Next record", "Last record", "Insert record",
                                     "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"};
constexpr int kButtons = 10;
}  // namespace

TDBNavigator::TDBNavigator(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 240, 25);
    hints_.OnChange = [this] { Invalidate(); };
}

std::string TDBNavigator::ButtonHint(TNavigateBtn b) const {
    int i = static_cast<int>(b);
    // A list shorter than the button's index, or an empty line in it, falls through to the
    // built-in text.
    if (i < hints_.Count() && !hints_[i].empty()) return hints_[i];
    return kDefaultHints[i];
}

void TDBNavigator::SetFlat(bool v) { SetLook(flat_, v); }

void TDBNavigator::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    // At least 1, so a control narrower than ten pixels doesn't divide by zero. At width 245 a
    // cell is 24 wide, so x = 243 gives index 10, which is no button and is ignored.
    int w = std::max(1, Width() / kButtons);
    if (b == TMouseButton::mbLeft && OnClick && x / w < kButtons) OnClick(this, static_cast<TNavigateBtn>(x / w));
    TCustomControl::MouseDown(b, s, x, y);
}

void TDBNavigator::Paint() {
    TCanvas& c = Canvas();
    int w = Width() / kButtons;
    for (int i = 0; i < kButtons; ++i) {
        TRect r{i * w, 0, (i + 1) * w, Height()};
        c.Brush.Color = clBtnFace;
        c.FillRect(r);
        if (!flat_) DrawFrame3D(c, r, clBtnHighlight, clBtnShadow, 1);
        c.Brush.Color = Enabled() ? clBtnText : clGrayText;
        // Every button carries the same mark, a 6 by 6 square in the middle of its cell.
        int cx = r.Left + w / 2, cy = Height() / 2;
        c.FillRect(TRect{cx - 3, cy - 3, cx + 3, cy + 3});
    }
}

void TDBNavigator::PublishProperties(TPropList& p) {
    TCustomControl::PublishProperties(p);
    PublishCtl3D(p);
    PublishVisual(p);
    PublishTabs(p);
    p.Obj<TStrings>("Hints", "TStrings", [this] { return &hints_; });
    p.Bool("Flat", [this] { return flat_; }, [this](bool v) { SetFlat(v); });
}
