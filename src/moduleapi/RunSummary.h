#pragma once
// The summary with which every run of the framework ends its result message and its run
// log, "Commits: <n> Records, RollBacks: <m> Records": written here for the framework and
// read back here for a host, which receives the result message as text only (and finds
// the same line in a run log), so that the two never part.
#include <optional>
#include <string>
#include <string_view>

// What a run counted: the transactions it committed and those it rolled back.
struct TRunCounts {
    long long Commits = 0;
    long long RollBacks = 0;
};

// "Commits: 3 Records, RollBacks: 0 Records", the counts in decimal.
std::string FormatRunSummary(const TRunCounts& counts);
// The counts of the first summary in text (a result message, a run log's text); none when
// it holds no summary, or one whose counts no number holds.
std::optional<TRunCounts> ReadRunSummary(std::string_view text);
// The result message holds the summary as its only entry, with no rollback counted: a run
// that had nothing else to say. Each entry of a result message ends in "; ".
bool IsCleanRunSummary(std::string_view message);
