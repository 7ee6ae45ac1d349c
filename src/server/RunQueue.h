#pragma once
// The queue of runs in the main database of an installation (the table BATCH_QUEUE of the
// schema files): what "batchsvr submit" adds, "batchsvr queue" lists, "batchsvr cancel"
// cancels, and what the servers of "batchsvr serve" take, keep alive and finish.
//
// Each row is taken by exactly one server: on the embedded database every writer of the
// main database takes its turn (a write transaction starts with the file's write lock); on
// PostgreSQL a take reads the rows it may take with FOR UPDATE SKIP LOCKED, so that a row
// another server is taking is passed over, and holds a transaction lock per batch and
// company database while it looks whether one of that pair is running, so that two servers
// never start two runs of one batch on one company database.
//
// A take gives the row a token of its own; every later write of that server to the row
// names it, so that a server that was taken for dead learns at its next write that the row
// is no longer its own and changes nothing. Whether another server's row is stale is judged
// by the observer alone, from what it sees on its own monotonic clock (RowWatch): its
// heartbeat has not changed for the stale time, or its server's process is gone (a process
// of the observer's own PID namespace). The take-over itself writes only when the row is
// still as it was seen.
//
// Texts are UTF-8 here; in the database they are in the code page the connection's texts
// arrive in (the installation's DBCodePage, or the client encoding of a server).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDatabase;

namespace server {

inline constexpr const char* kQueueTable = "BATCH_QUEUE";

enum class RunState { Waiting, Running, Done, Failed, Cancelled, Interrupted };
// "waiting", "running", ... as the table keeps them.
const char* StateName(RunState state);
// The state of that name (case ignored); nullopt for another text.
std::optional<RunState> StateOfName(const std::string& name);
// done, failed and cancelled: the row will not run again.
bool Ended(RunState state);

// What a run is asked with: the values of "batchsvr run".
struct RunRequest {
    std::string Batch;
    std::string Queue;
    std::string Company;
    std::string User;
    std::string Database;
    std::string LogName;
    std::vector<std::string> Conditions;  // "N=VALUE", as -k takes them
    std::string ConditionCount;           // "" as the batch publishes
    bool NoLog = false;
    std::string Tail;
    std::string RequestedBy;
    int64_t NotBefore = 0;                // ms since 1970 UTC; 0: at once
};

// One row of the queue.
struct QueueRow {
    int64_t Number = 0;
    RunRequest Request;
    int64_t RequestedAt = 0;
    RunState State = RunState::Waiting;
    int Attempts = 0;
    bool CancelRequested = false;
    std::string Host;
    int64_t ServerProcess = 0;
    std::string ServerSpace;
    std::string Token;
    int64_t Heartbeat = 0;
    int64_t RunProcess = 0;
    int64_t StartedAt = 0;
    int64_t EndedAt = 0;
    std::optional<int> ExitStatus;
    std::optional<std::string> ResultCode;
    std::optional<std::string> ResultMessage;
    std::optional<int64_t> Commits;
    std::optional<int64_t> RollBacks;
    std::string RunLog;
    std::string Report;
    std::string Note;
};

// Which rows a list shows: any of the states (all when empty), of a company and a batch
// (all when empty), the newest first, at most Limit (0: all).
struct QueueFilter {
    std::vector<RunState> States;
    std::string Company;
    std::string Batch;
    size_t Limit = 0;
};

// The server that takes rows, as it names itself in them.
struct ServerIdentity {
    std::string Host;
    int64_t Process = 0;
    std::string Space;  // os::ProcessSpace()
};

// How a run ended, as its server writes it into its row.
struct RunOutcome {
    RunState State = RunState::Done;
    std::optional<int> ExitStatus;
    std::optional<std::string> ResultCode;
    std::optional<std::string> ResultMessage;
    std::optional<int64_t> Commits;
    std::optional<int64_t> RollBacks;
    int64_t RunProcess = 0;
    std::string RunLog;
    std::string Report;
    std::string Note;
};

// What cancel did.
enum class CancelResult {
    Cancelled,      // the row was waiting (or interrupted): it will not run
    StopRequested,  // the row is running: its server is asked to stop it between two items
    AlreadyEnded,   // done, failed or cancelled already
    NoSuchRow,
};

// What an observer saw of another server's running rows, from one look to the next.
struct RowWatch {
    struct Seen {
        std::string Token;
        int64_t Heartbeat = 0;
        std::chrono::steady_clock::time_point Since;
    };
    std::map<int64_t, Seen> Rows;
};

// A running row that another server may take over, and why.
struct StaleRow {
    QueueRow Row;
    std::string Reason;
};

// "12 s", "1 min 5 s", for people.
std::string Duration(int64_t ms);
// A time in milliseconds since 1970 as local "YYYY-MM-DD HH:MM:SS" ("" for 0).
std::string LocalTime(int64_t ms);

class RunQueue {
public:
    // The main database of the installation, through the server profile's alias, login
    // and password; the table must be there. Raises Exception saying what to do otherwise
    // (the profile, the database, "batchsvr init --add-missing" for a missing table).
    static std::unique_ptr<RunQueue> Open(const std::string& connectionName);
    ~RunQueue();
    RunQueue(const RunQueue&) = delete;
    RunQueue& operator=(const RunQueue&) = delete;

    // "the main database ORVANE", for messages.
    const std::string& Label() const noexcept { return label_; }
    bool OnPostgreSQL() const noexcept { return postgres_; }

    // Adds a row (state waiting) and answers its number.
    int64_t Submit(const RunRequest& request);
    std::optional<QueueRow> Find(int64_t number);
    std::vector<QueueRow> List(const QueueFilter& filter);
    CancelResult Cancel(int64_t number);

    // Takes up to count rows that may run now (waiting or interrupted, not before their
    // time, none of a batch and company database that runs already, one per such pair),
    // in the order they were asked for: they are running, with a new token each, and
    // belong to me.
    std::vector<QueueRow> Take(const ServerIdentity& me, size_t count);
    // Renews the heartbeat of my row; false when the row is no longer mine (another
    // server took it over). cancelRequested receives whether someone cancelled it.
    bool Heartbeat(int64_t number, const std::string& token, int64_t heartbeat, bool& cancelRequested);
    // Writes how my row's run ended; false when the row is no longer mine.
    bool Finish(int64_t number, const std::string& token, const RunOutcome& outcome);
    // Notes the process of my row's run; false when the row is no longer mine.
    bool SetRunProcess(int64_t number, const std::string& token, int64_t process);

    // The running rows of other servers that are gone or stale now, by what watch saw
    // (updated here): gone when their server's process is gone in this PID namespace,
    // stale when their heartbeat has not changed for staleMs.
    std::vector<StaleRow> StaleRows(const ServerIdentity& me, RowWatch& watch, int64_t staleMs);
    // Takes a stale row out of its server's hands, if it is still as it was seen: it is
    // interrupted (to run again) while it was taken fewer than maxAttempts times, failed
    // after that, cancelled when a cancel was asked for. Answers the state it was given,
    // or nullopt when the row changed meanwhile.
    std::optional<RunState> TakeOver(const StaleRow& stale, int maxAttempts);

private:
    RunQueue() = default;
    std::unique_ptr<TDatabase> db_;
    std::string label_;
    bool postgres_ = false;
    int textCodePage_ = 0;
};

}  // namespace server
