/*
 * Declares a progress control whose setters keep minimum, maximum and progress consistent and ask
 * for a repaint, while Paint turns their ratio into a filled bar and an optional percentage.
 */
#pragma once
// TGauge: a bar that shows progress between a minimum and a maximum.
#include "platform/ui/Controls.h"

enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

class TGauge : public TGraphicControl {
public:
    explicit TGauge(TComponent* owner = nullptr);
    ORV_CLASS(TGauge, TGraphicControl)
    int MinValue() const noexcept { return min_; }
    void SetMinValue(int v);
    int MaxValue() const noexcept { return max_; }
    void SetMaxValue(int v);
    // Held between MinValue and MaxValue.
    int Progress() const noexcept { return progress_; }
    void SetProgress(int v);
    // A negative step moves back; SetProgress limits the sum to the range.
    void AddProgress(int v) { SetProgress(progress_ + v); }
    int PercentDone() const noexcept;
    TColor ForeColor() const noexcept { return fore_; }
    void SetForeColor(TColor v);
    TColor BackColor() const noexcept { return back_; }
    void SetBackColor(TColor v);
    TGaugeKind Kind() const noexcept { return kind_; }
    void SetKind(TGaugeKind v);
    bool ShowText() const noexcept { return showText_; }
    void SetShowText(bool v);
    void Paint() override;
    void PublishProperties(TPropList& p) override;

private:
    // Every setter keeps min_ <= progress_ <= max_, which Paint and PercentDone rely on for a
    // share between 0 and 100%.
    int min_ = 0, max_ = 100, progress_ = 0;
    TColor fore_ = clBlack, back_ = clWhite;
    TGaugeKind kind_ = gkHorizontalBar;
    bool showText_ = true;
};
