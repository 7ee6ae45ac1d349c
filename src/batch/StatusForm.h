#pragma once
// TfrmStatus: the progress window of a run. Start names the queue entry and sets the
// gauge's range, StepIt advances it. It is a form of the module (its texts follow the
// installation's code page through the base form); with a window system it shows
// itself, without one it draws a bar on stderr (TerminalProgress.h), and only when stderr
// is a terminal; otherwise it keeps its state without showing it.
#include <cstdint>
#include <memory>
#include <string>

#include "batch/TerminalProgress.h"
#include "batch/VQForm.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Gauges.h"
#include "platform/ui/StdCtrls.h"

class TfrmStatus : public TVQForm {
public:
    explicit TfrmStatus(TComponent* owner = nullptr);
    ~TfrmStatus() override;
    ORV_CLASS(TfrmStatus, TVQForm)

    TGauge* StatusBar = nullptr;
    TLabel* Label1 = nullptr;
    TBevel* Bevel1 = nullptr;

    void FormDestroy(TComponent* Sender);
    void Start(const std::string& kind, const std::string& text, int32_t maximum, int32_t minimum);
    void StepIt();

    // What the window shows (texts as converted for the installation).
    const std::string& LabelCaption() const noexcept { return Label1->Caption(); }
    int32_t MinValue() const noexcept { return StatusBar->MinValue(); }
    int32_t MaxValue() const noexcept { return StatusBar->MaxValue(); }
    int32_t Progress() const noexcept { return StatusBar->Progress(); }

private:
    int64_t Span() const;
    // The bar on stderr, when it is a terminal and no one sees a window.
    std::unique_ptr<TTerminalProgress> terminal_;
};
