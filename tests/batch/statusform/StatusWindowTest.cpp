// The progress window on both backends: its form, its conversion and its bar on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/StatusForm.h"
#include "batch/TerminalProgress.h"
#include "controls/SelectPnl.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/ui/qt/QtBackend.h"
#include "uiconv/converter/ClientProfileFixture.h"

namespace {

// Checks the progress form's starting properties, the conversion of its texts, its gauge and the
// bar it draws on a terminal. The tests call Installation with a system code page and an interface
// code before they create a form, because the expected bytes depend on that pair. PseudoTerminal
// diverts stderr so that the bar can be read back, and BackendsTest runs its tests on each
// backend, returning to the headless one afterwards.
class StatusWindowTest : public ClientProfileFixture {};

TEST_F(StatusWindowTest, WindowHasItsResourceSettingsAndComponents) {
    Installation(text::CP_GBK, "936");
    TfrmStatus form;
    EXPECT_TRUE(form.InheritsFrom("TVQForm"));
    EXPECT_TRUE(form.InheritsFrom("TForm"));
    EXPECT_EQ(form.Name(), "frmStatus");
    EXPECT_EQ(form.Caption(), GB("批处理进度显示"));
    EXPECT_EQ(form.ClientWidth(), 424);
    EXPECT_EQ(form.ClientHeight(), 55);
    EXPECT_EQ(form.BorderIcons(), biSystemMenu);
    EXPECT_EQ(form.BorderStyle(), bsSingle);
    EXPECT_EQ(form.Position(), poScreenCenter);
    EXPECT_EQ(form.Font().Name(), GB("宋体"));
    EXPECT_EQ(form.Font().Height(), -11);
    EXPECT_TRUE(form.KeyPreview());
    EXPECT_FALSE(form.Scaled());
    EXPECT_TRUE(form.ShowHint());
    EXPECT_FALSE(form.Converted);
    EXPECT_FALSE(form.Visible());
    ASSERT_NE(form.VqConverter, nullptr);
    EXPECT_EQ(form.VqConverter->DesignType(), dtClient);
    // With system and interface both on code page 936 the mode is 0; the UTF-8 system with a 950
    // interface further down gives 2.
    EXPECT_EQ(form.GetConvertMode(), 0);

    // The vectors are compared element by element, so the order of the components counts as well
    // as their names.
    std::vector<std::string> names;
    for (TComponent* c : form.ComponentList()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"VqConverter", "StatusBar", "Label1", "Bevel1"}));
    auto box = [](TControl* c) {
        return std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()};
    };
    EXPECT_EQ(box(form.StatusBar), (std::vector<int>{17, 22, 389, 18}));
    EXPECT_EQ(box(form.Bevel1), (std::vector<int>{10, 10, 405, 37}));
    EXPECT_EQ(form.StatusBar->ForeColor(), clBlue);
    EXPECT_EQ(form.StatusBar->BackColor(), clWindow);
    EXPECT_EQ(form.StatusBar->Font().Color(), clBlue);
    EXPECT_EQ(form.Label1->Caption(), GB("批处理处理进度"));
    EXPECT_EQ(form.Label1->Font().Height(), -13);

    // The base form alone.
    TVQForm base;
    // The derived form overrides these values: the base has font height -13 where the progress
    // form has -11, and a caption of its own.
    EXPECT_EQ(base.Caption(), "VQForm");
    EXPECT_EQ(base.Width(), 400);
    EXPECT_EQ(base.Height(), 191);
    EXPECT_EQ(base.Font().Height(), -13);
}

// The two texts follow different code pages: the window caption stays in the system's, while the
// label is converted to the interface's. On a GBK system with interface 950 the caption is
// therefore simplified text in GBK and the label traditional text in Big5.
TEST_F(StatusWindowTest, StartConvertsTheFormOnceAndLaterCaptionsOneByOne) {
    struct Case {
        const char* what;
        int system;
        const char* ui;
        std::string caption1, label1, caption2, label2;
    } cases[] = {
        {"traditional interface on a GB system", text::CP_GBK, "950",
         GB("批处理进度显示"), Big5("批處理處理進度-[Q01]"),
         GB("X作业进度显示"), Big5("X作業處理進度-[Q02]")},
        {"GB interface on a Big5 system", text::CP_BIG5, "936",
         Big5("批處理進度顯示"), GB("批处理处理进度-[Q01]"),
         Big5("X作業進度顯示"), GB("X作业处理进度-[Q02]")},
        {"GB interface on a GB system", text::CP_GBK, "936",
         GB("批处理进度显示"), GB("批处理处理进度-[Q01]"),
         GB("X作业进度显示"), GB("X作业处理进度-[Q02]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation(c.system, c.ui);
        TfrmStatus form;
        // The first Start converts the whole form and sets Converted; the second one below has to
        // convert just the new texts.
        form.Start("b", "Q01", 10, 0);
        EXPECT_TRUE(form.Converted);
        EXPECT_TRUE(form.Visible());
        EXPECT_EQ(form.Caption(), c.caption1);
        EXPECT_EQ(form.LabelCaption(), c.label1);
        EXPECT_EQ(form.MinValue(), 0);
        EXPECT_EQ(form.MaxValue(), 10);
        EXPECT_EQ(form.Progress(), 0);

        // Taken after the first conversion, to show that the second Start leaves the label's font
        // as the converter set it.
        const TFont labelFont = form.Label1->Font();
        form.Start("X", "Q02", 5, 0);
        EXPECT_EQ(form.Caption(), c.caption2);
        EXPECT_EQ(form.LabelCaption(), c.label2) << "converted once, not twice";
        EXPECT_TRUE(form.Label1->Font().SameAs(labelFont));
        EXPECT_EQ(form.MaxValue(), 5);
    }
}

TEST_F(StatusWindowTest, StepItAdvancesTheGaugeAndStopsAtTheMaximum) {
    Installation(text::CP_GBK, "936");
    TfrmStatus form;
    form.Start("B", "Q01", 3, 0);
    form.StepIt();
    EXPECT_EQ(form.Progress(), 1);
    // One step of three is 33.3 percent, reported as the whole number 33.
    EXPECT_EQ(form.StatusBar->PercentDone(), 33);
    for (int i = 0; i < 5; ++i) form.StepIt();
    EXPECT_EQ(form.Progress(), 3);
}

TEST_F(StatusWindowTest, TheWindowShowsItsGaugeOnTheWindowSystem) {
    // The last argument 0 keeps a platform that is already set in the environment; offscreen is
    // merely the default, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(ui::QtAvailable());
    ui::RegisterQtBackend();
    // The backend is selected before the form is created, so the form is built and grabbed on the
    // same one.
    ui::UseBackend(ui::BackendKind::Windowed);
    Installation(text::CP_GBK, "936");
    TfrmStatus form;
    form.Start("B", "Q01", 10, 0);
    for (int i = 0; i < 4; ++i) form.StepIt();
    TBitmap pic;
    ui::Backend().Grab(form, pic);
    ASSERT_EQ(pic.Width(), 424);
    ASSERT_EQ(pic.Height(), 55);
    // 40 % of the gauge's inner 387 pixels are blue, the rest is the window colour.
    const int y = 22 + 4;
    EXPECT_EQ(pic.Pixels(17 + 20, y), ColorToRGB(clBlue));
    // The gauge starts at x 17 with a one-pixel border, and 40 % of 387 is 154.8. The fill thus
    // covers 154 whole pixels, from 18 to 171, and this is the last of them. Pixel 172, where the
    // fraction falls, is left unchecked, and 173 must already show the window colour.
    EXPECT_EQ(pic.Pixels(17 + 1 + 154 - 1, y), ColorToRGB(clBlue));
    EXPECT_EQ(pic.Pixels(17 + 1 + 154 + 1, y), ColorToRGB(clWindow));
    EXPECT_EQ(pic.Pixels(17 + 300, y), ColorToRGB(clWindow));
    ui::UseBackend(ui::BackendKind::Headless);
}

// stderr on a terminal of its own (a pseudo-terminal) of the given width while the object
// lives; Output() gives what reached the terminal.
class PseudoTerminal {
public:
    explicit PseudoTerminal(int columns = 80) {
        int slave = -1;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(slave, STDERR_FILENO);
        close(slave);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~PseudoTerminal() {
        Restore();
        if (master_ >= 0) close(master_);
    }
    bool Ready() const { return saved_ >= 0; }
    // The terminal's window changes its width, as a resized terminal window does.
    void Resize(int columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // What reached the terminal since the last call (which also keeps its buffer from
    // filling up while a test writes much).
    std::string Drain() {
        std::fflush(stderr);
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    std::string Output() {
        Restore();
        return Drain();
    }

private:
    // Runs from both Output() and the destructor; resetting saved_ to -1 makes the second call do
    // nothing, and Ready() is false from then on.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int master_ = -1, saved_ = -1;
};

// The lines a terminal shows one after the other: the text between carriage returns and
// line feeds, without the sequence that clears the rest of a line.
std::vector<std::string> Redraws(std::string out) {
    for (size_t at; (at = out.find("\033[K")) != std::string::npos;) out.erase(at, 3);
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Each test once per backend, with a fresh client installation.
class BackendsTest : public ClientProfileFixture, public testing::WithParamInterface<ui::BackendKind> {
protected:
    // The fixture is set up before Qt is brought in, and TearDown goes the opposite way: backend
    // first, then the fixture.
    void SetUp() override {
        ClientProfileFixture::SetUp();
        if (GetParam() == ui::BackendKind::Windowed) uitest::UseQt();
    }
    void TearDown() override {
        ui::UseBackend(ui::BackendKind::Headless);
        ClientProfileFixture::TearDown();
    }
    // What the window shows: the text read through the code page of its font.
    static std::string Shown(const TControl& c) {
        // Correct bytes under a font of the wrong charset come out as other characters here, so a
        // comparison with this text checks the caption and its font together.
        return text::ToUtf8(c.Caption(), CharsetCodePage(c.Font().Charset()));
    }
};

// Qt's offscreen platform has nobody to look at a window either, so the bar is drawn there too.
TEST_P(BackendsTest, TheBarOnATerminalIsInTheTerminalsCodePage) {
    struct Case {
        const char* what;
        const char* locale;
        int system;
        const char* ui;
        const char* label;  // UTF-8
        int terminal;
    } cases[] = {
        {"a Big5 interface on a GB terminal", "zh_CN.GBK", text::CP_GBK, "950", "批處理處理進度-[Q01]", text::CP_GBK},
        {"a GB process on a UTF-8 terminal", "zh_CN.UTF-8", text::CP_GBK, "936", "批处理处理进度-[Q01]", text::CP_UTF8},
        {"a Big5 interface on a UTF-8 system", "zh_TW.UTF-8", text::CP_UTF8, "950", "批處理處理進度-[Q01]", text::CP_UTF8},
        // The GB label reaches a Big5 terminal through the language library, which has the
        // traditional forms of the characters that Big5 lacks.
        {"a GB interface on a Big5 terminal", "zh_TW.BIG5", text::CP_BIG5, "936", "批處理處理進度-[Q01]", text::CP_BIG5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.Set("LC_ALL", c.locale);
        Installation(c.system, c.ui);
        PseudoTerminal terminal;
        ASSERT_TRUE(terminal.Ready());
        {
            TfrmStatus form;
            form.Start("B", "Q01", 4, 0);
            form.StepIt();
        }
        const std::string label = text::FromUtf8(c.label, c.terminal);
        const std::vector<std::string> lines = Redraws(terminal.Output());
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind(label + " [", 0), 0u) << lines[0];
        EXPECT_NE(lines[1].find(" 1/4 "), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2].rfind(label + ": 1 of 4 records in 0:00", 0), 0u) << "the last line: " << lines[2];
    }
}

// On a terminal 50 columns wide the bar is drawn again in place, never wider than the
// terminal, and it follows the terminal when it gets narrower; only its last line ends
// with a line feed.
TEST_P(BackendsTest, OnANarrowTerminalTheBarStaysOnItsLine) {
    ScopedEnv env;
    env.Set("LC_ALL", "zh_CN.UTF-8");
    Installation(text::CP_GBK, "936");
    PseudoTerminal terminal(50);
    ASSERT_TRUE(terminal.Ready());
    std::string before, after;
    {
        TfrmStatus form;
        form.Start("B", "Q01", 1000, 0);
        for (int i = 0; i < 500; ++i) {
            form.StepIt();
            if (i % 100 == 0) before += terminal.Drain();
        }
        before += terminal.Drain();
        terminal.Resize(30);
        for (int i = 0; i < 500; ++i) {
            form.StepIt();
            if (i % 100 == 0) after += terminal.Drain();
        }
    }
    after += terminal.Output();
    auto widest = [](const std::vector<std::string>& lines) {
        int w = 0;
        for (const std::string& l : lines) w = std::max(w, TerminalColumns(l, text::CP_UTF8));
        return w;
    };
    const std::vector<std::string> wide = Redraws(before), narrow = Redraws(after);
    ASSERT_GE(wide.size(), 50u) << "drawn as the percentage moves";
    EXPECT_EQ(widest(wide), 49) << wide.back();
    EXPECT_EQ(wide.back().rfind("批处理处理进度-[Q01] [#####......]  50% left ", 0), 0u) << wide.back();
    EXPECT_LE(widest(narrow), 29) << narrow.back();
    EXPECT_EQ(narrow.back(), "1000 of 1000 records in 0:00") << "the counts, without what does not fit";
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1);
    EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
}

// A traditional-Chinese interface on a UTF-8 system (zh_TW.UTF-8): the window and a panel
// read in traditional characters, as each backend shows them through the fonts the
// converter left.
TEST_P(BackendsTest, OnAUtf8SystemTheProgressWindowAndAPanelReadInTraditionalCharacters) {
    Installation(text::CP_UTF8, "950");
    TfrmStatus form;
    ASSERT_EQ(form.GetConvertMode(), 2);
    form.Start("B", "Q01", 10, 0);
    EXPECT_EQ(Shown(*form.Label1), "批處理處理進度-[Q01]");
    EXPECT_EQ(Shown(form), "批處理進度顯示");
    form.Start("R", "Q02", 5, 0);
    EXPECT_EQ(Shown(*form.Label1), "報表作業處理進度-[Q02]") << "a later caption, converted on its own";
    EXPECT_EQ(Shown(form), "報表作業進度顯示");
    TCanvas& canvas = form.Label1->Canvas();
    // The caption is a string of bytes and the other side is UTF-16, so the widths agree only if
    // the canvas decodes the bytes by the label's font.
    EXPECT_EQ(canvas.TextWidth(form.Label1->Caption()),
              ui::Backend().TextExtent(form.Label1->Font(), u"報表作業處理進度-[Q02]").cx)
        << "the backend measures that text";

    // A form of the module with a selection panel on it.
    TVQForm host;
    auto* panel = new TSelectPanel(&host);
    // Parent and style are set before ConvertOnce, so the panel already hangs on the host when the
    // host is converted.
    panel->SetParent(&host);
    panel->SetStyle(sp_UserChoice);
    host.ConvertOnce();
    EXPECT_EQ(Shown(*panel->TypeCheckBox()), "區間選擇");
    EXPECT_EQ(Shown(*panel->BeginLabel()), "起");
    EXPECT_EQ(Shown(*panel->EndLabel()), "止");
    // Shown() reads captions only, so the hint is decoded here in the same way, through the edit's
    // own font.
    EXPECT_EQ(text::ToUtf8(panel->BeginEdit()->Hint(), CharsetCodePage(panel->BeginEdit()->Font().Charset())),
              "區間選擇-起始信息");
}

// GoogleTest runs TEST_P bodies only for an instantiated suite; this line supplies the backends as
// parameters.
UI_BACKENDS(BackendsTest);

}  // namespace
