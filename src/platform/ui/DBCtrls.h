#pragma once
// TDBNavigator: the row of buttons that moves through a data set, with a hint per button.
#include "platform/ui/Controls.h"

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class TDBNavigator : public TCustomControl {
public:
    explicit TDBNavigator(TComponent* owner = nullptr);
    ORV_CLASS(TDBNavigator, TCustomControl)
    // Own hints, one per button; empty lines take the built-in hint of that button.
    TStrings& Hints() noexcept { return hints_; }
    void SetHints(const TStrings& v) { hints_.Assign(v); }
    std::string ButtonHint(TNavigateBtn b) const;
    bool Flat() const noexcept { return flat_; }
    void SetFlat(bool v);
    std::function<void(TComponent* Sender, TNavigateBtn Button)> OnClick;
    void Paint() override;
    void PublishProperties(TPropList& p) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

private:
    TStringList hints_;
    bool flat_ = false;
};
