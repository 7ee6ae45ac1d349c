#pragma once
// TdmBatch: the data module every batch job derives from. It owns the connection to the
// company database and the framework's queries, keeps the values of a run (its identity,
// counters, result texts and settings) in one value, RunState, that every run replaces
// whole (RunState.h), and drives the run through its virtual hooks. A batch overrides the
// hooks it needs and calls the inherited hook first; it reads and sets the run's values
// as RunState.CompanyID, RunState.SkipFields and so on.
//
// How a batch registers itself: the module's main block stores the batch's virtual
// constructor into the module-wide dmBatchClass (declared in moduleapi/DLLBaseSvrCtrller.h):
//
//     dmBatchClass = BatchClassOf<TdmDHQB01>();
//
// Components a subclass adds are created with the data module as owner and a name
// (SetName), after the framework's own; ResolveQuery("All") reaches every owned TQuery.
//
// Transactions: the hooks that run "inside the record's transaction" run between
// StartTransaction and Commit/Rollback on dbBatch; an exception there rolls the record
// back. All other hooks run outside any transaction the framework opened.
//
// Errors: each hook's comment says what an exception in it does. Per record, one rolls the
// record back or is logged as a hook error, and the loop goes on with the next record; in
// the set-up it ends the run before anything ran; in BeforeBatch or AfterBatch (and the
// record loop's own steps) it stops the run, after its text went into the result texts
// and the run log. Every record that fails is named in the log (RecordName) with its error.
// Two errors stop a run wherever they happen (ERunStopped): a run lock that is no longer the
// run's, found by the proof every write transaction makes first (ProveRunLock), and a
// connection to the database that is gone; no further record is attempted. A host's request
// to stop (platform/core/RunStop.h) stops it the same way before the next record. A transaction
// that other writers hold up is tried again for the alias's LOCK WAIT (WriteTransaction).
//
// Group commit: a batch that sets RunState.CommitGroups in InitBatch has its records
// committed in groups. The records of a group share one transaction, proven once at its
// start, and each record's work (DoOneBatch) runs in a savepoint of its own: released when
// it ends well, rolled back to when it raises or asks for a rollback, so that a failing
// record undoes only its own work, as with a transaction of its own. A group ends after the
// alias's COMMIT GROUP records or COMMIT GROUP TIME, before AfterBatch, before any other
// write transaction (WriteTransaction, OneTransaction) and whenever the batch calls
// CommitGroup; until then its rows are seen by its own connection only. The counts and the
// log are those of a transaction per record: a record's lines are written to the log when
// its group has ended, each followed by its "Commit !!", and when the commit fails each
// record of the group is rolled back, counted and named. What changes for the hooks:
// BeforeOneBatch, AfterOneBatch and RecordName run inside the open group's transaction (not
// in a savepoint: what they write commits with the group), and a record waits for other
// writers (WriteTransaction) as a transaction of its own after the records before it were
// committed. A batch that does not opt in sees none of it. A record may leave the rows it
// writes for its group's end (InsertRow), where they go to the database many per statement.
//
// The framework's services live in parts of their own, which TdmBatch applies with its
// run's values: the SQL text rules (SqlTextRules.h), the run log page (RunLog.h), the
// back-end services and the bits of BackEndFlags (BackEnds.h), the run lock
// (BatchRunLock.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/BackEnds.h"
#include "batch/GroupWriter.h"
#include "batch/RowInsert.h"
#include "batch/RunLog.h"
#include "batch/RunState.h"
#include "moduleapi/DLLBaseSvrCtrller.h"
#include "moduleapi/ModuleLoader.h"
#include "platform/core/Component.h"
#include "platform/db/DB.h"
#include "platform/os/DynLib.h"
#include "platform/text/StringList.h"
#include "platform/variant/Variant.h"

class TfrmStatus;

// The class reference of batch class T, for dmBatchClass.
template <class T>
TdmBatchClass BatchClassOf() {
    return [](TComponent* owner) -> TdmBatch* { return new T(owner); };
}

// One loaded batch module and the controller its GetSvrController returned. Freeing it
// frees the controller (which releases that module's data module), then unloads the
// library. Errors of the controller's operations reach the caller as its own (see
// TModuleController), so a TBTSvr may go while its error is still being handled.
class TBTSvr {
public:
    TBTSvr() = default;
    explicit TBTSvr(TLoadedModule module)
        : LibHandle(std::move(module.Library)), Controller(module.Controller.release()) {}
    ~TBTSvr();
    TBTSvr(const TBTSvr&) = delete;
    TBTSvr& operator=(const TBTSvr&) = delete;

    os::Library LibHandle;
    TDLLBaseSvrController* Controller = nullptr;  // owned
};

class TdmBatch : public TDataModule {
public:
    explicit TdmBatch(TComponent* owner = nullptr);
    ~TdmBatch() override;  // runs dmBatchDestroy
    const char* ClassName() const noexcept override { return "TdmBatch"; }
    bool InheritsFrom(std::string_view className) const noexcept override;

    // ---- components (owned, in this order) ----
    TDatabase* dbBatch = nullptr;  // "dbnBatch": every query reaches the database through it
    TQuery* qryMain = nullptr;     // the record loop's main query, also the framework's lookups
    TQuery* qryOther = nullptr;    // free for the batch
    TQuery* qryTemp = nullptr;     // free for the batch
    TQuery* qryMsg = nullptr;      // message lookup
    TQuery* qryGetDay = nullptr;   // "Select TODAY=getdate()"

    // ---- fields ----
    // The values of the run (TRunState): replaced whole by every run's SetUpRun.
    TRunState RunState;
    Variant Counter;                     // "CounterS.Class1" or empty
    Variant Validator;                   // "ValidatorS.Class1" or empty
    Variant Auditor;                     // "TransManager.TxnManager", a case auditor, or empty
    TfrmStatus* StatusWindow = nullptr;  // owned; exists only during the run's flow

    // ---- hooks, in declaration order ----

    // First step of either flow; in the record loop after qryMain is open on its first
    // row (also when it has none). Outside any record transaction. An exception stops the
    // run: no record is processed.
    virtual void BeforeBatch();
    // Last step of either flow, while the connection is open; not called when qryMain
    // had no row. Outside any record transaction. An exception stops the run; the records'
    // transactions have ended and keep what they did.
    virtual void AfterBatch();
    // Set-up, after OpenLog: build qryMain's SQL (and choose UseMainQuery). Outside any
    // transaction. An exception ends the run before anything ran.
    virtual void PrepareMainSQL();
    // Per record not skipped, before its transaction: sets CountCommit and AdvanceRecord
    // true and returns true; false skips the record. Outside the record's transaction (with
    // group commit inside the open group's, see above). An exception skips the record, is
    // logged as a hook error, and the loop goes on.
    virtual bool BeforeOneBatch();
    // Per record when BeforeOneBatch returned true: opens the record's transaction around
    // DoOneBatch, commits or rolls back and counts. It owns the transaction. A transaction
    // that does not start is logged as a hook error, and the loop goes on.
    virtual void OneBatch();
    // After OneBatch, once the record's transaction has ended (with group commit, once its
    // savepoint has: inside the group's transaction). Outside the record's transaction. An
    // exception is logged as a hook error (the record keeps its commit), and the loop goes on.
    virtual void AfterOneBatch();
    // The work of one record, with qryMain on it. INSIDE the record's transaction (with
    // group commit, its savepoint in the group's transaction): an exception rolls it back
    // (counted, logged with the record's name and the error) and the loop goes on;
    // RollbackRequested rolls it back (not counted).
    virtual void DoOneBatch();
    // The work of OneTransaction. INSIDE the transaction OneTransaction opened: an
    // exception rolls it back (counted, logged as "Transaction <n>" with the error).
    virtual void DoTransaction();
    // One transaction around DoTransaction, for batches; the framework never calls it.
    // Opens and ends its own transaction; false after an exception (rolled back, counted).
    // A transaction that does not start raises to the caller.
    virtual bool OneTransaction();
    // The flow without main query, between BeforeBatch and AfterBatch. Outside any
    // transaction unless the batch opens one (OneTransaction). An exception stops the run.
    virtual void DoBatch();
    // Set-up, after CheckRunValues: read the batch's conditions; false stops the set-up.
    // Outside any transaction. An exception ends the run before anything ran.
    virtual bool LoadConditions();
    // Puts a SQL text into a query (closed, then prepared), with the audit columns on
    // INSERT/UPDATE. Does not resolve "$$" and does not execute. Runs wherever it is called
    // (inside the record's transaction when called from DoOneBatch); its errors are the
    // caller's, as the hook it is called from treats them.
    virtual bool RunSQL(TQuery* query, const std::string& sql);
    // Binds values[0..] to the query's parameters by position, then opens (SELECT) or
    // executes. False, untouched, when too few values. Runs wherever it is called; its
    // errors are the caller's.
    virtual bool BindParams(TQuery* query, const Variant& values);
    // Loads <name>S.so from WorkDLLPaths; the caller owns the result. False, with server
    // unchanged and the library unloaded again, when no folder holds it, the name is not a
    // plain batch name, or the module gives no controller. Outside any transaction.
    virtual bool LoadBatchServer(const std::string& name, std::unique_ptr<TBTSvr>& server);
    // First step of the set-up: ConditionTail, ConditionHigh, WriteLogFile; BackEndFlags 0.
    // A subclass calls it, then SetBatchID and its BackEndFlags. Outside any transaction.
    // An exception ends the run before anything ran.
    virtual void InitBatch();
    // Set-up: creates the services chosen by BackEndFlags; one that does not start is a
    // result message (its error goes to the alert log), which stops the set-up at
    // CheckRunValues. Outside any transaction. An exception ends the run before anything ran.
    virtual void StartBackEnds();
    // Set-up: creates the auditor named by CaseCode in NXRMC. Outside any transaction. An
    // exception of the table's query ends the run before anything ran.
    virtual void StartCaseAuditor();
    // Set-up: checks the run values and detects the SQL Server version; true when no
    // message has been recorded, else the set-up stops and the flow finds nothing to do.
    // Outside any transaction. An exception ends the run before anything ran.
    virtual bool CheckRunValues();
    // Once the record loop has ended, however it ended (also when an error stops it), before
    // qryMain is closed; not one of the system's hooks. A batch that works on qryMain's rows
    // beside the loop (workers of its own) ends that work here. Outside any transaction;
    // must not raise.
    virtual void RecordLoopEnds() noexcept;
    // Where the record loop stops when a host asks the run to stop (RunStop.h): how the log
    // names the first record not done, for "Stopped on request before ...". The base: the
    // current record. A batch whose workers do records ahead of the loop lets them end what
    // they took first and names the first record they did not do. Outside any transaction;
    // may raise what stopped those workers.
    virtual std::string StopPoint();
    // How the log names the current record of qryMain when it fails: "Record <n>", its
    // position in the main query from 1, with the KeyFields values ("Record 3 (TA001=R3)").
    // A batch that knows a better name gives it here. Outside any transaction; an exception
    // leaves the position alone.
    virtual std::string RecordName();

    // ---- operations ----

    // One whole run on the six run parameters. Errors of the set-up reach the caller;
    // errors of the flow reach it after their text, the summary and the log file are
    // written.
    void Run(const Variant& parameters);
    // Appends "E;-1; " to ResultCode and the trimmed text to ResultMessage when it is not
    // contained there yet; a blank text clears both.
    void SetStatus(const std::string& text);
    void SetBatchID(const std::string& id);
    void WriteLog(const std::string& line);
    std::string GetMessage(const std::string& type, const std::string& code, const std::string& defaultText);
    std::string LookupMessage(const std::string& type, const std::string& code);
    std::string GetToday();           // "YYYYMMDD" of the server, else local
    std::string GetServerDateTime();  // "YYYYMMDDHHNNSSZZZ" of the server, else local
    // Resolves "$$" in the named query ("All": every query) with DataBaseName.
    void ResolveQuery(const std::string& name);
    void ResolveTablePrefix(const std::string& name, const std::string& prefix);
    // The "$$" replacement for a prefix on this DBKind.
    std::string TablePrefix(const std::string& prefix) const;
    // The audit rule with this run's values (the overrides where they are not blank) and
    // the server date-time, which is fetched on every call.
    std::string AddAuditColumns(const std::string& sql);
    std::string GetSysSetting(const std::string& name);
    Variant CallCounter(const std::string& name, const Variant& parameters);
    void OpenLog();
    // False when the file could not be written: the alert log then says why and holds the
    // log's lines instead, and Run names the file and the reason in the results.
    bool SaveLog();
    // "6.5", "7.0" or "8.0" for the text of @@version.
    static std::string DetectSQLVersion(const std::string& versionText);
    // LogFolder + QueueID + LogName + ".htm".
    std::string LogFileName() const;

    // The set-up of Run, up to the flow: the run's values reset and read from the six run
    // parameters, the connection, InitBatch, the back ends, the checks, the conditions,
    // the log opened in memory and the main query built; true when the flow may run.
    // Writes no table and no run log, so that a batch may set a run up to compute
    // without running it. Errors as Run's set-up; the caller holds the run's TRunScope.
    bool SetUpRun(const Variant& parameters);
    // Steps of Run, reachable by batches and tests.
    void ConnectDatabase(const std::string& company);
    std::string ReadUserGroup();
    void RecordLoop(const std::string& skipList, TfrmStatus* window);
    void NoQueryFlow();
    bool SkipRecord(TQuery* query, const std::string& skipList);
    // Takes the run lock of BatchID that the company database DataBaseName keeps, so that
    // one run of a batch works on a company at a time (TakeBatchRunLock in BatchRunLock.h:
    // how it waits, and when it takes a holder's lock over). Held until the end of the run.
    void LockRun();
    // Inside a write transaction of dbBatch: proves that this run still holds its run lock,
    // with a read that keeps every other run from taking it over before the transaction
    // ends. Raises ERunStopped "Run lock lost: ..." naming the run that holds it now when
    // it does not. Nothing without a run lock (a run without company database).
    void ProveRunLock();
    // The same inside the open transaction of another connection of the run's (one of a
    // batch's own writers).
    void ProveRunLock(TDatabase& writer);
    // What a group writer of the run on the connection writer needs (GroupWriter.h): the
    // run log, the results, the run lock's proof on writer and the counts, of this data
    // module (not thread-safe: a writer on another thread collects them itself).
    TGroupWriter::Hooks GroupHooks(TDatabase& writer);
    // One write transaction of dbBatch around work, proven first (ProveRunLock): committed,
    // or rolled back at an error. A transaction that other writers keep from starting or
    // going on (busy) is rolled back and run again, with growing pauses, for up to the
    // alias's LOCK WAIT. what names the work in the log and in errors. A lost run lock or
    // connection raises ERunStopped; a lock wait that ran out an error that says so; any
    // other error is the work's own.
    void WriteTransaction(const std::string& what, const std::function<void()>& work);
    // Group commit: commits the open group of records now (nothing when none is open), for
    // a batch that must see its rows from another connection. Its records are counted and
    // logged as their transactions' ends would be; a commit that fails rolls every record
    // of the group back (counted and named). A lost connection raises ERunStopped.
    void CommitGroup();
    // The row the current record writes into the table of insert, its values in the order
    // of the table's columns. In a group (group commit, more than one record a group) the
    // row waits for the group's end and goes to the database with the rows of the group's
    // other records, many per statement; a row that the database refuses there is tried
    // again alone and ends its record as an error of its work would (rolled back, counted,
    // logged with the error), the others are kept. Otherwise it is written at once and
    // errors raise. logLine goes to the run log once the row is written, in the record's
    // place ("" for none). With group commit, a record that leaves its rows for the group
    // writes nothing else: rows are written again when other writers kept the group from
    // committing.
    void InsertRow(TRowInsert& insert, std::vector<TParam> values, std::string logLine);

protected:
    // The resource's destroy event: frees the lists and releases the automation objects.
    void dmBatchDestroy();
    // A query owned by this data module, named name, on the framework's connection
    // "dbnBatch": the framework's queries and those a batch declares after them.
    TQuery* NewQuery(const char* name);

private:
    // The six run parameters as Run takes them; a missing one or one that is not a text
    // raises the platform's error with the parameter's number and name.
    struct RunValues {
        std::string queue, company, user, database, logName;
        Variant conditions;
    };
    static RunValues ReadRunValues(const Variant& params);
    // One transaction around work, shared by OneBatch and OneTransaction: commit (counted
    // when alwaysCount or CountCommit), requested rollback (not counted), or rollback after
    // an exception (counted, logged as name() with the error); false only in the last case.
    // Proven by ProveRunLock, and run again while other writers hold the database, as
    // WriteTransaction; a lock wait that runs out counts as a rollback and names the
    // record in the results too. A lost run lock or connection raises ERunStopped.
    bool Transaction(void (TdmBatch::*work)(), bool alwaysCount, const std::function<std::string()>& name);
    // Group commit: OneBatch's work in a savepoint of the open group (opened and proven
    // first), the group committed when it is full or old enough; a record that meets other
    // writers is done as a transaction of its own.
    void GroupedRecord(const std::function<std::string()>& name);
    // Rolls dbBatch back where a transaction is open; an error of it is dropped, since the
    // error that led here is the one to report.
    void RollbackQuietly();
    // RecordName, or the bare position when it cannot be read.
    std::string RecordNameOrPosition();
    // The server's current date-time (qryGetDay) in format, or the local one when the
    // server cannot say: GetToday and GetServerDateTime never fail.
    std::string ServerNowText(std::string (*format)(TDateTime));
    // Message B/code of the message table, or its default, as result text and log line.
    void ReportMessage(const char* code, const char* defaultUtf8);
    // A one-row lookup on qryMain with one text parameter; readRow runs on the first row.
    void LookupOnMain(const std::string& sql, const char* param, const std::string& value,
                      const std::function<void()>& readRow);
};
