// The batch server's loop: signals, children, heartbeats, take-overs, takes.
#include "server/QueueServer.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/BatchPath.h"
#include "profile/OrvaneINI.h"
#include "report/ReportFile.h"
#include "server/AccessToken.h"
#include "server/ChildProcess.h"
#include "server/StatusServer.h"

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

// The batches whose results "batchsvr report" shows.
bool HasReport(const std::string& batch) { return text::SameText(batch, "DHQB01"); }

// Measured on the steady clock, so that setting the host's time neither shortens nor stretches a
// wait.
int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The installation as the server reads it: its profile file and log folder.
struct Installation {
    std::string ProfileFile;
    std::string LogFolder;
};

Installation ReadInstallation() {
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty())
        throw Exception("the server profile cannot be read (error " + ini.ErrorCode + "): batchsvr profile says why");
    Installation inst;
    inst.ProfileFile = ini.ProfileFile;
    inst.LogFolder = ReadBatchPath(os::IniFile(ini.ProfileFile), ini.ServerPath);
    return inst;
}

// What the child of a run printed last: its report as one JSON object.
struct ChildReport {
    std::optional<int> ExitStatus;
    std::optional<std::string> ResultCode, ResultMessage, RunLog, Error;
    std::optional<int64_t> Commits, RollBacks;
};

// Takes only the last line that is not blank, so other output before it does no harm. A file that
// is missing, empty or ends in something that is no JSON gives nullopt, and a key that is missing
// or of another type leaves just its own field empty.
std::optional<ChildReport> ReadChildReport(const std::string& file) {
    if (!os::FileExists(file)) return std::nullopt;
    const std::string text = os::LoadText(file);
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return std::nullopt;
    const size_t begin = text.rfind('\n', end);
    try {
        // For "x\n{}\n" end is 3 and begin is 1, so the cut starts at 2 with a count of 4, which
        // substr shortens to what is there: "{}\n". Behind end stand only line breaks, which JSON
        // takes as white space.
        const nlohmann::json j = nlohmann::json::parse(text.substr(begin == std::string::npos ? 0 : begin + 1, end + 1));
        ChildReport r;
        auto textOf = [&](const char* key) -> std::optional<std::string> {
            if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
            return j[key].get<std::string>();
        };
        auto numberOf = [&](const char* key) -> std::optional<int64_t> {
            if (!j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
            return j[key].get<int64_t>();
        };
        if (auto s = numberOf("exit_status")) r.ExitStatus = static_cast<int>(*s);
        r.ResultCode = textOf("result_code");
        r.ResultMessage = textOf("result_message");
        r.RunLog = textOf("run_log");
        r.Error = textOf("error");
        r.Commits = numberOf("commits");
        r.RollBacks = numberOf("rollbacks");
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The last lines of what a child wrote to its standard error, for a row's note.
std::string Tail(const std::string& file, size_t max = 600) {
    if (!os::FileExists(file)) return {};
    std::string t = text::Trim(os::LoadText(file));
    // A text of 700 bytes becomes "..." and its last 600: the end is kept because the last lines
    // usually tell why a program gave up.
    if (t.size() > max) t = "..." + t.substr(t.size() - max);
    return t;
}

// Why a run is asked to stop.
enum class StopReason { None, Cancel, Shutdown, Lost };

// One run under way: its row, its child, and what happens to it.
struct Slot {
    // The row as it was taken. Its Token goes with each later write to the queue, as proof that
    // the row is still this server's, and its Heartbeat is moved on here with each renewal.
    QueueRow Row;
    std::unique_ptr<ChildProcess> Child;
    bool Reporting = false;  // the child writes the report; the run itself has ended
    RunOutcome Outcome;
    // Set once by the first reason to stop, which then decides how RunEnded reads the exit;
    // StopAskedAt starts the wait after which the child is killed.
    StopReason Stop = StopReason::None;
    Clock::time_point StopAskedAt;
    bool Killed = false;
    Clock::time_point Started = Clock::now();
};

// One thread runs the loop in Run and owns the queue, the slots and their children. A row taken
// from the queue becomes a Slot with a child process; heartbeats keep the row this server's while
// the child lives; Reap notices the end, RunEnded judges it, a second child may write the report,
// and Finish writes the outcome to the row. The HTTP interface's threads come in only through the
// callbacks made in Run, which copy shared facts under sharedMutex_ or write to wake_.
class Server {
public:
    Server(const ServeOptions& o, std::ostream& log) : o_(o), log_(log) {}

    int Run();

private:
    void Say(const std::string& line) {
        std::lock_guard lock(logMutex_);
        log_ << "batchsvr serve: " << line << std::endl;
    }
    void ReadSettings(bool first);
    void OpenQueue();
    void HandleSignals();
    void Reap();
    void Heartbeats();
    void TakeOverStale();
    void TakeRows();
    void StopRun(Slot& slot, StopReason reason, const std::string& why);
    void StartRun(const QueueRow& row);
    void RunEnded(Slot& slot);
    void Finish(Slot& slot);
    void Wait(int64_t ms);

    // A reference: the options and the log stream must outlive the server.
    const ServeOptions& o_;
    std::ostream& log_;
    std::mutex logMutex_;
    ServerSettings settings_;
    Installation inst_;
    ServerIdentity me_;
    // Null after a database error; the loop and Finish open it again before they use it.
    std::unique_ptr<RunQueue> queue_;
    std::unique_ptr<StatusServer> http_;
    std::vector<std::unique_ptr<Slot>> slots_;
    // Kept here and not with the connection, so what it holds from one StaleRows call to the next
    // outlasts a reopened queue_.
    RowWatch watch_;
    std::string workFolder_;
    // A signalfd and an eventfd, the two things that can end the loop's sleep early.
    int signals_ = -1, wake_ = -1;
    bool stopping_ = false;
    Clock::time_point graceEnd_;
    Clock::time_point lastPoll_{}, lastHeartbeat_{};
    // Asks for a poll of the queue before PollMs is over. Only the loop's own thread touches it;
    // HTTP threads write to wake_ instead, so it needs no lock. True at first, so that rows are
    // taken right after the start.
    bool pollNow_ = true;
    // What the HTTP interface's threads read: the token and the page's facts, read again
    // with the settings.
    std::mutex sharedMutex_;
    // Empty when no token file is set.
    std::string token_;
    PageServer page_;
};

// Reads profile, settings and token at the start and again on SIGHUP. me_ must be filled in before
// the first call, since the page's facts are copied from it.
void Server::ReadSettings(bool first) {
    inst_ = ReadInstallation();
    ServerSettings s = ReadServerSettings(inst_.ProfileFile, o_.Overrides);
    if (!first) s.Http = settings_.Http;  // bound at the start
    std::string token;
    if (!s.TokenFile.empty()) token = ReadAccessToken(s.TokenFile);
    // Reached only when settings and token file were both read without an exception, so a bad
    // token file leaves the settings and token in use as they were.
    settings_ = s;
    std::lock_guard lock(sharedMutex_);
    token_ = token;
    page_.Host = me_.Host;
    page_.Process = me_.Process;
    page_.Workers = s.Workers;
    // The page is refreshed about as often as the queue is polled, within 2 to 10 seconds: PollMs
    // 5000 gives 5, 500 gives 0 and so 2, 60000 gives 10.
    page_.RefreshSeconds = static_cast<int>(std::clamp<int64_t>(s.PollMs / 1000, 2, 10));
}

void Server::OpenQueue() { queue_ = RunQueue::Open("dbnServeQueue"); }

// Sleeps until a signal, a wake-up from HTTP or the end of ms. The time passed in is below zero
// when something is overdue, and poll would take that as no limit at all, hence the floor of 1.
// Signals are only noticed here; HandleSignals reads them at the top of the next round.
void Server::Wait(int64_t ms) {
    pollfd fds[2] = {{signals_, POLLIN, 0}, {wake_, POLLIN, 0}};
    ::poll(fds, 2, static_cast<int>(std::max<int64_t>(ms, 1)));
    if (fds[1].revents & POLLIN) {
        // Reading sets the eventfd back to 0, so several wake-ups since the last round count as
        // one.
        uint64_t n = 0;
        if (::read(wake_, &n, sizeof n) > 0) pollNow_ = true;
    }
}

void Server::HandleSignals() {
    signalfd_siginfo info{};
    // The descriptor does not block, so the loop ends when no signal is left. Signals of one kind
    // merge while they are pending: one SIGCHLD may stand for several children, which is why Reap
    // asks each slot.
    while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        switch (info.ssi_signo) {
            case SIGTERM:
            case SIGINT:
                if (!stopping_) {
                    stopping_ = true;
                    graceEnd_ = Clock::now() + std::chrono::milliseconds(settings_.GraceMs);
                    Say(std::string(info.ssi_signo == SIGTERM ? "SIGTERM" : "SIGINT") + ": no more rows are taken; " +
                        text::Counted(static_cast<long long>(slots_.size()), "run under way gets",
                                      "runs under way get") +
                        " " + Duration(settings_.GraceMs) +
                        " to finish, then they are asked to stop between two items");
                } else {
                    // Moves the end of the grace time to now, so that Run asks the runs to stop in
                    // this same round.
                    graceEnd_ = Clock::now();
                    Say("asked again to stop: the runs under way are asked to stop now");
                }
                break;
            case SIGHUP:
                try {
                    ReadSettings(false);
                    OpenQueue();
                    Say("settings read again: " + DescribeSettings(settings_));
                } catch (const std::exception& e) {
                    Say(std::string("SIGHUP: the settings were not changed: ") + e.what());
                }
                pollNow_ = true;
                break;
            default: break;  // SIGCHLD: the children are looked at next
        }
    }
}

void Server::StopRun(Slot& slot, StopReason reason, const std::string& why) {
    // The first reason stays. A later call neither sends SIGTERM again nor restarts the wait
    // before the kill.
    if (slot.Stop != StopReason::None) return;
    slot.Stop = reason;
    slot.StopAskedAt = Clock::now();
    if (slot.Child) slot.Child->Send(SIGTERM);
    Say("run " + std::to_string(slot.Row.Number) + ": " + why + "; asked to stop between two items");
}

std::vector<std::string> Arguments(const std::string& program, const RunRequest& r) {
    std::vector<std::string> args = {program};
    for (std::string& a : RunArguments(r)) args.push_back(std::move(a));
    return args;
}

}  // namespace

std::vector<std::string> RunArguments(const RunRequest& r) {
    // Each value in one argument with its option, so that none can be read as an option.
    const auto ansi = [](const std::string& utf8) { return text::FromUtf8(utf8); };
    // The batch is an argument of its own behind "run"; the other values are tied to their
    // options. Texts of the request are UTF-8 and pass through FromUtf8 on the way to the command
    // line.
    std::vector<std::string> args = {"run", ansi(r.Batch), "--queue=" + ansi(r.Queue), "--company=" + ansi(r.Company),
                                     "--user=" + ansi(r.User), "--database=" + ansi(r.Database)};
    if (!r.LogName.empty()) args.push_back("--log-name=" + ansi(r.LogName));
    // One option per condition, in the order of the request.
    for (const std::string& c : r.Conditions) args.push_back("--condition=" + ansi(c));
    if (!r.ConditionCount.empty()) args.push_back("--condition-count=" + r.ConditionCount);
    if (r.NoLog) args.push_back("--no-log");
    if (!r.Tail.empty()) args.push_back("--tail=" + ansi(r.Tail));
    // Makes the run print the JSON report that ReadChildReport looks for.
    args.push_back("--json");
    return args;
}

namespace {

void Server::StartRun(const QueueRow& row) {
    auto slot = std::make_unique<Slot>();
    slot->Row = row;
    // Row 17 on its second try gives run-17-2.out and run-17-2.err, so tries of one row do not
    // share files.
    const std::string base = workFolder_ + "run-" + std::to_string(row.Number) + "-" + std::to_string(row.Attempts);
    try {
        // Never a window: a server's runs are nobody's to watch.
        slot->Child = std::make_unique<ChildProcess>(Arguments(o_.Program, row.Request),
                                                     std::vector<std::string>{"ORV_UI_BACKEND=headless"}, base + ".out",
                                                     base + ".err");
    } catch (const std::exception& e) {
        // A slot without a child must not get into slots_, where Reap and the loop use Child
        // unchecked. The failure is written to the row straight away instead.
        slot->Outcome.State = RunState::Failed;
        slot->Outcome.Note = std::string("the run could not be started: ") + e.what();
        Say("run " + std::to_string(row.Number) + ": " + slot->Outcome.Note);
        Finish(*slot);
        return;
    }
    slot->Outcome.RunProcess = slot->Child->Pid();
    Say("run " + std::to_string(row.Number) + " started: " + row.Request.Batch + " for company " + row.Request.Company +
        " (database " + row.Request.Database + "), queue " + row.Request.Queue + ", process " +
        std::to_string(slot->Child->Pid()) + (row.Attempts > 1 ? ", try " + std::to_string(row.Attempts) : ""));
    try {
        // queue_ may be null here: a failed Finish for an earlier row of the same batch of takes
        // drops the connection. The run goes on even when its process number cannot be noted.
        if (queue_ && !queue_->SetRunProcess(row.Number, row.Token, slot->Child->Pid()))
            StopRun(*slot, StopReason::Lost, "the row is no longer this server's");
    } catch (const std::exception& e) {
        Say("run " + std::to_string(row.Number) + ": its process could not be noted: " + e.what());
    }
    // Also done for a run whose row is already lost, since its child still has to be stopped and
    // reaped.
    slots_.push_back(std::move(slot));
}

// Judges a run by three things: why it was asked to stop, how its process ended, and what it
// reported. Then it either starts the report in the same slot and returns with Reporting set, or
// finishes the row.
void Server::RunEnded(Slot& slot) {
    ChildProcess& child = *slot.Child;
    RunOutcome& o = slot.Outcome;
    const std::optional<ChildReport> report = ReadChildReport(child.OutFile());
    if (report) {
        o.ResultCode = report->ResultCode;
        o.ResultMessage = report->ResultMessage;
        o.Commits = report->Commits;
        o.RollBacks = report->RollBacks;
        o.RunLog = report->RunLog.value_or("");
    }
    o.ExitStatus = child.ExitStatus();
    const int status = child.ExitStatus().value_or(-1);
    // A signal or exit status 2 means that the stop cut the run short. Cancel with status 2 gives
    // Cancelled, while Cancel with status 0 falls through to Done, because the work was already
    // complete.
    const bool stopped = !child.ExitStatus() || status == 2;  // a run that stops on request raises
    if (slot.Stop == StopReason::Cancel && stopped) {
        o.State = RunState::Cancelled;
        o.Note = "cancelled while it ran: it stopped between two items";
    } else if (slot.Stop == StopReason::Shutdown && stopped) {
        o.State = RunState::Interrupted;
        o.Note = "interrupted: its server was stopped; it is run again";
    } else if (!child.ExitStatus()) {
        // Comes after the two stop cases, so a run killed during a cancel counts as cancelled and
        // only an unasked death by signal as failed.
        o.State = RunState::Failed;
        o.Note = "its process ended by " + child.SignalText();
    } else if (status == 0 || status == 1 || status == 4) {
        o.State = RunState::Done;
        // The stop came once the run had done its last item: the run ended as it ran, and
        // gets its report like any run that ended.
        if (slot.Stop == StopReason::Cancel || slot.Stop == StopReason::Shutdown) {
            o.Note = slot.Stop == StopReason::Cancel ? "the cancel came after the run had done its last item"
                                                     : "the server's stop came after the run had done its last item";
            // Needed for the report: with a reason left standing, the loop would kill the report's
            // child as soon as StopWaitMs had passed since the run was asked to stop.
            slot.Stop = StopReason::None;
        }
    } else {
        o.State = RunState::Failed;
        if (report && report->Error) o.Note = *report->Error;
    }
    if (slot.Killed) o.Note += (o.Note.empty() ? "" : "; ") + std::string("it was killed after the stop wait");
    // Covers a program that could not be executed as well: the child then leaves with 127, which
    // is Failed above, and has printed nothing.
    if (!report && child.ExitStatus()) {
        const std::string err = Tail(child.ErrFile());
        o.Note += (o.Note.empty() ? "" : "; ") + ("the run printed no report" + (err.empty() ? "" : ": " + err));
    }
    Say("run " + std::to_string(slot.Row.Number) + " ended: " + StateName(o.State) +
        (child.ExitStatus() ? ", exit status " + std::to_string(status) : ", " + child.SignalText()));
    // The report of a run that went through, beside its log.
    if (o.State == RunState::Done && HasReport(slot.Row.Request.Batch) && !o.RunLog.empty() && slot.Stop != StopReason::Lost) {
        const RunRequest& r = slot.Row.Request;
        const std::string file = os::ExtractFilePath(o.RunLog) + report::ReportFileName(r.Queue + r.LogName);
        const auto ansi = [](const std::string& utf8) { return text::FromUtf8(utf8); };
        std::vector<std::string> args = {o_.Program, "report", ansi(r.Batch), "--database=" + ansi(r.Database),
                                         "--queue=" + ansi(r.Queue)};
        if (!r.LogName.empty()) args.push_back("--log-name=" + ansi(r.LogName));
        args.push_back("--output=" + ansi(file));
        try {
            // Takes ".out" off and adds "-report": run-17-2.out leads to run-17-2-report.out.
            const std::string base = child.OutFile().substr(0, child.OutFile().size() - 4) + "-report";
            // Destroys the ended child of the run, so the reference child must not be used below
            // this line. If the start throws, the old child stays in the slot and the row is
            // finished without a report.
            slot.Child = std::make_unique<ChildProcess>(args, std::vector<std::string>{"ORV_UI_BACKEND=headless"},
                                                        base + ".out", base + ".err");
            slot.Reporting = true;
            o.Report = text::ToUtf8(file);
            // Finish waits until Reap sees the report's child end. Until then the row keeps its
            // heartbeats and the slot counts as a busy worker.
            return;
        } catch (const std::exception& e) {
            Say("run " + std::to_string(slot.Row.Number) + ": the report could not be started: " + e.what());
        }
    }
    Finish(slot);
}

void Server::Finish(Slot& slot) {
    if (slot.Stop == StopReason::Lost) {
        Say("run " + std::to_string(slot.Row.Number) + ": another server took the row over; what this run did is "
            "left out of it");
        return;
    }
    // What was said of the row before (an interruption) stays with what is said now.
    RunOutcome outcome = slot.Outcome;
    // A row interrupted before and now cancelled carries both notes, the older first, with "; "
    // between them.
    if (!slot.Row.Note.empty())
        outcome.Note = slot.Row.Note + (outcome.Note.empty() ? "" : "; " + outcome.Note);
    try {
        if (!queue_) OpenQueue();
        if (!queue_->Finish(slot.Row.Number, slot.Row.Token, outcome))
            Say("run " + std::to_string(slot.Row.Number) + ": another server took the row over meanwhile; its "
                "outcome is left out of it");
    } catch (const std::exception& e) {
        Say("run " + std::to_string(slot.Row.Number) + ": its outcome could not be written: " + e.what());
        // Dropped so that the next use opens a new connection.
        queue_.reset();
    }
}

// Goes through the slots and removes those whose work is over. An ended child is either the run or
// its report, told apart by Reporting, and a run that has just been followed by a report keeps its
// slot.
void Server::Reap() {
    for (auto it = slots_.begin(); it != slots_.end();) {
        Slot& slot = **it;
        if (!slot.Child->Ended()) {
            ++it;
            continue;
        }
        if (slot.Reporting) {
            const std::optional<int> status = slot.Child->ExitStatus();
            // 4: written, with warnings on the page.
            if (!status || (*status != 0 && *status != 4) || !os::FileExists(text::FromUtf8(slot.Outcome.Report))) {
                Say("run " + std::to_string(slot.Row.Number) + ": the report was not written: " +
                    Tail(slot.Child->ErrFile()));
                // A report that failed takes away only its path; the run stays Done.
                slot.Outcome.Report.clear();
            }
            Finish(slot);
        } else {
            RunEnded(slot);
            // Child is by now the report's process, still under way, so its files must stay and
            // the slot too.
            if (slot.Reporting) {
                ++it;
                continue;
            }
        }
        os::DeleteFile(slot.Child->OutFile());
        os::DeleteFile(slot.Child->ErrFile());
        it = slots_.erase(it);
        // A worker is free, so the queue is asked again in this round instead of at the next
        // interval.
        pollNow_ = true;
    }
}

// Renews the rows of the slots every HeartbeatMs and learns two things in passing: that a row was
// taken over, or that its run is to be cancelled. The time written is at least one more than the
// last: with 1000 stored and a clock set back to 990 it is 1001.
void Server::Heartbeats() {
    if (MsSince(lastHeartbeat_) < settings_.HeartbeatMs) return;
    lastHeartbeat_ = Clock::now();
    for (auto& s : slots_) {
        Slot& slot = *s;
        // Another server holds the row and renews it now.
        if (slot.Stop == StopReason::Lost) continue;
        // Each renewal changes the heartbeat, whatever this host's clock did meanwhile.
        slot.Row.Heartbeat = std::max(db::UtcNowMs(), slot.Row.Heartbeat + 1);
        bool cancel = false;
        if (!queue_->Heartbeat(slot.Row.Number, slot.Row.Token, slot.Row.Heartbeat, cancel)) {
            if (slot.Reporting) {
                slot.Stop = StopReason::Lost;
                continue;
            }
            StopRun(slot, StopReason::Lost, "another server took the row over (this one was taken for dead)");
            continue;
        }
        // A run that has come as far as its report has done its work, so a cancel no longer stops
        // anything.
        if (cancel && !slot.Reporting) StopRun(slot, StopReason::Cancel, "cancelled");
    }
}

// Runs before TakeRows in a round, so that a row handed back to be run again is in the queue when
// rows are taken.
void Server::TakeOverStale() {
    for (const StaleRow& stale : queue_->StaleRows(me_, watch_, settings_.StaleMs)) {
        const std::optional<RunState> state = queue_->TakeOver(stale, settings_.MaxAttempts());
        // No state means that the row was not taken over here, so there is nothing to tell.
        if (!state) continue;
        Say("run " + std::to_string(stale.Row.Number) + " taken over: " + stale.Reason + "; it is " + StateName(*state) +
            (*state == RunState::Interrupted ? " and is run again" : ""));
        pollNow_ = true;
    }
}

void Server::TakeRows() {
    const size_t workers = static_cast<size_t>(settings_.Workers);
    // Also guards the subtraction below: when a SIGHUP lowers Workers to 2 while 4 slots are busy,
    // 2 - 4 would wrap round to a huge size_t.
    if (slots_.size() >= workers) return;
    for (const QueueRow& row : queue_->Take(me_, workers - slots_.size())) StartRun(row);
}

int Server::Run() {
    // Before ReadSettings and the first take, which both use it.
    me_ = {os::ComputerName(), os::ProcessID(), os::ProcessSpace()};
    // The signals come through a descriptor the loop waits on; blocked before any thread
    // starts (a driver's, the HTTP interface's), so that every thread leaves them to it.
    sigset_t mask;
    sigemptyset(&mask);
    // The children inherit this mask over fork, which is why ChildProcess clears it before the
    // program starts.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&mask, sig);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &mask, &previous);
    try {
        ReadSettings(true);
        OpenQueue();
    } catch (const std::exception& e) {
        Say(std::string("not started: ") + e.what());
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return kServeNotStarted;
    }
    // Must not block: HandleSignals reads until nothing is left.
    signals_ = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // mkdtemp replaces the XXXXXX in place, so folder holds the real name afterwards and is used
    // again for the removal at the end.
    std::string folder = os::TempFolder() + "orvane-serve-XXXXXX";
    if (signals_ < 0 || wake_ < 0 || !::mkdtemp(folder.data())) {
        Say("not started: no signal descriptor or working folder");
        return kServeNotStarted;
    }
    workFolder_ = folder + "/";
    int status = kServeStopped;
    try {
        if (!settings_.Http.empty()) {
            StatusServerOptions h;
            h.Address = ParseHttpAddress(settings_.Http);
            h.LogFolder = inst_.LogFolder;
            h.CodePage = text::ProcessCodePage();
            h.Recent = settings_.Recent;
            // Called from the HTTP interface's threads, so each hands out a copy made under the
            // lock; a SIGHUP may be replacing the values at that moment.
            h.Server = [this] {
                std::lock_guard lock(sharedMutex_);
                return page_;
            };
            h.Token = [this] {
                std::lock_guard lock(sharedMutex_);
                return token_;
            };
            h.Check = o_.Check;
            h.Changed = [this] {
                const uint64_t one = 1;
                if (::write(wake_, &one, sizeof one) < 0) {
                    // The next poll finds the row all the same.
                }
            };
            http_ = std::make_unique<StatusServer>(h);
            Say("status page on " + http_->Url() + (token_.empty() ? " (submit and cancel over HTTP off: no token file)"
                                                                    : " (submit and cancel with the token of " +
                                                                          settings_.TokenFile + ")"));
        }
        Say("serving the queue of " + queue_->Label() + " on " + me_.Host + " as process " +
            std::to_string(me_.Process) + ": " + DescribeSettings(settings_));
        for (;;) {
            // Signals come first, then ended children, so that their slots are free when rows are
            // taken further down.
            HandleSignals();
            Reap();
            bool failed = false;
            try {
                if (!queue_) OpenQueue();
                Heartbeats();
                if (!stopping_ && (pollNow_ || MsSince(lastPoll_) >= settings_.PollMs)) {
                    pollNow_ = false;
                    lastPoll_ = Clock::now();
                    TakeOverStale();
                    TakeRows();
                }
            } catch (const std::exception& e) {
                // A database that does not answer for a moment: the connection is made anew.
                Say(std::string("the queue cannot be reached: ") + e.what());
                // Nothing is given up: the children run on, and the next round opens a new
                // connection.
                queue_.reset();
                failed = true;
            }
            // Outside the try above, so that stops and kills go on while the database does not
            // answer.
            for (auto& slot : slots_) {
                if (stopping_ && Clock::now() >= graceEnd_ && !slot->Reporting)
                    StopRun(*slot, StopReason::Shutdown, "the server stops");
                // Asked once with SIGTERM, a run has StopWaitMs to end. Killed keeps the signal
                // and its log line from being repeated each round until Reap sees the end.
                if (slot->Stop != StopReason::None && !slot->Killed &&
                    MsSince(slot->StopAskedAt) >= settings_.StopWaitMs) {
                    slot->Killed = true;
                    slot->Child->Send(SIGKILL);
                    Say("run " + std::to_string(slot->Row.Number) + " did not stop within " +
                        Duration(settings_.StopWaitMs) + ": killed");
                }
            }
            // The slots must be empty too, so a stopping server stays until its last outcome has
            // gone through Finish.
            if (stopping_ && slots_.empty()) break;
            const int64_t heartbeatDue = settings_.HeartbeatMs - MsSince(lastHeartbeat_);
            // The nearer of the two dates counts: with a poll due in 1000 ms and a heartbeat in
            // 300, it sleeps 300.
            int64_t next = stopping_ ? heartbeatDue : std::min(settings_.PollMs - MsSince(lastPoll_), heartbeatDue);
            // Keeps a database that is down from being tried in a tight loop.
            if (failed) next = std::max<int64_t>(next, 1000);
            // Nothing wakes poll when the grace time or the stop wait runs out, so a stopping
            // server looks at least every 200 ms.
            if (stopping_) next = std::min<int64_t>(next, 200);
            // A stopping server takes no rows: only its runs and heartbeats wake it.
            Wait(pollNow_ && !failed && !stopping_ ? 1 : next);
        }
    } catch (const std::exception& e) {
        Say(std::string("stopped: ") + e.what());
        status = kServeNotStarted;
    }
    // Goes first, because its callbacks use wake_ and the shared facts, which must still be there
    // while its threads run.
    http_.reset();
    // After an exception children may be left; destroying the slots kills and reaps them before
    // the folder they write to is removed.
    slots_.clear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ::close(signals_);
    ::close(wake_);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (status == kServeStopped) Say("stopped");
    return status;
}

}  // namespace

// Blocks until the server has stopped and gives the status for the caller to exit with; options
// and log are used throughout.
int Serve(const ServeOptions& options, std::ostream& log) {
    Server server(options, log);
    return server.Run();
}

}  // namespace server
