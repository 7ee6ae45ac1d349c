#include "dhqb01/DHQB01.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "dhqb01/DHQB01F.h"
#include "dhqb01/PostfixEval.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"
#include "sqltext/Conditions.h"

namespace {

std::string Q(const std::string& s) { return text::QuotedStr(s); }
std::string Num(long double v) { return text::FloatToStr(static_cast<double>(v)); }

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

double ElementZero(const Variant& v) { return v.At(0).AsDouble(); }

// A condition's value as a message shows it.
std::string Shown(const Variant& v) {
    if (v.IsEmpty()) return "empty";
    if (v.IsNull()) return "Null";
    auto text = [](const Variant& e) {
        try {
            return e.IsArray() ? std::string("an array") : Q(e.AsString());
        } catch (const Exception&) {
            return std::string("a value of type ") + e.TypeName();
        }
    };
    if (!v.IsArray()) return text(v);
    if (v.DimCount() != 1) return "an array";
    const int low = v.LowBound(), high = v.HighBound();
    std::string tag;
    try {
        if (low <= 0 && high >= 0) tag = v.At(0).AsString();
    } catch (const Exception&) {
    }
    if (tag == RangeTag && low <= 1 && high >= 2) return "the range " + text(v.At(1)) + ".." + text(v.At(2));
    if (tag == ListTag) {
        std::string list = "the list ";
        for (int i = std::max(low, 1); i <= high; ++i) list += (i > std::max(low, 1) ? "," : "") + text(v.At(i));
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
    try {
        for (uint16_t k = 1; k <= 5; ++k) *fields[k - 1] = GetCondition(Conditions, k, -1, -1);
    } catch (const Exception&) {
        return false;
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
    AddCondition(sql, "MB001", ItemCondition, 1, fragment);
    RunSQL(qryMain, sql);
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
    std::vector<std::string> faults;
    auto expect = [&](bool ok, int number, const char* name, const char* form, const Variant& value) {
        if (!ok)
            faults.push_back("Condition " + std::to_string(number) + " (" + name + ") must be " + form + ", not " +
                             Shown(value) + " !!");
    };
    expect(IsDate(BaseDate), 1, "base date", "a date YYYYMMDD", BaseDate);
    expect(IsDateRange(SalesPeriod), 2, "sales period", "a range of two dates YYYYMMDD (from..to)", SalesPeriod);
    expect(IsSingleText(SiteCode), 4, "site", "a single value", SiteCode);
    expect(IsDate(NeedDate), 5, "need date", "a date YYYYMMDD", NeedDate);
    if (faults.empty()) return;
    std::string all;
    for (const std::string& f : faults) {
        SetStatus(f);
        WriteLog(f);
        all += (all.empty() ? "" : " ") + f;
    }
    throw EConvertError(all);
}

void TdmDHQB01::BeforeBatch() {
    TdmBatch::BeforeBatch();
    CheckConditions();
    if (qryMain->Eof()) return;

    salesIndex_.clear();
    stockIndex_.clear();
    requisitionIndex_.clear();
    bomIndex_.clear();
    A = F = G = H = SuggestQty = 0;
    B = C = D = 0;

    DefaultWarehouse.clear();
    qryTemp->SQL().SetText("select MC001 from $$CMSMC where MC003=" + Q(SiteCode.AsString()));
    ResolveQuery("qryTemp");
    qryTemp->Open();
    if (!qryTemp->Eof()) DefaultWarehouse = qryTemp->FieldByName("MC001").AsString();
    qryTemp->Close();

    auto templates = std::make_unique<TfrmDHQB01F>();

    qryTemp->SQL().SetText("select * from $$DHQMD where MD010='Y' ");
    ResolveQuery("qryTemp");
    qryTemp->Open();

    Formula = qryMain->FieldByName("MI004").AsString();

    if (Uses('B') && !qryTemp->Eof()) B = qryTemp->FieldByName("MD008").AsInteger();
    if (Uses('C')) C = qryMain->FieldByName("MI003").AsInteger();
    if (Uses('D') && !qryTemp->Eof()) D = qryTemp->FieldByName("MD009").AsInteger();

    if (Uses('A')) {
        std::string sql = ReplacePeriod(JoinLines(templates->s_QTY), Q(SalesPeriod.At(1).AsString()),
                                        Q(SalesPeriod.At(2).AsString()));
        qry_s_QTY->SQL().SetText(sql);
        ResolveQuery("qry_s_Qty");
        qry_s_QTY->Open();
        salesIndex_.reserve(static_cast<size_t>(qry_s_QTY->RecordCount()));
        for (qry_s_QTY->First(); !qry_s_QTY->Eof(); qry_s_QTY->Next())
            salesIndex_.emplace(qry_s_QTY->FieldByName("TH004").AsString(),
                                qry_s_QTY->FieldByName("s_Qty").AsFloat());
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
        qry_k_QTY->Open();
        stockIndex_.reserve(static_cast<size_t>(qry_k_QTY->RecordCount()));
        for (qry_k_QTY->First(); !qry_k_QTY->Eof(); qry_k_QTY->Next())
            stockIndex_.emplace(qry_k_QTY->FieldByName("MB001").AsString(),
                                qry_k_QTY->FieldByName("k_QTY").AsFloat());
    }

    if (Uses('G')) {
        qry_z_QTY->SQL().SetText(
            "  select TD004,TD008,TD015,TD009 from $$PURTD   where TD004=:TD004 and TD018='Y' and "
            "TD016='N' and TD008>TD015 and TD012<=:Fed01     and TD007 not in (select distinct MD005 "
            "from $$DHQMD where MD010='N') ");
        ResolveQuery("qry_z_Qty");
        qry_z_QTY->ParamByName("Fed01").SetAsString(BaseDate.AsString());
        sys024_ = GetSysSetting("SYS024");
    }

    if (Uses('H')) {
        std::string sql =
            " select TC004,sum(TC017-TC024) d_QTY  from $$DHQTC  where TC014='Y' and TC015='Y' and "
            "TC021='N' and TC017-TC024>0 and TC018<=" +
            Q(BaseDate.AsString());
        std::string fragment;
        AddCondition(sql, "TC004", ItemCondition, 1, fragment);
        sql += " group by TC004 ";
        qry_d_QTY->SQL().SetText(sql);
        ResolveQuery("qry_d_Qty");
        qry_d_QTY->Open();
        requisitionIndex_.reserve(static_cast<size_t>(qry_d_QTY->RecordCount()));
        for (qry_d_QTY->First(); !qry_d_QTY->Eof(); qry_d_QTY->Next())
            requisitionIndex_.emplace(qry_d_QTY->FieldByName("TC004").AsString(),
                                      qry_d_QTY->FieldByName("d_QTY").AsFloat());
    }

    qryTemp->Close();
    templates.reset();

    qry_bommh->SQL().SetText(" select * from $$BOMMH where MH004='Y' AND MH005='Y' ");
    ResolveQuery("qry_bommh");
    qry_bommh->Open();
    bomIndex_.reserve(static_cast<size_t>(qry_bommh->RecordCount()));
    for (qry_bommh->First(); !qry_bommh->Eof(); qry_bommh->Next())
        bomIndex_.emplace(qry_bommh->FieldByName("MH001").AsString(),
                          std::make_pair(qry_bommh->FieldByName("MH002").AsString(),
                                         qry_bommh->FieldByName("MH003").AsString()));

    sys003_ = GetSysSetting("SYS003");

    // Last, so that a preparation that fails leaves the previous run's suggestions in place.
    PrepareDeletes();
}

void TdmDHQB01::PrepareDeletes() {
    // Both tables or neither: a run row without its suggestions (or the reverse) would
    // describe a run that did not happen.
    dbBatch->StartTransaction();
    try {
        ExecLogged(" delete $$DHQLA ");
        ExecLogged(" delete $$DHQTA ");
        dbBatch->Commit();
    } catch (...) {
        try {
            dbBatch->Rollback();
        } catch (...) {
        }
        throw;
    }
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

void TdmDHQB01::OneBatch() {
    const std::string item = qryMain->FieldByName("MB001").AsString();
    const int32_t rollbacks = RollbackCount;
    itemLogged_ = false;
    try {
        TdmBatch::OneBatch();
    } catch (const std::exception& e) {
        // Only the start of the transaction raises here: the item was not processed.
        WriteItemLog(item, std::string("not processed, no transaction (") + e.what() + ")");
        throw;
    }
    if (RollbackCount != rollbacks && !itemLogged_) WriteItemLog(item, "rolled back, its commit failed");
}

void TdmDHQB01::DoOneBatch() {
    TdmBatch::DoOneBatch();
    A = F = G = H = SuggestQty = 0;
    std::string item = qryMain->FieldByName("MB001").AsString();
    try {
        DoItem(item);
    } catch (const std::exception& e) {
        // The framework logs only that the item was rolled back; say which and why.
        WriteItemLog(item, e.what());
        itemLogged_ = true;
        throw;
    }
}

void TdmDHQB01::DoItem(const std::string& item) {
    TQuery& row = *qryMain;

    if (Uses('A')) {
        double mi002 = row.FieldByName("MI002").AsFloat();
        if (mi002 != 0) {
            auto it = salesIndex_.find(item);
            if (it != salesIndex_.end()) A = static_cast<long double>(it->second) / mi002;
        }
    }
    if (Uses('F')) {
        auto it = stockIndex_.find(item);
        if (it != stockIndex_.end()) F = it->second;
    }
    std::string baseUnit = row.FieldByName("MB004").AsString();
    if (Uses('G')) {
        qry_z_QTY->Close();
        qry_z_QTY->ParamByName("TD004").SetAsString(item);
        try {
            qry_z_QTY->Open();
            for (qry_z_QTY->First(); !qry_z_QTY->Eof(); qry_z_QTY->Next()) {
                double td008 = qry_z_QTY->FieldByName("TD008").AsFloat();
                double td015 = qry_z_QTY->FieldByName("TD015").AsFloat();
                std::string td009 = qry_z_QTY->FieldByName("TD009").AsString();
                if (sys024_ == "2" || baseUnit == td009)
                    G = (td008 + G) - td015;
                else
                    G = G + ConvertToBaseUnit(item, td008 - td015, td009);
            }
        } catch (...) {
            // A partial sum is a wrong open quantity: the item ends instead.
            qry_z_QTY->Close();
            throw;
        }
        qry_z_QTY->Close();
    }
    if (Uses('H')) {
        auto it = requisitionIndex_.find(item);
        if (it != requisitionIndex_.end()) H = it->second;
    }

    FormulaValues values;
    values.A = static_cast<double>(A);
    values.B = B;
    values.C = C;
    values.D = D;
    values.F = static_cast<double>(F);
    values.G = static_cast<double>(G);
    values.H = static_cast<double>(H);
    std::string expression = SubstituteFormula(Formula, values);
    try {
        std::string postfix = ToPostfix(expression);
        if (!IsToPostfixMessage(postfix)) SuggestQty = text::StrToFloat(CalcPostfix(postfix));
    } catch (const Exception&) {
        SuggestQty = 0;
    }
    if (!(SuggestQty >= 0)) SuggestQty = 0;

    double mb040 = row.FieldByName("MB040").AsFloat();
    // The multiple's decimal times the count, so that the suggestion is never below the
    // formula's value by a binary rounding (0.7 * 3 is 2.0999999999999996).
    if (mb040 != 0)
        SuggestQty = text::MultiplyDecimal(mb040, CeilQuotient(static_cast<double>(SuggestQty), mb040));
    double baseQty = static_cast<double>(SuggestQty);

    std::string orderUnit = row.FieldByName("MB148").AsString();
    std::string priceUnit = row.FieldByName("MB149").AsString();
    SuggestQty = ConvertUnit(item, static_cast<double>(SuggestQty), baseUnit, orderUnit);
    double priceQty = ConvertUnit(item, static_cast<double>(SuggestQty), orderUnit, priceUnit);

    std::string orderDate = NeedDate.AsString();
    if (SuggestQty > 0) {
        try {
            double leadTime = row.FieldByName("MB036").AsFloat();
            double mb038 = row.FieldByName("MB038").AsFloat();
            if (mb038 != 0)
                leadTime = row.FieldByName("MB037").AsFloat() *
                               CeilQuotient(static_cast<double>(SuggestQty), mb038, "lead-time batch") +
                           row.FieldByName("MB036").AsFloat();
            orderDate = CallCounter("Calendar", Variant::ArrayOf({"1", NeedDate, -leadTime, SiteCode}))
                            .AsString();
        } catch (const std::exception& e) {
            WriteItemLog(item, std::string("Calendar failed, order date is the need date (") + e.what() + ")");
        }
    }

    std::string supplier = row.FieldByName("MA021").AsString();
    if (supplier.empty()) supplier = sys003_;

    double price = 0;
    try {
        price = CallCounter("PurUnitPrice",
                            Variant::ArrayOf({row.FieldByName("MB032").AsString(), item, priceUnit, supplier,
                                              row.FieldByName("MA044").AsString(), orderDate, priceQty}))
                    .AsDouble();
    } catch (const std::exception& e) {
        price = 0;
        WriteItemLog(item, std::string("PurUnitPrice failed, price 0 (") + e.what() + ")");
    }

    std::string mh002, mh003;
    if (auto it = bomIndex_.find(item); it != bomIndex_.end()) {
        mh002 = it->second.first;
        mh003 = it->second.second;
    }

    std::string warehouse = DefaultWarehouse;
    if (row.FieldByName("MC003").AsString() == text::Trim(SiteCode.AsString()))
        warehouse = row.FieldByName("MB017").AsString();

    std::string baseDate = Q(BaseDate.AsString());
    const std::string values25[] = {
        baseDate,
        baseDate,
        Q(item),
        "''",
        Num(A),
        Num(B),
        Num(D),
        Num(F),
        Num(G),
        Num(H),
        Num(SuggestQty),
        Q(NeedDate.AsString()),
        "'N'",
        "'N'",
        Q(orderDate),
        Q(supplier),
        Num(price),
        Q(orderUnit),
        Q(mh002),
        Q(mh003),
        Q(warehouse),
        Q(row.FieldByName("MB032").AsString()),
        Q(priceUnit),
        Num(priceQty),
        Num(baseQty),
    };
    std::string sql =
        " insert into $$DHQTA (TA001,TA002,TA003,TA004,TA005,TA006,TA007,TA008,TA009,TA010,TA011,TA012,TA013,"
        "TA014,TA015,TA016,TA017,TA018,TA019,TA020,TA021,TA022,TA023,TA024,TA025) \r\n select ";
    for (size_t i = 0; i < std::size(values25); ++i) {
        if (i > 0) sql += ",";
        sql += values25[i];
    }
    qryOther->SQL().SetText(sql);
    ResolveQuery("qryOther");
    // A row that cannot be written ends the item: committing it would report a
    // suggestion that does not exist.
    qryOther->ExecSQL();
    WriteLog(qryOther->SQLText());
}

void TdmDHQB01::AfterBatch() {
    TdmBatch::AfterBatch();
    if (CommitCount == 0) return;

    ExecLogged(" update $$DHQTA set COMPANY=" + Q(CompanyID) + ",CREATOR=" + Q(UserID) +
               ",USR_GROUP=" + Q(UserGroup) + ",CREATE_DATE=" + Q(GetToday()) + ",FLAG=1 ");

    try {
        // Past its end the item query still stands on its last row, whether or not that
        // row's work ran.
        const std::string mi003 = qryMain->FieldByName("MI003").AsString();
        std::string sql =
            " insert into $$DHQLA (LA001,LA002,LA003,LA004,LA005,LA006,LA008,COMPANY,CREATOR,USR_GROUP,"
            "CREATE_DATE,FLAG)  select " +
            Q(BaseDate.AsString()) + "," + Q(BaseDate.AsString()) + "," + Q(SalesPeriod.At(1).AsString()) +
            "," + Q(SalesPeriod.At(2).AsString()) + "," + Q(mi003) + "," + Q(Formula) + "," +
            Q(SiteCode.AsString()) + " ," + Q(CompanyID) + " ," + Q(UserID) + " ," + Q(UserGroup) + " ," +
            Q(GetToday()) + " ,1 ";
        ExecLogged(sql);
        ++CommitCount;
    } catch (const std::exception& e) {
        // The run row is the only record of the run's conditions; its loss must show.
        SetStatus(std::string("Write DHQLA Error!! (") + e.what() + ")");
    }
}
