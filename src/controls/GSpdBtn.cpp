// TGSpeedButton: a speed button whose glyph comes from the glyph library by number.
#include "controls/GSpdBtn.h"

#include <string>

#include "controls/ControlTexts.h"
#include "controls/GlyphLib.h"
#include "platform/ui/Dialogs.h"

// Turns a glyph number into a picture, a caption and a cell count. The number is written as the
// caption first and cleared only once the picture has loaded, so zero or an unknown number stays
// readable on the button. Exceptions, such as one from an unreachable library, end in a message
// box.
void TGSpeedButton::SetGlyphIndex(int Value) {
    if (Value == glyphIndex_) return;
    glyphIndex_ = Value;
    SetCaption(std::to_string(Value));
    try {
        TGlyphSource& lib = GlyphSource();
        if (Value == 0 || Value > lib.GetMaxBmpID()) {
            Glyph().ReleaseImage();
            SetGlyph(nullptr);
        } else if (Value <= lib.GetMaxBmpID() && lib.LoadBmp(&Glyph(), Value)) {
            SetCaption("");
            if (Glyph().Height() == 0) throw EZeroDivide("Division by zero");
            // Cells count as square: a picture of 32 by 16 gives 2.
            SetNumGlyphs(Glyph().Width() / Glyph().Height());
        }
    } catch (const std::exception&) {
        MessageDlg(DialogText("读取 BMP 发生错误"), mtError, {mbOK});
    }
}

void TGSpeedButton::PublishProperties(TPropList& p) {
    TSpeedButton::PublishProperties(p);
    p.Int("GlyphIndex", [this] { return glyphIndex_; }, [this](int64_t v) { SetGlyphIndex(static_cast<int>(v)); });
    p.Int("HintIndex", [this] { return hintIndex_; }, [this](int64_t v) { SetHintIndex(static_cast<int>(v)); });
}
