// The readers of a replenishment run's lookups, one per lookup.
#include "dhqb01/SuggestionLookups.h"

#include <algorithm>

#include "dhqb01/DHQB01F.h"
#include "platform/text/AnsiText.h"
#include "sqltext/Conditions.h"

namespace {

// A newline goes only between lines, so the last word of one template line can't run into the
// first word of the next. An empty list gives an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) s += "\n";
        s += lines[i];
    }
    return s;
}

// The first row per exact item code of the query's result, its value taken by read, so
// that every lookup of the item loop is one search of an index. The rows are read as they
// arrive and none is kept beside the index.
template <class Read>
auto IndexByItem(TQuery& query, const char* itemField, Read read) {
    // The index's value type is whatever read returns, so one reader serves plain numbers and
    // header records alike.
    TItemIndex<decltype(read(query))> index;
    // read is called for each row, also for a repeated item code whose value the index then does
    // not take.
    query.ReadRows([&] { index.Add(query.FieldByName(itemField).AsString(), read(query)); });
    index.Shrink();
    return index;
}

TItemIndex<double> IndexNumbers(TQuery& query, const char* itemField, const char* valueField) {
    return IndexByItem(query, itemField, [valueField](TQuery& q) { return q.FieldByName(valueField).AsFloat(); });
}

}  // namespace

// The text must be in place before resolve runs, since resolve works on the query's own SQL.
// Callers finish building the statement before this call and bind parameters after it.
void SetSQL(TQuery& query, const TResolveQuery& resolve, const std::string& sql) {
    query.SQL().SetText(sql);
    resolve(query);
}

std::string ReadDefaultWarehouse(TQuery& query, const TResolveQuery& resolve, const std::string& site) {
    SetSQL(query, resolve, "select MC001 from $$CMSMC where MC003=" + text::QuotedStr(site));
    query.Open();
    std::string warehouse;
    if (!query.Eof()) warehouse = query.FieldByName("MC001").AsString();
    query.Close();
    return warehouse;
}

// firstItem must already stand on the item query's first row; it is only read here, never moved.
// lookups should come in fresh, because a constant that is not read keeps the value it had.
void ReadFormulaAndConstants(TQuery& query, const TResolveQuery& resolve, const TQuery& firstItem,
                             TSuggestionLookups& lookups) {
    SetSQL(query, resolve, "select * from $$DHQMD where MD010='Y' ");
    query.Open();
    // Formula has to be set before the calls of Uses below, which search it for each letter.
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
    // The quotes come with the literals, so :begin with 20240101 turns into '20240101' and the
    // template must not quote its placeholders itself.
    SetSQL(query, resolve, ReplacePeriod(JoinLines(TfrmDHQB01F::s_QTYLines()), text::QuotedStr(from), text::QuotedStr(to)));
    return IndexNumbers(query, "TH004", "s_Qty");
}

// The first six characters of a yyyymmdd date are its month, and such months sort as text in date
// order. With base date 20240315, a closed period of 202402 gives 202402, while 202405 gives
// 202403. A base date shorter than six characters is used whole.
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

TOpenPurchases ReadOpenPurchases(TQuery& query, const TResolveQuery& resolve, const std::string& baseDate,
                                 const Variant& itemCondition) {
    // The statement an item's lines were once read with, for all items of the condition.
    std::string sql =
        "  select TD004,TD008,TD015,TD009 from $$PURTD   where TD018='Y' and "
        "TD016='N' and TD008>TD015 and TD012<=:Fed01     and TD007 not in (select distinct MD005 "
        "from $$DHQMD where MD010='N') ";
    std::string fragment;
    // The condition is appended to the where clause, so this must come before SetSQL hands the
    // statement to the query.
    AddCondition(sql, "TD004", itemCondition, TConditionMode::Text, fragment);
    SetSQL(query, resolve, sql);
    query.ParamByName("Fed01").SetAsString(baseDate);
    // The lines as they come, then each item's together, in their order.
    struct Read {
        uint32_t item;
        TOpenPurchases::Line line;
    };
    std::vector<Read> read;
    TOpenPurchases out;
    std::vector<uint32_t> counts;
    TItemIndex<uint32_t> items;  // the item's number, by first sight
    TItemIndex<uint32_t> units;
    query.ReadRows([&] {
        const std::string item = query.FieldByName("TD004").AsString();
        const std::string unit = query.FieldByName("TD009").AsString();
        // Numbers run from 0 in order of first sight: Add tells whether the code is new, and only
        // then does counts grow, so an item's number is also its position in counts. Units are
        // numbered the same way against out.Units.
        if (items.Add(item, static_cast<uint32_t>(counts.size()))) counts.push_back(0);
        if (units.Add(unit, static_cast<uint32_t>(out.Units.size()))) out.Units.push_back(unit);
        const uint32_t number = *items.Find(item);
        ++counts[number];
        read.push_back({number, {query.FieldByName("TD008").AsFloat(), query.FieldByName("TD015").AsFloat(),
                                 *units.Find(unit)}});
    });
    // next[i] starts as the position of item i's first line, the sum of the counts before it.
    // Counts of 2, 1 and 3 give starts 0, 2 and 3.
    std::vector<uint32_t> next(counts.size());
    uint32_t first = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        next[i] = first;
        first += counts[i];
    }
    out.Lines.resize(read.size());
    // Each line goes to its item's next free position, which keeps the order of reading within an
    // item. Afterwards next[i] is one past the item's last line: 2, 3 and 6 in the example.
    for (const Read& r : read) out.Lines[next[r.item]++] = r.line;
    items.ForEach([&](std::string_view item, uint32_t number) {
        // Going back by the count recovers the start, as in 3 - 1 = 2 for the second item.
        out.Items.Add(item, {next[number] - counts[number], counts[number]});
    });
    out.Items.Shrink();
    return out;
}

TItemIndex<double> ReadRequisitions(TQuery& query, const TResolveQuery& resolve, const std::string& baseDate,
                                    const Variant& itemCondition) {
    // The test TC017-TC024>0 applies to single rows before the sum, so a row with a negative
    // difference is left out instead of lowering its item's total.
    std::string sql =
        " select TC004,sum(TC017-TC024) d_QTY  from $$DHQTC  where TC014='Y' and TC015='Y' and "
        "TC021='N' and TC017-TC024>0 and TC018<=" +
        text::QuotedStr(baseDate);
    std::string fragment;
    AddCondition(sql, "TC004", itemCondition, TConditionMode::Text, fragment);
    // The grouping can only follow once the item condition has completed the where clause.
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
    // A placeholder is matched by its leading characters alone, with no check of what follows:
    // :ending would become the end literal followed by ing. Anything else is copied one character
    // at a time.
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
