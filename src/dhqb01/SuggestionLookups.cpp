// The readers of a replenishment run's lookups, one per lookup.
#include "dhqb01/SuggestionLookups.h"

#include <algorithm>

#include "dhqb01/DHQB01F.h"
#include "platform/text/AnsiText.h"
#include "sqltext/Conditions.h"

namespace {

std::string Literal(const std::string& s) { return text::QuotedStr(s); }

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) s += "\n";
        s += lines[i];
    }
    return s;
}

void SetSQL(TQuery& query, const TResolveQuery& resolve, const std::string& sql) {
    query.SQL().SetText(sql);
    resolve(query);
}

// The first row per exact item code of the query's result, its value taken by read, so
// that every lookup of the item loop is one search of an index. The rows are read as they
// arrive and none is kept beside the index.
template <class Read>
auto IndexByItem(TQuery& query, const char* itemField, Read read) {
    TItemIndex<decltype(read(query))> index;
    query.ReadRows([&] { index.emplace(query.FieldByName(itemField).AsString(), read(query)); });
    return index;
}

TItemIndex<double> IndexNumbers(TQuery& query, const char* itemField, const char* valueField) {
    return IndexByItem(query, itemField, [valueField](TQuery& q) { return q.FieldByName(valueField).AsFloat(); });
}

}  // namespace

std::string ReadDefaultWarehouse(TQuery& query, const TResolveQuery& resolve, const std::string& site) {
    SetSQL(query, resolve, "select MC001 from $$CMSMC where MC003=" + Literal(site));
    query.Open();
    std::string warehouse;
    if (!query.Eof()) warehouse = query.FieldByName("MC001").AsString();
    query.Close();
    return warehouse;
}

void ReadFormulaAndConstants(TQuery& query, const TResolveQuery& resolve, const TQuery& firstItem,
                             TSuggestionLookups& lookups) {
    SetSQL(query, resolve, "select * from $$DHQMD where MD010='Y' ");
    query.Open();
    lookups.Formula = firstItem.FieldByName("MI004").AsString();
    lookups.FormulaRow = firstItem.FieldByName("MI001").AsString();
    lookups.HasParameterRow = !query.Eof();
    if (lookups.Uses('B') && lookups.HasParameterRow) lookups.B = query.FieldByName("MD008").AsInteger();
    if (lookups.Uses('C')) lookups.C = firstItem.FieldByName("MI003").AsInteger();
    if (lookups.Uses('D') && lookups.HasParameterRow) lookups.D = query.FieldByName("MD009").AsInteger();
    query.Close();
}

TItemIndex<double> ReadSales(TQuery& query, const TResolveQuery& resolve, const std::string& from,
                             const std::string& to) {
    SetSQL(query, resolve, ReplacePeriod(JoinLines(TfrmDHQB01F::s_QTYLines()), Literal(from), Literal(to)));
    return IndexNumbers(query, "TH004", "s_Qty");
}

std::string StockPeriod(const std::string& baseDate, const std::string& closedPeriod) {
    const std::string month = baseDate.substr(0, std::min<size_t>(6, baseDate.size()));
    return text::CompareStr(month, closedPeriod) > 0 ? closedPeriod : month;
}

TItemIndex<double> ReadStock(TQuery& query, const TResolveQuery& resolve, const std::string& period,
                             const std::string& baseDate) {
    SetSQL(query, resolve, JoinLines(TfrmDHQB01F::k_QTYLines()));
    query.ParamByName("begin").SetAsString(period);
    query.ParamByName("end").SetAsString(baseDate);
    return IndexNumbers(query, "MB001", "k_QTY");
}

void PrepareOpenPurchases(TQuery& query, const TResolveQuery& resolve, const std::string& baseDate) {
    SetSQL(query, resolve,
           "  select TD004,TD008,TD015,TD009 from $$PURTD   where TD004=:TD004 and TD018='Y' and "
           "TD016='N' and TD008>TD015 and TD012<=:Fed01     and TD007 not in (select distinct MD005 "
           "from $$DHQMD where MD010='N') ");
    query.ParamByName("Fed01").SetAsString(baseDate);
}

TItemIndex<double> ReadRequisitions(TQuery& query, const TResolveQuery& resolve, const std::string& baseDate,
                                    const Variant& itemCondition) {
    std::string sql =
        " select TC004,sum(TC017-TC024) d_QTY  from $$DHQTC  where TC014='Y' and TC015='Y' and "
        "TC021='N' and TC017-TC024>0 and TC018<=" +
        Literal(baseDate);
    std::string fragment;
    AddCondition(sql, "TC004", itemCondition, TConditionMode::Text, fragment);
    sql += " group by TC004 ";
    SetSQL(query, resolve, sql);
    return IndexNumbers(query, "TC004", "d_QTY");
}

TItemIndex<TBomHeader> ReadBomHeaders(TQuery& query, const TResolveQuery& resolve) {
    SetSQL(query, resolve, " select * from $$BOMMH where MH004='Y' AND MH005='Y' ");
    return IndexByItem(query, "MH001", [](TQuery& q) {
        return TBomHeader{q.FieldByName("MH002").AsString(), q.FieldByName("MH003").AsString()};
    });
}

std::string ReplacePeriod(const std::string& sql, const std::string& beginLiteral, const std::string& endLiteral) {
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
