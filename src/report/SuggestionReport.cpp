// The reading of a run's rows (DHQLA, DHQTA) with their items and suppliers, and the report's figures.
#include "report/SuggestionReport.h"

#include <time.h>

#include <algorithm>
#include <map>

#include "platform/db/DB.h"
#include "platform/text/CodePage.h"
#include "platform/os/System.h"
#include "platform/text/DateTime.h"

namespace report {

namespace {

// Fills the report's data from the database and works out its figures. ReadSuggestionReport notes
// who holds the run lock, takes the run row, then the suggestion rows joined with items and
// suppliers; one Reader runs the table queries and turns field values into UTF-8 text or doubles.
// The order counts: the lock is looked at before the tables, and the run row's C is copied into
// the suggestions read after it. ReportWarnings and the totals work later on the filled structures
// alone, without a connection. A Reader keeps a reference to the database and must not outlive it.
class Reader {
public:
    Reader(TDatabase& db, int codePage) : db_(db), codePage_(codePage) {}

    // Runs sql and calls row for each row of its result.
    template <class Row>
    void Each(const std::string& sql, Row row) {
        TQuery q;
        q.DatabaseName = db_.DatabaseName();
        q.SQL().SetText(sql);
        q.Open();
        // row gets the live query standing on the current record, so it has to copy what it wants
        // to keep before q moves on.
        for (q.First(); !q.Eof(); q.Next()) row(q);
        q.Close();
    }
    // Changes the code page only; trailing blanks stay, unlike in Code.
    std::string Text(const TQuery& q, const char* field) const {
        return text::ToUtf8(q.FieldByName(field).AsString(), codePage_);
    }
    // CHAR columns come back padded on some servers; the report shows what a user typed.
    std::string Code(const TQuery& q, const char* field) const {
        std::string s = Text(q, field);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static double Number(const TQuery& q, const char* field) { return q.FieldByName(field).AsFloat(); }

    // Must be known before the big select is built, since naming a column the table lacks would
    // fail the whole statement. The condition 1=0 matches no row, so only the column list is of
    // use here.
    bool ItemsHaveCategory() {
        TQuery q;
        q.DatabaseName = db_.DatabaseName();
        q.SQL().SetText("select * from INVMB where 1=0");
        q.Open();
        const bool has = q.FindField("MB005").has_value();
        q.Close();
        return has;
    }

private:
    TDatabase& db_;
    int codePage_;
};

// Groups in a map, so the totals come out in key order before they are sorted by value.
std::vector<ValueTotal> Totals(const std::vector<Suggestion>& rows, bool bySupplier) {
    std::map<std::string, ValueTotal> by;
    for (const Suggestion& s : rows) {
        const std::string& key = bySupplier ? s.Supplier : s.Category;
        ValueTotal& t = by[key];
        t.Key = key;
        // The label is the first name in the group that is not empty, so one row without a
        // supplier name does not leave the total unnamed.
        if (t.Label.empty()) t.Label = bySupplier ? s.SupplierName : s.Category;
        t.Value += s.Value();
        ++t.Rows;
    }
    std::vector<ValueTotal> out;
    out.reserve(by.size());
    for (auto& [key, total] : by) out.push_back(std::move(total));
    // Has to be a stable sort: equal values keep the map's key order. Suppliers B with 50, A with
    // 50 and C with 80 come out as C, A, B.
    std::stable_sort(out.begin(), out.end(), [](const ValueTotal& a, const ValueTotal& b) { return a.Value > b.Value; });
    return out;
}

}  // namespace

// Counts ASCII letters only; a digit, a dash or a byte of a multi-byte character ends the run.
// "DR000012" stops at 2 and gives "DR", while "12-A" stops at 0 and is returned whole.
std::string CodeCategory(const std::string& item) {
    size_t end = 0;
    while (end < item.size() && ((item[end] >= 'A' && item[end] <= 'Z') || (item[end] >= 'a' && item[end] <= 'z')))
        ++end;
    return end == 0 ? item : item.substr(0, end);
}

namespace {

std::string LocalTime(int64_t utcMs) {
    // Whole seconds are enough for the form shown; the division drops the milliseconds.
    const time_t seconds = static_cast<time_t>(utcMs / 1000);
    struct tm local {};
    // A start time of zero or below, or one the C library cannot convert, shows as "?" so that the
    // warning can still be written.
    if (utcMs <= 0 || !localtime_r(&seconds, &local)) return "?";
    return text::DateTimeToStr(text::EncodeDateTime(
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0}));
}

}  // namespace

SuggestionReport ReadSuggestionReport(TDatabase& db, int textCodePage) {
    Reader r(db, textCodePage);
    SuggestionReport report;
    report.MadeAt = text::DateTimeToStr(os::Now());
    // Looked at first: a run that ends while the tables are read leaves rows that were
    // partial when the reading began.
    if (const std::optional<db::RunLockOwner> holder = db.LiveRunLockHolder("DHQB01"))
        report.UnderWay = RunUnderWay{text::ToUtf8(holder->Queue), text::ToUtf8(holder->Host),
                                      holder->Process, LocalTime(holder->Started)};
    // The callback cannot stop the loop, so it ignores every row after the first. With no row, Run
    // stays empty, which ReportWarnings takes as the sign of an unfinished run when there are
    // suggestions.
    r.Each("select * from DHQLA", [&](const TQuery& q) {
        if (report.Run) return;
        RunRow run;
        run.BaseDate = r.Code(q, "LA001");
        run.SalesFrom = r.Code(q, "LA003");
        run.SalesTo = r.Code(q, "LA004");
        run.C = r.Code(q, "LA005");
        run.Formula = r.Text(q, "LA006");
        run.Site = r.Code(q, "LA008");
        run.Company = r.Code(q, "COMPANY");
        run.Creator = r.Code(q, "CREATOR");
        run.UserGroup = r.Code(q, "USR_GROUP");
        run.CreateDate = r.Code(q, "CREATE_DATE");
        report.Run = run;
    });
    const bool category = r.ItemsHaveCategory();
    // The left joins keep a suggestion whose item or supplier has no match in INVMB or PURMA.
    // Where the item table lacks MB005, a constant takes that name, so the callback reads the same
    // field either way.
    r.Each(std::string("select TA003, TA005, TA006, TA007, TA008, TA009, TA010, TA011, TA012, TA015, TA016, TA017, "
                       "TA018, TA021, TA023, TA024, TA025, MB002, MB003, MB004, ") +
               (category ? "MB005" : "'' as MB005") +
               ", MA002 from DHQTA left join INVMB on MB001 = TA003 left join PURMA on MA001 = TA016 "
               "order by TA003, TA016",
           [&](const TQuery& q) {
               Suggestion s;
               s.Item = r.Text(q, "TA003");
               s.Name = r.Text(q, "MB002");
               s.Spec = r.Text(q, "MB003");
               s.Category = r.Code(q, "MB005");
               // Also covers item tables without MB005: item "DR000012" then falls under "DR".
               if (s.Category.empty()) s.Category = CodeCategory(s.Item);
               s.A = r.Number(q, "TA005");
               s.B = r.Number(q, "TA006");
               s.D = r.Number(q, "TA007");
               s.F = r.Number(q, "TA008");
               s.G = r.Number(q, "TA009");
               s.H = r.Number(q, "TA010");
               s.OrderQty = r.Number(q, "TA011");
               s.NeedDate = r.Code(q, "TA012");
               s.OrderDate = r.Code(q, "TA015");
               s.Supplier = r.Text(q, "TA016");
               s.Price = r.Number(q, "TA017");
               s.OrderUnit = r.Code(q, "TA018");
               s.Warehouse = r.Code(q, "TA021");
               s.PriceUnit = r.Code(q, "TA023");
               s.PriceQty = r.Number(q, "TA024");
               s.BaseQty = r.Number(q, "TA025");
               s.BaseUnit = r.Code(q, "MB004");
               s.SupplierName = r.Text(q, "MA002");
               // C belongs to the run, not to the row, so this relies on DHQLA having been read
               // already. Without a run row it stays empty.
               if (report.Run) s.C = report.Run->C;
               report.Rows.push_back(std::move(s));
           });
    return report;
}

std::vector<std::string> ReportWarnings(const SuggestionReport& r, const PageWords& w) {
    std::vector<std::string> warnings;
    const std::string count = std::to_string(r.Rows.size());
    const std::string rows = r.Rows.size() == 1 ? std::string(w.OneRowRead) : Filled(w.RowsRead, {count});
    // The first two warnings exclude each other: while a run holds the lock, a missing run row is
    // to be expected and is not reported as a run that failed to finish. No run row and no
    // suggestions together give no warning.
    if (r.UnderWay)
        warnings.push_back(Filled(w.UnderWay, {r.UnderWay->Queue, r.UnderWay->Host,
                                               std::to_string(r.UnderWay->Process), r.UnderWay->Started, rows}));
    else if (!r.Run && !r.Rows.empty())
        warnings.push_back(Filled(w.Unfinished, {rows}));
    if (!r.Outcome.LogMismatch.empty()) warnings.push_back(r.Outcome.LogMismatch);
    if (!r.Outcome.NotClean.empty()) warnings.push_back(r.Outcome.NotClean);
    return warnings;
}

std::vector<ValueTotal> ValueBySupplier(const std::vector<Suggestion>& rows) { return Totals(rows, true); }
std::vector<ValueTotal> ValueByCategory(const std::vector<Suggestion>& rows) { return Totals(rows, false); }

}  // namespace report
