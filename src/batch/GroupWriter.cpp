// Records committed in groups on one connection; waiting for other writers.
#include "batch/GroupWriter.h"

#include <algorithm>
#include <thread>

#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

// ---------------------------------------------------------------------------------
// Waiting for other writers

bool TWriterWait::Again() {
    // The wait is measured from start_ over the whole of this object's life, so a later call has
    // less of the limit left. With a limit of 0 the answer is false at once, without a pause.
    const int64_t waited = WaitedMs();
    if (waited >= limitMs_) return false;
    // The pause is cut to what is left of the limit, so the caller gets one more try close to its
    // end: with 300 ms left and a pause of 2000, it sleeps 300.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pauseMs_, limitMs_ - waited)));
    // Doubles up to a cap of two seconds: a pause of 800 is followed by 1600, then 2000 and 2000
    // again.
    pauseMs_ = std::min<int64_t>(pauseMs_ * 2, 2000);
    ++tries_;
    return true;
}

bool TWriterWait::Again(const std::string& who, const std::exception& e,
                        const std::function<void(const std::string&)>& log) {
    // tries_ grows with each pause, so a wait of many pauses is announced once, before the first.
    if (tries_ == 0)
        log(who + ": other writers hold the database (" + text::Trim(e.what()) + "); waiting up to " +
            WaitSeconds(limitMs_));
    return Again();
}

std::string TWriterWait::WentOn(const std::string& who) const {
    return tries_ == 0 ? std::string() : who + ": went on after " + WaitSeconds(WaitedMs()) + " of waiting";
}

// The steady clock keeps a change of the system time from stretching or cutting the wait.
int64_t TWriterWait::WaitedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

bool IsBusy(const std::exception& e) { return DBFaultOf(e) == TDBFault::Busy; }
bool IsConnectionLost(const std::exception& e) { return DBFaultOf(e) == TDBFault::ConnectionLost; }

// The integer division comes first and cuts to tenths without rounding up: 1299 ms gives 12, then
// 1.2; anything below 100 ms gives 0.
std::string WaitSeconds(int64_t ms) { return text::FloatToStr(static_cast<double>(ms / 100) / 10.0) + " s"; }

std::string LockWaitOver(const TWriterWait& wait, const std::exception& e) {
    return "other writers held the database for longer than the lock wait of " + WaitSeconds(wait.LimitMs()) +
           " (LOCK WAIT of the database alias): " + e.what();
}

std::string ConnectionLost(const std::string& where, const std::exception& e) {
    return "The connection to the database was lost " + where + ": " + text::Trim(e.what()) + " !!";
}

// Called from handlers that still need their own exception, so nothing may escape from here and
// take its place.
void RollbackQuietly(TDatabase& db) {
    try {
        if (db.InTransaction()) db.Rollback();
    } catch (...) {
        // See the declaration: the error that led here is the one to report.
    }
}

// ---------------------------------------------------------------------------------
// Groups

namespace {
// The savepoints of a record's work, of a statement of many rows and of one row.
constexpr const char* kRecordSavepoint = "ORV_RECORD";
constexpr const char* kRowsSavepoint = "ORV_ROWS";
constexpr const char* kRowSavepoint = "ORV_ROW";
}  // namespace

TGroupWriter::TGroupWriter(TDatabase& db, db::CommitGroupSize size, std::string tablePrefix, Hooks hooks)
    : db_(db), size_(size), prefix_(std::move(tablePrefix)), hooks_(std::move(hooks)) {}

// Does not call Commit() itself: the rows and log lines of a group still open are written out only
// if the owner commits before the writer goes.
TGroupWriter::~TGroupWriter() = default;

// Puts a line in its place among the group's records; the record number -1 marks it as belonging
// to none. False means no group is open and the line was not taken.
bool TGroupWriter::Keep(const std::string& line) {
    if (!open_) return false;
    lines_.push_back({line, -1});
    return true;
}

// Begins a transaction, proves the run lock in it and resets the group's state. False means the
// record was given up and already counted as failed; a lost connection or a stopped run leaves as
// ERunStopped.
bool TGroupWriter::OpenGroup(const std::function<std::string()>& name) {
    // One wait serves both the start and the proof, so retries of the two together share a single
    // limit.
    TWriterWait wait(db_.LockWaitMs());
    auto waitForWriters = [&](const std::exception& e) { return wait.Again(name(), e, hooks_.log); };
    // The record could not begin: counted, logged and named in the results, as a record
    // that failed, so that the run ends as a partial failure.
    auto gaveUp = [&](const std::string& error, bool busy) {
        hooks_.count(false);
        hooks_.log(name() + ": " + error);
        hooks_.log("RollBack !!");
        if (busy) hooks_.status(name() + ": " + error);
        return false;
    };
    for (;;) {
        try {
            db_.StartTransaction();
        } catch (Exception& e) {
            if (IsBusy(e) && waitForWriters(e)) continue;
            if (IsConnectionLost(e)) throw ERunStopped(ConnectionLost("at " + name(), e));
            if (IsBusy(e)) return gaveUp("the transaction did not start: " + LockWaitOver(wait, e), true);
            // The exception is caught by reference, so the plain throw passes on the same object,
            // with its type kept and the longer message in it.
            e.SetMessage("the transaction did not start: " + e.Message());
            throw;
        }
        try {
            // Once for the whole group: the proof's read keeps every other run from taking
            // the lock over until the group's transaction ends.
            hooks_.prove();
        } catch (const ERunStopped&) {
            // This handler has to stand before the general one, which would turn a stopped run
            // into one failed record.
            RollbackQuietly(db_);
            throw;
        } catch (const std::exception& e) {
            RollbackQuietly(db_);
            // The rollback above comes before the pause, so no transaction stays open while
            // waiting and the next pass can start a new one.
            if (IsBusy(e) && waitForWriters(e)) continue;
            if (IsConnectionLost(e)) throw ERunStopped(ConnectionLost("at " + name(), e));
            return gaveUp(IsBusy(e) ? LockWaitOver(wait, e) : std::string(e.what()), IsBusy(e));
        }
        records_.clear();
        lines_.clear();
        rows_.clear();
        worked_ = 0;
        current_ = -1;
        ownWork_ = false;
        open_ = true;
        started_ = std::chrono::steady_clock::now();
        // Keep refuses lines while no group is open, so this has to follow open_ = true.
        if (wait.Tries() > 0) Keep(wait.WentOn(name()));
        return true;
    }
}

// Runs work inside a savepoint of the group's transaction, so a failed record can go back without
// the others. Busy means the record was undone and neither counted nor logged, and is left to the
// caller to run again; Done covers success, a requested rollback and a reported failure.
TGroupWriter::Outcome TGroupWriter::Record(const std::function<std::string()>& name,
                                           const std::function<void()>& work, bool& rollbackRequested,
                                           const bool& countCommit) {
    if (!open_ && !OpenGroup(name)) return Outcome::Done;
    // The index is the size before the push: with two records in the group, the new one gets 2.
    // InsertRow ties rows to it through current_.
    const auto record = static_cast<int32_t>(records_.size());
    records_.push_back({name(), false, {}, {}});
    // Counts records that are taken out again too, so a group of failing records still reaches its
    // size limit, which records_.size() would not show.
    ++worked_;
    current_ = record;
    try {
        db_.Savepoint(kRecordSavepoint);
        work();
        current_ = -1;
        if (rollbackRequested) {
            rollbackRequested = false;
            // The record is removed after Undo, not before: if Undo throws, the handler below
            // still needs its name and removes it itself.
            Undo(record);
            records_.pop_back();
        } else {
            // Notes work that went to the database directly instead of through queued rows; Commit
            // cannot repeat such work. It has to be asked before the savepoint is released.
            if (db_.SavepointUsed(kRecordSavepoint)) ownWork_ = true;
            db_.ReleaseSavepoint(kRecordSavepoint);
            records_[static_cast<size_t>(record)].countCommit = countCommit;
            // An empty text with a record number holds the record's place in the log; Emit fills
            // in its result once the commit is decided.
            lines_.push_back({{}, record});
        }
    } catch (const std::exception& e) {
        current_ = -1;
        // Copied, since the record is removed below while the messages still need its name.
        const std::string recordName = records_[static_cast<size_t>(record)].name;
        const bool stopped = dynamic_cast<const ERunStopped*>(&e) != nullptr;
        std::string undoError;
        if (!stopped && !IsConnectionLost(e)) {
            try {
                Undo(record);
            } catch (const std::exception& undo) {
                // The savepoint went with the transaction: nothing of the group is left.
                undoError = undo.what();
            }
        }
        records_.pop_back();
        // In these cases the whole transaction is given up, so Emit reports the earlier records as
        // failed as well. The failing record has no entry in lines_, hence its own count and lines
        // here, kept before Emit closes the group.
        if (stopped || IsConnectionLost(e) || !undoError.empty()) {
            RollbackQuietly(db_);
            if (!stopped) {
                hooks_.count(false);
                Keep(recordName + ": " + e.what());
                Keep("RollBack !!");
            }
            const std::string why = stopped ? text::Trim(e.what()) : !undoError.empty() ? undoError : e.what();
            Emit("the transaction of its group was lost with a later record: " + why);
            if (stopped) throw;
            if (IsConnectionLost(e)) throw ERunStopped(ConnectionLost("at " + recordName, e));
            return Outcome::Done;
        }
        if (IsBusy(e)) {
            // Other writers hold what this record needs: the records before it keep their
            // work, and this one waits for the others as a transaction of its own.
            Commit();
            return Outcome::Busy;
        }
        hooks_.count(false);
        // Nothing else tells which record went back and why.
        Keep(recordName + ": " + e.what());
        Keep("RollBack !!");
    }
    // worked_ is at least 1 here, so a size of 0 or 1 commits after each record. The time is
    // looked at between records, so a long one can overrun it; an Ms of 0 turns that limit off.
    if (worked_ >= size_.Records ||
        (size_.Ms > 0 && std::chrono::steady_clock::now() - started_ >= std::chrono::milliseconds(size_.Ms)))
        Commit();
    return Outcome::Done;
}

// Rolling back to a savepoint leaves it in place, hence the release. The record's queued rows have
// not reached the database yet and must be dropped by hand; being the newest, they sit at the end
// of rows_.
void TGroupWriter::Undo(int32_t record) {
    db_.RollbackToSavepoint(kRecordSavepoint);
    db_.ReleaseSavepoint(kRecordSavepoint);
    while (!rows_.empty() && rows_.back().record == record) rows_.pop_back();
}

// Inside a record the row is just queued: work cannot read it back, and a refusal by the database
// shows up at Commit, not here. Outside one it is written and logged at once.
void TGroupWriter::InsertRow(TRowInsert& insert, std::vector<TParam> values, std::string logLine) {
    if (open_ && current_ >= 0) {
        // The address of insert is kept, so it must outlive the group.
        rows_.push_back({&insert, current_, std::move(values), std::move(logLine)});
        return;
    }
    insert.Write(prefix_, {&values}, 0, 1);
    if (!logLine.empty()) hooks_.log(logLine);
}

void TGroupWriter::WriteRows() {
    // Commit may call this again after a rollback, so results of the earlier attempt must go
    // first.
    for (Pending& r : records_) {
        r.error.clear();
        r.rowLines.clear();
    }
    if (rows_.empty()) return;
    // Where a failed statement may keep part of its rows, a savepoint undoes them.
    const bool wholeStatements = db_.StatementsFailWhole();
    // These faults concern the whole transaction, not one row, so they are left to Commit.
    auto stops = [](const std::exception& e) { return IsBusy(e) || IsConnectionLost(e); };
    std::vector<const std::vector<TParam>*> values;
    values.reserve(rows_.size());
    for (const Row& row : rows_) values.push_back(&row.values);
    auto written = [&](const Row& row) {
        if (!row.logLine.empty()) records_[static_cast<size_t>(row.record)].rowLines.push_back(row.logLine);
    };
    for (size_t at = 0; at < rows_.size();) {
        TRowInsert& insert = *rows_[at].insert;
        // Only neighbouring rows of the same insert share a statement, which keeps the order of
        // writing: rows for A, A, B, A become three statements at least.
        size_t same = at;
        while (same < rows_.size() && rows_[same].insert == &insert) ++same;
        const size_t count = TRowInsert::StatementRows(same - at);
        try {
            if (!wholeStatements) db_.Savepoint(kRowsSavepoint);
            insert.Write(prefix_, values, at, count);
            if (!wholeStatements) db_.ReleaseSavepoint(kRowsSavepoint);
            for (size_t r = at; r < at + count; ++r) written(rows_[r]);
        } catch (const std::exception& e) {
            if (stops(e)) throw;
            if (!wholeStatements) {
                db_.RollbackToSavepoint(kRowsSavepoint);
                db_.ReleaseSavepoint(kRowsSavepoint);
            }
            // One by one, each in a savepoint: exactly the rows the database refuses end
            // their records.
            for (size_t r = at; r < at + count; ++r) {
                try {
                    db_.Savepoint(kRowSavepoint);
                    insert.Write(prefix_, values, r, 1);
                    db_.ReleaseSavepoint(kRowSavepoint);
                    written(rows_[r]);
                } catch (const std::exception& one) {
                    if (stops(one)) throw;
                    db_.RollbackToSavepoint(kRowSavepoint);
                    db_.ReleaseSavepoint(kRowSavepoint);
                    // Marks the record as failed for Emit, while the loop goes on with the next
                    // row. If several rows of a record are refused, the last error is the one
                    // reported.
                    records_[static_cast<size_t>(rows_[r].record)].error = one.what();
                }
            }
        }
        // Rows of the same insert beyond count start the next statement: of five rows with a count
        // of 4, the fifth is taken next.
        at += count;
    }
}

// Writes the queued rows, commits and has Emit report the outcome; without an open group it does
// nothing. Failures are reported through the hooks, and just a stopped run or a lost connection is
// thrown on.
void TGroupWriter::Commit() {
    if (!open_) return;
    const std::string first = records_.empty() ? std::string("the group") : records_.front().name;
    TWriterWait wait(db_.LockWaitMs());
    bool inTransaction = true;
    for (;;) {
        const char* step = "";
        try {
            // The first pass uses the transaction OpenGroup began. A retry follows a rollback, so
            // it needs a new one, and the lock has to be proved again in it.
            if (!inTransaction) {
                db_.StartTransaction();
                inTransaction = true;
                hooks_.prove();
            }
            WriteRows();
            step = "Commit failed: ";
            db_.Commit();
            break;
        } catch (const ERunStopped& e) {
            RollbackQuietly(db_);
            Emit(text::Trim(e.what()));
            throw;
        } catch (const std::exception& e) {
            RollbackQuietly(db_);
            inTransaction = false;
            // Rows are all that the group wrote: once other writers let go, a transaction of
            // its own writes them again.
            if (IsBusy(e) && !ownWork_ && wait.Again(first, e, [this](const std::string& line) { Keep(line); }))
                continue;
            const std::string error = IsBusy(e) ? LockWaitOver(wait, e) : std::string(e.what());
            // Taken before Emit, which empties records_.
            const std::string last = records_.empty() ? first : records_.back().name;
            Emit(step + error);
            if (IsConnectionLost(e)) throw ERunStopped(ConnectionLost("at " + last, e));
            if (IsBusy(e)) hooks_.status(first + (last != first ? " to " + last : std::string()) + ": " + error);
            return;
        }
    }
    if (wait.Tries() > 0) Keep(wait.WentOn(first));
    Emit({});
}

void TGroupWriter::Emit(const std::string& failure) {
    // Closed first: the lines go to the log from here on.
    open_ = false;
    // Moved to locals before the hooks run, so the writer is already empty and closed if one of
    // them throws or calls back into it.
    std::vector<Pending> records = std::move(records_);
    std::vector<Line> lines = std::move(lines_);
    records_.clear();
    lines_.clear();
    rows_.clear();
    for (const Line& line : lines) {
        if (line.record < 0) {
            hooks_.log(line.text);
            continue;
        }
        const Pending& r = records[static_cast<size_t>(line.record)];
        // A record's own error goes before the group's: after a good commit, a record with a
        // refused row is still reported as failed while its neighbours count as committed.
        const std::string& error = !r.error.empty() ? r.error : failure;
        if (error.empty()) {
            for (const std::string& l : r.rowLines) hooks_.log(l);
            // Read after the work: a hook may decide while it runs whether its commit counts.
            if (r.countCommit) {
                hooks_.count(true);
                hooks_.log("Commit !!");
            }
        } else {
            hooks_.count(false);
            hooks_.log(r.name + ": " + error);
            hooks_.log("RollBack !!");
        }
    }
}
