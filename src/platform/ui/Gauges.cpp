// TGauge: a bar that shows progress between a minimum and a maximum.
#include "platform/ui/Gauges.h"

#include <algorithm>
#include <string>

TGauge::TGauge(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 100, 100); }

// Raises the maximum first when needed, because std::clamp requires its low bound not to exceed
// the high one. From 0..100 at 30, a minimum of 150 gives 150..150 with progress 150.
void TGauge::SetMinValue(int v) {
    min_ = v;
    if (max_ < min_) max_ = min_;
    progress_ = std::clamp(progress_, min_, max_);
    Invalidate();
}

// Mirrors SetMinValue: a maximum below the minimum pulls the minimum down with it, then progress
// is clamped.
void TGauge::SetMaxValue(int v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    progress_ = std::clamp(progress_, min_, max_);
    Invalidate();
}

void TGauge::SetProgress(int v) {
    // Clamping comes before the comparison, so a full gauge at 100 that is given 120 does not
    // repaint.
    v = std::clamp(v, min_, max_);
    if (v == progress_) return;
    progress_ = v;
    Invalidate();
}

int TGauge::PercentDone() const noexcept {
    // An empty range reads 0 and avoids the division by zero.
    if (max_ == min_) return 0;
    // Multiplies in 64 bits, as the product by 100 can exceed an int, and truncates: 2 of 3 gives
    // 66.
    return static_cast<int>((static_cast<int64_t>(progress_ - min_) * 100) / (max_ - min_));
}

void TGauge::SetForeColor(TColor v) { SetLook(fore_, v); }
void TGauge::SetBackColor(TColor v) { SetLook(back_, v); }
void TGauge::SetKind(TGaugeKind v) { SetLook(kind_, v); }
void TGauge::SetShowText(bool v) { SetLook(showText_, v); }

void TGauge::Paint() {
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    c.Brush.Color = back_;
    c.FillRect(r);
    c.Pen.Color = clBlack;
    // With a clear brush Rectangle draws only the border and leaves the background just filled.
    c.Brush.Style = bsClear;
    c.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    TRect in{1, 1, Width() - 1, Height() - 1};
    int span = max_ - min_;
    if (span > 0) {
        TRect bar = in;
        // The vertical bar grows upwards from the bottom. At 100 by 100 the inside spans 1 to 99,
        // so 25% gives 98 * 25 / 100 = 24 rows and a top of 75.
        if (kind_ == gkVerticalBar)
            bar.Top = in.Bottom - static_cast<int>(static_cast<int64_t>(in.Height()) * (progress_ - min_) / span);
        else
            bar.Right = in.Left + static_cast<int>(static_cast<int64_t>(in.Width()) * (progress_ - min_) / span);
        c.Brush.Style = bsSolid;
        c.Brush.Color = fore_;
        c.FillRect(bar);
    }
    // Drawn after the bar so that the figure lies over it.
    if (showText_) {
        TRect t = in;
        c.DrawText(std::to_string(PercentDone()) + "%", t, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
}

void TGauge::PublishProperties(TPropList& p) {
    TGraphicControl::PublishProperties(p);
    PublishFont(p);
    PublishColor(p);
    PublishVisual(p);
    // The three setters limit one another, so their order matters: Progress 500 set before
    // MaxValue 1000 is cut to the default maximum of 100.
    p.Int("MinValue", [this] { return min_; }, [this](int64_t v) { SetMinValue(static_cast<int>(v)); });
    p.Int("MaxValue", [this] { return max_; }, [this](int64_t v) { SetMaxValue(static_cast<int>(v)); });
    p.Int("Progress", [this] { return progress_; }, [this](int64_t v) { SetProgress(static_cast<int>(v)); });
    p.Ord("ForeColor", "TColor", tkInteger, [this] { return fore_; }, [this](int64_t v) { SetForeColor(static_cast<TColor>(v)); });
    p.Ord("BackColor", "TColor", tkInteger, [this] { return back_; }, [this](int64_t v) { SetBackColor(static_cast<TColor>(v)); });
    p.Enum<TGaugeKind>("Kind", "TGaugeKind", [this] { return kind_; }, [this](TGaugeKind v) { SetKind(v); });
    p.Bool("ShowText", [this] { return showText_; }, [this](bool v) { SetShowText(v); });
}
