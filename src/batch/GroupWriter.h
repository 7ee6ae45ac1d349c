#pragma once
// The records of a batch committed in groups on one connection (BaseBatchSD.h, "Group
// commit"): one transaction for the records of a group, proven once at its start, each
// record's work in a savepoint of its own, the rows the records leave for the group written
// many per statement at its end, and what the log and the counts say of each record once the
// group has ended, as a transaction per record would have said it. TdmBatch keeps one on its
// connection; a batch that writes with several connections at once keeps one on each.
//
// Also what every write transaction of the framework shares: waiting for other writers,
// and what a failed try means.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/RowInsert.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"

// An error after which a run must not go on: it lost its run lock, or its connection to
// the database. The record loop's traps let it pass; the run records it and raises it.
ORV_EXCEPTION_CLASS(ERunStopped, Exception);

// Waiting for other writers of the database: pauses that grow from 50 ms to 2 s, for at
// most the lock wait in all.
class TWriterWait {
public:
    explicit TWriterWait(int64_t limitMs) : limitMs_(limitMs), start_(std::chrono::steady_clock::now()) {}
    // Pauses before the next try; false when the wait is used up.
    bool Again();
    // Again, after the try of who's work that met other writers with e; the first time, log
    // gets the line that says who waits for them and for how long at most.
    bool Again(const std::string& who, const std::exception& e, const std::function<void(const std::string&)>& log);
    // The line that says who went on after waiting; "" when it did not wait.
    std::string WentOn(const std::string& who) const;
    int64_t WaitedMs() const;
    int64_t LimitMs() const noexcept { return limitMs_; }
    int Tries() const noexcept { return tries_; }

private:
    int64_t limitMs_;
    std::chrono::steady_clock::time_point start_;
    int64_t pauseMs_ = 50;
    int tries_ = 0;
};

// What a failed try of a transaction means: go on waiting for other writers, give up the
// work, or stop the run; and how the log says so.
bool IsBusy(const std::exception& e);
bool IsConnectionLost(const std::exception& e);
std::string WaitSeconds(int64_t ms);  // "1.5 s"
std::string LockWaitOver(const TWriterWait& wait, const std::exception& e);
std::string ConnectionLost(const std::string& where, const std::exception& e);
// Rolls db back where a transaction is open; an error of it is dropped, since the error that
// led here is the one to report, and the connection ends the transaction when it closes.
void RollbackQuietly(TDatabase& db);

class TGroupWriter {
public:
    // What the writer needs of its batch.
    struct Hooks {
        std::function<void(const std::string&)> log;     // a line of the run log, in order
        std::function<void(const std::string&)> status;  // a result message (SetStatus)
        std::function<void()> prove;                     // the run lock's proof in the open transaction
        std::function<void(bool committed)> count;       // a record committed (true) or rolled back
    };
    // Groups of size on db, whose tables are written after tablePrefix (the run's "$$").
    TGroupWriter(TDatabase& db, db::CommitGroupSize size, std::string tablePrefix, Hooks hooks);
    ~TGroupWriter();
    TGroupWriter(const TGroupWriter&) = delete;
    TGroupWriter& operator=(const TGroupWriter&) = delete;

    bool Open() const noexcept { return open_; }
    // A line of the run log while a group is open, kept in its place among the group's
    // records; false when none is open (the caller writes it).
    bool Keep(const std::string& line);

    // The work of one record in a savepoint of the open group, the group opened and proven
    // first: ended well (released; counted and logged at the group's end, as countCommit
    // says once the work ended), with an error (undone, counted, logged with name's text),
    // or rollbackRequested (undone, not counted; the flag is reset); the group committed
    // when full or old enough. Busy: the work met other writers and is undone, the records
    // before it committed: the caller runs it as a transaction of its own. A lost run lock
    // or connection raises ERunStopped, the group's records counted and named as rolled
    // back; an error in starting the group is raised ("the transaction did not start: ...").
    enum class Outcome { Done, Busy };
    Outcome Record(const std::function<std::string()>& name, const std::function<void()>& work, bool& rollbackRequested,
                   const bool& countCommit);
    // The row of the record whose work runs now, left for the group's end; without one (no
    // group, or outside a record's work) written at once, errors raising, and logLine
    // logged after it ("" for none).
    void InsertRow(TRowInsert& insert, std::vector<TParam> values, std::string logLine);
    // Commits the open group: its rows written, its records counted and logged. A commit
    // that fails rolls every record of the group back (counted and named); a lost
    // connection raises ERunStopped.
    void Commit();

private:
    struct Pending {
        std::string name;          // as the log names it
        bool countCommit = false;  // CountCommit once its work ended
        std::string error;         // set when a row it left for the group could not be written
        std::vector<std::string> rowLines;  // the log lines of its rows, once written
    };
    // The run log's lines written while the group is open, in their order; record >= 0
    // marks where that record's work ended: its rows' lines and its "Commit !!" go there.
    struct Line {
        std::string text;
        int32_t record = -1;
    };
    struct Row {
        TRowInsert* insert = nullptr;
        int32_t record = 0;
        std::vector<TParam> values;
        std::string logLine;
    };

    // Starts the group's transaction and proves the run lock in it, waiting for other
    // writers for up to the lock wait (told in the log as for a record); false when the
    // wait ran out, the record then counted and named as a record that failed.
    bool OpenGroup(const std::function<std::string()>& name);
    // The rows the group's records left, written in the open transaction: many per
    // statement, a statement that fails undone and its rows tried again one by one, a row
    // that still fails marked as its record's error. A lost connection or a busy database
    // raises.
    void WriteRows();
    void Undo(int32_t record);
    // The group's lines into the log, each finished record counted as committed or, with
    // failure (or its own error), as rolled back; the group is closed.
    void Emit(const std::string& failure);

    TDatabase& db_;
    db::CommitGroupSize size_;
    std::string prefix_;
    Hooks hooks_;
    bool open_ = false;
    std::chrono::steady_clock::time_point started_{};
    std::vector<Pending> records_;
    std::vector<Line> lines_;
    std::vector<Row> rows_;
    int32_t worked_ = 0;     // records whose work ran in the group, those that failed too
    int32_t current_ = -1;   // the record whose work runs now
    bool ownWork_ = false;   // a record ran statements of its own (not only rows left for the group)
};
