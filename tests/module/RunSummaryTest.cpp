// The summary of a run's result message: written by the framework, read back by a host.
#include "moduleapi/RunSummary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "batch/BaseBatchSD.h"

namespace {

// Sends each pair through the writer, a batch's ResultMessage and the reader, and expects the same
// two numbers back. 2147483647 is the largest 32-bit signed value, so the reader has to accept
// counts right up to that limit.
TEST(RunSummary, GivesAHostTheCountsTheFrameworkWrote) {
    for (const TRunCounts written : {TRunCounts{0, 0}, TRunCounts{3, 0}, TRunCounts{2, 1}, TRunCounts{2147483647, 7}}) {
        TdmBatch dm;
        // Another status is set first, so reading back must not depend on the summary being the
        // only one.
        dm.SetStatus("No QueueID !!");
        dm.SetStatus(FormatRunSummary(written));
        const std::optional<TRunCounts> read = ReadRunSummary(dm.RunState.ResultMessage);
        // Stops the test here when nothing was read, because the next lines dereference the
        // optional.
        ASSERT_TRUE(read) << dm.RunState.ResultMessage;
        EXPECT_EQ(read->Commits, written.Commits) << dm.RunState.ResultMessage;
        EXPECT_EQ(read->RollBacks, written.RollBacks) << dm.RunState.ResultMessage;
    }
    // Pins the literal wording: the loop above would still pass if writer and reader changed their
    // text together.
    EXPECT_EQ(FormatRunSummary({12, 3}), "Commits: 12 Records, RollBacks: 3 Records");
}

TEST(RunSummary, IsReadWhereItStandsWholeAndNowhereElse) {
    const struct {
        const char* text;
        // nullopt means that the text holds no summary, which differs from a summary with zero
        // counts.
        std::optional<TRunCounts> counts;
    } cases[] = {
        {"x; Commits: 12 Records, RollBacks: 3 Records; ", TRunCounts{12, 3}},
        {"<br>Commit !!\r\n<br>Commits: 5 Records, RollBacks: 1 Records; \r\n", TRunCounts{5, 1}},
        // The first whole one counts; a piece of one is none.
        {"Commits: 1 Records; Commits: 2 Records, RollBacks: 0 Records; Commits: 9 Records, RollBacks: 9 Records",
         TRunCounts{2, 0}},
        {"Commits: -1 Records, RollBacks: 0 Records", TRunCounts{-1, 0}},
        {"No QueueID !!; ", std::nullopt},
        {"", std::nullopt},
        {"Commits: x Records, RollBacks: 0 Records", std::nullopt},
        {"Commits: 1 Records, RollBacks: 0 Record", std::nullopt},
        {"Commits:  1 Records, RollBacks: 0 Records", std::nullopt},
        // Counts that no number holds are no summary the framework writes.
        {"Commits: 99999999999999999999 Records, RollBacks: 0 Records", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<TRunCounts> read = ReadRunSummary(c.text);
        // Ends the test on a mismatch, so below this line read and c.counts are either both set or
        // both empty.
        ASSERT_EQ(read.has_value(), c.counts.has_value()) << c.text;
        if (!read) continue;
        EXPECT_EQ(read->Commits, c.counts->Commits) << c.text;
        EXPECT_EQ(read->RollBacks, c.counts->RollBacks) << c.text;
    }
}

// The whole message must be one summary entry, including its closing "; ", with zero rollbacks.
TEST(RunSummary, IsCleanOnlyAsTheMessagesOneEntryWithoutRollbacks) {
    EXPECT_TRUE(IsCleanRunSummary("Commits: 3 Records, RollBacks: 0 Records; "));
    // Zero commits still count as clean; only the rollbacks matter.
    EXPECT_TRUE(IsCleanRunSummary("Commits: 0 Records, RollBacks: 0 Records; "));
    EXPECT_FALSE(IsCleanRunSummary("Commits: 3 Records, RollBacks: 1 Records; "));
    EXPECT_FALSE(IsCleanRunSummary("Commits: 3 Records, RollBacks: 0 Records"));
    // The counts here would pass alone; the extra entry in front makes the message unclean, as the
    // one behind does in the next case.
    EXPECT_FALSE(IsCleanRunSummary("No QueueID !!; Commits: 0 Records, RollBacks: 0 Records; "));
    EXPECT_FALSE(IsCleanRunSummary("Commits: 3 Records, RollBacks: 0 Records; Write To LogFile Error!! x; "));
    EXPECT_FALSE(IsCleanRunSummary(""));
}

}  // namespace
