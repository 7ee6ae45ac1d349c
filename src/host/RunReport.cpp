// The counts, the exit status and the JSON report of a batchsvr run.
#include "host/RunReport.h"

#include <fmt/format.h>

// The checks go from the gravest outcome down, and the first that holds decides. A run that raised
// gives 2 whatever its message says. Rollbacks come before other messages, so a summary with 3
// rollbacks and extra messages gives 4, not 1. A message without a readable summary has no counts,
// and IsCleanRunSummary alone then decides between 0 and 1.
int RunExitStatus(bool raised, std::string_view message) {
    if (raised) return kRunRaised;
    const std::optional<TRunCounts> counts = ReadRunSummary(message);
    if (counts && counts->RollBacks > 0) return kRunRolledBack;
    return IsCleanRunSummary(message) ? kRunClean : kRunMessages;
}

const char* ExitStatusMeaning(int status) {
    switch (status) {
        case kRunClean: return "the run ended cleanly";
        case kRunMessages: return "the run ended with messages";
        case kRunRaised: return "the batch stopped with an error";
        case kRunNotStarted: return "the run could not be started";
        case kRunRolledBack: return "records were rolled back";
        default: return "unknown";
    }
}

std::string RunReportJson(const TRunReport& r) {
    auto text = [](const std::optional<std::string>& s) { return s ? JsonString(*s) : std::string("null"); };
    // Takes a pointer to a member of TRunCounts, so one lambda serves both counts; without counts
    // each is written as null, not 0.
    auto count = [&](long long TRunCounts::*field) {
        return r.Counts ? std::to_string((*r.Counts).*field) : std::string("null");
    };
    // Doubled braces are fmt's escape for the object's own braces. Strings arrive already quoted
    // by JsonString, so the format adds no quotes. Seconds keep three decimals: 1.5 becomes 1.500.
    return fmt::format(
        "{{\"batch\":{},\"queue\":{},\"exit_status\":{},\"result_code\":{},\"result_message\":{},\"commits\":{},"
        "\"rollbacks\":{},\"run_log\":{},\"error\":{},\"alert_log\":{},\"duration_seconds\":{:.3f}}}",
        JsonString(r.Batch), JsonString(r.Queue), r.ExitStatus, text(r.ResultCode), text(r.ResultMessage),
        count(&TRunCounts::Commits), count(&TRunCounts::RollBacks), text(r.RunLog), text(r.Error), text(r.AlertLog),
        r.Seconds);
}
