#pragma once
// TGSpeedButton: a speed button whose glyph is chosen by number from the glyph library
// instead of being stored with the form. A button without a glyph shows its number.
#include "platform/ui/Buttons.h"

class TGSpeedButton : public TSpeedButton {
public:
    explicit TGSpeedButton(TComponent* owner = nullptr) : TSpeedButton(owner) {}
    ORV_CLASS(TGSpeedButton, TSpeedButton)
    int GlyphIndex() const noexcept { return glyphIndex_; }
    void SetGlyphIndex(int Value);
    int HintIndex() const noexcept { return hintIndex_; }
    void SetHintIndex(int Value) noexcept { hintIndex_ = Value; }
    void PublishProperties(TPropList& p) override;

private:
    int glyphIndex_ = 0;
    int hintIndex_ = 0;
};
