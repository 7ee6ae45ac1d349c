/*
 * Declares a captioned panel that can hold other controls and a light graphic control for lines
 * and frames. TCustomPanel has all the state and painting, while TPanel adds only the publishing
 * of its properties. In both families the setters go through the .cpp file and the getters just
 * read a field.
 */
#pragma once
// Panel and bevel.
#include "platform/ui/Controls.h"

// bvNone takes no room, while bvSpace reserves the bevel width without drawing it.
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNoneBorder, bsSingleBorder };

class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* owner = nullptr);
    ORV_CLASS(TCustomPanel, TCustomControl)
    TAlignment Alignment() const noexcept { return alignment_; }
    void SetAlignment(TAlignment v);
    TPanelBevel BevelInner() const noexcept { return bevelInner_; }
    void SetBevelInner(TPanelBevel v);
    TPanelBevel BevelOuter() const noexcept { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel v);
    int BevelWidth() const noexcept { return bevelWidth_; }
    void SetBevelWidth(int v);
    int BorderWidth() const noexcept { return borderWidth_; }
    void SetBorderWidth(int v);
    void Paint() override;

protected:
    // For derived classes to call from their own PublishProperties; TCustomPanel doesn't call it.
    void PublishPanelProps(TPropList& p);

private:
    TAlignment alignment_ = taCenter;
    TPanelBevel bevelInner_ = bvNone, bevelOuter_ = bvRaised;
    // One bevel width serves both bevels, and the border lies between them.
    int bevelWidth_ = 1, borderWidth_ = 0;
};

class TPanel : public TCustomPanel {
public:
    explicit TPanel(TComponent* owner = nullptr) : TCustomPanel(owner) {}
    ORV_CLASS(TPanel, TCustomPanel)
    void PublishProperties(TPropList& p) override;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
// Picks only the order of the shadow and highlight colours, so it has no effect on bsSpacer.
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner = nullptr);
    ORV_CLASS(TBevel, TGraphicControl)
    TBevelShape Shape() const noexcept { return shape_; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const noexcept { return style_; }
    void SetStyle(TBevelStyle v);
    void Paint() override;
    void PublishProperties(TPropList& p) override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};
