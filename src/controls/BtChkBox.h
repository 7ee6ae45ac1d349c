#pragma once
// TBitCheckBox: a three-state check box that draws itself: a picture per state (ours by
// default, or the user's) and the caption beside it. A picture of two cells holds the
// enabled and the disabled look side by side.
#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"

class TBitCheckBox : public TCustomControl {
public:
    explicit TBitCheckBox(TComponent* owner = nullptr);
    ~TBitCheckBox() override;
    ORV_CLASS(TBitCheckBox, TCustomControl)

    // Unchecked -> grayed (with AllowGrayed) or checked; checked -> unchecked; grayed -> checked.
    virtual void Toggle();

    TLeftRight Alignment() const noexcept { return alignment_; }
    void SetAlignment(TLeftRight v);
    TCheckBoxState State() const noexcept { return state_; }
    void SetState(TCheckBoxState v);
    bool Checked() const noexcept { return state_ == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const noexcept { return allowGrayed_; }
    void SetAllowGrayed(bool v) noexcept { allowGrayed_ = v; }

    // Setting a picture copies it; nullptr takes our own picture of that state back.
    TBitmap& CheckedGlyph() noexcept { return checked_; }
    void SetCheckedGlyph(const TBitmap* v);
    TBitmap& GrayedGlyph() noexcept { return grayed_; }
    void SetGrayedGlyph(const TBitmap* v);
    TBitmap& UncheckedGlyph() noexcept { return unchecked_; }
    void SetUncheckedGlyph(const TBitmap* v);
    // Cell counts are held between 1 and 2.
    int CheckedNumGlyphs() const noexcept { return checkedNum_; }
    void SetCheckedNumGlyphs(int v);
    int GrayedNumGlyphs() const noexcept { return grayedNum_; }
    void SetGrayedNumGlyphs(int v);
    int UncheckedNumGlyphs() const noexcept { return uncheckedNum_; }
    void SetUncheckedNumGlyphs(int v);

    void Click() override;
    bool DialogChar(char ch) override;
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void KeyPress(char& key) override;
    void Ctl3DChanged() override;

private:
    void SetGlyph(TBitmap& target, const TBitmap* v, const char* resource, int& count);
    TBitmap checked_, unchecked_, grayed_;
    TLeftRight alignment_ = taRightJustify;
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    int checkedNum_ = 1, grayedNum_ = 1, uncheckedNum_ = 1;
};
