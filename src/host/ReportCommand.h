#pragma once
// batchsvr report DHQB01: the suggestion report of the last replenishment run of a company
// database, read through the installation's alias, as a page, CSV or JSON.
#include <optional>
#include <string>

#include "host/RunReport.h"
#include "report/SuggestionReport.h"

// The run log of queue + logName in the installation's log folder ("" when the profile
// names no log folder). Raises EHostError on a queue or log name that would lead out of it.
std::string RunLogFile(const std::string& queue, const std::string& logName);
// The counts, the path and the item condition of a run log, when the file is there and
// holds them.
report::RunOutcome OutcomeFromRunLog(const std::string& logFile);
// Why the run log logFile is not the log of the run whose rows r holds ("" when it is):
// it is not there, it holds no summary, its commits are not the rows (one per suggestion
// and one for the run row), or the run row it wrote is not DHQLA's.
std::string RunLogMismatch(const report::SuggestionReport& r, const std::string& logFile);
