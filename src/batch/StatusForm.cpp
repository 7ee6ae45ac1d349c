#include "batch/StatusForm.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

namespace {
constexpr int kBarWidth = 40;
}

TfrmStatus::TfrmStatus(TComponent* owner) : TComponent(owner) {
    SetName("frmStatus");
    caption_ = text::Ansi("批处理进度显示");
    labelCaption_ = text::Ansi("批处理处理进度");
    // A bar is only for a person watching; a log file or a pipe gets nothing.
    onTerminal_ = isatty(STDERR_FILENO) == 1;
}

TfrmStatus::~TfrmStatus() {
    if (drawn_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

bool TfrmStatus::InheritsFrom(std::string_view className) const noexcept {
    return text::SameText(className, "TfrmStatus") || TComponent::InheritsFrom(className);
}

void TfrmStatus::Start(const std::string& kind, const std::string& textIn, int32_t maximum, int32_t minimum) {
    const std::string upper = text::UpperCase(kind);
    if (upper == "B") {
        caption_ = text::Ansi("批处理进度显示");
        labelCaption_ = text::Ansi("批处理处理进度-[") + textIn + "]";
    } else if (upper == "R") {
        caption_ = text::Ansi("报表作业进度显示");
        labelCaption_ = text::Ansi("报表作业处理进度-[") + textIn + "]";
    } else if (upper == "T") {
        caption_ = text::Ansi("审核作业进度显示");
        labelCaption_ = text::Ansi("审核作业处理进度-[") + textIn + "]";
    } else {
        caption_ = kind + text::Ansi("作业进度显示");
        labelCaption_ = kind + text::Ansi("作业处理进度-[") + textIn + "]";
    }
    min_ = minimum;
    max_ = maximum;
    progress_ = 0;
    visible_ = true;
    lastPercent_ = -1;
    Draw();
}

void TfrmStatus::StepIt() {
    // Like a gauge, the position stops at the maximum when a batch repeats records.
    if (progress_ < max_) ++progress_;
    Draw();
}

void TfrmStatus::Draw() {
    if (!onTerminal_ || !visible_) return;
    const int64_t span = static_cast<int64_t>(max_) - min_;
    const int64_t done = std::clamp<int64_t>(static_cast<int64_t>(progress_) - min_, 0, span > 0 ? span : 0);
    // Redrawn when the shown percentage moves, so that long runs do not flood the terminal.
    const int percent = span > 0 ? static_cast<int>(done * 100 / span) : 0;
    if (drawn_ && percent == lastPercent_ && done != span) return;
    lastPercent_ = percent;
    const int filled = span > 0 ? static_cast<int>(done * kBarWidth / span) : 0;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    // The captions are in the process code page, which is the terminal's.
    std::fprintf(stderr, "\r%s [%s] %lld/%lld", labelCaption_.c_str(), bar.c_str(),
                 static_cast<long long>(done), static_cast<long long>(span > 0 ? span : 0));
    std::fflush(stderr);
    drawn_ = true;
}
