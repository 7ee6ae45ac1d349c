// The progress window on both backends: its form, its conversion and its bar on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/StatusForm.h"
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

// stderr on a terminal of its own (a pseudo-terminal) while the object lives; Output()
// gives what reached the terminal.
class PseudoTerminal {
public:
    // Any step that fails returns early with saved_ still -1, which Ready() reports; stderr is
    // diverted only once both ends are open. O_NOCTTY keeps the new terminal from becoming the
    // controlling terminal of the test process.
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(slave, STDERR_FILENO);
        // Descriptor 2 now refers to the terminal, so this extra one is not needed; Restore() can
        // then drop the last reference to that end.
        close(slave);
    }
    // Stderr is given back first, so a test that stops before Output() still leaves it in order
    // for the next one.
    ~PseudoTerminal() {
        Restore();
        if (master_ >= 0) close(master_);
    }
    bool Ready() const { return saved_ >= 0; }
    // Ends the diversion before reading, so the flush in Restore() has pushed the last text
    // through; what is written to stderr afterwards is not captured.
    std::string Output() {
        Restore();
        std::string out;
        // Without this the read after the last byte could wait forever if some descriptor still
        // held the other end open. Now it returns an error or 0, and either one ends the loop.
        fcntl(master_, F_SETFL, O_NONBLOCK);
        char buf[4096];
        for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        return out;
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
    // The label is given in UTF-8 and converted to the terminal's code page for the comparison,
    // which may differ from both the system's and the interface's.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        // The locale is in place before the installation and the form are made, so both already
        // see the terminal's encoding.
        env.Set("LC_ALL", c.locale);
        Installation(c.system, c.ui);
        PseudoTerminal terminal;
        ASSERT_TRUE(terminal.Ready());
        {
            // The form is destroyed before Output() is called, so everything it writes in its
            // lifetime goes to the pseudo-terminal.
            TfrmStatus form;
            form.Start("B", "Q01", 4, 0);
            form.StepIt();
        }
        const std::string out = terminal.Output();
        // The search fixes the start of the bar: the label, a space, the bracket and at least ten
        // marks for one step of four. The count after the bar is looked for separately.
        EXPECT_NE(out.find(text::FromUtf8(c.label, c.terminal) + " [##########"), std::string::npos) << out;
        EXPECT_NE(out.find("] 1/4"), std::string::npos) << out;
    }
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
