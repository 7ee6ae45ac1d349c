/*
 * A button without a window of its own, which repaints itself from a few stored settings. Mouse
 * presses set a passing sunk look, while Click drives the lasting down state through SetDown.
 * Buttons with the same non-zero group index under one parent exclude each other, so setting one
 * down changes its neighbours too. Set the parent and the group before Down, since SetDown
 * consults both at the time of the call.
 */
#pragma once
// TSpeedButton: a push button drawn on its parent's window, with a glyph picture of one
// to four cells (up, disabled, down, exclusive) and an optional flat look.
#include "platform/ui/Controls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner = nullptr);
    ORV_CLASS(TSpeedButton, TGraphicControl)
    TBitmap& Glyph() noexcept { return glyph_; }
    void SetGlyph(const TBitmap* v);
    int NumGlyphs() const noexcept { return numGlyphs_; }
    // Held between 1 and 4.
    void SetNumGlyphs(int v);
    bool Flat() const noexcept { return flat_; }
    void SetFlat(bool v);
    bool Down() const noexcept { return down_; }
    void SetDown(bool v);
    int GroupIndex() const noexcept { return groupIndex_; }
    void SetGroupIndex(int v) noexcept { groupIndex_ = v; }
    bool AllowAllUp() const noexcept { return allowAllUp_; }
    void SetAllowAllUp(bool v) noexcept { allowAllUp_ = v; }
    TButtonLayout Layout() const noexcept { return layout_; }
    void SetLayout(TButtonLayout v);
    int Margin() const noexcept { return margin_; }
    void SetMargin(int v);
    int Spacing() const noexcept { return spacing_; }
    void SetSpacing(int v);
    void Click() override;
    bool DialogChar(char ch) override;
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void PublishSpeedProps(TPropList& p);

private:
    TBitmap glyph_;
    int numGlyphs_ = 1;
    bool flat_ = false, down_ = false, allowAllUp_ = false, pressing_ = false;
    // Any negative margin_ centres the content. spacing_ is the gap in pixels between glyph and
    // caption and counts only when both are present.
    int groupIndex_ = 0, margin_ = -1, spacing_ = 4;
    TButtonLayout layout_ = blGlyphLeft;
};
