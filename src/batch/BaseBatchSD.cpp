#include "batch/BaseBatchSD.h"

#include <time.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include "batch/StatusForm.h"
#include "platform/automation/Automation.h"
#include "platform/db/SqlText.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"
#include "platform/ui/Dialogs.h"
#include "profile/AlertLog.h"
#include "profile/OrvaneINI.h"
#include "sqltext/StrUtils.h"

namespace {

const std::string kSeparatorLine(69, '=');

// Footer settings of the run log, in the server profile next to BATCHPath.
constexpr const char* kBatchSection = "BATCH Setting";
constexpr const char* kLogLinkKey = "LogLinkURL";
constexpr const char* kLogLogoKey = "LogLogoText";
constexpr const char* kDefaultLogLink = "http://localhost/";
constexpr const char* kDefaultLogLogo = "Orvane";

std::string FirstWordUpper(const std::string& sql) {
    std::string t = text::Trim(sql);
    size_t blank = t.find(' ');
    if (blank != std::string::npos) t.resize(blank);
    return text::UpperCase(t);
}

bool Contains(const std::string& s, std::string_view sub) {
    return text::AnsiPos(sub, s) > 0;
}

bool IsBlank(const std::string& s) {
    return text::Trim(s).empty();
}

// A database name that is written into SQL as a table prefix must not be able to
// change what the statement does.
bool IsPlainName(const std::string& s) {
    for (unsigned char c : s)
        if (!(std::isalnum(c) && c < 0x80) && c != '_') return false;
    return true;
}

// A part of the log file's name must not lead out of the log folder.
bool IsPlainFileNamePart(const std::string& s) {
    return s.find('/') == std::string::npos && s.find('\\') == std::string::npos &&
           s.find("..") == std::string::npos && s.find('\0') == std::string::npos;
}

// A text as the run log page shows it: the page is HTML, and what a run logs (user names,
// item codes, whole statements with their values) is text that must not become markup.
// Line breaks stay (they make the file's lines); other control bytes, which are no text a
// page can hold raw, become character references. Bytes from 0x80 on are the code page's
// characters and stay as they are; none of them is a trail byte that looks like "<", ">",
// "&" or a quote in GB or Big5. inAttribute also escapes the double quote.
std::string EscapeLogText(std::string_view s, bool inAttribute = false) {
    // Every statement a run writes passes here: one table look-up per byte.
    static constexpr auto kSpecial = [] {
        std::array<uint8_t, 256> t{};  // 1 in text, 2 also in attribute values
        for (int c = 0; c < 0x20; ++c) t[c] = (c == '\t' || c == '\r' || c == '\n') ? 0 : 1;
        t['&'] = t['<'] = t['>'] = t[0x7F] = 1;
        t['"'] = 2;
        return t;
    }();
    const uint8_t mask = inAttribute ? 3 : 1;
    auto special = [&](char c) { return (kSpecial[static_cast<unsigned char>(c)] & mask) != 0; };
    size_t i = 0;
    while (i < s.size() && !special(s[i])) ++i;
    if (i == s.size()) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    size_t from = 0;
    for (; i < s.size(); ++i) {
        if (!special(s[i])) continue;
        out.append(s, from, i - from);
        from = i + 1;
        switch (const auto c = static_cast<unsigned char>(s[i])) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += "&#" + std::to_string(c) + ";"; break;
        }
    }
    out.append(s, from, std::string_view::npos);
    return out;
}

// The run log's lines end in CR LF, also those inside an entry: the SQL texts that
// batches log join their lines with a bare LF, and message texts break lines with a bare
// CR. The file is built as one text in one pass: the log of a long run is large, and a
// converted copy of its lines beside the file text would hold it in memory twice over.
std::string LogFileText(const std::vector<std::string>& lines) {
    size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    std::string out;
    out.reserve(size + size / 64);
    for (const std::string& line : lines) {
        size_t from = 0;
        for (size_t at = line.find_first_of("\r\n"); at != std::string::npos;
             at = line.find_first_of("\r\n", from)) {
            out.append(line, from, at - from);
            out += "\r\n";
            from = at + 1;
            if (line[at] == '\r' && from < line.size() && line[from] == '\n') ++from;
        }
        out.append(line, from, std::string::npos);
        out += "\r\n";
    }
    return out;
}

// How a run learns whether it may wait for another run of its batch: the host's choice
// reaches every module through the environment, since the six run parameters are fixed.
constexpr const char* kRunLockEnv = "ORVANE_RUN_LOCK";
// How often a waiting run looks again.
constexpr auto kRunLockPoll = std::chrono::milliseconds(500);

std::string DescribeHolder(const db::RunLockOwner& h) {
    std::string started = "?";
    const time_t seconds = static_cast<time_t>(h.Started / 1000);
    struct tm local {};
    if (h.Started > 0 && localtime_r(&seconds, &local))
        started = text::DateTimeToStr(text::EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                             local.tm_hour, local.tm_min, local.tm_sec, 0}));
    return "queue " + h.Queue + " on host " + h.Host + " (process " + std::to_string(h.Process) + ", started " +
           started + ")";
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
    auto makeQuery = [this](const char* name) {
        auto* q = new TQuery(this);
        q->SetName(name);
        q->DatabaseName = "dbnBatch";
        return q;
    };
    qryMain = makeQuery("qryMain");
    qryOther = makeQuery("qryOther");
    qryTemp = makeQuery("qryTemp");
    qryMsg = makeQuery("qryMsg");
    qryGetDay = makeQuery("qryGetDay");
    qryGetDay->SQL().Add("Select TODAY=getdate()");
    logLinkTarget_ = kDefaultLogLink;
    logLogoText_ = kDefaultLogLogo;
}

TdmBatch::~TdmBatch() {
    BeginDestroy();
    dmBatchDestroy();
}

bool TdmBatch::InheritsFrom(std::string_view className) const noexcept {
    return text::SameText(className, "TdmBatch") || TDataModule::InheritsFrom(className);
}

void TdmBatch::dmBatchDestroy() {
    try {
        SysSettings.reset();
        WorkDLLPaths.reset();
    } catch (...) {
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
    CountCommit = true;
    AdvanceRecord = true;
    return true;
}

void TdmBatch::OneBatch() {
    Transaction(&TdmBatch::DoOneBatch, false);
}

void TdmBatch::AfterOneBatch() {}
void TdmBatch::DoOneBatch() {}
void TdmBatch::DoTransaction() {}

bool TdmBatch::OneTransaction() {
    return Transaction(&TdmBatch::DoTransaction, true);
}

bool TdmBatch::Transaction(void (TdmBatch::*work)(), bool alwaysCount) {
    // Starting is left outside the trap: a transaction that never began has nothing to
    // roll back, and its error belongs to the caller.
    dbBatch->StartTransaction();
    try {
        (this->*work)();
        if (RollbackRequested) {
            try {
                dbBatch->Rollback();
            } catch (...) {
            }
            RollbackRequested = false;
        } else {
            try {
                dbBatch->Commit();
            } catch (const std::exception& e) {
                // Nothing else tells why a record whose work went well was rolled back.
                WriteLog(std::string("Commit failed: ") + e.what());
                throw;
            }
            // Read after the work: a hook may decide while it runs whether its commit counts.
            if (alwaysCount || CountCommit) {
                ++CommitCount;
                WriteLog("Commit !!");
            }
        }
        return true;
    } catch (const std::exception&) {
        try {
            dbBatch->Rollback();
        } catch (...) {
        }
        ++RollbackCount;
        WriteLog("RollBack !!");
        return false;
    }
}

void TdmBatch::DoBatch() {}

bool TdmBatch::LoadConditions() {
    return true;
}

bool TdmBatch::RunSQL(TQuery* query, const std::string& sql) {
    std::string use = sql;
    std::string first = FirstWordUpper(sql);
    if (Contains(first, "INSERT") || Contains(first, "UPDATE")) {
        // Built in both cases: it fetches the server time, as callers have come to expect.
        std::string audited = AddAuditColumns(sql);
        if (UseAuditColumns) use = std::move(audited);
    }
    query->Close();
    query->SQL().SetText(use);
    // A text that still holds the table marker is not a statement the server can compile;
    // its resolution rewrites the text, which drops any preparation anyway.
    if (!Contains(use, "$$")) query->Prepare();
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
    if (Contains(FirstWordUpper(query->SQLText()), "SELECT")) {
        query->Open();
        query->First();
    } else {
        query->ExecSQL();
    }
    return true;
}

bool TdmBatch::LoadBatchServer(const std::string& name, std::unique_ptr<TBTSvr>& server) {
    if (!WorkDLLPaths) return false;
    const std::string file = FindBatchModule(name, WorkDLLPaths->Items());
    if (file.empty()) return false;
    TLoadedModule module = LoadBatchModule(file);
    if (!module) return false;
    server = std::make_unique<TBTSvr>(std::move(module));
    return true;
}

void TdmBatch::InitBatch() {
    try {
        ConditionHigh = Conditions.HighBound(1);
        ConditionTail = text::Trim(Conditions.At(ConditionHigh).AsString());
        WriteLogFile = text::Trim(Conditions.At(ConditionHigh - 1).AsString()) != "N";
    } catch (const std::exception&) {
        ConditionTail.clear();
        WriteLogFile = false;
    }
    BackEndFlags = 0;
}

namespace {
// Creates one back-end service into its variant unless it is already there; a failure
// empties the variant and is recorded, so that the run-value check stops the run.
template <class Then>
void StartBackEnd(TdmBatch& batch, Variant& service, const char* progID, const char* failureUtf8, Then then) {
    try {
        if (service.IsEmpty()) service = Variant(CreateOleObject(progID));
        then();
    } catch (const std::exception&) {
        service = Variant();
        batch.SetStatus(text::Ansi(failureUtf8));
    }
}
}  // namespace

void TdmBatch::StartBackEnds() {
    if (BackEndFlags & (1 | 2))
        StartBackEnd(*this, Counter, "CounterS.Class1", "无法启动后端柜台(Counter)", [this] {
            SysSettings = std::make_unique<TStringList>();
            std::vector<Variant> args{Variant(CompanyID)};
            Variant info = OleInvoke(Counter, "GetSysInfo", args);
            if (!info.IsEmpty()) {
                const int names = info.LowBound(1);
                for (int j = info.LowBound(2); j <= info.HighBound(2); ++j)
                    SysSettings->Add(info.At(names, j).AsString() + "=" + info.At(names + 1, j).AsString());
            }
        });
    if (BackEndFlags & 8)
        StartBackEnd(*this, Auditor, "TransManager.TxnManager", "无法启动后端审核员(TransManager)", [] {});
    if (BackEndFlags & 4)
        StartBackEnd(*this, Validator, "ValidatorS.Class1", "无法启动后端检查员(Validator)", [] {});
}

void TdmBatch::StartCaseAuditor() {
    if (!CaseCode.empty()) {
        // NXRMC lives in the connection's default database, next to the messages.
        LookupOnMain("SELECT MC003, MC004 FROM NXRMC WHERE MC005=:CaseCode", "CaseCode", CaseCode, [this] {
            CaseProgID = qryMain->FieldByName("MC003").AsString();
            CaseCode = qryMain->FieldByName("MC004").AsString();
        });
    }
    if (!IsBlank(CaseProgID)) {
        Auditor = Variant();
        try {
            Auditor = Variant(CreateOleObject(CaseProgID));
        } catch (const std::exception&) {
            Auditor = Variant();
            SetStatus(text::Ansi("无法启动个案后端审核员(") + CaseProgID + ")");
        }
    }
}

bool TdmBatch::CheckRunValues() {
    struct Check {
        const std::string* value;
        const char* status;
        const char* log;
    };
    const Check checks[] = {
        {&UserID, "No UserID !! ", "No UserID !!"},
        {&DataBaseName, "No DataBaseName !!", "No DataBaseName !!"},
        {&CompanyID, "No CompanyID !!", "No CompanyID !!"},
        {&BatchID, "No BatchID !!", "No BatchID !!"},
        {&QueueID, "No QueueID !!", "No QueueID !!"},
    };
    for (const Check& c : checks) {
        if (c.value->empty()) {
            SetStatus(c.status);
            WriteLog(c.log);
        }
    }
    if (DBKind == dbkMSSQL) {
        try {
            qryMain->Close();
            qryMain->SQL().SetText(" select SQLVERSION=@@version ");
            qryMain->Open();
            qryMain->First();
            if (!qryMain->Eof()) {
                SQLVersion = DetectSQLVersion(qryMain->FieldByName("SQLVERSION").AsString());
            }
        } catch (const std::exception&) {
            SetStatus("Can not find @@version !!");
            WriteLog("Can not find @@version  !!");
        }
        try {
            qryMain->Close();
            qryMain->SQL().Clear();
        } catch (const std::exception&) {
        }
    }
    return ResultMessage.empty();
}

std::string TdmBatch::DetectSQLVersion(const std::string& v) {
    if (v.find(" 6.50") != std::string::npos) return "6.5";
    if (v.find(" 7.00") != std::string::npos) return "7.0";
    return "8.0";
}

// ---------------------------------------------------------------------------------
// Run

void TdmBatch::Run(const Variant& parameters) {
    const Variant params = parameters;

    MessageLanguage = "CHT";
    UseAuditColumns = true;
    CountCommit = false;
    CommitCount = 0;
    RollbackCount = 0;
    SetStatus("");
    UseMainQuery = true;
    SkipFields.clear();
    WorkDate = text::FormatYYYYMMDD(os::Date());
    LogFolder.clear();
    // Lines of an earlier run that stopped before SaveLog must not end up in this run's file.
    LogLines.reset();
    earlyLogLines_.clear();

    // The parameters are read and checked before the connection is made, so that nothing
    // runs and no file (not even an alert log line) is written for a run they refuse. The
    // reason goes into the results before the error goes on to the caller: a host may read
    // only those.
    RunValues values;
    try {
        values = ReadRunValues(params);
        CheckOutsideValues(values.queue, values.database, values.logName);
    } catch (const Exception& e) {
        SetStatus(e.Message());
        throw;
    }
    QueueID = values.queue;
    CompanyID = values.company;
    WorkDLLPaths = std::make_unique<TStringList>();
    ConnectDatabase(CompanyID);
    UserID = values.user;
    Conditions = values.conditions;
    DataBaseName = values.database;
    LogName = values.logName;

    AuditCompany.clear();
    AuditUser.clear();
    AuditGroup.clear();
    MessageDBName.clear();
    UserGroup = ReadUserGroup();
    RollbackRequested = false;
    AdvanceRecord = true;
    CaseCode.clear();
    CaseProgID.clear();
    SQLVersion.clear();

    InitBatch();
    StartBackEnds();
    const bool setUp = CheckRunValues() && LoadConditions();
    if (setUp) {
        StartCaseAuditor();
        OpenLog();
        PrepareMainSQL();
        ResolveQuery("All");
    }
    // Last in the set-up, before anything is touched: the flow runs only while it is the
    // one run of this batch on this company database. A stopped set-up leaves the record
    // loop nothing to do; the flow without main query still runs.
    if (setUp || !UseMainQuery) LockRun();

    auto finish = [this] {
        if (runLock_ && runLock_->Lost())
            SetStatus("Run lock lost: another run of " + BatchID + " may have run on " + DataBaseName +
                      " at the same time !!");
        runLock_.reset();
        delete std::exchange(StatusWindow, nullptr);
        SetStatus("Commits: " + text::IntToStr(CommitCount) + " Records, RollBacks: " +
                  text::IntToStr(RollbackCount) + " Records");
        WriteLog(kSeparatorLine);
        WriteLog(ResultMessage);
        if (!SaveLog()) SetStatus("Write To LogFile Error!! ");
    };
    try {
        StatusWindow = new TfrmStatus(this);
        if (UseMainQuery)
            RecordLoop(SkipFields, StatusWindow);
        else
            NoQueryFlow();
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
    runLock_.reset();
    if (IsBlank(DataBaseName) || IsBlank(BatchID)) return;
    const std::string mode = text::Trim(os::GetEnv(kRunLockEnv));
    if (!mode.empty() && mode != "wait" && mode != "no-wait")
        throw Exception(std::string(kRunLockEnv) + " must be \"wait\" or \"no-wait\", not \"" + mode + "\" !!");
    const bool wait = mode != "no-wait";
    db::RunLockOwner me;
    me.Queue = QueueID;
    me.Host = os::ComputerName();
    me.Process = os::ProcessID();
    me.Started = db::UtcNowMs();
    std::unique_ptr<db::RunLock> lock = dbBatch->OpenRunLock(DataBaseName, BatchID);
    const std::string what = BatchID + " on " + DataBaseName;
    std::string shown;
    for (;;) {
        db::RunLockOwner holder;
        std::optional<db::RunLockOwner> previous;
        if (lock->TryAcquire(me, holder, &previous)) {
            if (previous)
                WriteLog("Took over the run lock of " + what + " from " + DescribeHolder(*previous) +
                         ": that run is gone");
            if (!shown.empty()) WriteLog("The other run of " + what + " has ended; this run goes on");
            break;
        }
        const std::string running = DescribeHolder(holder);
        if (!wait) throw Exception(what + " is already running: " + running + " !!");
        if (running != shown) {
            shown = running;
            const std::string line = "Waiting for the run of " + what + ": " + running;
            WriteLog(line);
            // Someone at a terminal sees why nothing moves; the progress bar comes later.
            if (isatty(STDERR_FILENO) == 1) std::cerr << line << std::endl;
        }
        std::this_thread::sleep_for(kRunLockPoll);
    }
    runLock_ = std::move(lock);
}

void TdmBatch::CheckOutsideValues(const std::string& queueID, const std::string& dataBaseName,
                                  const std::string& logName) {
    if (!IsPlainName(dataBaseName))
        throw Exception("Invalid DataBaseName \"" + dataBaseName +
                        "\": only letters, digits and \"_\" are allowed !!");
    if (!IsPlainFileNamePart(queueID))
        throw Exception("Invalid QueueID \"" + queueID +
                        "\": it is part of the log file name and must not hold \"/\", \"\\\" or \"..\" !!");
    if (!IsPlainFileNamePart(logName))
        throw Exception("Invalid LogName \"" + logName +
                        "\": it is part of the log file name and must not hold \"/\", \"\\\" or \"..\" !!");
}

void TdmBatch::SetStatus(const std::string& textIn) {
    std::string t = text::Trim(textIn);
    if (t.empty()) {
        ResultCode.clear();
        ResultMessage.clear();
        return;
    }
    ResultCode += "E;-1; ";
    if (text::AnsiPos(t, ResultMessage) == 0) ResultMessage += t + "; ";
}

void TdmBatch::SetBatchID(const std::string& id) {
    BatchID = text::Trim(id);
}

// ---------------------------------------------------------------------------------
// Database session and messages

void TdmBatch::ConnectDatabase(const std::string& company) {
    CompanyID = company;
    WorkDLLPaths = std::make_unique<TStringList>();
    std::string profileFile;
    try {
        TOrvaneIniS ini;
        if (!ini.ErrorCode.empty()) {
            SetStatus("Can not read the server profile, error " + ini.ErrorCode + " !!");
        } else if (!ini.DBSettings.IsArray()) {
            ini.AssignWorkDLLPaths(*WorkDLLPaths);
        } else {
            const Variant& cells = ini.DBSettings;
            ServerFolder = ini.ServerPath;
            ModiPath = ini.ServerPath + "s_Modi/";
            PkgPath = ini.ServerPath + "s_pkg/";
            MainAlias = cells.At(dsMain, dsAlias).AsString();
            if (dbBatch->Connected()) {
                dbBatch->CloseDataSets();
                dbBatch->Close();
            }
            dbBatch->AliasName = MainAlias;
            dbBatch->Params.Clear();
            dbBatch->Params.Add("USER NAME=" + cells.At(dsMain, dsLogin).AsString());
            dbBatch->Params.Add("PASSWORD=" + cells.At(dsMain, dsPassword).AsString());
            dbBatch->Params.Add("DATABASE NAME=" + cells.At(dsMain, dsDBName).AsString());
            dbBatch->LoginPrompt = false;
            dbBatch->Open();

            if (qryMsg->Prepared()) qryMsg->UnPrepare();
            qryMsg->SQL().Clear();
            qryMsg->SQL().Add(" Select TYPE as IDTYPE, ID as IDCODE, MSG as MSG from $$MSG" + MessageLanguage);
            qryMsg->SQL().Add(" WHERE TYPE=:IDType and ID=:IDCode");
            MessageDBName.clear();
            ResolveTablePrefix("qryMsg", MessageDBName);
            if (!qryMsg->Prepared()) qryMsg->Prepare();

            DBKind = ini.MainDBKind;
            ini.AssignWorkDLLPaths(*WorkDLLPaths);
            profileFile = ini.ProfileFile;
        }
    } catch (const std::exception& e) {
        // The run goes on without a connection and reports at its first database access;
        // the alert log keeps the cause.
        WriteErrorReport(&e, "TdmBatch.ConnectDatabase",
                         "Company " + CompanyID + ": no connection to the main database");
    }

    std::string folder;
    logLinkTarget_ = kDefaultLogLink;
    logLogoText_ = kDefaultLogLogo;
    if (!profileFile.empty()) {
        try {
            os::IniFile profile(profileFile);
            folder = profile.ReadString(kBatchSection, "BATCHPath", "");
            logLinkTarget_ = profile.ReadString(kBatchSection, kLogLinkKey, kDefaultLogLink);
            logLogoText_ = profile.ReadString(kBatchSection, kLogLogoKey, kDefaultLogLogo);
        } catch (const std::exception& e) {
            WriteErrorReport(&e, "TdmBatch.ConnectDatabase", "Can not read " + profileFile);
        }
    }
    LogFolder = text::Trim(folder);
    if (!LogFolder.empty() && LogFolder.back() != '/') LogFolder += '/';
}

std::string TdmBatch::ReadUserGroup() {
    std::string result;
    LookupOnMain("SELECT MF004 FROM $$ADMMF WHERE MF001=:UserID", "UserID", UserID,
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
    return qryMsg->FieldByName("MSG").AsString();
}

std::string TdmBatch::GetToday() {
    std::string result;
    try {
        qryGetDay->DatabaseName = dbBatch->DatabaseName();
        qryGetDay->Close();
        qryGetDay->Open();
        result = text::FormatYYYYMMDD(qryGetDay->FieldByName("TODAY").AsDateTime());
    } catch (const std::exception&) {
        result = text::FormatYYYYMMDD(os::Now());
    }
    WorkDate = result;
    return result;
}

std::string TdmBatch::GetServerDateTime() {
    std::string result = text::FormatYYYYMMDDHHNNSSZZZ(os::Now());
    try {
        qryGetDay->DatabaseName = dbBatch->DatabaseName();
        qryGetDay->Close();
        qryGetDay->Open();
        result = text::FormatYYYYMMDDHHNNSSZZZ(qryGetDay->FieldByName("TODAY").AsDateTime());
    } catch (const std::exception&) {
    }
    WorkDate = result;
    return result;
}

// ---------------------------------------------------------------------------------
// Record loop

void TdmBatch::RecordLoop(const std::string& skipList, TfrmStatus* window) {
    if (qryMain->SQL().Count() == 0) {
        // A failed lookup answers "", and a blank SetStatus would wipe the run's results.
        std::string t = GetMessage("B", "100016", text::Ansi("未指定SQL命令"));
        SetStatus(IsBlank(t) ? text::Ansi("未指定SQL命令") : t);
        t = GetMessage("B", "100016", text::Ansi("未指定SQL命令"));
        WriteLog(IsBlank(t) ? text::Ansi("未指定SQL命令") : t);
        return;
    }
    auto close = [this] {
        qryMain->Close();
        dbBatch->Close();
    };
    try {
        qryMain->Open();
        qryMain->FetchAll();
        qryMain->First();
        BeforeBatch();
        if (qryMain->RecordCount() == 0) {
            std::string t = GetMessage("B", "100017", text::Ansi("无符合的信息!!"));
            SetStatus(IsBlank(t) ? text::Ansi("无符合的信息!!") : t);
            t = GetMessage("B", "100017", text::Ansi("无符合的信息!!"));
            WriteLog(IsBlank(t) ? text::Ansi("无符合的信息!!") : t);
        } else {
            if (window) window->Start("B", QueueID, qryMain->RecordCount(), 0);
            while (!qryMain->Eof()) {
                if (window) window->StepIt();
                if (SkipRecord(qryMain, skipList)) {
                    qryMain->Next();
                    continue;
                }
                try {
                    if (BeforeOneBatch()) {
                        OneBatch();
                        AfterOneBatch();
                    }
                } catch (const std::exception& e) {
                    // The record was not done (or not finished), and no count says so: the
                    // result must, or the run would end as a clean one.
                    WriteLog("BeforeOneBatch or AfterOneBatch Error!!");
                    WriteLog(e.what());
                    SetStatus("BeforeOneBatch or AfterOneBatch Error!!");
                }
                if (AdvanceRecord) qryMain->Next();
            }
            AfterBatch();
        }
    } catch (...) {
        try {
            close();
        } catch (const std::exception&) {
        }
        throw;
    }
    close();
}

void TdmBatch::NoQueryFlow() {
    try {
        BeforeBatch();
        DoBatch();
        AfterBatch();
    } catch (...) {
        try {
            dbBatch->Close();
        } catch (const std::exception&) {
        }
        throw;
    }
    dbBatch->Close();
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
    if (IsBlank(prefix)) return {};
    switch (DBKind) {
        case dbkMSSQL: return prefix + "..";
        default: return prefix + ".";  // ORACLE and DB2: schema-qualified
    }
}

void TdmBatch::ResolveQuery(const std::string& name) {
    ResolveTablePrefix(name, DataBaseName);
}

void TdmBatch::ResolveTablePrefix(const std::string& name, const std::string& prefix) {
    const bool all = text::SameText(name, "All");
    const std::string replacement = TablePrefix(prefix);
    for (TComponent* c : ComponentList()) {
        auto* query = dynamic_cast<TQuery*>(c);
        if (!query) continue;
        if (!all && !text::SameText(query->Name(), name)) continue;
        TStringList& sql = query->SQL();
        for (int i = 0; i < sql.Count(); ++i) {
            // The marker is SQL only outside literals and quoted names: a value that holds
            // "$$" is a value. A line with a marker loses its outer blanks, never a byte of
            // a value.
            bool marked = false;
            std::string line = db::ReplaceOutsideLiterals(sql[i], "$$", replacement, &marked);
            if (marked) line = db::TrimOutsideLiterals(line);
            sql.Put(i, std::move(line));
        }
        if (!all) break;
    }
}

std::string TdmBatch::AddAuditColumns(const std::string& sql) {
    std::string t = text::Trim(sql);
    std::string first = FirstWordUpper(t);
    const std::string serverTime = GetServerDateTime();
    const std::string c = text::QuotedStr(IsBlank(AuditCompany) ? CompanyID : AuditCompany);
    const std::string u = text::QuotedStr(IsBlank(AuditUser) ? UserID : AuditUser);
    const std::string g = text::QuotedStr(IsBlank(AuditGroup) ? UserGroup : AuditGroup);
    const std::string d = text::QuotedStr(IsBlank(AuditDate) ? serverTime : AuditDate);

    // The statement's own words and brackets are looked for outside its literals: a value
    // holding " SET ", "FROM" or ")" is a value.
    auto splitHead = [](std::string& text, std::string_view separator, std::string& head) {
        const size_t p = db::FindOutsideLiterals(text, separator);
        if (p == std::string::npos) {
            head = std::move(text);
            text.clear();
            return;
        }
        head = text.substr(0, p);
        text.erase(0, p + separator.size());
    };
    if (Contains(first, "UPDATE")) {
        std::string rest = t;
        std::string head;
        splitHead(rest, " SET ", head);
        const std::string table = text::Trim(ExtractField(head, " ", 2));
        std::string result = head + " SET " + "COMPANY = " + c + ", " + "MODIFIER = " + u + ", " +
                             "MODI_DATE = " + d + ", ";
        switch (DBKind) {
            case dbkMSSQL: result += " FLAG=(convert(int," + table + ".FLAG))%999+1,"; break;
            case dbkORACLE: result += " FLAG=MOD(" + table + ".FLAG+1,1000), "; break;
            default: result += " FLAG=MOD(" + table + ".FLAG,999)+1, "; break;  // DB2: as on MSSQL
        }
        return result + rest;
    }

    std::string rest = t;
    std::string head;
    splitHead(rest, ")", head);
    head += ",COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG)";
    std::string values;
    const std::string literals = "," + c + "," + u + "," + g + "," + d;
    if (db::FindOutsideLiterals(rest, "FROM") != std::string::npos) {
        splitHead(rest, "FROM", values);
        values += literals + ",1 FROM ";
    } else {
        splitHead(rest, ")", values);
        values += literals + ",1)";
    }
    return head + values + rest;
}

// ---------------------------------------------------------------------------------
// Back ends

std::string TdmBatch::GetSysSetting(const std::string& name) {
    if (Counter.IsEmpty() || !SysSettings) return {};
    return SysSettings->Values(name);
}

Variant TdmBatch::CallCounter(const std::string& name, const Variant& parameters) {
    if (Counter.IsEmpty()) return {};
    // Built in place: a list initializer would copy the parameter array once more.
    std::vector<Variant> args;
    args.reserve(3);
    args.emplace_back(name);
    args.push_back(parameters);
    args.push_back(Variant::ArrayOf({Variant(CompanyID), Variant(DataBaseName)}));
    return OleInvoke(Counter, "GetCounter", args);
}

// ---------------------------------------------------------------------------------
// Run log

std::string TdmBatch::LogFileName() const {
    return LogFolder + QueueID + LogName + ".htm";
}

void TdmBatch::AddLogHeader(TStringList& lines) const {
    lines.Add("<HTML>");
    lines.Add("<BODY>");
    lines.Add("<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#0000FF\" BACKGROUND=\"rightbg.gif\">");
    lines.Add("<FONT SIZE=3>");
    lines.Add("<PRE>");
    lines.Add(EscapeLogText("LogFile of " + BatchID + " User :" + UserID + " DateTime: " +
                            text::DateTimeToStr(os::Now())));
    lines.Add(kSeparatorLine);
}

void TdmBatch::OpenLog() {
    if (!WriteLogFile) return;
    LogLines = std::make_unique<TStringList>();
    AddLogHeader(*LogLines);
    for (std::string& line : earlyLogLines_) LogLines->Add(std::move(line));
    earlyLogLines_.clear();
}

void TdmBatch::WriteLog(const std::string& line) {
    if (!WriteLogFile) return;
    if (LogLines)
        LogLines->Add(EscapeLogText(line));
    else
        earlyLogLines_.push_back(EscapeLogText(line));
}

bool TdmBatch::SaveLog() {
    if (!WriteLogFile) {
        earlyLogLines_.clear();
        return true;
    }
    if (!LogLines) OpenLog();  // the set-up stopped before OpenLog: the file shows why
    LogLines->Add("</PRE>");
    LogLines->Add("<CENTER>");
    LogLines->Add("<A HREF=\"" + EscapeLogText(logLinkTarget_, true) + "\"><IMG SRC=\"logos64.gif\" ALT=\"" +
                  EscapeLogText(logLogoText_, true) + "\" border=0></A>");
    LogLines->Add("</CENTER>");
    LogLines->Add("</BODY>");
    LogLines->Add("</HTML>");
    bool ok = false;
    try {
        if (!LogFolder.empty()) {
            if (!os::DirectoryExists(LogFolder)) os::ForceDirectories(LogFolder);
            if (os::DirectoryExists(LogFolder)) {
                os::SaveText(LogFileName(), LogFileText(LogLines->Items()), os::kOwnerAndGroup);
                ok = true;
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    LogLines.reset();
    return ok;
}
