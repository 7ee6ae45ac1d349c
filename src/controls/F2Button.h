#pragma once
// TF2Button: a glyph button bound to an edit. It keeps itself square at the edit's right
// and, when clicked, asks the window that owns the edit to open its lookup window for it
// (WM_OPENWIN). Two buttons of one parent never share an edit. In the bound edit F2 does
// what a click on the button does (while the button can be clicked), and Enter moves on
// to the next control, as a data-entry user expects.
#include <cstdint>

#include "controls/GSpdBtn.h"

class TF2Button : public TGSpeedButton {
public:
    explicit TF2Button(TComponent* owner = nullptr);
    ~TF2Button() override;
    ORV_CLASS(TF2Button, TGSpeedButton)

    bool AutoAlign() const noexcept { return autoAlign_; }
    void SetAutoAlign(bool Value);
    TWinControl* F2Control() const noexcept { return f2Control_; }
    void SetF2Control(TWinControl* Value);
    uint8_t Gap() const noexcept { return gap_; }
    void SetGap(uint8_t Value);
    // Square, as high as the bound control, Gap pixels right of it.
    void AlignToControl();

    void Click() override;
    void PublishProperties(TPropList& p) override;

private:
    bool CheckUnique(TWinControl* Value);
    void Unbind();
    void BoundKey(int& key, TShiftState shift);
    bool autoAlign_ = true;
    TWinControl* f2Control_ = nullptr;
    uint8_t gap_ = 2;
};
