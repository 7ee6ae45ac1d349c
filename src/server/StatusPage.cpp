// The status page, a row's page and their JSON.
#include "server/StatusPage.h"

#include <fmt/format.h>

#include "platform/db/DB.h"
#include "report/ReportText.h"

namespace server {
namespace {

using report::HtmlEscape;
using report::JsonString;

// The result is a finished JSON value: the bare word null for a missing number, so that a reader
// can tell it from 0.
std::string OptionalNumber(const std::optional<int64_t>& n) { return n ? std::to_string(*n) : "null"; }
// JsonString supplies the quotes, so null stays unquoted and an empty text that is present remains
// a string of its own.
std::string OptionalText(const std::optional<std::string>& s) { return s ? JsonString(*s) : "null"; }

// How long it ran, or has run so far.
int64_t RunMs(const QueueRow& row) {
    // -1 stands for "no duration" throughout this file; callers test for 0 or more, so a run that
    // took 0 ms is still shown.
    if (row.StartedAt <= 0) return -1;
    // A running row is measured up to now, which makes its duration grow with each reload; a row
    // in another state is measured to its recorded end.
    const int64_t end = row.State == RunState::Running ? db::UtcNowMs() : row.EndedAt;
    // An end before the start, such as an EndedAt still 0 or a clock that was set back, gives -1
    // instead of a negative time. Started at 1000 and ended at 4500 gives 3500.
    return end >= row.StartedAt ? end - row.StartedAt : -1;
}

// Joins the conditions with single blanks as plain text; RowHtml escapes the result, so nothing is
// escaped here.
std::string ConditionsText(const QueueRow& row) {
    std::string s;
    for (const std::string& c : row.Request.Conditions) s += (s.empty() ? "" : " ") + c;
    return s;
}

// An empty href gives an empty string, so callers need not ask first whether the file exists. Only
// href is escaped; text and cls go in as they are and must be literals fit for HTML.
std::string Link(const std::string& href, const char* text, const char* cls) {
    return href.empty() ? std::string()
                        : "<a class=\"" + std::string(cls) + "\" href=\"" + HtmlEscape(href) + "\">" + text + "</a>";
}

// Takes finished HTML and escapes nothing, because some cells hold links and line breaks. Whoever
// calls it must pass row texts through HtmlEscape first.
std::string Cell(const std::string& cls, const std::string& html) {
    return "<td class=\"" + cls + "\">" + html + "</td>";
}

// The cells must stay in the order and number of kHeads, since Table writes the headings from that
// array and nothing checks that the two agree.
std::string RowHtml(const QueueRow& row) {
    const RunRequest& r = row.Request;
    const int64_t ms = RunMs(row);
    std::string counts;
    // The cell stays blank when no commits are recorded; with commits but no rollbacks recorded it
    // reads, for example, "12 / 0".
    if (row.Commits) counts = std::to_string(*row.Commits) + " / " + std::to_string(row.RollBacks.value_or(0));
    std::string links = Link(LogLink(row), "log", "log");
    const std::string report = Link(ReportLink(row), "report", "report");
    // The blank is added only between two links, so a row with a report and no log does not start
    // with one.
    if (!report.empty()) links += (links.empty() ? "" : " ") + report;
    const std::string no = std::to_string(row.Number);
    std::string s = "<tr id=\"run-" + no + "\" data-state=\"" + StateName(row.State) + "\">";
    s += Cell("no", "<a href=\"/runs/" + no + "\">" + no + "</a>");
    // The class is built from the state's name and has to match the ".state-..." rules in
    // StatusPageStyle; renaming a state takes its colour away unless the rule follows.
    s += Cell("state state-" + std::string(StateName(row.State)),
              StateName(row.State) + std::string(row.CancelRequested && row.State == RunState::Running
                                                     ? " (stop asked)"
                                                     : ""));
    s += Cell("batch", HtmlEscape(r.Batch));
    // The database is named only where it differs from the company, so the common case stays
    // short.
    s += Cell("company", HtmlEscape(r.Company) + (r.Database != r.Company ? " (" + HtmlEscape(r.Database) + ")" : ""));
    s += Cell("run", HtmlEscape(r.Queue + r.LogName));
    s += Cell("conditions", HtmlEscape(ConditionsText(row)));
    s += Cell("requested", HtmlEscape(LocalTime(row.RequestedAt)) + "<br><span class=\"by\">" +
                               HtmlEscape(r.RequestedBy) + "</span>");
    // A recorded start comes first; without one, a row with an earliest time shows that instead,
    // and a row with neither leaves the cell blank.
    s += Cell("started", row.StartedAt > 0 ? HtmlEscape(LocalTime(row.StartedAt))
                         : r.NotBefore > 0 ? "not before " + HtmlEscape(LocalTime(r.NotBefore))
                                           : std::string());
    s += Cell("duration", ms >= 0 ? HtmlEscape(Duration(ms)) : std::string());
    s += Cell("counts", HtmlEscape(counts));
    s += Cell("exit", row.ExitStatus ? std::to_string(*row.ExitStatus) : std::string());
    // Message and note are escaped one by one, so that the line break and the span between them
    // remain markup.
    s += Cell("result", HtmlEscape(row.ResultMessage.value_or("")) +
                            (row.Note.empty() ? "" : "<br><span class=\"note\">" + HtmlEscape(row.Note) + "</span>"));
    s += Cell("links", links);
    // Attempts counts the times the row was taken, so the mark appears from the second one on:
    // "(try 2)".
    s += Cell("host", HtmlEscape(row.Host) + (row.Attempts > 1 ? " (try " + std::to_string(row.Attempts) + ")" : ""));
    return s + "</tr>\n";
}

// Written into the table unescaped, so a new heading must already be valid HTML. A column added
// here needs its Cell in RowHtml at the same place.
const char* const kHeads[] = {"No.",     "State",    "Batch",  "Company (database)", "Queue and log name",
                              "Conditions", "Requested", "Started", "Duration", "Commits / rollbacks",
                              "Exit status", "Result",  "Files",  "Host"};

// With no rows the id gets "-none" appended, as in "queue-none", so a script can tell an empty
// list from a table. id and none are written unescaped.
std::string Table(const char* id, const std::vector<QueueRow>& rows, const char* none) {
    if (rows.empty()) return "<p class=\"none\" id=\"" + std::string(id) + "-none\">" + none + "</p>\n";
    std::string s = "<table id=\"" + std::string(id) + "\"><thead><tr>";
    for (const char* h : kHeads) s += std::string("<th>") + h + "</th>";
    s += "</tr></thead><tbody>\n";
    for (const QueueRow& row : rows) s += RowHtml(row);
    return s + "</tbody></table>\n";
}

// One row that has not ended is enough. An interrupted row counts as under way too, because it
// will be run again.
bool UnderWay(const std::vector<QueueRow>& rows) {
    for (const QueueRow& r : rows)
        if (!Ended(r.State)) return true;
    return false;
}

// A refresh of 0 leaves the meta element out and the page stands still. The title is escaped here,
// so callers pass plain text; escaping it before would show the entities.
std::string Head(const std::string& title, int refresh) {
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    if (refresh > 0) s += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refresh) + "\">\n";
    return s + "<title>" + HtmlEscape(title) + "</title>\n<link rel=\"stylesheet\" href=\"/style.css\"></head>\n<body>\n";
}

// refreshing must be the same decision that gave Head its interval, or the sentence and the page's
// behaviour disagree. The JSON link holds only a query, which a browser resolves against the
// current path, so the one line serves both the queue and a single run.
std::string ServerLine(const PageServer& server, bool refreshing) {
    return "<p class=\"sub\">Server " + HtmlEscape(server.Host) + ", process " + std::to_string(server.Process) + ", " +
           std::to_string(server.Workers) + (server.Workers == 1 ? " worker" : " workers") + "; as of " +
           HtmlEscape(LocalTime(db::UtcNowMs())) +
           (refreshing ? "; shown again every " + std::to_string(server.RefreshSeconds) + " s while runs are under way"
                       : std::string()) +
           ". <a href=\"?format=json\">JSON</a></p>\n";
}

}  // namespace

// The path in the row only decides whether there is a link; the URL is made from the row's number,
// so the server's file path does not appear in it.
std::string LogLink(const QueueRow& row) {
    return row.RunLog.empty() ? std::string() : "/runs/" + std::to_string(row.Number) + "/log";
}

std::string ReportLink(const QueueRow& row) {
    return row.Report.empty() ? std::string() : "/runs/" + std::to_string(row.Number) + "/report";
}

// Builds the object without its closing brace, so that the two URLs can still be appended when
// links is set; the brace is added in the return. Times are milliseconds since 1970 as the row
// keeps them, but the duration is in seconds: 3500 ms is written as 3.500.
std::string RowJson(const QueueRow& row, bool links) {
    const RunRequest& r = row.Request;
    std::string conditions = "[";
    for (size_t i = 0; i < r.Conditions.size(); ++i) conditions += (i ? "," : "") + JsonString(r.Conditions[i]);
    conditions += "]";
    const int64_t ms = RunMs(row);
    // Values are matched to the {} by position alone, so a new field needs its name and its
    // argument at the same place in both lists. Doubled braces print one brace. Texts go through
    // JsonString, which brings the quotes, so the format has none around them.
    std::string s = fmt::format(
        "{{\"run\":{},\"state\":{},\"batch\":{},\"queue\":{},\"company\":{},\"user\":{},\"database\":{},"
        "\"log_name\":{},\"conditions\":{},\"condition_count\":{},\"no_log\":{},\"tail\":{},\"requested_by\":{},"
        "\"requested_at\":{},\"not_before\":{},\"attempts\":{},\"cancel_requested\":{},\"host\":{},"
        "\"server_process\":{},\"run_process\":{},\"started_at\":{},\"ended_at\":{},\"duration_seconds\":{},"
        "\"exit_status\":{},\"result_code\":{},\"result_message\":{},\"commits\":{},\"rollbacks\":{},\"run_log\":{},"
        "\"report\":{},\"note\":{}",
        row.Number, JsonString(StateName(row.State)), JsonString(r.Batch), JsonString(r.Queue), JsonString(r.Company),
        JsonString(r.User), JsonString(r.Database), JsonString(r.LogName), conditions,
        r.ConditionCount.empty() ? "null" : r.ConditionCount, r.NoLog ? "true" : "false", JsonString(r.Tail),
        JsonString(r.RequestedBy), row.RequestedAt, r.NotBefore, row.Attempts,
        row.CancelRequested ? "true" : "false", JsonString(row.Host), row.ServerProcess, row.RunProcess,
        row.StartedAt, row.EndedAt, ms >= 0 ? fmt::format("{:.3f}", static_cast<double>(ms) / 1000.0) : "null",
        row.ExitStatus ? std::to_string(*row.ExitStatus) : "null", OptionalText(row.ResultCode),
        OptionalText(row.ResultMessage), OptionalNumber(row.Commits), OptionalNumber(row.RollBacks),
        row.RunLog.empty() ? "null" : JsonString(row.RunLog), row.Report.empty() ? "null" : JsonString(row.Report),
        JsonString(row.Note));
    if (links) {
        // The same helpers as in the HTML, so both forms agree on which files a row has; a missing
        // file gives null and not an empty string.
        const std::string log = LogLink(row), report = ReportLink(row);
        s += ",\"log_url\":" + (log.empty() ? std::string("null") : JsonString(log)) +
             ",\"report_url\":" + (report.empty() ? std::string("null") : JsonString(report));
    }
    return s + "}";
}

// An empty list is exactly "[]". Otherwise each row starts on a new line and the comma is written
// before every row but the first, so none is left at the end.
std::string RowsJson(const std::vector<QueueRow>& rows, bool links) {
    std::string s = "[";
    for (size_t i = 0; i < rows.size(); ++i) s += (i ? ",\n" : "\n") + RowJson(rows[i], links);
    return s + (rows.empty() ? "]" : "\n]");
}

std::string StatusPageHtml(const PageServer& server, const std::vector<QueueRow>& underWay,
                           const std::vector<QueueRow>& recent) {
    // Only the rows under way are asked: ended runs do not change, so a page without work in
    // progress does not reload itself.
    const bool refreshing = UnderWay(underWay);
    std::string s = Head("Batch queue on " + server.Host, refreshing ? server.RefreshSeconds : 0);
    s += "<header><h1>Batch queue</h1>\n" + ServerLine(server, refreshing) + "</header>\n";
    s += "<h2>Waiting and running</h2>\n" + Table("queue", underWay, "Nothing is waiting or running.");
    s += "<h2>Recent runs</h2>\n" + Table("recent", recent, "No run has ended yet.");
    return s + "</body></html>\n";
}

// Both lists ask for the links, so each row carries log_url and report_url, null where there is no
// file.
std::string StatusPageJson(const PageServer& server, const std::vector<QueueRow>& underWay,
                           const std::vector<QueueRow>& recent) {
    return fmt::format("{{\"server\":{{\"host\":{},\"process\":{},\"workers\":{}}},\n\"queue\":{},\n\"recent\":{}}}\n",
                       JsonString(server.Host), server.Process, server.Workers, RowsJson(underWay, true),
                       RowsJson(recent, true));
}

std::string RowPageHtml(const PageServer& server, const QueueRow& row) {
    // Decided by this one row: the page reloads until the run has ended and then stands still.
    const bool refreshing = !Ended(row.State);
    std::string s = Head("Run " + std::to_string(row.Number), refreshing ? server.RefreshSeconds : 0);
    s += "<header><h1>Run " + std::to_string(row.Number) + ": " + HtmlEscape(row.Request.Batch) + " for " +
         HtmlEscape(row.Request.Company) + "</h1>\n" + ServerLine(server, refreshing) +
         "<p><a href=\"/\">The queue</a></p></header>\n";
    // The table always has its one row, so the text for an empty list is never used and may be
    // blank.
    s += Table("run", {row}, "");
    const RunRequest& r = row.Request;
    // The values are plain text here and are escaped together in the loop below; escaping one in
    // this list would escape it twice. A process number of 0 means none and is shown blank, as
    // LocalTime does for a time of 0. "Run log" tells what was asked for, "Run log file" where the
    // row says it is.
    const std::pair<const char*, std::string> fields[] = {
        {"User", r.User},
        {"Database", r.Database},
        {"Log name", r.LogName},
        {"Condition count", r.ConditionCount.empty() ? "as the batch publishes" : r.ConditionCount},
        {"Run log", r.NoLog ? "none (--no-log)" : "written"},
        {"Tail", r.Tail},
        {"Not before", LocalTime(r.NotBefore)},
        {"Attempts", std::to_string(row.Attempts)},
        {"Server process", row.ServerProcess ? std::to_string(row.ServerProcess) : ""},
        {"Run process", row.RunProcess ? std::to_string(row.RunProcess) : ""},
        {"Ended", LocalTime(row.EndedAt)},
        {"Result code", row.ResultCode.value_or("")},
        {"Result message", row.ResultMessage.value_or("")},
        {"Run log file", row.RunLog},
        {"Report file", row.Report},
        {"Note", row.Note},
    };
    s += "<dl id=\"details\">\n";
    for (const auto& [name, value] : fields)
        s += "<dt>" + std::string(name) + "</dt><dd>" + HtmlEscape(value) + "</dd>\n";
    return s + "</dl>\n</body></html>\n";
}

// Adjacent literals join into one string with static lifetime, so the pointer stays valid and the
// caller must not free it. The class names are those RowHtml, Table and ServerLine write. The
// pre-wrap for dd keeps the line breaks of a long message or note on a run's page.
const char* StatusPageStyle() {
    return "body{font:14px/1.4 system-ui,sans-serif;margin:1.5em;color:#222}\n"
           "h1{font-size:1.4em;margin:0}h2{font-size:1.1em;margin-top:1.5em}.sub{color:#555;margin:.3em 0}\n"
           "table{border-collapse:collapse;width:100%}th,td{border-bottom:1px solid #ddd;padding:.3em .5em;"
           "text-align:left;vertical-align:top}\n"
           "th{background:#f3f3f3;font-weight:600}.by,.note{color:#666;font-size:.9em}\n"
           ".state{font-weight:600}.state-running{color:#06c}.state-done{color:#080}.state-failed{color:#c00}"
           ".state-cancelled{color:#777}.state-interrupted{color:#b60}.state-waiting{color:#555}\n"
           ".counts,.exit,.duration,.requested,.started{white-space:nowrap}dt{font-weight:600;margin-top:.4em}dd{margin:0 0 0 1em;"
           "white-space:pre-wrap}\n"
           "@media (max-width:700px){table{display:block;overflow-x:auto}}\n";
}

}  // namespace server
