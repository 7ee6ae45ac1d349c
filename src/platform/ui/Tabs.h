#pragma once
// TTabSet: a row of tabs with titles from a string list.
#include "platform/ui/Controls.h"

class TTabSet : public TCustomControl {
public:
    explicit TTabSet(TComponent* owner = nullptr);
    ORV_CLASS(TTabSet, TCustomControl)
    TStrings& Tabs() noexcept { return tabs_; }
    void SetTabs(const TStrings& v) { tabs_.Assign(v); }
    int TabIndex() const noexcept { return tabIndex_; }
    // -1 selects none; an index outside the tabs is refused and the selection stays.
    void SetTabIndex(int v);
    TNotifyEvent OnChange;
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

private:
    TStringList tabs_;
    int tabIndex_ = -1;
};
