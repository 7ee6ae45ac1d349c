// TSTB01: a small batch of the tests' own, built as the module TSTB01S.so. What it does is
// chosen by condition 1 (the scenario) so that one module covers the framework's flows:
//
//   "loop"      qryMain reads TSTTA (TA001 key, TA002 action, TA003 skip field) in key
//               order; per record the action: "ok" inserts TA001 into TSTTB, "raise"
//               inserts and then fails, "rollback" inserts and asks for a rollback,
//               "update" updates the TSTTB row of TA001 (audited), "notx" declines the
//               record in BeforeOneBatch, "hookerror" fails in AfterOneBatch.
//               Condition 2 is SkipFields; TA001 names a record in the log (KeyFields).
//               AfterBatch logs the row count of its own query qryCount, whose "$$" only
//               Run's ResolveQuery("All") resolves.
//   "insert"    like "loop", and the INSERT of "ok" goes through BindParams.
//   "nosql"     builds no main query.
//   "noquery"   the flow without main query: DoBatch runs OneTransaction three times,
//               the second one failing, the third asking for a rollback.
//   "backends"  the flow without main query; DoBatch logs what the back ends answer.
//   "afterfail" like "loop", and AfterBatch fails.
// Condition 3, when not empty, is BackEndFlags; condition 4 the CaseCode.
#include <string>

#include "batch/BaseBatchSD.h"
#include "moduleapi/DLLBaseSvrCtrller.h"
#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

namespace {

class TdmTSTB01 : public TdmBatch {
public:
    explicit TdmTSTB01(TComponent* owner) : TdmBatch(owner) {
        qryCount = new TQuery(this);
        qryCount->SetName("qryCount");
        qryCount->DatabaseName = "dbnBatch";
    }
    const char* ClassName() const noexcept override { return "TdmTSTB01"; }

    TQuery* qryCount;

    void InitBatch() override {
        TdmBatch::InitBatch();
        SetBatchID("TSTB01");
        ++runs_;
        // A new data module starts again at run 1.
        WriteLog("Run " + std::to_string(runs_));
        scenario_ = Condition(1);
        if (!Condition(3).empty()) RunState.BackEndFlags = static_cast<uint8_t>(text::StrToInt(Condition(3)));
        RunState.CaseCode = Condition(4);
        if (scenario_ == "noquery" || scenario_ == "backends") RunState.UseMainQuery = false;
    }
    bool LoadConditions() override {
        WriteLog("LoadConditions");
        return TdmBatch::LoadConditions();
    }
    void PrepareMainSQL() override {
        TdmBatch::PrepareMainSQL();
        WriteLog("PrepareMainSQL");
        if (scenario_ == "loop" || scenario_ == "insert" || scenario_ == "afterfail") {
            qryMain->SQL().SetText("SELECT TA001, TA002, TA003 FROM $$TSTTA ORDER BY TA001");
            qryCount->SQL().SetText("SELECT COUNT(*) AS N FROM $$TSTTA");
            RunState.SkipFields = Condition(2);
            RunState.KeyFields = "TA001";
        }
    }
    void BeforeBatch() override {
        TdmBatch::BeforeBatch();
        WriteLog("BeforeBatch");
    }
    void AfterBatch() override {
        TdmBatch::AfterBatch();
        if (qryCount->SQL().Count() > 0) {
            qryCount->Open();
            WriteLog("Count " + qryCount->FieldByName("N").AsString());
            qryCount->Close();
        }
        WriteLog("AfterBatch");
        if (scenario_ == "afterfail") throw Exception("AfterBatch failed");
    }
    bool BeforeOneBatch() override {
        if (Action() == "notx") return false;
        return TdmBatch::BeforeOneBatch();
    }
    void AfterOneBatch() override {
        TdmBatch::AfterOneBatch();
        if (Action() == "hookerror") throw Exception("AfterOneBatch failed");
    }
    void DoOneBatch() override {
        TdmBatch::DoOneBatch();
        const std::string key = qryMain->FieldByName("TA001").AsString();
        const std::string action = Action();
        WriteLog("Do " + key);
        if (action == "update") {
            RunSQL(qryOther, "UPDATE $$TSTTB SET TB002='updated' WHERE TB001=" + text::QuotedStr(key));
            ResolveQuery("qryOther");
            qryOther->ExecSQL();
            return;
        }
        if (scenario_ == "insert" && action == "ok") {
            RunSQL(qryOther, "INSERT INTO $$TSTTB (TB001, TB002) VALUES (:K, :V)");
            ResolveQuery("qryOther");
            BindParams(qryOther, Variant::ArrayOf({Variant(key), Variant(std::string("bound"))}));
            return;
        }
        RunSQL(qryOther, "INSERT INTO $$TSTTB (TB001, TB002) VALUES (" + text::QuotedStr(key) + ", 'new')");
        ResolveQuery("qryOther");
        qryOther->ExecSQL();
        if (action == "raise") throw Exception("record " + key + " failed");
        if (action == "rollback") RunState.RollbackRequested = true;
    }
    void DoBatch() override {
        TdmBatch::DoBatch();
        if (scenario_ == "backends") {
            WriteLog("SYS003=" + GetSysSetting("SYS003") + " SYS011=" + GetSysSetting("SYS011"));
            WriteLog("Calendar " + CallCounter("Calendar", Variant::ArrayOf({Variant("1")})).AsString());
            WriteLog(std::string("Auditor ") + (Auditor.IsEmpty() ? "empty" : Auditor.AsObject()->ProgID()));
            WriteLog(std::string("Validator ") + (Validator.IsEmpty() ? "empty" : Validator.AsObject()->ProgID()));
            WriteLog("Case " + RunState.CaseCode + " " + RunState.CaseProgID);
            return;
        }
        for (pass_ = 1; pass_ <= 3; ++pass_)
            WriteLog("OneTransaction " + std::string(OneTransaction() ? "true" : "false"));
    }
    void DoTransaction() override {
        TdmBatch::DoTransaction();
        RunSQL(qryOther, "INSERT INTO $$TSTTB (TB001, TB002) VALUES ('T" + std::to_string(pass_) + "', 'tx')");
        ResolveQuery("qryOther");
        qryOther->ExecSQL();
        if (pass_ == 2) throw Exception("transaction 2 failed");
        if (pass_ == 3) RunState.RollbackRequested = true;
    }

private:
    std::string Condition(int k) const {
        if (!RunState.Conditions.IsArray() || k > RunState.ConditionHigh - 2) return {};
        const Variant& v = RunState.Conditions.At(k);
        return v.IsArray() || v.IsNull() ? std::string() : v.AsString();
    }
    std::string Action() const { return qryMain->FieldByName("TA002").AsString(); }

    int runs_ = 0;
    int pass_ = 0;
    std::string scenario_;
};

// The library's main block.
[[maybe_unused]] const bool registered = (dmBatchClass = BatchClassOf<TdmTSTB01>(), true);

}  // namespace
