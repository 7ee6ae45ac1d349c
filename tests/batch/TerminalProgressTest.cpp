// The terminal's progress bar at any width: what it keeps as the terminal narrows.
#include <gtest/gtest.h>

#include <string>

#include "batch/TerminalProgress.h"
#include "platform/text/CodePage.h"

namespace {

const std::string kLabel = "批处理处理进度-[Q01]";  // 20 columns

TEST(TerminalProgress, TheLineKeepsWhatFitsAndNeverFillsTheLastColumn) {
    const TProgressFigures f{420, 1000, 12};  // 35 a second, 580 to go: 17 seconds
    const struct {
        int columns;
        const char* line;
    } cases[] = {
        {120, "批处理处理进度-[Q01] [################........................]  42%  420/1000   35/s elapsed 0:12 left 0:17"},
        {80, "批处理处理进度-[Q01] [####.......]  42%  420/1000   35/s elapsed 0:12 left 0:17"},
        {60, "批处理处理进度-[Q01] [###.....]  42% elapsed 0:12 left 0:17"},
        {50, "批处理处理进度-[Q01] [####.......]  42% left 0:17"},
        {40, "批处理处理进度-[Q01]  42% left 0:17"},
        {30, "批处理处理进度-[Q01]  42%"},
        {12, "批处理 42%"},
        {2, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string line = ProgressLine(kLabel, text::CP_UTF8, f, c.columns);
        EXPECT_EQ(line, c.line);
        EXPECT_LT(TerminalColumns(line, text::CP_UTF8), c.columns);
    }
    // Before the first record the rate and the time left are not known, and the figures
    // keep the width they will have.
    EXPECT_EQ(ProgressLine("L", text::CP_UTF8, TProgressFigures{0, 1000, 0}, 80),
              "L [..............................]   0%    0/1000    -/s elapsed 0:00 left -:--");
    // A GB or Big5 terminal shows a double-byte character in two columns.
    const std::string gb = text::FromUtf8(kLabel, text::CP_GBK);
    EXPECT_EQ(TerminalColumns(gb, text::CP_GBK), 20);
    EXPECT_EQ(ProgressLine(gb, text::CP_GBK, f, 50), gb + " [####.......]  42% left 0:17");
    // Wide characters outside the Basic Multilingual Plane take two columns too; combining
    // marks none.
    EXPECT_EQ(TerminalColumns("𠀾e\xCC\x81", text::CP_UTF8), 3);
}

TEST(TerminalProgress, TheLastLineGivesTheCountsAtAnyWidth) {
    const TProgressFigures f{1000, 1000, 29};
    const struct {
        int columns;
        const char* line;
    } cases[] = {
        {80, "批处理处理进度-[Q01]: 1000 of 1000 records in 0:29 (34/s)"},
        {50, "1000 of 1000 records in 0:29 (34/s)"},
        {30, "1000 of 1000 records in 0:29"},
        {12, "1000/1000"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressSummary(kLabel, text::CP_UTF8, f, c.columns), c.line) << c.columns;
}

TEST(TerminalProgress, DurationsReadAsMinutesAndSecondsOrWithHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {-3, "0:00"}, {59.4, "0:59"}, {59.6, "1:00"}, {3599.4, "59:59"}, {3600, "1:00:00"},
                 {93784, "26:03:04"}};
    for (const auto& c : cases) EXPECT_EQ(Duration(c.seconds), c.text) << c.seconds;
}

}  // namespace
