// TdmBatch: the run sequence, the hooks' base behaviour, the record loop, session and messages.
#include "batch/BaseBatchSD.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <utility>

#include "batch/BatchRunLock.h"
#include "batch/RunWorkers.h"
#include "batch/SqlTextRules.h"
#include "batch/StatusForm.h"
#include "moduleapi/RunParameters.h"
#include "moduleapi/RunSummary.h"
#include "platform/core/RunScope.h"
#include "platform/core/RunStop.h"
#include "platform/os/IniFile.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"
#include "platform/ui/Dialogs.h"
#include "profile/AlertLog.h"
#include "profile/BatchPath.h"
#include "profile/OrvaneINI.h"
#include "sqltext/StrUtils.h"

namespace {

bool IsBlank(const std::string& s) {
    return text::Trim(s).empty();
}

}  // namespace

// ---------------------------------------------------------------------------------
// TBTSvr

TBTSvr::~TBTSvr() {
    // The controller's code lives in the library, so it goes first.
    delete std::exchange(Controller, nullptr);
    LibHandle.Close();
}

// ---------------------------------------------------------------------------------
// TdmBatch: construction

TdmBatch::TdmBatch(TComponent* owner) : TDataModule(owner) {
    SetName("dmBatch");
    dbBatch = new TDatabase(this);
    dbBatch->SetName("dbBatch");
    dbBatch->AliasName = "Pivora";
    dbBatch->SessionName = "Default";
    dbBatch->SetDatabaseName("dbnBatch");
    dbBatch->HandleShared = true;
    dbBatch->LoginPrompt = false;
    qryMain = NewQuery("qryMain");
    qryOther = NewQuery("qryOther");
    qryTemp = NewQuery("qryTemp");
    qryMsg = NewQuery("qryMsg");
    qryGetDay = NewQuery("qryGetDay");
    qryGetDay->SQL().Add("Select TODAY=getdate()");
}

TQuery* TdmBatch::NewQuery(const char* name) {
    auto* query = new TQuery(this);
    query->SetName(name);
    query->DatabaseName = "dbnBatch";
    return query;
}

TdmBatch::~TdmBatch() {
    BeginDestroy();
    dmBatchDestroy();
}

bool TdmBatch::InheritsFrom(std::string_view className) const noexcept {
    return SameClassName(className, "TdmBatch") || TDataModule::InheritsFrom(className);
}

void TdmBatch::dmBatchDestroy() {
    try {
        RunState.SysSettings.reset();
        RunState.WorkDLLPaths.reset();
    } catch (...) {
        // The services below are released whatever happened here, and a destructor has no
        // caller to tell.
    }
    Counter = Variant();
    Validator = Variant();
    Auditor = Variant();
}

// ---------------------------------------------------------------------------------
// Hooks: base behaviour

void TdmBatch::BeforeBatch() {}
void TdmBatch::AfterBatch() {}
void TdmBatch::PrepareMainSQL() {}

bool TdmBatch::BeforeOneBatch() {
    RunState.CountCommit = true;
    RunState.AdvanceRecord = true;
    return true;
}

void TdmBatch::OneBatch() {
    const auto name = [this] { return RecordNameOrPosition(); };
    if (RunState.writer_)
        GroupedRecord(name);
    else
        Transaction(&TdmBatch::DoOneBatch, false, name);
}

void TdmBatch::AfterOneBatch() {}
void TdmBatch::RecordLoopEnds() noexcept {}
std::string TdmBatch::StopPoint() { return RecordNameOrPosition(); }
void TdmBatch::DoOneBatch() {}
void TdmBatch::DoTransaction() {}

bool TdmBatch::OneTransaction() {
    const int32_t number = ++RunState.transactionNumber_;
    return Transaction(&TdmBatch::DoTransaction, true, [number] { return "Transaction " + text::IntToStr(number); });
}

std::string TdmBatch::RecordName() {
    std::string name = "Record " + text::IntToStr(RunState.recordNumber_);
    std::string keys;
    std::string rest = RunState.KeyFields;
    std::string field;
    while (!rest.empty()) {
        SplitHead(rest, ",", field);
        keys += (keys.empty() ? "" : ", ") + field + "=" + qryMain->FieldByName(field).AsString();
    }
    return keys.empty() ? name : name + " (" + keys + ")";
}

// A record whose key cannot be read is still named by its position: the line that says
// why it failed must not fail itself.
std::string TdmBatch::RecordNameOrPosition() {
    try {
        return RecordName();
    } catch (const std::exception&) {
        return "Record " + text::IntToStr(RunState.recordNumber_);
    }
}

bool TdmBatch::Transaction(void (TdmBatch::*work)(), bool alwaysCount, const std::function<std::string()>& name) {
    // A transaction of its own comes after the records of the open group.
    CommitGroup();
    TWriterWait wait(dbBatch->LockWaitMs());
    // Says once that the record waits for other writers, and once that it went on.
    const auto log = [this](const std::string& line) { WriteLog(line); };
    auto waitForWriters = [&](const std::exception& e) { return wait.Again(name(), e, log); };
    for (;;) {
        // Starting is left outside the trap: a transaction that never began has nothing to
        // roll back, and its error belongs to the caller, who is told which step it was.
        try {
            dbBatch->StartTransaction();
        } catch (Exception& e) {
            if (IsBusy(e) && waitForWriters(e)) continue;
            if (IsConnectionLost(e)) throw ERunStopped(ConnectionLost("at " + name(), e));
            if (IsBusy(e)) {
                // The record was not done: counted, logged and named in the results, as a
                // record that failed, so that the run ends as a partial failure.
                ++RunState.RollbackCount;
                const std::string line = name() + ": the transaction did not start: " + LockWaitOver(wait, e);
                WriteLog(line);
                WriteLog("RollBack !!");
                SetStatus(line);
                return false;
            }
            e.SetMessage("the transaction did not start: " + e.Message());
            throw;
        }
        const char* step = "";
        try {
            ProveRunLock();
            (this->*work)();
            if (RunState.RollbackRequested) {
                try {
                    dbBatch->Rollback();
                } catch (...) {
                    // The record is not committed either way and is not counted; a rollback
                    // that fails has no one to tell but the next transaction's start.
                }
                RunState.RollbackRequested = false;
            } else {
                step = "Commit failed: ";
                dbBatch->Commit();
                // Read after the work: a hook may decide while it runs whether its commit counts.
                if (alwaysCount || RunState.CountCommit) {
                    ++RunState.CommitCount;
                    WriteLog("Commit !!");
                }
            }
            if (wait.Tries() > 0) WriteLog(wait.WentOn(name()));
            return true;
        } catch (const ERunStopped&) {
            // Nothing of the record was done: the run stops at once.
            RollbackQuietly();
            throw;
        } catch (const std::exception& e) {
            RollbackQuietly();
            if (IsBusy(e) && waitForWriters(e)) continue;
            ++RunState.RollbackCount;
            // Nothing else tells which record went back and why.
            const std::string error = IsBusy(e) ? LockWaitOver(wait, e) : std::string(e.what());
            WriteLog(name() + ": " + step + error);
            WriteLog("RollBack !!");
            if (IsConnectionLost(e)) throw ERunStopped(ConnectionLost("at " + name(), e));
            if (IsBusy(e)) SetStatus(name() + ": " + error);
            return false;
        }
    }
}

void TdmBatch::RollbackQuietly() { ::RollbackQuietly(*dbBatch); }

void TdmBatch::ProveRunLock() { ProveRunLock(*dbBatch); }

void TdmBatch::ProveRunLock(TDatabase& writer) {
    if (!RunState.runLock_) return;
    try {
        RunState.runLock_->Prove(writer);
    } catch (const db::ERunLockLost& e) {
        throw ERunStopped("Run lock lost: " + e.Message() +
                          (e.Holder ? ": " + DescribeRunLockHolder(*e.Holder) : std::string()) +
                          "; this run stops and writes nothing more !!");
    }
}

void TdmBatch::WriteTransaction(const std::string& what, const std::function<void()>& work) {
    CommitGroup();
    TWriterWait wait(dbBatch->LockWaitMs());
    const auto log = [this](const std::string& line) { WriteLog(line); };
    auto waitForWriters = [&](const std::exception& e) { return wait.Again(what, e, log); };
    for (;;) {
        try {
            dbBatch->StartTransaction();
            ProveRunLock();
            work();
            dbBatch->Commit();
            if (wait.Tries() > 0) WriteLog(wait.WentOn(what));
            return;
        } catch (const ERunStopped&) {
            RollbackQuietly();
            throw;
        } catch (const std::exception& e) {
            RollbackQuietly();
            if (IsBusy(e) && waitForWriters(e)) continue;
            if (IsConnectionLost(e)) throw ERunStopped(ConnectionLost("in " + what, e));
            if (IsBusy(e)) throw EDatabaseError(what + ": " + LockWaitOver(wait, e));
            throw;
        }
    }
}

// ---------------------------------------------------------------------------------
// Group commit

void TdmBatch::GroupedRecord(const std::function<std::string()>& name) {
    if (RunState.writer_->Record(name, [this] { DoOneBatch(); }, RunState.RollbackRequested, RunState.CountCommit) ==
        TGroupWriter::Outcome::Busy)
        Transaction(&TdmBatch::DoOneBatch, false, name);
}

void TdmBatch::CommitGroup() {
    if (RunState.writer_) RunState.writer_->Commit();
}

void TdmBatch::InsertRow(TRowInsert& insert, std::vector<TParam> values, std::string logLine) {
    if (RunState.writer_) {
        RunState.writer_->InsertRow(insert, std::move(values), std::move(logLine));
        return;
    }
    insert.Write(TablePrefix(RunState.DataBaseName), {&values}, 0, 1);
    if (!logLine.empty()) WriteLog(logLine);
}

TGroupWriter::Hooks TdmBatch::GroupHooks(TDatabase& writer) {
    TGroupWriter::Hooks hooks;
    hooks.log = [this](const std::string& line) { WriteLog(line); };
    hooks.status = [this](const std::string& text) { SetStatus(text); };
    hooks.prove = [this, &writer] { ProveRunLock(writer); };
    hooks.count = [this](bool committed) { ++(committed ? RunState.CommitCount : RunState.RollbackCount); };
    return hooks;
}

void TdmBatch::DoBatch() {}

bool TdmBatch::LoadConditions() {
    return true;
}

bool TdmBatch::RunSQL(TQuery* query, const std::string& sql) {
    std::string use = sql;
    if (IsInsertOrUpdate(sql)) {
        // Built in both cases: it fetches the server time, as callers have come to expect.
        std::string audited = AddAuditColumns(sql);
        if (RunState.UseAuditColumns) use = std::move(audited);
    }
    query->Close();
    query->SQL().SetText(use);
    // A text that still holds the table marker is not a statement the server can compile;
    // its resolution rewrites the text, which drops any preparation anyway.
    if (text::AnsiPos("$$", use) == 0) query->Prepare();
    return true;
}

bool TdmBatch::BindParams(TQuery* query, const Variant& values) {
    const int n = static_cast<int16_t>(query->ParamCount());
    if (values.HighBound(1) + 1 < n) {
        // The platform's dialog hook: a message box for a person, else stderr.
        ShowMessage(text::Ansi("注意 !! Sql 参数值传不够 ....."));
        return false;
    }
    query->Close();
    query->UnPrepare();
    for (int i = 0; i < n; ++i) {
        const Variant& v = values.At(i);
        TParam& p = query->Params(i);
        switch (v.Type()) {
            case VarType::Integer:
            case VarType::Int64: p.SetAsInteger(v.AsInt64()); break;
            case VarType::Double:
            case VarType::Currency: p.SetAsFloat(v.AsDouble()); break;
            case VarType::Date: p.SetAsDateTime(v.AsDate()); break;
            default: p.SetAsString(v.AsString()); break;
        }
    }
    if (IsSelect(query->SQLText())) {
        query->Open();
        query->First();
    } else {
        query->ExecSQL();
    }
    return true;
}

bool TdmBatch::LoadBatchServer(const std::string& name, std::unique_ptr<TBTSvr>& server) {
    if (!RunState.WorkDLLPaths) return false;
    const std::string file = FindBatchModule(name, RunState.WorkDLLPaths->Items());
    if (file.empty()) return false;
    TLoadedModule module = LoadBatchModule(file);
    if (!module) return false;
    server = std::make_unique<TBTSvr>(std::move(module));
    return true;
}

void TdmBatch::InitBatch() {
    try {
        RunState.ConditionHigh = RunState.Conditions.HighBound(1);
        RunState.ConditionTail = text::Trim(RunState.Conditions.At(RunState.ConditionHigh).AsString());
        RunState.WriteLogFile = text::Trim(RunState.Conditions.At(RunState.ConditionHigh - 1).AsString()) != "N";
    } catch (const std::exception&) {
        RunState.ConditionTail.clear();
        RunState.WriteLogFile = false;
    }
    RunState.BackEndFlags = 0;
}

void TdmBatch::StartBackEnds() {
    if (RunState.BackEndFlags & bfCounter) {
        // The settings are part of the counter's start: without them it did not start.
        const bool started = StartBackEnd(Counter, kCounterProgID, [this] {
            RunState.SysSettings = std::make_unique<TStringList>();
            LoadSysSettings(Counter, RunState.CompanyID, *RunState.SysSettings);
        });
        if (!started) SetStatus(text::Ansi("无法启动后端柜台(Counter)"));
    }
    if ((RunState.BackEndFlags & bfAuditor) && !StartBackEnd(Auditor, kAuditorProgID))
        SetStatus(text::Ansi("无法启动后端审核员(TransManager)"));
    if ((RunState.BackEndFlags & bfValidator) && !StartBackEnd(Validator, kValidatorProgID))
        SetStatus(text::Ansi("无法启动后端检查员(Validator)"));
}

void TdmBatch::StartCaseAuditor() {
    if (!RunState.CaseCode.empty()) {
        // NXRMC lives in the connection's default database, next to the messages.
        LookupOnMain("SELECT MC003, MC004 FROM NXRMC WHERE MC005=:CaseCode", "CaseCode", RunState.CaseCode, [this] {
            RunState.CaseProgID = qryMain->FieldByName("MC003").AsString();
            RunState.CaseCode = qryMain->FieldByName("MC004").AsString();
        });
    }
    if (!IsBlank(RunState.CaseProgID)) {
        // The case's auditor replaces the standard one.
        Auditor = Variant();
        if (!StartBackEnd(Auditor, RunState.CaseProgID))
            SetStatus(text::Ansi("无法启动个案后端审核员(") + RunState.CaseProgID + ")");
    }
}

bool TdmBatch::CheckRunValues() {
    struct Check {
        const std::string* value;
        const char* status;
        const char* log;
    };
    const Check checks[] = {
        {&RunState.UserID, "No UserID !! ", "No UserID !!"},
        {&RunState.DataBaseName, "No DataBaseName !!", "No DataBaseName !!"},
        {&RunState.CompanyID, "No CompanyID !!", "No CompanyID !!"},
        {&RunState.BatchID, "No BatchID !!", "No BatchID !!"},
        {&RunState.QueueID, "No QueueID !!", "No QueueID !!"},
    };
    for (const Check& c : checks) {
        if (c.value->empty()) {
            SetStatus(c.status);
            WriteLog(c.log);
        }
    }
    if (RunState.DBKind == TDBKind::MSSQL) {
        try {
            qryMain->Close();
            qryMain->SQL().SetText(" select SQLVERSION=@@version ");
            qryMain->Open();
            qryMain->First();
            if (!qryMain->Eof()) {
                RunState.SQLVersion = DetectSQLVersion(qryMain->FieldByName("SQLVERSION").AsString());
            }
        } catch (const std::exception&) {
            SetStatus("Can not find @@version !!");
            WriteLog("Can not find @@version  !!");
        }
        try {
            qryMain->Close();
            qryMain->SQL().Clear();
        } catch (const std::exception&) {
            // qryMain is only tidied for the batch here; a query that cannot close shows
            // its fault at its next use, where the batch can report it.
        }
    }
    return RunState.ResultMessage.empty();
}

std::string TdmBatch::DetectSQLVersion(const std::string& v) {
    if (v.find(" 6.50") != std::string::npos) return "6.5";
    if (v.find(" 7.00") != std::string::npos) return "7.0";
    return "8.0";
}

// ---------------------------------------------------------------------------------
// Run

bool TdmBatch::SetUpRun(const Variant& params) {
    // Nothing of an earlier run stays, whoever set it: counts, results, settings, the lines
    // of a run that stopped before SaveLog, a hook's choices.
    RunState = TRunState();
    RunState.WorkDate = text::FormatYYYYMMDD(os::Date());
    // The set-up's look-ups run on qryMain too: a batch's choice of item fields is its run's.
    qryMain->KeepOnly({});

    // The parameters are read and checked before the connection is made, so that nothing
    // runs and no file (not even an alert log line) is written for a run they refuse. The
    // reason goes into the results before the error goes on to the caller: a host may read
    // only those.
    RunValues values;
    try {
        values = ReadRunValues(params);
        // Values that end up in table names or in the log file's name unquoted.
        CheckRunParameterValues(values.queue, values.database, values.logName);
        RunState.Workers = RequestedRunWorkers();
    } catch (const Exception& e) {
        SetStatus(e.Message());
        throw;
    }
    RunState.QueueID = values.queue;
    ConnectDatabase(values.company);
    RunState.UserID = values.user;
    RunState.Conditions = values.conditions;
    RunState.DataBaseName = values.database;
    RunState.LogName = values.logName;
    // Without a company database the lookup would read the user table of the connection's
    // default database, which has none; the run-value check names what is missing instead.
    RunState.UserGroup = RunState.DataBaseName.empty() ? std::string() : ReadUserGroup();

    InitBatch();
    StartBackEnds();
    const bool setUp = CheckRunValues() && LoadConditions();
    if (setUp) {
        StartCaseAuditor();
        OpenLog();
        PrepareMainSQL();
        ResolveQuery("All");
    }
    return setUp;
}

void TdmBatch::Run(const Variant& parameters) {
    const Variant params = parameters;
    // The back ends this run starts read the server profile too; a fault of it is reported
    // once for the whole run.
    const TRunScope run;

    const bool setUp = SetUpRun(params);
    // Last in the set-up, before anything is touched: the flow runs only while it is the
    // one run of this batch on this company database. A stopped set-up leaves the record
    // loop nothing to do; the flow without main query still runs.
    if (setUp || !RunState.UseMainQuery) {
        try {
            LockRun();
        } catch (const std::exception& e) {
            // A host that reads only the results learns why nothing ran; the log is not
            // saved, since its file may be the running run's.
            SetStatus(text::Trim(e.what()));
            throw;
        }
    }

    auto finish = [this] {
        // Every write of the run was proven; a lock lost after the last one means that
        // another run took it over meanwhile and replaces this run's rows.
        if (RunState.runLock_ && RunState.runLock_->Lost() &&
            RunState.ResultMessage.find("Run lock lost") == std::string::npos)
            SetStatus("Run lock lost after this run's last write: another run of " + RunState.BatchID + " on " +
                      RunState.DataBaseName + " took it over !!");
        RunState.runLock_.reset();
        delete std::exchange(StatusWindow, nullptr);
        SetStatus(FormatRunSummary({RunState.CommitCount, RunState.RollbackCount}));
        WriteLog(kLogSeparatorLine);
        WriteLog(RunState.ResultMessage);
        if (!SaveLog()) SetStatus("Write To LogFile Error!! " + RunState.logSaveError_);
    };
    try {
        RunState.flowStep_.clear();
        StatusWindow = new TfrmStatus(this);
        if (RunState.UseMainQuery)
            RecordLoop(RunState.SkipFields, StatusWindow);
        else
            NoQueryFlow();
    } catch (const std::exception& e) {
        // A connection that is gone is said to be gone, and where, whatever step met it.
        const bool lost = IsConnectionLost(e) && !dynamic_cast<const ERunStopped*>(&e);
        // What stopped the run goes where its reader looks: the results and the log.
        const std::string error = lost ? ConnectionLost(RunState.flowStep_, e) : text::Trim(e.what());
        if (!error.empty()) {
            SetStatus(error);
            WriteLog(error);
        }
        finish();
        if (lost) throw ERunStopped(error);
        throw;
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

TdmBatch::RunValues TdmBatch::ReadRunValues(const Variant& params) {
    static const char* const kNames[] = {"QueueID", "CompanyID", "UserID", "Conditions", "DataBaseName", "LogName"};
    // The platform's own errors, with the parameter they are about.
    auto element = [&](int k) -> const Variant& {
        try {
            return params.At(k);
        } catch (const EVariantIndexError& e) {
            throw EVariantIndexError("Run parameter " + text::IntToStr(k) + " (" + kNames[k] + ") is missing: " +
                                     e.Message());
        }
    };
    auto textOf = [&](int k) {
        const Variant& v = element(k);
        try {
            return v.AsString();
        } catch (const EVariantError& e) {
            throw EVariantError("Run parameter " + text::IntToStr(k) + " (" + kNames[k] + "): " + e.Message());
        }
    };
    RunValues v;
    v.queue = text::Trim(textOf(0));
    v.company = textOf(1);
    v.user = textOf(2);
    v.conditions = element(3);
    v.database = textOf(4);
    v.logName = textOf(5);
    return v;
}

void TdmBatch::LockRun() {
    RunState.runLock_.reset();
    if (IsBlank(RunState.DataBaseName) || IsBlank(RunState.BatchID)) return;
    RunState.runLock_ = TakeBatchRunLock(*dbBatch, RunState.DataBaseName, RunState.BatchID, RunState.QueueID,
                                         [this](const std::string& line) { WriteLog(line); });
    // Once before anything is written: the run's connection reaches the lock's row (an
    // embedded database attaches the company database here, which it cannot do inside a
    // transaction).
    if (dbBatch->Connected()) ProveRunLock();
}

void TdmBatch::SetStatus(const std::string& textIn) {
    std::string entry = text::Trim(textIn);
    if (entry.empty()) {
        RunState.ResultCode.clear();
        RunState.ResultMessage.clear();
        return;
    }
    RunState.ResultCode += "E;-1; ";
    if (text::AnsiPos(entry, RunState.ResultMessage) == 0) RunState.ResultMessage += entry + "; ";
}

void TdmBatch::SetBatchID(const std::string& id) {
    RunState.BatchID = text::Trim(id);
}

// ---------------------------------------------------------------------------------
// Database session and messages

void TdmBatch::ConnectDatabase(const std::string& company) {
    RunState.CompanyID = company;
    RunState.WorkDLLPaths = std::make_unique<TStringList>();
    std::string profileFile;
    std::string serverPath;
    RunState.dbCodePage_ = text::ProcessCodePage();
    try {
        TOrvaneIniS ini;
        if (!ini.ErrorCode.empty()) {
            SetStatus("Can not read the server profile, error " + ini.ErrorCode + " !!");
        } else if (!ini.DBSettings.IsArray()) {
            ini.AssignWorkDLLPaths(*RunState.WorkDLLPaths);
        } else {
            const TDBConnectionSettings main = ini.MainDatabase();
            RunState.ServerFolder = ini.ServerPath;
            RunState.ModiPath = ini.ServerPath + "s_Modi/";
            RunState.PkgPath = ini.ServerPath + "s_pkg/";
            RunState.MainAlias = main.Alias;
            if (dbBatch->Connected()) {
                dbBatch->CloseDataSets();
                dbBatch->Close();
            }
            dbBatch->AliasName = RunState.MainAlias;
            dbBatch->Params.Clear();
            dbBatch->Params.Add("USER NAME=" + main.Login);
            dbBatch->Params.Add("PASSWORD=" + main.Password);
            dbBatch->Params.Add("DATABASE NAME=" + main.DBName);
            dbBatch->LoginPrompt = false;
            dbBatch->Open();

            if (qryMsg->Prepared()) qryMsg->UnPrepare();
            qryMsg->SQL().Clear();
            qryMsg->SQL().Add(" Select TYPE as IDTYPE, ID as IDCODE, MSG as MSG from $$MSG" + RunState.MessageLanguage);
            qryMsg->SQL().Add(" WHERE TYPE=:IDType and ID=:IDCode");
            RunState.MessageDBName.clear();
            ResolveTablePrefix("qryMsg", RunState.MessageDBName);
            if (!qryMsg->Prepared()) qryMsg->Prepare();

            RunState.DBKind = ini.MainDBKind;
            ini.AssignWorkDLLPaths(*RunState.WorkDLLPaths);
            profileFile = ini.ProfileFile;
            serverPath = ini.ServerPath;
            // A server that converts texts to the process code page has done the work.
            RunState.dbCodePage_ =
                dbBatch->TextCodePage(text::TryStrToInt(text::Trim(ini.DBCodePage)).value_or(text::ProcessCodePage()));
        }
    } catch (const std::exception& e) {
        // The run goes on without a connection and reports at its first database access;
        // the alert log keeps the cause.
        WriteErrorReport(&e, "TdmBatch.ConnectDatabase",
                         "Company " + RunState.CompanyID + ": no connection to the main database");
    }

    RunState.LogFolder.clear();
    RunState.logFooter_ = TRunLogFooter();
    if (!profileFile.empty()) {
        try {
            os::IniFile profile(profileFile);
            // By the profile's path rule, as every other folder it names: a Windows-style
            // "\Logs\" or a bare "logs" lands under the server folder, never under
            // whatever folder the host happened to start in.
            RunState.LogFolder = ReadBatchPath(profile, serverPath);
            RunState.logFooter_ = ReadRunLogFooter(profile);
        } catch (const std::exception& e) {
            WriteErrorReport(&e, "TdmBatch.ConnectDatabase", "Can not read " + profileFile);
        }
    }
}

std::string TdmBatch::ReadUserGroup() {
    std::string result;
    LookupOnMain("SELECT MF004 FROM $$ADMMF WHERE MF001=:UserID", "UserID", RunState.UserID,
                 [&] { result = qryMain->FieldByName("MF004").AsString(); });
    return result;
}

// The framework's own one-row lookups on qryMain: the value is bound as a text parameter
// (never written into the SQL), the first row, if any, is read, and qryMain is closed and
// cleared in every case so that the batch finds it empty. Errors pass on.
void TdmBatch::LookupOnMain(const std::string& sql, const char* param, const std::string& value,
                            const std::function<void()>& readRow) {
    try {
        RunSQL(qryMain, sql);
        ResolveQuery("qryMain");
        qryMain->ParamByName(param).SetAsString(value);
        qryMain->Open();
        qryMain->First();
        if (!qryMain->Eof()) readRow();
    } catch (...) {
        qryMain->Close();
        qryMain->SQL().Clear();
        throw;
    }
    qryMain->Close();
    qryMain->SQL().Clear();
}

std::string TdmBatch::GetMessage(const std::string& type, const std::string& code,
                                 const std::string& defaultText) {
    const std::string def = text::Trim(defaultText);
    try {
        std::string result = LookupMessage(type, code);
        if (result.empty())
            result = !def.empty() ? def : "MessageType: " + type + "\r" + "MessageCode: " + code;
        return result;
    } catch (const Exception& e) {
        SetStatus("(" + e.Message() + ")");
        return {};
    }
}

std::string TdmBatch::LookupMessage(const std::string& type, const std::string& code) {
    qryMsg->Close();
    qryMsg->ParamByName("IDType").SetAsString(type);
    qryMsg->ParamByName("IDCode").SetAsString(code);
    qryMsg->Open();
    qryMsg->First();
    if (qryMsg->Eof()) return {};
    // The table holds its texts in the database's code page; the run's texts (and what
    // the host shows of them) are in the process's.
    return text::Convert(qryMsg->FieldByName("MSG").AsString(), RunState.dbCodePage_, text::ProcessCodePage());
}

std::string TdmBatch::GetToday() {
    RunState.WorkDate = ServerNowText(text::FormatYYYYMMDD);
    return RunState.WorkDate;
}

std::string TdmBatch::GetServerDateTime() {
    RunState.WorkDate = ServerNowText(text::FormatYYYYMMDDHHNNSSZZZ);
    return RunState.WorkDate;
}

std::string TdmBatch::ServerNowText(std::string (*format)(TDateTime)) {
    try {
        qryGetDay->DatabaseName = dbBatch->DatabaseName();
        qryGetDay->Close();
        qryGetDay->Open();
        return format(qryGetDay->FieldByName("TODAY").AsDateTime());
    } catch (const std::exception&) {
        // A server that cannot be asked (or does not know getdate()) leaves the module's
        // own clock, as callers rely on a date in every case.
        return format(os::Now());
    }
}

// ---------------------------------------------------------------------------------
// Record loop

void TdmBatch::RecordLoop(const std::string& skipList, TfrmStatus* window) {
    if (qryMain->SQL().Count() == 0) {
        ReportMessage("100016", "未指定SQL命令");
        return;
    }
    auto close = [this] {
        RecordLoopEnds();
        RunState.writer_.reset();
        qryMain->Close();
        dbBatch->Close();
    };
    try {
        RunState.flowStep_ = "while the main query was read";
        qryMain->Open();
        qryMain->FetchAll();
        qryMain->First();
        RunState.flowStep_ = "in BeforeBatch";
        BeforeBatch();
        RunState.flowStep_ = "in the record loop";
        RunState.writer_.reset();
        if (RunState.CommitGroups && dbBatch->CommitGroup().Records > 1)
            RunState.writer_ = std::make_unique<TGroupWriter>(*dbBatch, dbBatch->CommitGroup(),
                                                              TablePrefix(RunState.DataBaseName), GroupHooks(*dbBatch));
        if (qryMain->RecordCount() == 0) {
            ReportMessage("100017", "无符合的信息!!");
        } else {
            if (window) window->Start("B", RunState.QueueID, qryMain->RecordCount(), 0);
            RunState.recordNumber_ = 1;
            while (!qryMain->Eof()) {
                // A host asked the run to end (RunStop.h): it stops between two records.
                if (RunStopRequested()) throw ERunStopped(RunStoppedText(StopPoint()));
                if (window) window->StepIt();
                if (SkipRecord(qryMain, skipList)) {
                    qryMain->Next();
                    ++RunState.recordNumber_;
                    continue;
                }
                try {
                    if (BeforeOneBatch()) {
                        OneBatch();
                        AfterOneBatch();
                    }
                } catch (const ERunStopped&) {
                    // No further record is attempted.
                    throw;
                } catch (const std::exception& e) {
                    // The record was not done (or not finished), and no count says so: the
                    // result must, or the run would end as a clean one. The log says which
                    // record and why.
                    WriteLog("BeforeOneBatch or AfterOneBatch Error!!");
                    WriteLog(RecordNameOrPosition() + ": " + e.what());
                    SetStatus("BeforeOneBatch or AfterOneBatch Error!!");
                }
                if (RunState.AdvanceRecord) {
                    qryMain->Next();
                    ++RunState.recordNumber_;
                }
            }
            CommitGroup();
            RunState.flowStep_ = "in AfterBatch";
            AfterBatch();
        }
    } catch (...) {
        try {
            // The records done keep their work, as records of their own would have.
            CommitGroup();
        } catch (const std::exception&) {
            // The flow's own error goes on; the group's records are counted and logged.
        }
        try {
            close();
        } catch (const std::exception&) {
            // The flow's own error goes on to the caller; one of closing after it would
            // only hide it.
        }
        throw;
    }
    close();
}

void TdmBatch::NoQueryFlow() {
    try {
        RunState.flowStep_ = "in BeforeBatch";
        BeforeBatch();
        RunState.flowStep_ = "in DoBatch";
        DoBatch();
        RunState.flowStep_ = "in AfterBatch";
        AfterBatch();
    } catch (...) {
        try {
            dbBatch->Close();
        } catch (const std::exception&) {
            // As in the record loop: the flow's error is the one to pass on.
        }
        throw;
    }
    dbBatch->Close();
}

// Looked up twice, once for the result texts and once for the log, so that a failing
// lookup is recorded as such for each. A failed lookup answers "", and a blank SetStatus
// would wipe the run's results: the default stands in.
void TdmBatch::ReportMessage(const char* code, const char* defaultUtf8) {
    const std::string defaultText = text::Ansi(defaultUtf8);
    std::string message = GetMessage("B", code, defaultText);
    SetStatus(IsBlank(message) ? defaultText : message);
    message = GetMessage("B", code, defaultText);
    WriteLog(IsBlank(message) ? defaultText : message);
}

bool TdmBatch::SkipRecord(TQuery* query, const std::string& skipList) {
    if (skipList.empty()) return false;
    std::string rest = skipList;
    std::string name;
    while (!rest.empty()) {
        SplitHead(rest, ",", name);
        if (query->FieldByName(name).IsNull()) return true;
    }
    rest = skipList;
    while (!rest.empty()) {
        SplitHead(rest, ",", name);
        if (text::Trim(query->FieldByName(name).AsString()).empty()) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// SQL text rules

std::string TdmBatch::TablePrefix(const std::string& prefix) const {
    return ::TablePrefix(RunState.DBKind, prefix);
}

void TdmBatch::ResolveQuery(const std::string& name) {
    ResolveTablePrefix(name, RunState.DataBaseName);
}

void TdmBatch::ResolveTablePrefix(const std::string& name, const std::string& prefix) {
    const bool all = text::SameText(name, "All");
    const std::string replacement = TablePrefix(prefix);
    for (TComponent* c : ComponentList()) {
        auto* query = dynamic_cast<TQuery*>(c);
        if (!query) continue;
        if (!all && !text::SameText(query->Name(), name)) continue;
        TStringList& sql = query->SQL();
        // Every line is written back, also one without a marker: writing the text closes
        // an open query, as callers have come to expect.
        for (int i = 0; i < sql.Count(); ++i) sql.Put(i, ResolveTableMarkers(sql[i], replacement));
        if (!all) break;
    }
}

std::string TdmBatch::AddAuditColumns(const std::string& sql) {
    // Fetched also when AuditDate overrides it: GetServerDateTime keeps WorkDate.
    const std::string serverTime = GetServerDateTime();
    const TAuditValues values{
        AuditValue(RunState.AuditCompany, RunState.CompanyID), AuditValue(RunState.AuditUser, RunState.UserID),
        AuditValue(RunState.AuditGroup, RunState.UserGroup), AuditValue(RunState.AuditDate, serverTime)};
    return ::AddAuditColumns(sql, RunState.DBKind, values);
}

// ---------------------------------------------------------------------------------
// Back ends

std::string TdmBatch::GetSysSetting(const std::string& name) {
    if (Counter.IsEmpty() || !RunState.SysSettings) return {};
    return RunState.SysSettings->Values(name);
}

Variant TdmBatch::CallCounter(const std::string& name, const Variant& parameters) {
    if (Counter.IsEmpty()) return {};
    return CallCounterFunction(Counter, name, parameters, RunState.CompanyID, RunState.DataBaseName);
}

// ---------------------------------------------------------------------------------
// Run log

std::string TdmBatch::LogFileName() const {
    return RunState.LogFolder + RunState.QueueID + RunState.LogName + ".htm";
}

namespace {
// Lines kept before they go to the log's file: a long run's log is never held whole.
constexpr int kLogChunkLines = 2048;
}  // namespace

void TdmBatch::OpenLog() {
    if (!RunState.WriteLogFile) return;
    RunState.LogLines = std::make_unique<TStringList>();
    AddLogHeader(*RunState.LogLines, RunState.BatchID, RunState.UserID, text::DateTimeToStr(os::Now()));
    for (std::string& line : RunState.earlyLogLines_) RunState.LogLines->Add(std::move(line));
    RunState.earlyLogLines_.clear();
    RunState.logFile_.reset();
    if (!RunState.LogFolder.empty())
        RunState.logFile_ = std::make_unique<TRunLogFile>(RunState.LogFolder, LogFileName());
}

void TdmBatch::WriteLog(const std::string& line) {
    if (!RunState.WriteLogFile) return;
    // In its place among the group's records, once the group has ended.
    if (RunState.writer_ && RunState.writer_->Keep(line)) return;
    if (!RunState.LogLines) {
        RunState.earlyLogLines_.push_back(EscapeLogText(line));
        return;
    }
    RunState.LogLines->Add(EscapeLogText(line));
    if (RunState.logFile_ && RunState.LogLines->Count() >= kLogChunkLines) {
        RunState.logFile_->Write(RunState.LogLines->Items());
        RunState.LogLines->Clear();
    }
}

bool TdmBatch::SaveLog() {
    if (!RunState.WriteLogFile) {
        RunState.earlyLogLines_.clear();
        return true;
    }
    if (!RunState.LogLines) OpenLog();  // the set-up stopped before OpenLog: the file shows why
    AddLogFooter(*RunState.LogLines, RunState.logFooter_);
    RunState.logSaveError_.clear();
    if (!RunState.logFile_ && !RunState.LogFolder.empty())
        RunState.logFile_ = std::make_unique<TRunLogFile>(RunState.LogFolder, LogFileName());
    const std::string reason = RunState.logFile_ ? RunState.logFile_->Finish(RunState.LogLines->Items())
                                                 : "the server profile names no log folder ([BATCH Setting] BATCHPath)";
    if (!reason.empty()) {
        RunState.logSaveError_ = LogFileName() + ": " + reason;
        // The log is the run's only account of its records: kept where the installation
        // keeps what it cannot put anywhere else.
        WriteErrorReport(nullptr, "TdmBatch.SaveLog",
                         "Write To LogFile Error!! " + RunState.logSaveError_ + "; the log of queue " +
                             RunState.QueueID + " follows");
        WriteAlertLogLines(LogTextLines(RunState.logFile_ ? RunState.logFile_->Kept() : RunState.LogLines->Items()));
    }
    RunState.LogLines.reset();
    RunState.logFile_.reset();
    return reason.empty();
}
