#pragma once
// The gallery: one form with every control of the input control library in its states,
// to look at (and to take pictures of) the controls as a user sees them.
#include <memory>
#include <string>

#include "batch/StatusForm.h"
#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TfrmGallery : public TForm {
public:
    explicit TfrmGallery(TComponent* owner = nullptr);
    ORV_CLASS(TfrmGallery, TForm)
    void WndProc(TMessage& m) override;
    // The text of the status line (what the last lookup request asked for).
    std::string Status() const;
    // The progress window of a run, started and half way through; a window of its own.
    TfrmStatus* ProgressWindow() const noexcept { return progress_.get(); }

private:
    void AddCheckBoxes();
    void AddButtons();
    // The selection panels (range, list, user choice) take the place kept here.
    void AddSelectionPanels();
    // The progress window is shown from here once it exists.
    void AddProgressWindow();
    TBitCheckBox* CheckBox(TWinControl* parent, int top, int left, const char* caption, TCheckBoxState state,
                           TLeftRight align);
    TStatusBar* status_ = nullptr;
    TGroupBox* panelsBox_ = nullptr;
    std::unique_ptr<TfrmStatus> progress_;
};
