// TfrmStatus: the progress window of a run, and the bar on a terminal that stands in for it.
#include "batch/StatusForm.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "controls/ControlTexts.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"

namespace {
constexpr int kBarWidth = 40;

// The window is designed in GB, as the suite's windows are (GB fonts for its texts in
// mode 4, GB -> Big5 in mode 2).
std::string Designed(const char* utf8) { return DesignedText(utf8); }

void SongFont(TFont& f, int height) {
    f.SetName(Designed("宋体"));
    f.SetHeight(height);
}
}  // namespace

// A window that no one will see must not stop the run for want of the language library
// that would convert its texts: without a person at a window system, the run's progress
// is a bar on a terminal or nothing.
TfrmStatus::TfrmStatus(TComponent* owner) : TVQForm(owner, true, !ui::Backend().Interactive()) {
    SetName("frmStatus");
    SetCaption(Designed("批处理进度显示"));
    SetBorderIcons(biSystemMenu);
    SetBorderStyle(bsSingle);
    SetClientWidth(424);
    SetClientHeight(55);
    SetColor(clBtnFace);
    SongFont(Font(), -11);
    SetPosition(poScreenCenter);
    OnDestroy = [this](TComponent* Sender) { FormDestroy(Sender); };

    StatusBar = new TGauge(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    StatusBar->SetBounds(17, 22, 389, 18);
    StatusBar->SetBackColor(clWindow);
    StatusBar->SetForeColor(clBlue);
    SongFont(StatusBar->Font(), -13);
    StatusBar->Font().SetColor(clBlue);
    StatusBar->SetProgress(0);

    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetBounds(17, 3, 91, 13);
    Label1->SetCaption(Designed("批处理处理进度"));
    SongFont(Label1->Font(), -13);

    Bevel1 = new TBevel(this);
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBounds(10, 10, 405, 37);

    // A bar is only for a person watching a terminal without a window to look at; a log
    // file or a pipe gets nothing.
    onTerminal_ = !ui::Backend().Interactive() && isatty(STDERR_FILENO) == 1;
    DoCreate();
}

TfrmStatus::~TfrmStatus() {
    // The form's destroy event runs here, while the window is still whole: the base
    // form's destructor would call it on a half-destroyed object.
    BeginDestroy();
    if (OnDestroy) {
        TNotifyEvent handler = std::move(OnDestroy);
        OnDestroy = nullptr;
        handler(this);
    }
    if (drawn_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void TfrmStatus::FormDestroy(TComponent*) {}

void TfrmStatus::Start(const std::string& kind, const std::string& textIn, int32_t maximum, int32_t minimum) {
    std::string caption, label;
    const std::string upper = text::UpperCase(kind);
    if (upper == "B") {
        caption = Designed("批处理进度显示");
        label = Designed("批处理处理进度-[") + textIn + "]";
    } else if (upper == "R") {
        caption = Designed("报表作业进度显示");
        label = Designed("报表作业处理进度-[") + textIn + "]";
    } else if (upper == "T") {
        caption = Designed("审核作业进度显示");
        label = Designed("审核作业处理进度-[") + textIn + "]";
    } else {
        caption = kind + Designed("作业进度显示");
        label = kind + Designed("作业处理进度-[") + textIn + "]";
    }
    SetCaption(caption);
    Label1->SetCaption(label);
    StatusBar->SetMinValue(minimum);
    StatusBar->SetMaxValue(maximum);
    StatusBar->SetProgress(0);
    // After the first conversion the form is not converted again, so the new texts are.
    if (Converted && VqConverter) {
        VqConverter->ConvertCaption(this);
        Label1->SetCaption(VqConverter->ConvertValue(Variant(Label1->Caption())).AsString());
    }
    ConvertOnce();
    Show();
    Repaint();
    lastPercent_ = -1;
    Draw();
}

void TfrmStatus::StepIt() {
    // The gauge stops at its maximum when a batch repeats records.
    const int before = StatusBar->PercentDone();
    StatusBar->SetProgress(StatusBar->Progress() + 1);
    // As a gauge does: painted again at once, but only when the percentage moves.
    if (StatusBar->PercentDone() != before) StatusBar->Repaint();
    Draw();
}

void TfrmStatus::Draw() {
    if (!onTerminal_ || !Visible()) return;
    const int64_t span = static_cast<int64_t>(MaxValue()) - MinValue();
    const int64_t done = std::clamp<int64_t>(static_cast<int64_t>(Progress()) - MinValue(), 0, span > 0 ? span : 0);
    // Redrawn when the shown percentage moves, so that long runs do not flood the terminal.
    const int percent = span > 0 ? static_cast<int>(done * 100 / span) : 0;
    if (drawn_ && percent == lastPercent_ && done != span) return;
    lastPercent_ = percent;
    const int filled = span > 0 ? static_cast<int>(done * kBarWidth / span) : 0;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    // The label is in the code page its font shows (Big5 in a traditional-Chinese
    // installation on a GB system); the terminal shows the one of the locale, which the
    // host may have set the process's apart from.
    const std::string label =
        text::Convert(Label1->Caption(), CharsetCodePage(Label1->Font().Charset()), text::EnvironmentCodePage());
    std::fprintf(stderr, "\r%s [%s] %lld/%lld", label.c_str(), bar.c_str(),
                 static_cast<long long>(done), static_cast<long long>(span > 0 ? span : 0));
    std::fflush(stderr);
    drawn_ = true;
}
