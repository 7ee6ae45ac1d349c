#pragma once
// What batchsvr run reports of a run: the exit status that the counts of its result
// message's summary (moduleapi/RunSummary.h) give, and the report as one JSON object for
// schedulers and monitoring.
#include <optional>
#include <string>
#include <string_view>

#include "moduleapi/RunSummary.h"
#include "report/ReportText.h"

// Exit statuses of batchsvr run.
inline constexpr int kRunClean = 0;        // no message besides the summary, nothing rolled back
inline constexpr int kRunMessages = 1;     // messages besides the summary, nothing rolled back
inline constexpr int kRunRaised = 2;       // the batch raised (also --no-wait beside another run)
inline constexpr int kRunNotStarted = 3;   // options, run values, conditions, profile or module
inline constexpr int kRunRolledBack = 4;   // the run ended but rolled records back

// The exit status of a run that ended (raised or not) with the given result message.
int RunExitStatus(bool raised, std::string_view message);
// What the exit status means, in a few words.
const char* ExitStatusMeaning(int status);

// One run as batchsvr run reports it, every text in UTF-8 (the result texts straight from
// the controller's UTF-16, the others converted from the process code page).
struct TRunReport {
    std::string Batch;
    std::string Queue;
    int ExitStatus = 0;
    std::optional<std::string> ResultCode;     // none when the module never ran
    std::optional<std::string> ResultMessage;
    std::optional<TRunCounts> Counts;
    std::optional<std::string> RunLog;         // the file this run wrote, if it wrote one
    std::optional<std::string> Error;          // why it raised or did not start
    std::optional<std::string> AlertLog;       // the alert log file that holds entries of the run
    double Seconds = 0;
};
// {"batch":…,"queue":…,"exit_status":…,"result_code":…,"result_message":…,"commits":…,
//  "rollbacks":…,"run_log":…,"error":…,"alert_log":…,"duration_seconds":…}, null for what
// is missing, on one line.
std::string RunReportJson(const TRunReport& report);

// A JSON string literal of a UTF-8 text; a byte sequence that is no UTF-8 (a path's bytes
// may be anything) becomes U+FFFD. The report's, so that the host writes JSON one way.
using report::JsonString;
