#pragma once
// TRunState: the values of one run of a batch. TdmBatch keeps them in one value, which
// SetUpRun replaces whole at the start of every run, so that nothing of one run (a count, a
// message, a setting, a flag a hook set) carries into the next; they stay readable after
// the run until the next one begins (the controller reads the result texts then). The
// names are those the system gives the fields of its batch data module. A batch reads and
// sets them through TdmBatch::RunState in its hooks; what only the framework keeps during
// a run is private to it.
//
// What lives longer than a run stays in TdmBatch itself: the components, the back-end
// services (Counter, Validator, Auditor), which a run starts only while they are empty,
// and the progress window, which Run creates and frees.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/GroupWriter.h"
#include "batch/RunLog.h"
#include "platform/db/DB.h"
#include "platform/text/StringList.h"
#include "platform/variant/Variant.h"
#include "profile/DBKind.h"

class TdmBatch;

struct TRunState {
    TDBKind DBKind = TDBKind::MSSQL;           // from the profile's MainDBKind (ConnectDatabase)
    bool UseAuditColumns = true;               // RunSQL stamps INSERT/UPDATE texts
    bool CountCommit = false;                  // OneBatch counts and logs its commit
    std::unique_ptr<TStringList> SysSettings;  // name=value from the counter service
    std::string ResultCode;                    // only through SetStatus
    std::string ResultMessage;                 // only through SetStatus
    std::string MainAlias;
    std::string QueueID;
    std::string UserID;
    std::string UserGroup;
    std::string CompanyID;
    std::string DataBaseName;  // the prefix that replaces "$$"
    std::string LogName;
    std::string BatchID;  // through SetBatchID
    std::string MessageLanguage = "CHT";
    Variant Conditions;  // run element 3
    std::string ConditionTail;
    std::string WorkDate;  // "YYYYMMDD", or 17 characters after GetServerDateTime
    int32_t ConditionHigh = 0;
    int32_t CommitCount = 0;
    int32_t RollbackCount = 0;
    bool UseMainQuery = true;  // false: BeforeBatch, DoBatch, AfterBatch without main query
    std::string ModiPath;      // ServerFolder + "s_Modi/"
    std::string PkgPath;       // ServerFolder + "s_pkg/"
    bool WriteLogFile = false;
    // From OpenLog to SaveLog: the lines not yet written to the log's file.
    std::unique_ptr<TStringList> LogLines;
    std::string LogFolder;     // ends in "/" when not empty
    std::string AuditCompany;  // overrides of the audit columns when not blank
    std::string AuditUser;
    std::string AuditGroup;
    std::string MessageDBName;                  // prefix for the message query's "$$"
    std::unique_ptr<TStringList> WorkDLLPaths;  // folders searched by LoadBatchServer
    std::string ServerFolder;
    bool RollbackRequested = false;  // a hook asks the running transaction to roll back
    bool AdvanceRecord = true;       // the record loop moves on after a record
    std::string CaseCode;            // key of the case-specific auditor in NXRMC
    std::string CaseProgID;
    std::string SQLVersion;    // "6.5", "7.0", "8.0" on MSSQL, else empty
    std::string AuditDate;     // overrides the server date-time when not blank
    std::string SkipFields;    // comma-separated fields of qryMain
    std::string KeyFields;     // comma-separated fields of qryMain that name a record in the log
    uint8_t BackEndFlags = 0;  // TBackEndFlag bits: bfCounter, bfValidator, bfAuditor
    // The batch commits its records in groups (it sets this in InitBatch): the records of a
    // group share one transaction, each record's work in a savepoint of its own, and the
    // alias's COMMIT GROUP and COMMIT GROUP TIME size the groups (1: a transaction per
    // record). What that changes for the hooks: BaseBatchSD.h, "Group commit".
    bool CommitGroups = false;
    // The workers the host lets the run compute its records with (ORVANE_RUN_WORKERS, see
    // RunWorkers.h); a batch that cannot use them ignores them.
    int Workers = 1;

private:
    friend class TdmBatch;
    // The step of the flow that runs now, for an error that says where it happened.
    std::string flowStep_;
    // Lines written while the log switch is on but before OpenLog made LogLines.
    std::vector<std::string> earlyLogLines_;
    int32_t recordNumber_ = 0;       // position of qryMain's current record, from 1
    int32_t transactionNumber_ = 0;  // OneTransaction calls of this run
    int dbCodePage_ = 936;           // the profile's DBCodePage, in which the message table is written
    std::string logSaveError_;       // why the log's file could not be written
    // The log's file while the run writes it; none without a log folder.
    std::unique_ptr<TRunLogFile> logFile_;
    std::unique_ptr<db::RunLock> runLock_;
    // The footer's link target and logo text, from the server profile.
    TRunLogFooter logFooter_;
    // While the record loop of a batch that commits in groups runs: its groups.
    std::unique_ptr<TGroupWriter> writer_;
};
