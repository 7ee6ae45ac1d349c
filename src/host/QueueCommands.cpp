// batchsvr submit, queue and cancel.
#include "host/QueueCommands.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostError.h"
#include "host/RunReport.h"
#include "platform/db/DB.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "server/StatusPage.h"
#include "server/StatusServer.h"

using server::QueueRow;
using server::RunQueue;
using server::RunRequest;
using server::RunState;

// Puts runs into the queue table, lists or shows them, and cancels them; the runs themselves are
// carried out by a server process. Command-line texts are in the process code page and queue rows
// in UTF-8, so options pass through a pair of converters on their way in, and printed rows are
// converted back where the console text needs it. Each Add function registers a subcommand whose
// callback hands the parsed options to a worker, and the worker's return value becomes the exit
// status. The workers turn exceptions into a message on standard error and a status. A request
// must pass the check before it is queued.
server::RunRequest RequestOfOptions(const RunOptions& o) {
    const auto utf8 = [](const std::string& s) { return text::ToUtf8(s); };
    RunRequest r;
    r.Batch = utf8(o.batch);
    r.Queue = utf8(o.queue);
    r.Company = utf8(o.company);
    r.User = utf8(o.user);
    r.Database = utf8(o.database);
    r.LogName = utf8(o.logName);
    for (const std::string& c : o.conditions) r.Conditions.push_back(utf8(c));
    // The conditions of both options end in one list, those of oldConditions last. The request no
    // longer tells them apart, so OptionsOfRequest gives them all back as conditions and leaves
    // oldConditions empty.
    for (const std::string& c : o.oldConditions) r.Conditions.push_back(utf8(c));
    // One count is kept: conditionCount wins when both are given, and oldConditionCount is used
    // only when the other is empty.
    r.ConditionCount = o.conditionCount.empty() ? o.oldConditionCount : o.conditionCount;
    r.NoLog = o.noLog;
    r.Tail = utf8(o.tail);
    return r;
}

// The reverse of RequestOfOptions, for code that takes a run's options from a row. The two must
// cover the same fields: one added to only one of them would be lost between submitting and
// running. The requester and the start time belong to the row and have no place in the options.
RunOptions OptionsOfRequest(const server::RunRequest& r) {
    const auto ansi = [](const std::string& s) { return text::FromUtf8(s); };
    RunOptions o;
    o.batch = ansi(r.Batch);
    o.queue = ansi(r.Queue);
    o.company = ansi(r.Company);
    o.user = ansi(r.User);
    o.database = ansi(r.Database);
    o.logName = ansi(r.LogName);
    for (const std::string& c : r.Conditions) o.conditions.push_back(ansi(c));
    o.conditionCount = r.ConditionCount;
    o.noLog = r.NoLog;
    o.tail = ansi(r.Tail);
    return o;
}

// Works by trying out what a run would do with the request, and keeps none of the results: an
// exception is the only answer. Submit calls it before it opens the queue, so a request that fails
// here leaves no row behind.
void CheckRunRequest(const server::RunRequest& r) {
    // What the queue keeps must be what the run is given: a text of another code page
    // would be another value in the run.
    for (const std::string* s : {&r.Batch, &r.Queue, &r.Company, &r.User, &r.Database, &r.LogName, &r.Tail}) {
        // Only whether the conversion succeeds matters; the converted text is dropped.
        std::string converted;
        if (!text::TryConvert(*s, text::CP_UTF8, text::ProcessCodePage(), converted))
            throw EHostError("\"" + *s + "\" cannot be written in the code page " +
                             std::to_string(text::ProcessCodePage()) + " of the runs");
    }
    // Called for the exceptions it raises, its result being unused. The options are rebuilt from
    // the request, so the check sees the values after the way to UTF-8 and back, as a run made
    // from the row would.
    BuildRunParameters(OptionsOfRequest(r));
}

std::string Requester() { return os::UserName() + "@" + os::ComputerName(); }

namespace {

// ---------------------------------------------------------------------------------
// submit

struct SubmitOptions {
    RunOptions run;
    // Kept as typed; Submit parses it inside its try block, so a bad time is refused like any
    // other bad value.
    std::string notBefore;
    // Empty means that Submit fills in Requester().
    std::string requestedBy;
    bool wait = false;
    bool json = false;
};

// The exit status that --wait gives for an ended row.
int WaitedStatus(const QueueRow& row) {
    // The run's own status comes first, even for a cancelled row: a run stopped halfway that left
    // a status gives that one. kSubmitCancelled is therefore left for a cancelled row without an
    // exit status.
    if (row.ExitStatus) return *row.ExitStatus;
    if (row.State == RunState::Cancelled) return kSubmitCancelled;
    return kRunRaised;  // its process crashed, or its servers died too often
}

// Prints the details that the row has and then one closing line, such as "Run 17 (DHQB01) is done,
// exit status 0 (...): 12 commits, 1 rollbacks". The status is shown only when the row holds one;
// the value WaitedStatus puts in its place goes to the caller alone.
void PrintOutcome(const QueueRow& row, std::ostream& out) {
    const auto ansi = [](const std::string& s) { return text::FromUtf8(s); };
    if (row.ResultCode) out << "Result code: " << ansi(*row.ResultCode) << "\n";
    if (row.ResultMessage) out << "Result message: " << ansi(*row.ResultMessage) << "\n";
    if (!row.RunLog.empty()) out << "Run log: " << ansi(row.RunLog) << "\n";
    if (!row.Report.empty()) out << "Report: " << ansi(row.Report) << "\n";
    if (!row.Note.empty()) out << "Note: " << ansi(row.Note) << "\n";
    const int status = WaitedStatus(row);
    out << "Run " << row.Number << " (" << ansi(row.Request.Batch) << ") is " << server::StateName(row.State);
    if (row.ExitStatus) out << ", exit status " << status << " (" << ExitStatusMeaning(status) << ")";
    if (row.Commits) out << ": " << *row.Commits << " commits, " << row.RollBacks.value_or(0) << " rollbacks";
    out << std::endl;
}

// Queues the run in one try block, where failures become an exit status, and then, with wait,
// polls the row until it has ended. Standard output carries only the result (the number, the
// outcome or the JSON), and progress and errors go to standard error, so a script can read the
// output directly.
int Submit(const SubmitOptions& options) {
    RunRequest r = RequestOfOptions(options.run);
    r.RequestedBy = options.requestedBy.empty() ? Requester() : text::ToUtf8(options.requestedBy);
    std::unique_ptr<RunQueue> queue;
    int64_t number = 0;
    try {
        r.NotBefore = server::ParseNotBefore(options.notBefore);
        // Before the queue is opened, so that a request with bad values is refused even when the
        // database does not answer.
        CheckRunRequest(r);
        queue = RunQueue::Open("dbnSubmit");
        number = queue->Submit(r);
    } catch (const std::exception& e) {
        std::cerr << "batchsvr submit: " << e.what() << "\n";
        // With JSON, a failed submit still gives the reader one object: run is null and error
        // holds the reason.
        if (options.json) std::cout << "{\"run\":null,\"error\":" << JsonString(text::ToUtf8(e.what())) << "}" << std::endl;
        // A database that does not answer may answer later; a request refused stays refused.
        return dynamic_cast<const EDatabaseError*>(&e) ? kSubmitUnreachable : kSubmitRefused;
    }
    // The number stands alone on its line and is flushed at once, so a caller can pick it up while
    // --wait is still waiting. With JSON it is left out, as a bare number before the object would
    // spoil the output.
    if (!options.json) std::cout << number << std::endl;
    std::cerr << "batchsvr submit: run " << number << " queued in " << queue->Label() << ": " << options.run.batch
              << " for company " << options.run.company << " (database " << options.run.database << "), queue "
              << options.run.queue << (r.NotBefore ? ", not before " + server::LocalTime(r.NotBefore) : std::string())
              << std::endl;
    if (!options.wait) {
        if (options.json) std::cout << server::RowJson(*queue->Find(number)) << std::endl;
        return kSubmitQueued;
    }
    // A server runs it, here or on another host; the row says when it has ended.
    for (;;) {
        std::optional<QueueRow> row;
        try {
            // Read anew on each pass, since another process changes the row.
            row = queue->Find(number);
        } catch (const std::exception& e) {
            std::cerr << "batchsvr submit: the queue cannot be read (" << e.what() << "); trying again\n";
            // The run is already queued, so a failed read must not end the wait: a caller that
            // took it for a failed submit could queue the run twice. The pause keeps a database
            // that is down from being asked without a break.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            try {
                // The connection may be what broke, so a new one is tried. When Open throws, the
                // assignment does not happen and queue still holds the old object, which the next
                // Find can use.
                queue = RunQueue::Open("dbnSubmit");
            } catch (const std::exception&) {
                // The next look tries again.
            }
            continue;
        }
        // A row that is gone can never report an end, so waiting on would last forever.
        if (!row) {
            std::cerr << "batchsvr submit: run " << number << " is no longer in the queue\n";
            return kSubmitRefused;
        }
        if (server::Ended(row->State)) {
            if (options.json)
                std::cout << server::RowJson(*row) << std::endl;
            else
                PrintOutcome(*row, std::cout);
            return WaitedStatus(*row);
        }
        // A run's end is noticed up to about half a second late; a shorter pause would put more
        // queries on the main database for every waiting submit.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// ---------------------------------------------------------------------------------
// queue

struct ListOptions {
    // When this is not empty, List shows that one run and does not look at the filters below.
    std::string run;
    std::vector<std::string> states;
    std::string company;
    std::string batch;
    size_t limit = 50;
    bool json = false;
};

// Cuts or pads to exactly width bytes. With width 8, "ABCDEFGHIJ" becomes "ABCDEFG~", the mark
// showing that something was cut, and "DEMO" gets four blanks.
std::string Column(std::string s, size_t width) {
    if (s.size() > width) s = s.substr(0, width - 1) + "~";
    s.resize(width, ' ');
    return s;
}

void PrintRows(const std::vector<QueueRow>& rows, std::ostream& out) {
    // The spacing of this heading is that of the widths below: 7, 13, 8, 9, 10, 20, 21, 10, 6 and
    // 19, with the host last and not padded. A width changed in one place must be changed in the
    // other.
    out << "RUN    STATE        BATCH   COMPANY  DATABASE  QUEUE+LOG           REQUESTED            DURATION  EXIT "
           " COMMITS/ROLLBACKS  HOST\n";
    for (const QueueRow& r : rows) {
        // A running row has no end yet, so its duration is counted up to now and grows from one
        // listing to the next.
        const int64_t end = r.State == RunState::Running ? db::UtcNowMs() : r.EndedAt;
        std::string counts = r.Commits ? std::to_string(*r.Commits) + "/" + std::to_string(r.RollBacks.value_or(0)) : "";
        out << Column(std::to_string(r.Number), 7) << Column(server::StateName(r.State), 13)
            << Column(r.Request.Batch, 8) << Column(r.Request.Company, 9) << Column(r.Request.Database, 10)
            << Column(r.Request.Queue + r.Request.LogName, 20) << Column(server::LocalTime(r.RequestedAt), 21)
            << Column(r.StartedAt > 0 && end >= r.StartedAt ? server::Duration(end - r.StartedAt) : "", 10)
            << Column(r.ExitStatus ? std::to_string(*r.ExitStatus) : "", 6) << Column(counts, 19) << r.Host << "\n";
    }
}

// Builds all the lines first, in the order they are printed, with an empty value for what the row
// does not have; the loop at the end leaves those out. A new field needs only a new entry here.
void PrintRow(const QueueRow& r, std::ostream& out) {
    std::string conditions;
    for (const std::string& c : r.Request.Conditions) conditions += (conditions.empty() ? "" : " ") + c;
    const std::pair<const char*, std::string> lines[] = {
        {"Run", std::to_string(r.Number)},
        {"State", std::string(server::StateName(r.State)) + (r.CancelRequested && !server::Ended(r.State) ? " (stop asked)" : "")},
        {"Batch", r.Request.Batch},
        {"Queue", r.Request.Queue},
        {"Company", r.Request.Company},
        {"User", r.Request.User},
        {"Database", r.Request.Database},
        {"Log name", r.Request.LogName},
        {"Conditions", conditions},
        {"Requested", server::LocalTime(r.RequestedAt) + " by " + r.Request.RequestedBy},
        {"Not before", server::LocalTime(r.Request.NotBefore)},
        {"Attempts", std::to_string(r.Attempts)},
        {"Host", r.Host + (r.ServerProcess ? " (server process " + std::to_string(r.ServerProcess) + ")" : "")},
        {"Run process", r.RunProcess ? std::to_string(r.RunProcess) : ""},
        {"Started", server::LocalTime(r.StartedAt)},
        {"Ended", server::LocalTime(r.EndedAt)},
        {"Exit status", r.ExitStatus ? std::to_string(*r.ExitStatus) + " (" + ExitStatusMeaning(*r.ExitStatus) + ")" : ""},
        {"Result code", r.ResultCode.value_or("")},
        {"Result message", r.ResultMessage.value_or("")},
        {"Commits", r.Commits ? std::to_string(*r.Commits) : ""},
        {"Rollbacks", r.RollBacks ? std::to_string(*r.RollBacks) : ""},
        {"Run log", r.RunLog},
        {"Report", r.Report},
        {"Note", r.Note},
    };
    // The longest label, "Result message:", takes 15 of the 16 places and leaves one blank before
    // the value. A longer label would close that gap or be cut.
    for (const auto& [name, value] : lines)
        if (!value.empty()) out << Column(std::string(name) + ":", 16) << text::FromUtf8(value) << "\n";
}

// One run by number or a filtered list, both within one try block: whatever is thrown, a bad state
// name included, ends in status 3. A number that is not in the queue gives 1 instead, so a script
// can tell it from a failure.
int List(const ListOptions& o) {
    try {
        std::unique_ptr<RunQueue> queue = RunQueue::Open("dbnQueueList");
        if (!o.run.empty()) {
            // Eighteen digits always fit into 64 bits, whose largest value has nineteen, so stoll
            // cannot overflow. Taking digits only also refuses the signs and leading blanks that
            // stoll would accept.
            if (o.run.size() > 18 || o.run.find_first_not_of("0123456789") != std::string::npos)
                throw EHostError("\"" + o.run + "\" is no run number");
            const std::optional<QueueRow> row = queue->Find(std::stoll(o.run));
            if (!row) {
                std::cerr << "batchsvr queue: there is no run " << o.run << " in " << queue->Label() << "\n";
                return 1;
            }
            if (o.json)
                std::cout << server::RowJson(*row) << std::endl;
            else
                PrintRow(*row, std::cout);
            return 0;
        }
        server::QueueFilter f;
        for (const std::string& s : o.states) {
            const std::optional<RunState> state = server::StateOfName(s);
            if (!state)
                throw EHostError("--state " + s + " is none of waiting, running, done, failed, cancelled, interrupted");
            // Repeated --state options add up to a list of accepted states. The first unknown name
            // stops the command before the queue is read, so a misspelt state is not taken for an
            // empty result.
            f.States.push_back(*state);
        }
        f.Company = text::ToUtf8(o.company);
        f.Batch = text::ToUtf8(o.batch);
        f.Limit = o.limit;
        const std::vector<QueueRow> rows = queue->List(f);
        if (o.json) {
            std::cout << server::RowsJson(rows) << std::endl;
        } else if (rows.empty()) {
            // The wording tells an empty queue from filters that fit nothing: "No run in ...
            // matches." appears only when a state, company or batch was given.
            std::cout << "No run in " << queue->Label() << (f.States.empty() && f.Company.empty() && f.Batch.empty()
                                                                ? ""
                                                                : " matches") << ".\n";
        } else {
            PrintRows(rows, std::cout);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "batchsvr queue: " << e.what() << "\n";
        return 3;
    }
}

// ---------------------------------------------------------------------------------
// cancel

int Cancel(const std::string& run) {
    // The number is tested before the queue is opened, by the same rule as in List, except that an
    // empty text is an error here. What follows depends on the state the queue finds the run in,
    // not on one read beforehand, which could have changed by then.
    try {
        if (run.empty() || run.size() > 18 || run.find_first_not_of("0123456789") != std::string::npos)
            throw EHostError("\"" + run + "\" is no run number");
        std::unique_ptr<RunQueue> queue = RunQueue::Open("dbnCancel");
        const int64_t number = std::stoll(run);
        switch (queue->Cancel(number)) {
            case server::CancelResult::Cancelled:
                std::cout << "Run " << number << " cancelled: it will not run.\n";
                return 0;
            case server::CancelResult::StopRequested: {
                // Read again only to name the host. The row may be gone by now, so the message
                // also works without it.
                const std::optional<QueueRow> row = queue->Find(number);
                std::cout << "Run " << number << " is running" << (row ? " on " + row->Host : std::string())
                          << ": its server is asked to stop it between two items (at its next heartbeat), and it "
                             "is cancelled there; a run that has done its last item by then ends as it ran (batchsvr "
                             "queue " << number << " shows how it ended).\n";
                return 0;
            }
            case server::CancelResult::AlreadyEnded: {
                const std::optional<QueueRow> row = queue->Find(number);
                std::cout << "Run " << number << " has ended already ("
                          << (row ? server::StateName(row->State) : "ended") << "): nothing to cancel.\n";
                return 1;
            }
            case server::CancelResult::NoSuchRow:
                std::cerr << "batchsvr cancel: there is no run " << number << " in " << queue->Label() << "\n";
                return 3;
        }
        // Reached only if the result is none of the four cases above; it counts as a failure.
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "batchsvr cancel: " << e.what() << "\n";
        return 3;
    }
}

}  // namespace

void AddSubmitCommand(CLI::App& app, int& exitStatus) {
    // Shared, because the option parser writes into these fields after this function has returned.
    // The lambdas below hold copies of the pointer and so keep the fields alive as long as the
    // command; a local variable would be gone by then.
    auto options = std::make_shared<SubmitOptions>();
    CLI::App* cmd = app.add_subcommand("submit", "Queue a run for the batch servers (batchsvr serve) and print its number");
    AddRunOptions(*cmd, options->run);
    cmd->add_option("--not-before", options->notBefore,
                    "Not before this local time: YYYYMMDDHHMM, YYYYMMDDHHMMSS or HH:MM (the next one)")
        ->type_name("TIME");
    cmd->add_option("--requested-by", options->requestedBy, "Who asks (default: USER@HOST)")->type_name("NAME");
    cmd->add_flag("--wait", options->wait, "Wait until the run has ended and exit with its exit status");
    cmd->add_flag("--json", options->json, "Print the row as one JSON object (with --wait: when the run has ended)");
    // Passed as a function, not as a finished text: the part on run options depends on the batch,
    // which is known only once the command line has been parsed.
    cmd->footer([options] {
        return HelpFooterText(
            {RunOptionsHelp(options->run.batch) +
                 "\n"
                 "The run is checked as batchsvr run checks it before its module runs, and then queued in the main\n"
                 "database (the table BATCH_QUEUE); a server (batchsvr serve, on this host or another) runs it as\n"
                 "batchsvr run would. submit prints the run's number (batchsvr queue NUMBER shows it, batchsvr\n"
                 "cancel NUMBER cancels it).",
             {"batchsvr submit DHQB01 -q N20241130 -c DEMO -u DS -d DEMO -l _DHQB01 \\\n"
              "-k 1=20241130 -k 2=20240901..20241130 -k 4=S01 -k 5=20241216 --wait"},
             {{"0", "queued (without --wait)"},
              {"0-4",
               "with --wait: the run's exit status, as batchsvr run's (2 also for a run whose process "
               "crashed or whose servers died more often than the retries allow)"},
              {"2", "the queue cannot be reached (the main database does not answer): try again later"},
              {"3", "refused: options, run values, conditions, profile, module, or no queue table"},
              {"5", "with --wait: the run was cancelled before it ran"}}});
    });
    // Runs when the parser has met this subcommand. exitStatus is held by reference, so the
    // caller's variable must outlive the parsing.
    cmd->callback([options, &exitStatus] { exitStatus = Submit(*options); });
}

void AddQueueCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ListOptions>();
    CLI::App* cmd = app.add_subcommand("queue", "List the runs of the queue, or show one");
    cmd->add_option("RUN", options->run, "The number of one run to show in full");
    cmd->add_option("--state", options->states,
                    "Only runs in this state: waiting, running, done, failed, cancelled or interrupted (repeatable)")
        ->type_name("STATE");
    cmd->add_option("-c,--company", options->company, "Only the runs of this company")->type_name("COMPANY");
    cmd->add_option("--batch", options->batch, "Only the runs of this batch")->type_name("BATCH");
    cmd->add_option("--limit", options->limit, "At most this many, the newest first (0: all; default 50)")
        ->type_name("N");
    cmd->add_flag("--json", options->json, "Print JSON: an array of rows, or the one row");
    cmd->footer(HelpFooterText(
        {"States: waiting (queued), running, done (the run ended; see its exit status), failed (it could not\n"
         "run, its process crashed, or it was interrupted more often than the retries allow), cancelled,\n"
         "interrupted (its server stopped or died: it is run again).",
         {"batchsvr queue --state running --state waiting"},
         {{"0", "listed"},
          {"1", "there is no such run"},
          {"2", "bad arguments"},
          {"3", "the profile or the queue cannot be read, or a bad state"}}}));
    cmd->callback([options, &exitStatus] { exitStatus = List(*options); });
}

void AddCancelCommand(CLI::App& app, int& exitStatus) {
    // Shared for the same reason as the options of the other commands: the parser fills the string
    // later, and the callback keeps it alive.
    auto run = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("cancel", "Cancel a queued run, or stop a running one between two items");
    cmd->add_option("RUN", *run, "The run's number, as submit printed it")->required();
    cmd->footer(HelpFooterText(
        {"A waiting run is cancelled at once. A running one is stopped by its server between two items:\n"
         "what it did stays, its log and counts are written as they are, and its state becomes cancelled.\n"
         "A run that has done its last item by then ends as it ran (done, with its report), and its row's\n"
         "note says that the cancel came too late.",
         {"batchsvr cancel 17"},
         {{"0", "cancelled, or its server was asked to stop it"},
          {"1", "the run has ended already"},
          {"2", "bad arguments"},
          {"3", "there is no such run, or the queue cannot be reached"}}}));
    cmd->callback([run, &exitStatus] { exitStatus = Cancel(*run); });
}
