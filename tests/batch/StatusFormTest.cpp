// The progress window's captions, gauge and terminal bar without a window system.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "batch/StatusForm.h"
#include "platform/text/CodePage.h"
#include "support/TestInstallation.h"

namespace {

// Drives the progress form through Start and StepIt, reads back the captions, range and position
// it then reports, and checks that it leaves stderr untouched when that is a plain file. Start
// sets captions, range and position afresh on each call, so one form can serve several jobs in
// turn.
TEST(StatusForm, StartSetsTheCaptionsOfItsKindAndTheGaugeRange) {
    const struct {
        const char* kind;
        const char* caption;
        const char* label;
    } cases[] = {
        {"b", "批处理进度显示", "批处理处理进度-[Q01]"},
        {"B", "批处理进度显示", "批处理处理进度-[Q01]"},
        {"r", "报表作业进度显示", "报表作业处理进度-[Q01]"},
        {"T", "审核作业进度显示", "审核作业处理进度-[Q01]"},
        {"X", "X作业进度显示", "X作业处理进度-[Q01]"},
        {"x", "x作业进度显示", "x作业处理进度-[Q01]"},  // unchanged, not upper-cased
    };
    for (const auto& c : cases) {
        TfrmStatus form;
        EXPECT_FALSE(form.Visible());
        form.Start(c.kind, "Q01", 10, 0);
        EXPECT_EQ(form.Caption(), text::Ansi(c.caption)) << c.kind;
        EXPECT_EQ(form.LabelCaption(), text::Ansi(c.label)) << c.kind;
        EXPECT_EQ(form.MinValue(), 0);
        EXPECT_EQ(form.MaxValue(), 10);
        EXPECT_EQ(form.Progress(), 0);
        EXPECT_TRUE(form.Visible());
    }
}

// Four steps against a maximum of 2 leave the position at 2: surplus steps are dropped, and only
// the next Start brings the gauge back.
TEST(StatusForm, StepItAdvancesUpToTheMaximumAndStartResets) {
    TfrmStatus form;
    form.Start("B", "Q01", 2, 0);
    for (int i = 0; i < 4; ++i) form.StepIt();
    EXPECT_EQ(form.Progress(), 2);
    form.Start("R", "Q02", 5, 0);
    EXPECT_EQ(form.Progress(), 0);
    EXPECT_EQ(form.MaxValue(), 5);
    EXPECT_EQ(form.LabelCaption(), text::Ansi("报表作业处理进度-[Q02]"));
    form.Start("B", "Q03", 7, 1);
    EXPECT_EQ(form.MinValue(), 1);
    EXPECT_EQ(form.MaxValue(), 7);
}

TEST(StatusForm, WritesNothingWhenStderrIsNotATerminal) {
    std::string path = (std::filesystem::temp_directory_path() / "orv-status-XXXXXX").string();
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    // Text still buffered for the real stderr has to go out before the descriptor is swapped, or
    // it would land in the file and spoil the comparison.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    {
        // The form lives in its own block so that whatever its destructor writes is caught as
        // well.
        TfrmStatus form;
        form.Start("B", "Q01", 3, 0);
        form.StepIt();
        form.StepIt();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fd);
    EXPECT_EQ(TestInstallation::ReadFile(path), "");
    std::remove(path.c_str());
}

}  // namespace
