// TdmDHQB01: its hooks, the preparation, an item's suggestion and its row, the completion.
#include "dhqb01/DHQB01.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "dhqb01/DHQB01Conditions.h"
#include "dhqb01/DHQB01F.h"
#include "dhqb01/PostfixEval.h"
#include "platform/core/RunScope.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"
#include "sqltext/Conditions.h"

namespace {

// A value as a SQL string literal, and a number as the batch writes it into SQL.
std::string Literal(const std::string& s) { return text::QuotedStr(s); }
std::string NumberText(long double v) { return text::FloatToStr(static_cast<double>(v)); }

// The first row per exact item code of the query's result, its value taken by read, so
// that every lookup of the item loop is one search of an index. The rows are read as they
// arrive and none is kept beside the index.
template <class Read>
auto IndexByItem(TQuery& query, const char* itemField, Read read) {
    TItemIndex<decltype(read(query))> index;
    query.ReadRows([&] { index.emplace(query.FieldByName(itemField).AsString(), read(query)); });
    return index;
}

// A number field of the current row, as an index keeps it.
auto NumberField(const char* name) {
    return [name](TQuery& query) { return query.FieldByName(name).AsFloat(); };
}

template <class Value>
const Value* Find(const TItemIndex<Value>& index, const std::string& item) {
    const auto it = index.find(item);
    return it == index.end() ? nullptr : &it->second;
}

// Replaces the placeholders ":begin" and ":end" (any case) of a template in one pass over
// the template, so that a date value that itself contains a placeholder is never
// rewritten and cannot change the statement around its literal.
std::string ReplacePeriod(const std::string& sql, const std::string& beginLiteral,
                          const std::string& endLiteral) {
    static constexpr std::string_view kBegin = ":begin";
    static constexpr std::string_view kEnd = ":end";
    std::string out;
    out.reserve(sql.size() + 32);
    std::string_view rest(sql);
    while (!rest.empty()) {
        if (rest.size() >= kBegin.size() && text::SameText(rest.substr(0, kBegin.size()), kBegin)) {
            out += beginLiteral;
            rest.remove_prefix(kBegin.size());
        } else if (rest.size() >= kEnd.size() && text::SameText(rest.substr(0, kEnd.size()), kEnd)) {
            out += endLiteral;
            rest.remove_prefix(kEnd.size());
        } else {
            out += rest.front();
            rest.remove_prefix(1);
        }
    }
    return out;
}

std::string JoinLines(const TStrings& lines) {
    std::string s;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) s += "\n";
        s += lines[i];
    }
    return s;
}

// What the counter's conversions answer: the quantity is element 0.
double ElementZero(const Variant& v) { return v.At(0).AsDouble(); }

// A condition's value as a message shows it.
std::string Shown(const Variant& v) {
    if (v.IsEmpty()) return "empty";
    if (v.IsNull()) return "Null";
    auto element = [](const Variant& e) {
        try {
            return e.IsArray() ? std::string("an array") : Literal(e.AsString());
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

TdmDHQB01::TdmDHQB01(TComponent* owner) : TdmBatch(owner) {
    qry_s_QTY = NewQuery("qry_s_QTY");
    qry_z_QTY = NewQuery("qry_z_QTY");
    qry_d_QTY = NewQuery("qry_d_QTY");
    qry_bommh = NewQuery("qry_bommh");
    qry_k_QTY = NewQuery("qry_k_QTY");
}

TdmDHQB01::~TdmDHQB01() = default;

bool TdmDHQB01::InheritsFrom(std::string_view className) const noexcept {
    return SameClassName(className, "TdmDHQB01") || TdmBatch::InheritsFrom(className);
}

void TdmDHQB01::InitBatch() {
    TdmBatch::InitBatch();
    SetBatchID("DHQB01");
    BackEndFlags = bfCounter;
}

bool TdmDHQB01::LoadConditions() {
    if (!TdmBatch::LoadConditions()) return false;
    Variant* fields[] = {&BaseDate, &SalesPeriod, &ItemCondition, &SiteCode, &NeedDate};
    for (const TBatchCondition& c : DHQB01Conditions().Items) {
        // The last two elements are the log switch and the tail, never a condition.
        bool read = c.Number <= ConditionHigh - 2;
        try {
            if (read) *fields[c.Number - 1] = GetCondition(Conditions, static_cast<uint16_t>(c.Number), -1, -1);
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
    UseMainQuery = true;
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
            fault(2, "must run from its first date to its last, not from " + Literal(from) + " back to " + Literal(to));
        else if (!base.empty() && from > base)
            fault(2, "must begin on or before the base date " + base + ", not on " + Literal(from) +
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
    if (Counter.IsEmpty() || !SysSettings || SysSettings->Count() > 0) return;
    throw Exception("Company " + Literal(CompanyID) +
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
        faults += (faults.empty() ? "" : "; ") + ("Formula (MI004) " + Literal(formula) + " of the DHQMI row " +
                                                 Literal(qryTemp->FieldByName("MI001").AsString()) +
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
    if (DefaultWarehouse.empty()) {
        // Kept as it always was (the rows name no warehouse), but never in silence.
        const std::string line = "Site " + Literal(SiteCode.AsString()) +
                                 " matches no warehouse group of CMSMC (MC003): the suggestions name no warehouse "
                                 "(TA021) !!";
        SetStatus(line);
        WriteLog(line);
    }
    // Last, so that a preparation that fails leaves the previous run's suggestions in place.
    PrepareDeletes();
}

void TdmDHQB01::PrepareSuggestions() {
    salesIndex_.clear();
    stockIndex_.clear();
    requisitionIndex_.clear();
    bomIndex_.clear();
    A = F = G = H = SuggestQty = 0;
    B = C = D = 0;

    DefaultWarehouse.clear();
    qryTemp->SQL().SetText("select MC001 from $$CMSMC where MC003=" + Literal(SiteCode.AsString()));
    ResolveQuery("qryTemp");
    qryTemp->Open();
    if (!qryTemp->Eof()) DefaultWarehouse = qryTemp->FieldByName("MC001").AsString();
    qryTemp->Close();
    if (Tracing())
        Trace("Default warehouse", DefaultWarehouse.empty()
                                       ? "CMSMC has no warehouse of site " + SiteCode.AsString() + ": none"
                                       : DefaultWarehouse + " (CMSMC.MC001 of site " + SiteCode.AsString() + ")");

    auto templates = std::make_unique<TfrmDHQB01F>();

    qryTemp->SQL().SetText("select * from $$DHQMD where MD010='Y' ");
    ResolveQuery("qryTemp");
    qryTemp->Open();

    Formula = qryMain->FieldByName("MI004").AsString();

    if (Uses('B') && !qryTemp->Eof()) B = qryTemp->FieldByName("MD008").AsInteger();
    if (Uses('C')) C = qryMain->FieldByName("MI003").AsInteger();
    if (Uses('D') && !qryTemp->Eof()) D = qryTemp->FieldByName("MD009").AsInteger();
    if (Tracing()) {
        Trace("Formula", "MI004 " + Literal(Formula) + " of the item query's first row (DHQMI MI001 " +
                             qryMain->FieldByName("MI001").AsString() + ")");
        const bool parameterRow = !qryTemp->Eof();
        auto constant = [&](char letter, int32_t value, const std::string& from) {
            Trace("Formula", std::string(1, letter) + " = " + std::to_string(value) +
                                 (Uses(letter) ? " (" + from + ")" : " (not in the formula)"));
        };
        const std::string mdRow = parameterRow ? " of the first DHQMD row with MD010 'Y'" : ": DHQMD has no row with MD010 'Y'";
        constant('B', B, "MD008" + mdRow);
        constant('C', C, "MI003 of the item query's first row");
        constant('D', D, "MD009" + mdRow);
    }

    if (Uses('A')) {
        std::string sql = ReplacePeriod(JoinLines(templates->s_QTY), Literal(SalesPeriod.At(1).AsString()),
                                        Literal(SalesPeriod.At(2).AsString()));
        qry_s_QTY->SQL().SetText(sql);
        ResolveQuery("qry_s_Qty");
        salesIndex_ = IndexByItem(*qry_s_QTY, "TH004", NumberField("s_Qty"));
        if (Tracing())
            Trace("Sales", "sales less returns plus store transfers (COPTH, COPTJ, DHQTO) dated " +
                               SalesPeriod.At(1).AsString() + ".." + SalesPeriod.At(2).AsString() + ": " +
                               std::to_string(salesIndex_.size()) + " items");
    }

    if (Uses('F')) {
        qry_k_QTY->SQL().SetText(JoinLines(templates->k_QTY));
        ResolveQuery("qry_k_Qty");
        std::string baseDate = BaseDate.AsString();
        std::string period = baseDate.substr(0, std::min<size_t>(6, baseDate.size()));
        std::string closed = GetSysSetting("SYS011");
        if (text::CompareStr(period, closed) > 0) period = closed;
        qry_k_QTY->ParamByName("begin").SetAsString(period);
        qry_k_QTY->ParamByName("end").SetAsString(baseDate);
        stockIndex_ = IndexByItem(*qry_k_QTY, "MB001", NumberField("k_QTY"));
        stockPeriod_ = period;
        if (Tracing())
            Trace("Stock", "balances of period " + period + " (INVLC; the base date's month" +
                               (closed.empty() ? std::string() : ", at most the closed period SYS011 " + closed) +
                               ") and movements " + period + ".." + baseDate + " (INVLA): " +
                               std::to_string(stockIndex_.size()) + " items");
    }

    if (Uses('G')) {
        qry_z_QTY->SQL().SetText(
            "  select TD004,TD008,TD015,TD009 from $$PURTD   where TD004=:TD004 and TD018='Y' and "
            "TD016='N' and TD008>TD015 and TD012<=:Fed01     and TD007 not in (select distinct MD005 "
            "from $$DHQMD where MD010='N') ");
        ResolveQuery("qry_z_Qty");
        qry_z_QTY->ParamByName("Fed01").SetAsString(BaseDate.AsString());
        sys024_ = GetSysSetting("SYS024");
        if (Tracing())
            Trace("Open purchases", "PURTD lines dated up to " + BaseDate.AsString() + "; SYS024 " + Literal(sys024_) +
                                        (sys024_ == "2" ? ": counted in the unit they are written in"
                                                        : ": lines in another unit converted to the base unit"));
    }

    if (Uses('H')) {
        std::string sql =
            " select TC004,sum(TC017-TC024) d_QTY  from $$DHQTC  where TC014='Y' and TC015='Y' and "
            "TC021='N' and TC017-TC024>0 and TC018<=" +
            Literal(BaseDate.AsString());
        std::string fragment;
        AddCondition(sql, "TC004", ItemCondition, TConditionMode::Text, fragment);
        sql += " group by TC004 ";
        qry_d_QTY->SQL().SetText(sql);
        ResolveQuery("qry_d_Qty");
        requisitionIndex_ = IndexByItem(*qry_d_QTY, "TC004", NumberField("d_QTY"));
        if (Tracing())
            Trace("Requisitions", "open store requisitions (DHQTC) dated up to " + BaseDate.AsString() + ": " +
                                      std::to_string(requisitionIndex_.size()) + " items");
    }

    qryTemp->Close();
    templates.reset();

    qry_bommh->SQL().SetText(" select * from $$BOMMH where MH004='Y' AND MH005='Y' ");
    ResolveQuery("qry_bommh");
    bomIndex_ = IndexByItem(*qry_bommh, "MH001", [](TQuery& q) {
        return TBomHeader{q.FieldByName("MH002").AsString(), q.FieldByName("MH003").AsString()};
    });

    sys003_ = GetSysSetting("SYS003");
    if (Tracing()) Trace("Default supplier", "SYS003 " + Literal(sys003_));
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
    const TItemSuggestion s =
        ComputeSuggestion(*qryMain, [&](const std::string& line) { WriteItemLog(item, line); });
    A = s.A;
    F = s.F;
    G = s.G;
    H = s.H;
    SuggestQty = s.OrderQty;
    InsertSuggestion(s);
}

TItemSuggestion TdmDHQB01::ComputeSuggestion(const TQuery& row, const TItemNote& note) {
    TItemSuggestion s;
    s.Item = row.FieldByName("MB001").AsString();
    if (Tracing())
        Trace("Item", "MB001 " + Literal(s.Item) + ": base unit MB004 " + row.FieldByName("MB004").AsString() +
                          ", order unit MB148 " + row.FieldByName("MB148").AsString() + ", price unit MB149 " +
                          row.FieldByName("MB149").AsString() + "; DHQMI MI001 " +
                          row.FieldByName("MI001").AsString() + ", MI002 " + row.FieldByName("MI002").AsString() +
                          " days");
    GatherQuantities(row, s);
    EvaluateFormula(s, note);
    const double multiple = row.FieldByName("MB040").AsFloat();
    s.BaseQty = RoundToOrderMultiple(s.FormulaValue, multiple);
    if (Tracing())
        Trace("Order multiple", multiple == 0 ? "MB040 is 0: " + NumberText(s.BaseQty) + " " + s.BaseUnit
                                              : NumberText(s.FormulaValue) + " up to the multiple MB040 " +
                                                    NumberText(multiple) + ": " +
                                                    std::to_string(CeilQuotient(s.FormulaValue, multiple)) + " x " +
                                                    NumberText(multiple) + " = " + NumberText(s.BaseQty) + " " +
                                                    s.BaseUnit);
    ConvertUnits(row, s);
    DateAndPrice(row, s, note);
    ItemDetails(row, s);
    return s;
}

void TdmDHQB01::GatherQuantities(const TQuery& row, TItemSuggestion& s) {
    if (Uses('A')) {
        const double mi002 = row.FieldByName("MI002").AsFloat();
        const double* sales = Find(salesIndex_, s.Item);
        if (mi002 != 0 && sales) s.A = static_cast<long double>(*sales) / mi002;
        if (Tracing())
            Trace("A", !sales       ? "no sales in the period: A = 0"
                       : mi002 == 0 ? "sales " + NumberText(*sales) + ", but MI002 is 0: A = 0"
                                    : "sales " + NumberText(*sales) + " / MI002 " + NumberText(mi002) +
                                          " days = " + NumberText(s.A));
        if (Tracing())
            TraceTemplateParts("A", TfrmDHQB01F::s_QTYLines(), true, "0 Q, '' ITEM",
                               {"sales (COPTH)", "returns (COPTJ)", "store transfers (DHQTO)"}, s.Item);
    }
    if (Uses('F')) {
        const double* stock = Find(stockIndex_, s.Item);
        if (stock) s.F = *stock;
        if (Tracing()) {
            Trace("F", stock ? "stock " + NumberText(*stock) : "no stock balance or movement: F = 0");
            TraceTemplateParts("F", TfrmDHQB01F::k_QTYLines(), false, "'' ITEM, 0 Q",
                               {"balance of period " + stockPeriod_ + " (INVLC)",
                                "movements dated " + stockPeriod_ + ".." + BaseDate.AsString() + " (INVLA)"},
                               s.Item);
        }
    }
    s.BaseUnit = row.FieldByName("MB004").AsString();
    if (Uses('G')) {
        qry_z_QTY->Close();
        qry_z_QTY->ParamByName("TD004").SetAsString(s.Item);
        try {
            qry_z_QTY->Open();
            for (qry_z_QTY->First(); !qry_z_QTY->Eof(); qry_z_QTY->Next()) {
                const double td008 = qry_z_QTY->FieldByName("TD008").AsFloat();
                const double td015 = qry_z_QTY->FieldByName("TD015").AsFloat();
                const std::string td009 = qry_z_QTY->FieldByName("TD009").AsString();
                auto line = [&] {
                    return "open line TD008 " + NumberText(td008) + " - TD015 " + NumberText(td015) + " = " +
                           NumberText(td008 - td015) + " " + td009;
                };
                if (sys024_ == "2" || s.BaseUnit == td009) {
                    s.G = (td008 + s.G) - td015;
                    if (Tracing()) Trace("G", line());
                } else {
                    if (Tracing()) Trace("G", line() + ", converted to the base unit " + s.BaseUnit + ":");
                    const double converted = ConvertToBaseUnit(s.Item, td008 - td015, td009);
                    s.G = s.G + converted;
                    if (Tracing()) Trace("G", "  = " + NumberText(converted) + " " + s.BaseUnit);
                }
            }
            if (Tracing()) Trace("G", (qry_z_QTY->RecordCount() == 0 ? "no open purchase line: G = " : "G = ") + NumberText(s.G));
        } catch (...) {
            // A partial sum is a wrong open quantity: the item ends instead.
            qry_z_QTY->Close();
            throw;
        }
        qry_z_QTY->Close();
    }
    if (Uses('H')) {
        const double* requisitions = Find(requisitionIndex_, s.Item);
        if (requisitions) s.H = *requisitions;
        if (Tracing())
            Trace("H", requisitions ? "open requisitions " + NumberText(*requisitions) : "no open requisition: H = 0");
    }
}

void TdmDHQB01::EvaluateFormula(TItemSuggestion& s, const TItemNote& note) const {
    FormulaValues values;
    values.A = static_cast<double>(s.A);
    values.B = B;
    values.C = C;
    values.D = D;
    values.F = static_cast<double>(s.F);
    values.G = static_cast<double>(s.G);
    values.H = static_cast<double>(s.H);
    s.FormulaValue = 0;
    std::string why;  // why the formula has no value, when it has none
    try {
        s.Expression = SubstituteFormula(Formula, values);
        const std::string postfix = ToPostfix(s.Expression);
        if (IsToPostfixMessage(postfix)) {
            why = postfix;
        } else {
            const std::string value = CalcPostfix(postfix);
            if (const std::optional<double> number = text::TryStrToFloat(value))
                s.FormulaValue = *number;
            else
                why = value;
        }
    } catch (const Exception& e) {
        // An arithmetic fault that the item's values bring (the form was checked before
        // the run began): the formula has no value for this item.
        s.FormulaValue = 0;
        why = e.Message();
    }
    if (!why.empty())
        note("formula " + Formula + (s.Expression.empty() ? std::string() : " = " + s.Expression) +
             ": no value, the suggestion is 0 (" + why + ")");
    if (Tracing()) {
        Trace("Expression", Formula + " = " + s.Expression);
        if (!why.empty())
            Trace("Expression", "no value (" + why + "): 0");
        else if (!(s.FormulaValue >= 0))
            Trace("Expression", "value " + NumberText(s.FormulaValue) + ", below 0: 0");
        else
            Trace("Expression", "value to two places: " + NumberText(s.FormulaValue));
    }
    if (!(s.FormulaValue >= 0)) s.FormulaValue = 0;
}

double TdmDHQB01::RoundToOrderMultiple(double qty, double multiple) {
    // The multiple's decimal times the count, so that the suggestion is never below the
    // formula's value by a binary rounding (0.7 * 3 is 2.0999999999999996).
    if (multiple == 0) return qty;
    return text::MultiplyDecimal(multiple, CeilQuotient(qty, multiple));
}

void TdmDHQB01::ConvertUnits(const TQuery& row, TItemSuggestion& s) {
    s.OrderUnit = row.FieldByName("MB148").AsString();
    s.PriceUnit = row.FieldByName("MB149").AsString();
    s.OrderQty = ConvertUnit(s.Item, s.BaseQty, s.BaseUnit, s.OrderUnit);
    if (Tracing())
        Trace("Units", NumberText(s.BaseQty) + " " + s.BaseUnit + " = " + NumberText(s.OrderQty) + " " + s.OrderUnit +
                           " (order unit)");
    s.PriceQty = ConvertUnit(s.Item, s.OrderQty, s.OrderUnit, s.PriceUnit);
    if (Tracing())
        Trace("Units", NumberText(s.OrderQty) + " " + s.OrderUnit + " = " + NumberText(s.PriceQty) + " " +
                           s.PriceUnit + " (price unit)");
}

void TdmDHQB01::DateAndPrice(const TQuery& row, TItemSuggestion& s, const TItemNote& note) {
    s.OrderDate = NeedDate.AsString();
    if (s.OrderQty > 0) {
        try {
            s.LeadTime = row.FieldByName("MB036").AsFloat();
            const double mb038 = row.FieldByName("MB038").AsFloat();
            if (mb038 != 0)
                s.LeadTime = row.FieldByName("MB037").AsFloat() * CeilQuotient(s.OrderQty, mb038, "lead-time batch") +
                             row.FieldByName("MB036").AsFloat();
            if (Tracing()) {
                Trace("Order date",
                      mb038 == 0 ? "lead time MB036 " + NumberText(s.LeadTime) + " days (MB038 is 0: no batches)"
                                 : "lead time MB037 " + row.FieldByName("MB037").AsString() + " x " +
                                       std::to_string(CeilQuotient(s.OrderQty, mb038, "lead-time batch")) +
                                       " batches of MB038 " + NumberText(mb038) + " + MB036 " +
                                       row.FieldByName("MB036").AsString() + " = " + NumberText(s.LeadTime) + " days");
                // The counter's own answer, with the days it passed over.
                const Variant answer =
                    CallCounter("CalendarExplained", Variant::ArrayOf({"1", NeedDate, -s.LeadTime, SiteCode}));
                s.OrderDate = answer.IsArray() ? answer.At(0).AsString() : answer.AsString();
                const std::string skipped = answer.IsArray() ? answer.At(1).AsString() : std::string();
                Trace("Order date", NumberText(s.LeadTime) + " working days of site " + SiteCode.AsString() +
                                        " before the need date " + NeedDate.AsString() + ": " + s.OrderDate);
                Trace("Order date", "not working days passed: " + (skipped.empty() ? std::string("none") : skipped));
            } else {
                s.OrderDate =
                    CallCounter("Calendar", Variant::ArrayOf({"1", NeedDate, -s.LeadTime, SiteCode})).AsString();
            }
        } catch (const std::exception& e) {
            note(std::string("Calendar failed, order date is the need date (") + e.what() + ")");
        }
    } else if (Tracing()) {
        Trace("Order date", "order quantity 0: no calendar, the need date " + s.OrderDate);
    }

    s.Supplier = row.FieldByName("MA021").AsString();
    if (s.Supplier.empty()) s.Supplier = sys003_;
    if (Tracing())
        Trace("Price", s.Supplier == row.FieldByName("MA021").AsString()
                           ? "supplier MA021 " + Literal(s.Supplier) + " of MB032 " + row.FieldByName("MB032").AsString()
                           : "MA021 is empty: the supplier is SYS003 " + Literal(s.Supplier));

    try {
        const Variant parameters =
            Variant::ArrayOf({row.FieldByName("MB032").AsString(), s.Item, s.PriceUnit, s.Supplier,
                              row.FieldByName("MA044").AsString(), s.OrderDate, s.PriceQty});
        if (Tracing()) {
            const Variant answer = CallCounter("PurUnitPriceExplained", parameters);
            s.Price = answer.IsArray() ? answer.At(0).AsDouble() : answer.AsDouble();
            Trace("Price", "price of " + NumberText(s.PriceQty) + " " + s.PriceUnit + " on " + s.OrderDate +
                               ", price kind MA044 " + Literal(row.FieldByName("MA044").AsString()) + ": " +
                               NumberText(s.Price));
            if (answer.IsArray()) Trace("Price", answer.At(1).AsString());
        } else {
            s.Price = CallCounter("PurUnitPrice", parameters).AsDouble();
        }
    } catch (const std::exception& e) {
        s.Price = 0;
        note(std::string("PurUnitPrice failed, price 0 (") + e.what() + ")");
    }
}

void TdmDHQB01::TraceTemplateParts(const char* step, const std::vector<std::string>& lines, bool salesPeriod,
                                   const std::string& columns, const std::vector<std::string>& labels,
                                   const std::string& item) {
    const std::vector<std::string> parts = TfrmDHQB01F::UnionParts(lines);
    for (size_t k = 0; k < parts.size(); ++k) {
        // An empty first member names the columns of every member, whatever each calls them.
        const std::string part = salesPeriod ? ReplacePeriod(parts[k], Literal(SalesPeriod.At(1).AsString()),
                                                             Literal(SalesPeriod.At(2).AsString()))
                                             : parts[k];
        qryTemp->SQL().SetText("select count(*) N, sum(Q) Q from (select " + columns + " where 1=0 union all " + part +
                               ") A where ITEM=" + Literal(item));
        ResolveQuery("qryTemp");
        if (!salesPeriod) {
            qryTemp->ParamByName("begin").SetAsString(stockPeriod_);
            if (TParam* end = qryTemp->FindParam("end")) end->SetAsString(BaseDate.AsString());
        }
        qryTemp->Open();
        const int rows = qryTemp->FieldByName("N").AsInteger();
        const std::string sum = rows ? NumberText(qryTemp->FieldByName("Q").AsFloat()) : "0";
        qryTemp->Close();
        Trace(step, "  " + (k < labels.size() ? labels[k] : "part " + std::to_string(k + 1)) + ": " +
                        std::to_string(rows) + (rows == 1 ? " row, " : " rows, ") + sum);
    }
}

void TdmDHQB01::Trace(const char* step, const std::string& line) const {
    if (!trace_) return;
    if (trace_->empty() || trace_->back().Name != step) trace_->push_back(TExplainedStep{step, {}});
    trace_->back().Lines.push_back(line);
}

void TdmDHQB01::ItemDetails(const TQuery& row, TItemSuggestion& s) const {
    if (const TBomHeader* bom = Find(bomIndex_, s.Item)) {
        s.BomMH002 = bom->MH002;
        s.BomMH003 = bom->MH003;
    }
    s.Warehouse = DefaultWarehouse;
    if (row.FieldByName("MC003").AsString() == text::Trim(SiteCode.AsString()))
        s.Warehouse = row.FieldByName("MB017").AsString();
    s.MainSupplier = row.FieldByName("MB032").AsString();
    if (Tracing()) {
        Trace("Row", Find(bomIndex_, s.Item) ? "bill-of-material header MH002 " + Literal(s.BomMH002) + ", MH003 " +
                                                   Literal(s.BomMH003)
                                             : std::string("no active bill-of-material header"));
        const std::string mb017 = Literal(row.FieldByName("MB017").AsString());
        Trace("Row", row.FieldByName("MC003").AsString() == text::Trim(SiteCode.AsString())
                         ? "warehouse MB017 " + mb017 + " of the site"
                         : "warehouse: the default " + Literal(s.Warehouse) + " (MB017 " + mb017 +
                               " is not of the site)");
    }
}

std::vector<std::pair<std::string, std::string>> TdmDHQB01::SuggestionRow(const TItemSuggestion& s) const {
    const std::string baseDate = BaseDate.AsString();
    return {
        {"TA001", baseDate},         {"TA002", baseDate},           {"TA003", s.Item},
        {"TA004", ""},               {"TA005", NumberText(s.A)},    {"TA006", NumberText(B)},
        {"TA007", NumberText(D)},    {"TA008", NumberText(s.F)},    {"TA009", NumberText(s.G)},
        {"TA010", NumberText(s.H)},  {"TA011", NumberText(s.OrderQty)}, {"TA012", NeedDate.AsString()},
        {"TA013", "N"},              {"TA014", "N"},                {"TA015", s.OrderDate},
        {"TA016", s.Supplier},       {"TA017", NumberText(s.Price)}, {"TA018", s.OrderUnit},
        {"TA019", s.BomMH002},       {"TA020", s.BomMH003},         {"TA021", s.Warehouse},
        {"TA022", s.MainSupplier},   {"TA023", s.PriceUnit},        {"TA024", NumberText(s.PriceQty)},
        {"TA025", NumberText(s.BaseQty)},
    };
}

TItemExplanations TdmDHQB01::ExplainItems(const Variant& parameters, const std::vector<std::string>& items) {
    const Variant params = parameters;
    // The back ends read the server profile too; a fault of it is reported once.
    const TRunScope run;
    TItemExplanations out;
    if (!SetUpRun(params))
        throw Exception("The run cannot be set up: " + text::Trim(ResultMessage));
    // An explanation leaves no run log: the run's file of the same name stays as it was.
    WriteLogFile = false;
    LogLines.reset();

    struct Finish {
        TdmDHQB01& batch;
        ~Finish() {
            batch.trace_ = nullptr;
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
    qryMain->Open();
    qryMain->FetchAll();
    qryMain->First();
    // What stops a run stops its explanation, before anything is computed.
    CheckConditions();
    CheckCompanySettings();
    if (!qryMain->Eof()) CheckFormulas();

    trace_ = &out.Run;
    Trace("Conditions", "base date " + BaseDate.AsString() + ", sales period " + SalesPeriod.At(1).AsString() + ".." +
                            SalesPeriod.At(2).AsString() + ", items " + ItemsText(ItemCondition) + ", site " +
                            SiteCode.AsString() + ", need date " + NeedDate.AsString());
    Trace("Item query", std::to_string(qryMain->RecordCount()) +
                            " rows (INVMB items with MB109 'Y' and the item condition, each with every DHQMI row)");
    if (!qryMain->Eof()) PrepareSuggestions();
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
            trace_ = &e.Steps;
            A = F = G = H = SuggestQty = 0;
            try {
                const TItemSuggestion s =
                    ComputeSuggestion(*qryMain, [&](const std::string& line) { Trace("Note", line); });
                e.Row = AsStored(SuggestionRow(s), scales);
                e.Computed = true;
            } catch (const std::exception& ex) {
                e.Error = ex.what();
            }
            trace_ = nullptr;
        }
        if (!found) {
            TItemExplanation& e = out.Items.emplace_back();
            e.Item = item;
            e.Error = "Item " + Literal(item) +
                      " is not in the item query (an INVMB item with MB109 'Y' and the item condition)";
        }
    }
    return out;
}

std::string TdmDHQB01::SuggestionInsertSQL(const TItemSuggestion& s) const {
    const std::string baseDate = Literal(BaseDate.AsString());
    const std::string columnValues[] = {
        baseDate,                      // TA001
        baseDate,                      // TA002
        Literal(s.Item),               // TA003
        "''",                          // TA004
        NumberText(s.A),               // TA005
        NumberText(B),                 // TA006
        NumberText(D),                 // TA007
        NumberText(s.F),               // TA008
        NumberText(s.G),               // TA009
        NumberText(s.H),               // TA010
        NumberText(s.OrderQty),        // TA011
        Literal(NeedDate.AsString()),  // TA012
        "'N'",                         // TA013
        "'N'",                         // TA014
        Literal(s.OrderDate),          // TA015
        Literal(s.Supplier),           // TA016
        NumberText(s.Price),           // TA017
        Literal(s.OrderUnit),          // TA018
        Literal(s.BomMH002),           // TA019
        Literal(s.BomMH003),           // TA020
        Literal(s.Warehouse),          // TA021
        Literal(s.MainSupplier),       // TA022
        Literal(s.PriceUnit),          // TA023
        NumberText(s.PriceQty),        // TA024
        NumberText(s.BaseQty),         // TA025
    };
    std::string sql =
        " insert into $$DHQTA (TA001,TA002,TA003,TA004,TA005,TA006,TA007,TA008,TA009,TA010,TA011,TA012,TA013,"
        "TA014,TA015,TA016,TA017,TA018,TA019,TA020,TA021,TA022,TA023,TA024,TA025) \r\n select ";
    for (size_t i = 0; i < std::size(columnValues); ++i) {
        if (i > 0) sql += ",";
        sql += columnValues[i];
    }
    return sql;
}

void TdmDHQB01::InsertSuggestion(const TItemSuggestion& s) {
    qryOther->SQL().SetText(SuggestionInsertSQL(s));
    ResolveQuery("qryOther");
    // A row that cannot be written ends the item: committing it would report a
    // suggestion that does not exist.
    qryOther->ExecSQL();
    WriteLog(qryOther->SQLText());
}

void TdmDHQB01::AfterBatch() {
    TdmBatch::AfterBatch();
    if (CommitCount == 0) return;

    const std::string stamp = " update $$DHQTA set COMPANY=" + Literal(CompanyID) + ",CREATOR=" + Literal(UserID) +
                              ",USR_GROUP=" + Literal(UserGroup) + ",CREATE_DATE=" + Literal(GetToday()) + ",FLAG=1 ";
    WriteTransaction("the audit stamp", [&] { ExecLogged(stamp); });

    try {
        // Past its end the item query still stands on its last row, whether or not that
        // row's work ran.
        const std::string mi003 = qryMain->FieldByName("MI003").AsString();
        std::string sql =
            " insert into $$DHQLA (LA001,LA002,LA003,LA004,LA005,LA006,LA008,COMPANY,CREATOR,USR_GROUP,"
            "CREATE_DATE,FLAG)  select " +
            Literal(BaseDate.AsString()) + "," + Literal(BaseDate.AsString()) + "," +
            Literal(SalesPeriod.At(1).AsString()) + "," + Literal(SalesPeriod.At(2).AsString()) + "," +
            Literal(mi003) + "," + Literal(Formula) + "," + Literal(SiteCode.AsString()) + " ," + Literal(CompanyID) +
            " ," + Literal(UserID) + " ," + Literal(UserGroup) + " ," + Literal(GetToday()) + " ,1 ";
        WriteTransaction("the run row (DHQLA)", [&] { ExecLogged(sql); });
        ++CommitCount;
    } catch (const ERunStopped&) {
        throw;
    } catch (const std::exception& e) {
        // The run row is the only record of the run's conditions; its loss must show.
        SetStatus(std::string("Write DHQLA Error!! (") + e.what() + ")");
    }
}
