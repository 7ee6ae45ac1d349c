// TfrmStatus: the progress window of a run, and the bar on a terminal that stands in for it.
#include "batch/StatusForm.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "controls/ControlTexts.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"
#include "profile/TranslatorU.h"

namespace {

// The window is designed in GB, as the suite's windows are (GB fonts for its texts in
// mode 4, GB -> Big5 in mode 2).
std::string Designed(const char* utf8) { return DesignedText(utf8); }

void SongFont(TFont& f, int height) {
    f.SetName(Designed("宋体"));
    f.SetHeight(height);
}

// The label in the code page its font shows (Big5 in a traditional-Chinese installation
// on a GB system) made into the one of the terminal (the locale's, which the host may
// have set the process's apart from). GB to Big5 goes through the language library, as
// the window's texts do, so that the simplified characters Big5 lacks come out as their
// traditional forms; without the library they become "?".
std::string TerminalLabel(const std::string& label, int from, int to) {
    if (from == text::CP_GBK && to == text::CP_BIG5) {
        try {
            const TTranslator translator;
            return translator.GBtoBIG5(label);
        } catch (const std::exception&) {
        }
    }
    return text::Convert(label, from, to);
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
    if (!ui::Backend().Interactive() && isatty(STDERR_FILENO) == 1)
        terminal_ = std::make_unique<TTerminalProgress>(stderr, text::EnvironmentCodePage());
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
    // The bar's last line, with the counts.
    terminal_.reset();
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
    if (terminal_)
        terminal_->Start(TerminalLabel(Label1->Caption(), CharsetCodePage(Label1->Font().Charset()),
                                       text::EnvironmentCodePage()),
                         Span());
}

void TfrmStatus::StepIt() {
    // The gauge stops at its maximum when a batch repeats records.
    const int before = StatusBar->PercentDone();
    StatusBar->SetProgress(StatusBar->Progress() + 1);
    // As a gauge does: painted again at once, but only when the percentage moves.
    if (StatusBar->PercentDone() != before) StatusBar->Repaint();
    if (terminal_) terminal_->Step(static_cast<int64_t>(Progress()) - MinValue());
}

int64_t TfrmStatus::Span() const { return std::max<int64_t>(0, static_cast<int64_t>(MaxValue()) - MinValue()); }
