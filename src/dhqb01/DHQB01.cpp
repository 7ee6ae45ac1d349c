// TdmDHQB01: its hooks, the preparation, an item's suggestion and its row, the completion.
#include "dhqb01/DHQB01.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "dhqb01/DHQB01Conditions.h"
#include "dhqb01/PostfixEval.h"
#include "dhqb01/SuggestionExplanation.h"
#include "dhqb01/SuggestionWorkers.h"
#include "dhqb01/SuggestionWriters.h"
#include "platform/core/RunScope.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"
#include "sqltext/Conditions.h"

namespace {

// A number as the batch writes it into SQL.
std::string NumberText(long double v) { return text::FloatToStr(static_cast<double>(v)); }

// What the counter's conversions answer: the quantity is element 0.
double ElementZero(const Variant& v) { return v.At(0).AsDouble(); }

// What the counter's calendar and price answer: [the value, an account of what gave it]
// from the counter service, or the value alone, as a counter that gives no account answers.
const Variant& AnswerValue(const Variant& answer) { return answer.IsArray() ? answer.At(answer.LowBound()) : answer; }
std::string AnswerAccount(const Variant& answer) {
    if (!answer.IsArray() || answer.HighBound() <= answer.LowBound()) return {};
    try {
        return answer.At(answer.LowBound() + 1).AsString();
    } catch (const Exception&) {
        // An account that reads as no text tells nothing; the value stands.
        return {};
    }
}

// A condition's value as a message shows it.
std::string Shown(const Variant& v) {
    if (v.IsEmpty()) return "empty";
    if (v.IsNull()) return "Null";
    auto element = [](const Variant& e) {
        try {
            return e.IsArray() ? std::string("an array") : text::QuotedStr(e.AsString());
        } catch (const Exception&) {
            return std::string("a value of type ") + e.TypeName();
        }
    };
    if (!v.IsArray()) return element(v);
    if (v.DimCount() != 1) return "an array";
    const int low = v.LowBound(), high = v.HighBound();
    std::string tag;
    try {
        if (low <= 0 && high >= 0) tag = v.At(0).AsString();
    } catch (const Exception&) {
        // An element 0 that is no text is no tag: the value is shown as an array.
    }
    if (tag == RangeTag && low <= 1 && high >= 2) return "the range " + element(v.At(1)) + ".." + element(v.At(2));
    if (tag == ListTag) {
        std::string list = "the list ";
        for (int i = std::max(low, 1); i <= high; ++i) list += (i > std::max(low, 1) ? "," : "") + element(v.At(i));
        return list;
    }
    return "an array";
}

// A single value that reads as a date text YYYYMMDD.
bool IsDate(const Variant& v) {
    if (v.IsArray()) return false;
    try {
        return text::ParseYYYYMMDD(v.AsString()).has_value();
    } catch (const Exception&) {
        return false;
    }
}

// A single value that reads as a text (empty included).
bool IsSingleText(const Variant& v) {
    if (v.IsArray() || v.IsNull()) return false;
    try {
        v.AsString();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// A range whose from and to are dates.
bool IsDateRange(const Variant& v) {
    if (!v.IsArray() || v.DimCount() != 1 || v.LowBound() > 0 || v.HighBound() < 2) return false;
    try {
        return v.At(0).AsString() == RangeTag && IsDate(v.At(1)) && IsDate(v.At(2));
    } catch (const Exception&) {
        return false;
    }
}

// The value has the form a condition asks for.
bool HasForm(const Variant& v, TConditionForm form) {
    switch (form) {
        case TConditionForm::Date: return IsDate(v);
        case TConditionForm::DateRange: return IsDateRange(v);
        case TConditionForm::Single: return IsSingleText(v);
        case TConditionForm::Any: return true;
    }
    return false;
}

// The item condition as the item query applies it, in the query's own terms: a code alone
// is a lower bound ("MB001 >= 'DA000016'"), not the one item. "all" without a condition.
std::string ItemsText(const Variant& condition) {
    std::string where, fragment;
    AddCondition(where, "MB001", condition, TConditionMode::Text, fragment);
    std::string t = text::Trim(fragment);
    if (t.empty()) return "all";
    if (t.front() == '(' && t.back() == ')') t = text::Trim(t.substr(1, t.size() - 2));
    // "MB001>= 'X'" and "MB001='X'" as a person writes them.
    const size_t op = std::string_view("MB001").size();
    if (t.size() > op && (t[op] == '=' || t[op] == '>' || t[op] == '<')) t.insert(op, " ");
    const size_t quote = t.find('\'');
    if (quote != std::string::npos && quote > 0 && t[quote - 1] == '=') t.insert(quote, " ");
    return t;
}

// The decimal places each column of a table declares (-1: none), by column name.
using TColumnScales = std::vector<std::pair<std::string, int>>;

// A row's values as the database stores them: a number at the scale of its column.
std::vector<std::pair<std::string, std::string>> AsStored(std::vector<std::pair<std::string, std::string>> row,
                                                          const TColumnScales& scales) {
    for (auto& [column, value] : row) {
        for (const auto& [name, scale] : scales) {
            if (scale < 0 || !text::SameText(name, column)) continue;
            if (const std::optional<std::string> rounded = text::RoundDecimalText(value, scale)) value = *rounded;
        }
    }
    return row;
}

// A date text of a condition that has the form of one, for comparing two of them.
std::string DateText(const Variant& v) { return IsDate(v) ? v.AsString() : std::string(); }

}  // namespace

TdmDHQB01::TdmDHQB01(TComponent* owner)
    : TdmBatch(owner), SuggestionRows(this, dbBatch->DatabaseName(), "DHQTA", SuggestionColumnNames()) {
    qry_s_QTY = NewQuery("qry_s_QTY");
    qry_z_QTY = NewQuery("qry_z_QTY");
    qry_d_QTY = NewQuery("qry_d_QTY");
    qry_bommh = NewQuery("qry_bommh");
    qry_k_QTY = NewQuery("qry_k_QTY");
}

TdmDHQB01::~TdmDHQB01() {
    Writers.reset();
    Workers.reset();
}

bool TdmDHQB01::InheritsFrom(std::string_view className) const noexcept {
    return SameClassName(className, "TdmDHQB01") || TdmBatch::InheritsFrom(className);
}

void TdmDHQB01::InitBatch() {
    TdmBatch::InitBatch();
    // An earlier run's lookups are no part of this one, also when this one prepares none.
    Lookups = TSuggestionLookups();
    SetBatchID("DHQB01");
    RunState.BackEndFlags = bfCounter;
    // An item writes its row and nothing else: its rows go to the database with those of
    // the items around it.
    RunState.CommitGroups = true;
}

bool TdmDHQB01::LoadConditions() {
    if (!TdmBatch::LoadConditions()) return false;
    Variant* fields[] = {&BaseDate, &SalesPeriod, &ItemCondition, &SiteCode, &NeedDate};
    for (const TBatchCondition& c : DHQB01Conditions().Items) {
        // The last two elements are the log switch and the tail, never a condition.
        bool read = c.Number <= RunState.ConditionHigh - 2;
        try {
            if (read)
                *fields[c.Number - 1] = GetCondition(RunState.Conditions, static_cast<uint16_t>(c.Number), -1, -1);
        } catch (const Exception&) {
            read = false;
        }
        if (!read) {
            // The set-up stops here and the record loop then has no statement: say which
            // condition the container lacked, or the run ends with that message alone.
            const std::string missing = "Condition " + std::to_string(c.Number) + " (" + c.Name +
                                        ") is missing: the conditions end before it !!";
            SetStatus(missing);
            WriteLog(missing);
            return false;
        }
    }
    return true;
}

void TdmDHQB01::PrepareMainSQL() {
    TdmBatch::PrepareMainSQL();
    RunState.UseMainQuery = true;
    std::string sql =
        " select * from $$INVMB join $$DHQMI on MB109='Y'  left join $$PURMA on MB032=MA001  left join "
        "$$CMSMC on MB017=MC001  where 1=1 ";
    std::string fragment;
    AddCondition(sql, "MB001", ItemCondition, TConditionMode::Text, fragment);
    RunSQL(qryMain, sql);
    // Of the fifty-odd columns of every item the run and its explanation read these (a
    // field read from a row of the item query must be listed here); a large company's
    // items are held in memory for the whole run.
    qryMain->KeepOnly({"MB001", "MB004", "MB017", "MB032", "MB036", "MB037", "MB038", "MB040", "MB148", "MB149",
                       "MI001", "MI002", "MI003", "MI004", "MA021", "MA044", "MC003"});
}

void TdmDHQB01::ExecLogged(const std::string& sql) {
    qryTemp->SQL().SetText(sql);
    ResolveQuery("qryTemp");
    WriteLog(qryTemp->SQLText());
    qryTemp->ExecSQL();
}

void TdmDHQB01::CheckConditions() {
    // Every condition is read as text into the statements and the rows: a range where a
    // date belongs, or a text that is not a date, would either fail every item after the
    // deletes or be written as the run's dates.
    const Variant* fields[] = {&BaseDate, &SalesPeriod, &ItemCondition, &SiteCode, &NeedDate};
    std::string faults;
    for (const TBatchCondition& c : DHQB01Conditions().Items) {
        const Variant& value = *fields[c.Number - 1];
        if (HasForm(value, c.Form)) continue;
        // Joined as the result texts join their entries: the run records the error it
        // stops with, and each fault then reads as an entry of its own.
        faults += (faults.empty() ? "" : "; ") + ("Condition " + std::to_string(c.Number) + " (" + c.Name +
                                                 ") must be " + FormDescription(c.Form) + ", not " + Shown(value) +
                                                 " !!");
    }
    // Values of the right form that still make every suggestion wrong: a period that runs
    // backwards or lies after the stock's date counts no sales (A = 0 for every item), and
    // a run without a site writes no warehouse.
    auto fault = [&](int number, const std::string& what) {
        const TBatchCondition& c = DHQB01Conditions().Items.at(static_cast<size_t>(number - 1));
        faults += (faults.empty() ? "" : "; ") + ("Condition " + std::to_string(number) + " (" + c.Name + ") " + what +
                                                 " !!");
    };
    if (IsDateRange(SalesPeriod)) {
        const std::string from = SalesPeriod.At(1).AsString(), to = SalesPeriod.At(2).AsString();
        const std::string base = DateText(BaseDate);
        if (from > to)
            fault(2, "must run from its first date to its last, not from " + text::QuotedStr(from) + " back to " + text::QuotedStr(to));
        else if (!base.empty() && from > base)
            fault(2, "must begin on or before the base date " + base + ", not on " + text::QuotedStr(from) +
                         ": the sales after the stock's date are not there yet");
    }
    if (IsSingleText(SiteCode) && text::Trim(SiteCode.AsString()).empty())
        fault(4, "must name a site (a warehouse group), not " + Shown(SiteCode));
    if (!faults.empty()) throw EConvertError(faults);
}

void TdmDHQB01::CheckCompanySettings() {
    // A company that the main database does not know gets no settings at all from the
    // counter service; the run would go on with an empty stock period and no default
    // supplier and replace the suggestions with wrong ones.
    if (Counter.IsEmpty() || !RunState.SysSettings || RunState.SysSettings->Count() > 0) return;
    throw Exception("Company " + text::QuotedStr(RunState.CompanyID) +
                    " has no settings in the main database (the counter service has none for it): the default "
                    "supplier SYS003, the closed stock period SYS011 and the purchase unit rule SYS024 are missing !!");
}

void TdmDHQB01::CheckFormulas() {
    // A formula that its column cannot hold could not be written with the run row at the
    // end, after the previous run's rows are gone.
    const std::string lengthFault = FormulaLengthFault(qryMain->FieldByName("MI004").AsString());
    if (!lengthFault.empty()) throw Exception(lengthFault + " !!");
    // A formula whose form never evaluates would make every suggestion 0 and the run end
    // as a clean one. Each row of DHQMI pairs with every item, so each is judged.
    qryTemp->SQL().SetText("select MI001, MI004 from $$DHQMI");
    ResolveQuery("qryTemp");
    std::string faults;
    qryTemp->ReadRows([&] {
        const std::string formula = qryTemp->FieldByName("MI004").AsString();
        const std::string fault = FormFault(formula);
        if (fault.empty()) return;
        faults += (faults.empty() ? "" : "; ") + ("Formula (MI004) " + text::QuotedStr(formula) + " of the DHQMI row " +
                                                 text::QuotedStr(qryTemp->FieldByName("MI001").AsString()) +
                                                 " has no value: " + fault + " !!");
    });
    if (!faults.empty()) throw Exception(faults);
}

void TdmDHQB01::ReportNoItems() {
    // The framework's message says only that nothing matched; this says what was asked.
    const std::string items = ItemsText(ItemCondition);
    std::string why = items == "all" ? "no item of INVMB has MB109 'Y'"
                                     : "no item of INVMB with MB109 'Y' and " + items + " (condition 3)";
    try {
        qryTemp->SQL().SetText("select count(*) N from $$DHQMI");
        ResolveQuery("qryTemp");
        qryTemp->Open();
        const bool noParameters = qryTemp->FieldByName("N").AsInteger() == 0;
        qryTemp->Close();
        if (noParameters) why = "DHQMI holds no row (the replenishment parameters and the formula)";
    } catch (const std::exception&) {
        // The reason stays the item condition's; the framework reports the empty query.
    }
    const std::string line = "No item matched the conditions: " + why + " !!";
    SetStatus(line);
    WriteLog(line);
}

void TdmDHQB01::BeforeBatch() {
    TdmBatch::BeforeBatch();
    CheckConditions();
    CheckCompanySettings();
    // The run log says which items were asked for; the report of the run reads it there.
    WriteLog("Item condition: " + ItemsText(ItemCondition));
    if (qryMain->Eof()) {
        ReportNoItems();
        return;
    }
    CheckFormulas();
    PrepareSuggestions();
    if (Lookups.DefaultWarehouse.empty()) {
        // Kept as it always was (the rows name no warehouse), but never in silence.
        const std::string line = "Site " + text::QuotedStr(SiteCode.AsString()) +
                                 " matches no warehouse group of CMSMC (MC003): the suggestions name no warehouse "
                                 "(TA021) !!";
        SetStatus(line);
        WriteLog(line);
    }
    // Last, so that a preparation that fails leaves the previous run's suggestions in place.
    PrepareDeletes();
    // The table as the log shows it, "$$" resolved as the run resolves it.
    loggedTable_ = TablePrefix(RunState.DataBaseName) + "DHQTA";
    if (RunState.Workers <= 1) return;
    // On a server that takes several writers, the workers write the items too, each on a
    // connection of its own; else they compute them ahead of the loop, which writes them in
    // its order.
    if (RunState.CommitGroups && dbBatch->ConcurrentWriters())
        StartWriters();
    else
        Workers = std::make_unique<TSuggestionWorkers>(
            RunState.Workers, qryMain->RecordCount(),
            [this](int row, TItemWork& w) { ComputeItem(TItemRow(*qryMain, row), w); });
}

void TdmDHQB01::StartWriters() {
    TSuggestionWriters::Job job;
    job.rows = qryMain->RecordCount();
    job.groups = dbBatch->CommitGroup();
    job.tablePrefix = TablePrefix(RunState.DataBaseName);
    const std::string alias = dbBatch->AliasName;
    const std::vector<std::string> params = dbBatch->Params.Items();
    const std::string name = dbBatch->DatabaseName() + "Writer" + std::to_string(reinterpret_cast<uintptr_t>(this));
    job.connect = [alias, params, name](int number) {
        auto db = std::make_unique<TDatabase>();
        db->AliasName = alias;
        for (const std::string& p : params) db->Params.Add(p);
        db->LoginPrompt = false;
        db->SetDatabaseName(name + "_" + std::to_string(number));
        db->Open();
        return db;
    };
    job.name = [this](int row) { return ItemName(row); };
    job.write = [this](int row, TGroupWriter& writer, TRowInsert& table) {
        TItemWork w;
        ComputeItem(TItemRow(*qryMain, row), w);
        if (!w.notes.empty()) {
            const std::string prefix = ItemName(row) + ": ";
            for (const std::string& note : w.notes) writer.Keep(prefix + note);
        }
        if (w.error) std::rethrow_exception(w.error);
        writer.InsertRow(table, std::move(w.values), std::move(w.logged));
    };
    job.table = [](TDatabase& db) {
        return std::make_unique<TRowInsert>(nullptr, db.DatabaseName(), "DHQTA", SuggestionColumnNames());
    };
    job.prove = [this](TDatabase& db) { ProveRunLock(db); };
    Writers = std::make_unique<TSuggestionWriters>(RunState.Workers, std::move(job));
}

void TdmDHQB01::TakeFromWriters(const std::function<void(TSuggestionWriters::Account&)>& take) {
    TSuggestionWriters::Account a;
    auto account = [&] {
        for (const std::string& line : a.lines) WriteLog(line);
        for (const std::string& status : a.statuses) SetStatus(status);
        RunState.CommitCount += a.commits;
        RunState.RollbackCount += a.rollbacks;
    };
    try {
        take(a);
    } catch (...) {
        account();
        throw;
    }
    account();
}

bool TdmDHQB01::BeforeOneBatch() {
    const bool go = TdmBatch::BeforeOneBatch();
    if (!Writers) return go;
    // The record's item is a worker's: the loop takes over what became of it, and starts no
    // transaction of its own.
    TakeFromWriters([this](TSuggestionWriters::Account& a) { Writers->Wait(qryMain->RecNo() - 1, a); });
    return false;
}

std::string TdmDHQB01::StopPoint() {
    if (!Writers) return TdmBatch::StopPoint();
    TakeFromWriters([this](TSuggestionWriters::Account& a) { Writers->Finish(a); });
    const int row = Writers->FirstNotWritten();
    Writers.reset();
    // Only the stamp and the run's row are missing then; the next run writes everything.
    if (row >= qryMain->RecordCount()) return "the stamp of the rows, every item written";
    return ItemName(row);
}

std::string TdmDHQB01::ItemName(int row) const { return "Item " + qryMain->FieldAt(row, "MB001").AsString(); }

void TdmDHQB01::RecordLoopEnds() noexcept {
    Workers.reset();
    if (!Writers) return;
    try {
        TakeFromWriters([this](TSuggestionWriters::Account& a) { Writers->Finish(a); });
    } catch (const std::exception&) {
        // The loop ended with an error of its own, which goes on; what the workers did is
        // in the log and the counts.
    }
    Writers.reset();
}

void TdmDHQB01::PrepareSuggestions() {
    Lookups = TSuggestionLookups();
    TSuggestionLookups& l = Lookups;
    const TResolveQuery resolve = [this](TQuery& query) { ResolveQuery(query.Name()); };
    const std::string baseDate = BaseDate.AsString();
    l.DefaultWarehouse = ReadDefaultWarehouse(*qryTemp, resolve, SiteCode.AsString());
    l.Site = text::Trim(SiteCode.AsString());
    ReadFormulaAndConstants(*qryTemp, resolve, *qryMain, l);
    if (l.Uses('A'))
        l.Sales = ReadSales(*qry_s_QTY, resolve, SalesPeriod.At(1).AsString(), SalesPeriod.At(2).AsString());
    if (l.Uses('F')) {
        l.ClosedPeriod = GetSysSetting("SYS011");
        l.StockPeriod = StockPeriod(baseDate, l.ClosedPeriod);
        l.Stock = ReadStock(*qry_k_QTY, resolve, l.StockPeriod, baseDate);
    }
    if (l.Uses('G')) {
        l.OpenPurchases = ReadOpenPurchases(*qry_z_QTY, resolve, baseDate, ItemCondition);
        l.SYS024 = GetSysSetting("SYS024");
    }
    if (l.Uses('H')) l.Requisitions = ReadRequisitions(*qry_d_QTY, resolve, baseDate, ItemCondition);
    l.BomHeaders = ReadBomHeaders(*qry_bommh, resolve);
    l.SYS003 = GetSysSetting("SYS003");
}

void TdmDHQB01::PrepareDeletes() {
    // Both tables or neither: a run row without its suggestions (or the reverse) would
    // describe a run that did not happen.
    WriteTransaction("the preparation's deletes", [this] {
        ExecLogged(" delete $$DHQLA ");
        ExecLogged(" delete $$DHQTA ");
    });
}

int32_t TdmDHQB01::CeilQuotient(double qty, double multiple, std::string_view what) {
    // The formula's value carries two places (at most 15 digits), multiples and batch
    // sizes are stored decimals, and converted quantities are what their text says; in
    // binary, 2.1 / 0.3 is 7.000000000000001, while a tolerance wide enough to absorb that
    // would swallow the real fraction of 20000000.01. The decimals divide exactly.
    const std::optional<int64_t> c = text::CeilDecimalQuotient(qty, multiple);
    if (!c || *c < std::numeric_limits<int32_t>::min() || *c > std::numeric_limits<int32_t>::max())
        throw EOverflow("Quantity " + text::FloatToStr(qty) + " is too large for the " + std::string(what) + " " +
                        text::FloatToStr(multiple));
    return static_cast<int32_t>(*c);
}

double TdmDHQB01::ConvertUnit(const std::string& item, double qty, const std::string& fromUnit,
                              const std::string& toUnit) {
    return ElementZero(CallCounter("UnitConvert", Variant::ArrayOf({item, qty, fromUnit, toUnit})));
}

double TdmDHQB01::ConvertToBaseUnit(const std::string& item, double qty, const std::string& fromUnit) {
    return ElementZero(CallCounter("UnitConvert", Variant::ArrayOf({item, qty, fromUnit})));
}

void TdmDHQB01::WriteItemLog(const std::string& item, const std::string& line) {
    WriteLog("Item " + item + ": " + line);
}

std::string TdmDHQB01::RecordName() {
    return "Item " + qryMain->FieldByName("MB001").AsString();
}

void TdmDHQB01::DoOneBatch() {
    TdmBatch::DoOneBatch();
    A = F = G = H = SuggestQty = 0;
    DoItem(qryMain->FieldByName("MB001").AsString());
}

void TdmDHQB01::DoItem(const std::string& item) {
    std::optional<TItemWork> computed;
    if (Workers) computed = Workers->Take(qryMain->RecNo() - 1);
    if (!computed) ComputeItem(*qryMain, computed.emplace());
    TItemWork& w = *computed;
    // The notes say what the item fell back to, also when a later step ends it.
    for (const std::string& note : w.notes) WriteItemLog(item, note);
    if (w.error) std::rethrow_exception(w.error);
    const TItemSuggestion& s = w.suggestion;
    A = s.A;
    F = s.F;
    G = s.G;
    H = s.H;
    SuggestQty = s.OrderQty;
    // A row that cannot be written ends the item: committing it would report a suggestion
    // that does not exist.
    InsertRow(SuggestionRows, std::move(w.values), std::move(w.logged));
}

void TdmDHQB01::ComputeItem(const TItemRow& row, TItemWork& w) noexcept {
    try {
        try {
            ComputeSuggestion(row, w.suggestion);
        } catch (...) {
            w.notes = SuggestionNotes(w.suggestion, Lookups.Formula);
            throw;
        }
        w.notes = SuggestionNotes(w.suggestion, Lookups.Formula);
        w.values = SuggestionValues(w.suggestion);
        // The statement as it has always been logged, written only for the log: the values
        // go to the database as values.
        if (RunState.WriteLogFile) w.logged = SuggestionInsertText(w.values, loggedTable_, "\n");
    } catch (...) {
        w.error = std::current_exception();
    }
}

void TdmDHQB01::ComputeSuggestion(const TItemRow& row, TItemSuggestion& s) {
    s = TItemSuggestion();
    s.Item = row.FieldByName("MB001").AsString();
    s.BaseUnit = row.FieldByName("MB004").AsString();
    s.OrderUnit = row.FieldByName("MB148").AsString();
    s.PriceUnit = row.FieldByName("MB149").AsString();
    s.Reached = TSuggestionStep::Item;
    GatherQuantities(row, s);
    EvaluateFormula(s);
    RoundToOrderMultiple(row, s);
    ConvertUnits(s);
    AskOrderDate(row, s);
    AskPrice(row, s);
    ItemDetails(row, s);
}

void TdmDHQB01::GatherQuantities(const TItemRow& row, TItemSuggestion& s) {
    const TSuggestionLookups& l = Lookups;
    if (l.Uses('A')) {
        s.SalesDays = row.FieldByName("MI002").AsFloat();
        if (const double* sales = l.Sales.Find(s.Item)) {
            s.SalesFound = true;
            s.Sales = *sales;
            if (s.SalesDays != 0) s.A = static_cast<long double>(*sales) / s.SalesDays;
        }
    }
    s.Reached = TSuggestionStep::A;
    if (l.Uses('F')) {
        if (const double* stock = l.Stock.Find(s.Item)) {
            s.StockFound = true;
            s.F = *stock;
        }
    }
    s.Reached = TSuggestionStep::F;
    if (l.Uses('G')) ReadOpenPurchaseLines(s);
    s.Reached = TSuggestionStep::G;
    if (l.Uses('H')) {
        if (const double* requisitions = l.Requisitions.Find(s.Item)) {
            s.RequisitionsFound = true;
            s.H = *requisitions;
        }
    }
    s.Reached = TSuggestionStep::H;
}

void TdmDHQB01::ReadOpenPurchaseLines(TItemSuggestion& s) {
    const TOpenPurchases& open = Lookups.OpenPurchases;
    const TOpenPurchases::Range* range = open.Items.Find(s.Item);
    if (!range) return;
    for (uint32_t i = range->First; i < range->First + range->Count; ++i) {
        const TOpenPurchases::Line& read = open.Lines[i];
        TOpenPurchaseLine& line = s.OpenLines.emplace_back();
        line.Ordered = read.Ordered;
        line.Received = read.Received;
        line.Unit = open.Units[read.Unit];
        line.Convert = !(Lookups.SYS024 == "2" || s.BaseUnit == line.Unit);
        if (!line.Convert) {
            s.G = (line.Ordered + s.G) - line.Received;
            continue;
        }
        // A conversion that fails ends the item: a partial sum is a wrong open quantity.
        line.Converted = ConvertToBaseUnit(s.Item, line.Ordered - line.Received, line.Unit);
        line.ConvertedKnown = true;
        s.G = s.G + line.Converted;
    }
}

void TdmDHQB01::EvaluateFormula(TItemSuggestion& s) const {
    FormulaValues values;
    values.A = static_cast<double>(s.A);
    values.B = Lookups.B;
    values.C = Lookups.C;
    values.D = Lookups.D;
    values.F = static_cast<double>(s.F);
    values.G = static_cast<double>(s.G);
    values.H = static_cast<double>(s.H);
    try {
        s.Expression = SubstituteFormula(Lookups.Formula, values);
        const std::string postfix = ToPostfix(s.Expression);
        if (IsToPostfixMessage(postfix)) {
            s.NoValue = postfix;
        } else {
            const std::string value = CalcPostfix(postfix);
            if (const std::optional<double> number = text::TryStrToFloat(value))
                s.Evaluated = *number;
            else
                s.NoValue = value;
        }
    } catch (const Exception& e) {
        // An arithmetic fault that the item's values bring (the form was checked before
        // the run began): the formula has no value for this item.
        s.Evaluated = 0;
        s.NoValue = e.Message();
    }
    // Negative, or not a number: nothing to order.
    s.FormulaValue = s.Evaluated >= 0 ? s.Evaluated : 0;
    s.Reached = TSuggestionStep::Expression;
}

void TdmDHQB01::RoundToOrderMultiple(const TItemRow& row, TItemSuggestion& s) const {
    s.Multiple = row.FieldByName("MB040").AsFloat();
    if (s.Multiple == 0) {
        s.BaseQty = s.FormulaValue;
    } else {
        // The multiple's decimal times the count, so that the suggestion is never below the
        // formula's value by a binary rounding (0.7 * 3 is 2.0999999999999996).
        s.Multiples = CeilQuotient(s.FormulaValue, s.Multiple);
        s.BaseQty = text::MultiplyDecimal(s.Multiple, s.Multiples);
    }
    s.Reached = TSuggestionStep::OrderMultiple;
}

void TdmDHQB01::ConvertUnits(TItemSuggestion& s) {
    s.OrderQty = ConvertUnit(s.Item, s.BaseQty, s.BaseUnit, s.OrderUnit);
    s.Reached = TSuggestionStep::OrderUnit;
    s.PriceQty = ConvertUnit(s.Item, s.OrderQty, s.OrderUnit, s.PriceUnit);
    s.Reached = TSuggestionStep::PriceUnit;
}

void TdmDHQB01::AskOrderDate(const TItemRow& row, TItemSuggestion& s) {
    s.OrderDate = NeedDate.AsString();
    if (s.OrderQty > 0) {
        s.CalendarAsked = true;
        try {
            s.LeadTime = row.FieldByName("MB036").AsFloat();
            s.LeadBatchSize = row.FieldByName("MB038").AsFloat();
            if (s.LeadBatchSize != 0) {
                s.LeadBatches = CeilQuotient(s.OrderQty, s.LeadBatchSize, "lead-time batch");
                s.LeadTime = row.FieldByName("MB037").AsFloat() * s.LeadBatches + row.FieldByName("MB036").AsFloat();
            }
            s.LeadTimeKnown = true;
            const Variant answer = CallCounter("Calendar", Variant::ArrayOf({"1", NeedDate, -s.LeadTime, SiteCode}));
            s.OrderDate = AnswerValue(answer).AsString();
            s.DaysPassed = AnswerAccount(answer);
        } catch (const std::exception& e) {
            s.CalendarError = e.what();
        }
    }
    s.Reached = TSuggestionStep::OrderDate;
}

void TdmDHQB01::AskPrice(const TItemRow& row, TItemSuggestion& s) {
    s.Supplier = row.FieldByName("MA021").AsString();
    if (s.Supplier.empty()) s.Supplier = Lookups.SYS003;
    try {
        const Variant answer =
            CallCounter("PurUnitPrice", Variant::ArrayOf({row.FieldByName("MB032").AsString(), s.Item, s.PriceUnit,
                                                          s.Supplier, row.FieldByName("MA044").AsString(), s.OrderDate,
                                                          s.PriceQty}));
        s.Price = AnswerValue(answer).AsDouble();
        s.PriceRow = AnswerAccount(answer);
    } catch (const std::exception& e) {
        s.Price = 0;
        s.PriceError = e.what();
    }
    s.Reached = TSuggestionStep::Price;
}

void TdmDHQB01::ItemDetails(const TItemRow& row, TItemSuggestion& s) const {
    if (const TBomHeader* bom = Lookups.BomHeaders.Find(s.Item)) {
        s.BomFound = true;
        s.BomMH002 = bom->MH002;
        s.BomMH003 = bom->MH003;
    }
    s.OwnWarehouse = row.FieldByName("MC003").AsString() == Lookups.Site;
    s.Warehouse = s.OwnWarehouse ? row.FieldByName("MB017").AsString() : Lookups.DefaultWarehouse;
    s.MainSupplier = row.FieldByName("MB032").AsString();
    s.Reached = TSuggestionStep::Row;
}

std::vector<std::pair<std::string, std::string>> TdmDHQB01::SuggestionRow(const TItemSuggestion& s) const {
    // The values the run writes, so that what explain shows cannot differ from them.
    const std::vector<TParam> values = SuggestionValues(s);
    const std::vector<std::string>& columns = SuggestionColumnNames();
    std::vector<std::pair<std::string, std::string>> row;
    row.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) row.emplace_back(columns[i], values[i].AsString());
    return row;
}

const std::vector<std::pair<std::string, std::string>>& TdmDHQB01::SuggestionColumns() {
    static const std::vector<std::pair<std::string, std::string>> columns = {
        {"TA001", "base date"},
        {"TA002", "base date (again)"},
        {"TA003", "item code (MB001)"},
        {"TA004", "empty"},
        {"TA005", "A: daily sales of the period"},
        {"TA006", "B: constant of the parameter row"},
        {"TA007", "D: constant of the parameter row"},
        {"TA008", "F: stock"},
        {"TA009", "G: open purchases"},
        {"TA010", "H: open requisitions"},
        {"TA011", "suggestion, in the order unit"},
        {"TA012", "need date"},
        {"TA013", "flag, N as a run writes it"},
        {"TA014", "flag, N as a run writes it"},
        {"TA015", "order date"},
        {"TA016", "supplier code"},
        {"TA017", "price per price unit"},
        {"TA018", "order unit (MB148)"},
        {"TA019", "bill-of-material header MH002"},
        {"TA020", "bill-of-material header MH003"},
        {"TA021", "warehouse"},
        {"TA022", "main supplier (MB032)"},
        {"TA023", "price unit (MB149)"},
        {"TA024", "quantity in the price unit"},
        {"TA025", "base quantity: the suggestion in the base unit"},
    };
    return columns;
}

const std::vector<std::string>& TdmDHQB01::SuggestionColumnNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [column, words] : SuggestionColumns()) n.push_back(column);
        return n;
    }();
    return names;
}

void TdmDHQB01::TakeConditionsOf(const TLastRun& last) {
    const struct {
        int number;
        Variant& field;
        Variant value;
        const char* from;
    } taken[] = {
        {1, BaseDate, Variant(last.BaseDate), "DHQLA LA001"},
        {2, SalesPeriod, RangeCondition(Variant(last.SalesFrom), Variant(last.SalesTo)), "DHQLA LA003..LA004"},
        {4, SiteCode, Variant(last.Site), "DHQLA LA008"},
        {5, NeedDate, Variant(last.NeedDate), "DHQTA TA012"},
    };
    std::string given;
    for (const auto& t : taken) {
        if (t.field.IsEmpty()) continue;
        const TBatchCondition& c = DHQB01Conditions().Items.at(static_cast<size_t>(t.number - 1));
        given += (given.empty() ? "" : "; ") +
                 ("Condition " + std::to_string(t.number) + " (" + c.Name + ") is " + Shown(t.field) +
                  ", while the last run's is " + Shown(t.value) + " (" + t.from + ")");
    }
    // Given as well, it would be a run that never was, shown as the last one.
    if (!given.empty())
        throw Exception(given +
                        ": the conditions the last run keeps are not given as well; leave them out, or explain "
                        "with conditions of your own !!");
    for (const auto& t : taken) t.field = t.value;
}

TItemExplanations TdmDHQB01::ExplainItems(const Variant& parameters, const std::vector<std::string>& items,
                                          TExplainConditions conditions) {
    const Variant params = parameters;
    // The back ends read the server profile too; a fault of it is reported once.
    const TRunScope run;
    TItemExplanations out;
    if (!SetUpRun(params)) throw Exception("The run cannot be set up: " + text::Trim(RunState.ResultMessage));
    // An explanation leaves no run log: the run's file of the same name stays as it was.
    RunState.WriteLogFile = false;
    RunState.LogLines.reset();

    struct Finish {
        TdmDHQB01& batch;
        ~Finish() {
            try {
                if (batch.dbBatch->InTransaction()) batch.dbBatch->Rollback();
                batch.qryMain->Close();
                batch.dbBatch->Close();
            } catch (const std::exception&) {
                // Nothing was written; an error of closing would only hide the explanation's.
            }
        }
    } finish{*this};
    // Whatever the computation reads, it reads in one transaction that is rolled back:
    // nothing it could have done stays.
    dbBatch->StartTransaction();
    const TResolveQuery resolve = [this](TQuery& query) { ResolveQuery(query.Name()); };
    std::optional<TLastRun> last;
    if (conditions == TExplainConditions::LastRun) {
        last = ReadLastRun(*qryTemp, resolve, RunState.CompanyID);
        TakeConditionsOf(*last);
    }
    qryMain->Open();
    qryMain->FetchAll();
    qryMain->First();
    // What stops a run stops its explanation, before anything is computed.
    CheckConditions();
    CheckCompanySettings();
    if (!qryMain->Eof()) CheckFormulas();

    AddExplainedLine(out.Run, "Conditions",
                     "base date " + BaseDate.AsString() + ", sales period " + SalesPeriod.At(1).AsString() + ".." +
                         SalesPeriod.At(2).AsString() + ", items " + ItemsText(ItemCondition) + ", site " +
                         SiteCode.AsString() + ", need date " + NeedDate.AsString());
    AddExplainedLine(out.Run, "Item query",
                     text::Counted(qryMain->RecordCount(), "row", "rows") +
                         " (INVMB items marked for the replenishment, MB109 'Y', that meet the item condition, "
                         "each with every DHQMI row)");
    if (!qryMain->Eof()) {
        PrepareSuggestions();
        for (TExplainedStep& step : ExplainPreparation(*this)) out.Run.push_back(std::move(step));
    }
    if (last) {
        std::vector<TExplainedStep> steps = ExplainLastRun(*this, *last, ItemsText(ItemCondition), !qryMain->Eof());
        out.Run.insert(out.Run.begin(), steps.begin(), steps.end());
    }
    out.Columns = SuggestionColumns();
    // The row as the database will hold it: a number at the scale its column declares.
    TColumnScales scales;
    qryTemp->SQL().SetText("select * from $$DHQTA where 1=0");
    ResolveQuery("qryTemp");
    qryTemp->Open();
    for (int i = 0; i < qryTemp->FieldCount(); ++i)
        scales.emplace_back(qryTemp->Fields(i).FieldName(), qryTemp->Fields(i).Scale());
    qryTemp->Close();

    for (const std::string& item : items) {
        bool found = false;
        for (qryMain->First(); !qryMain->Eof(); qryMain->Next()) {
            if (qryMain->FieldByName("MB001").AsString() != item) continue;
            found = true;
            TItemExplanation& e = out.Items.emplace_back();
            e.Item = item;
            e.Found = true;
            A = F = G = H = SuggestQty = 0;
            TItemSuggestion s;
            TSourceParts parts;
            try {
                parts = ReadSourceParts(*qryTemp, resolve, *this, item);
                ComputeSuggestion(*qryMain, s);
                e.Row = AsStored(SuggestionRow(s), scales);
                e.Computed = true;
            } catch (const std::exception& ex) {
                e.Error = ex.what();
            }
            // As far as the computation got: the steps before the error of an item that fails.
            e.Steps = ExplainSuggestion(*this, s, *qryMain, parts);
            if (last) AddLastRunRows(e.Steps, e, ReadSuggestionRows(*qryTemp, resolve, item), out.Columns);
        }
        if (!found) {
            TItemExplanation& e = out.Items.emplace_back();
            e.Item = item;
            e.Error = "Item " + text::QuotedStr(item) +
                      " is not in the item query (an INVMB item marked for the replenishment, MB109 'Y', that meets "
                      "the item condition)";
        }
    }
    return out;
}

std::vector<TParam> TdmDHQB01::SuggestionValues(const TItemSuggestion& s) const {
    std::vector<TParam> values(SuggestionColumnNames().size(), TParam(std::string()));
    size_t i = 0;
    auto text = [&](std::string v) { values[i++].SetAsString(std::move(v)); };
    auto number = [&](long double v) { values[i++].SetAsDecimal(NumberText(v)); };
    const std::string baseDate = BaseDate.AsString();
    text(baseDate);               // TA001
    text(baseDate);               // TA002
    text(s.Item);                 // TA003
    text({});                     // TA004
    number(s.A);                  // TA005
    number(Lookups.B);            // TA006
    number(Lookups.D);            // TA007
    number(s.F);                  // TA008
    number(s.G);                  // TA009
    number(s.H);                  // TA010
    number(s.OrderQty);           // TA011
    text(NeedDate.AsString());    // TA012
    text("N");                    // TA013
    text("N");                    // TA014
    text(s.OrderDate);            // TA015
    text(s.Supplier);             // TA016
    number(s.Price);              // TA017
    text(s.OrderUnit);            // TA018
    text(s.BomMH002);             // TA019
    text(s.BomMH003);             // TA020
    text(s.Warehouse);            // TA021
    text(s.MainSupplier);         // TA022
    text(s.PriceUnit);            // TA023
    number(s.PriceQty);           // TA024
    number(s.BaseQty);            // TA025
    return values;
}

std::string TdmDHQB01::SuggestionInsertText(const std::vector<TParam>& values, const std::string& table,
                                            std::string_view lineBreak) {
    std::string sql = " insert into " + table + " (";
    const std::vector<std::string>& columns = SuggestionColumnNames();
    for (size_t c = 0; c < columns.size(); ++c) sql += (c ? "," : "") + columns[c];
    sql += ") ";
    sql += lineBreak;
    sql += " select ";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) sql += ",";
        // A number as the batch writes it into SQL, a text as a literal.
        sql += values[i].DataType() == TParamType::Decimal ? values[i].AsString() : text::QuotedStr(values[i].AsString());
    }
    return sql;
}

std::string TdmDHQB01::SuggestionInsertSQL(const TItemSuggestion& s) const {
    return SuggestionInsertText(SuggestionValues(s), "$$DHQTA", "\r\n");
}

void TdmDHQB01::AfterBatch() {
    TdmBatch::AfterBatch();
    if (Writers) {
        // Every item is written before the rows are stamped.
        TakeFromWriters([this](TSuggestionWriters::Account& a) { Writers->Finish(a); });
        Writers.reset();
    }
    if (RunState.CommitCount == 0) return;

    const std::string stamp = " update $$DHQTA set COMPANY=" + text::QuotedStr(RunState.CompanyID) +
                              ",CREATOR=" + text::QuotedStr(RunState.UserID) + ",USR_GROUP=" + text::QuotedStr(RunState.UserGroup) +
                              ",CREATE_DATE=" + text::QuotedStr(GetToday()) + ",FLAG=1 ";
    WriteTransaction("the audit stamp", [&] { ExecLogged(stamp); });

    try {
        // Past its end the item query still stands on its last row, whether or not that
        // row's work ran.
        const std::string mi003 = qryMain->FieldByName("MI003").AsString();
        std::string sql =
            " insert into $$DHQLA (LA001,LA002,LA003,LA004,LA005,LA006,LA008,COMPANY,CREATOR,USR_GROUP,"
            "CREATE_DATE,FLAG)  select " +
            text::QuotedStr(BaseDate.AsString()) + "," + text::QuotedStr(BaseDate.AsString()) + "," +
            text::QuotedStr(SalesPeriod.At(1).AsString()) + "," + text::QuotedStr(SalesPeriod.At(2).AsString()) + "," + text::QuotedStr(mi003) +
            "," + text::QuotedStr(Lookups.Formula) + "," + text::QuotedStr(SiteCode.AsString()) + " ," + text::QuotedStr(RunState.CompanyID) +
            " ," + text::QuotedStr(RunState.UserID) + " ," + text::QuotedStr(RunState.UserGroup) + " ," + text::QuotedStr(GetToday()) + " ,1 ";
        WriteTransaction("the run row (DHQLA)", [&] { ExecLogged(sql); });
        ++RunState.CommitCount;
    } catch (const ERunStopped&) {
        throw;
    } catch (const std::exception& e) {
        // The run row is the only record of the run's conditions; its loss must show.
        SetStatus(std::string("Write DHQLA Error!! (") + e.what() + ")");
    }
}
