#pragma once
// TfrmStatus: the progress display of a run. Start names the queue entry and sets the
// gauge's range, StepIt advances it. Without a window system it draws a bar on stderr,
// and only when stderr is a terminal; otherwise it keeps its state without showing it.
#include <cstdint>
#include <string>

#include "platform/core/Component.h"

class TfrmStatus : public TComponent {
public:
    explicit TfrmStatus(TComponent* owner = nullptr);
    ~TfrmStatus() override;
    const char* ClassName() const noexcept override { return "TfrmStatus"; }
    bool InheritsFrom(std::string_view className) const noexcept override;

    void Start(const std::string& kind, const std::string& text, int32_t maximum, int32_t minimum);
    void StepIt();

    // What the window shows (texts in the process code page).
    const std::string& Caption() const noexcept { return caption_; }
    const std::string& LabelCaption() const noexcept { return labelCaption_; }
    int32_t MinValue() const noexcept { return min_; }
    int32_t MaxValue() const noexcept { return max_; }
    int32_t Progress() const noexcept { return progress_; }
    bool Visible() const noexcept { return visible_; }

private:
    void Draw();
    std::string caption_;
    std::string labelCaption_;
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t progress_ = 0;
    bool visible_ = false;
    bool onTerminal_ = false;
    bool drawn_ = false;
    int lastPercent_ = -1;
};
