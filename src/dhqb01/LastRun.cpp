// The last replenishment run as its tables keep it, and a row compared with what it wrote.
#include "dhqb01/LastRun.h"

#include <optional>

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

namespace {

// Reads the last run's conditions and an item's stored rows back from DHQLA and DHQTA, and
// compares a computed row with a stored one. ReadLastRun settles which run is meant and raises
// unless it finds exactly one run row of the company and exactly one need date. ReadSuggestionRows
// and RowDifferences then serve the comparison, the latter without touching the database. Both
// readers put their own SQL on the query passed in, replacing what it held.
std::string Field(const TQuery& query, const char* name) { return text::Trim(query.FieldByName(name).AsString()); }

}  // namespace

TLastRun ReadLastRun(TQuery& query, const TResolveQuery& resolve, const std::string& company) {
    // A run empties both tables before its items and writes its run row last: a row of
    // another company is the last run's all the same, and then not this company's.
    SetSQL(query, resolve,
           "select LA001, LA003, LA004, LA005, LA006, LA008, COMPANY, CREATOR, CREATE_DATE from $$DHQLA");
    // Rows of every company are collected, not filtered in the SQL, so that an empty table and a
    // table holding only another company's run raise different messages.
    std::vector<TLastRun> runs;
    query.ReadRows([&] {
        TLastRun r;
        r.Company = Field(query, "COMPANY");
        r.Creator = Field(query, "CREATOR");
        r.CreateDate = Field(query, "CREATE_DATE");
        r.BaseDate = Field(query, "LA001");
        r.SalesFrom = Field(query, "LA003");
        r.SalesTo = Field(query, "LA004");
        r.C = Field(query, "LA005");
        // The formula alone is not trimmed: ExplainLastRun compares it character by character with
        // the present one.
        r.Formula = query.FieldByName("LA006").AsString();
        r.Site = Field(query, "LA008");
        runs.push_back(std::move(r));
    });
    if (runs.empty())
        throw Exception(
            "DHQLA holds no run row: no run finished since its tables were last emptied (a run under way "
            "or one that stopped before its end writes none), so there is no last run to take the "
            "conditions of !!");
    // These pointers refer into runs, which must not grow from here on. The argument is trimmed
    // because r.Company already is.
    std::vector<TLastRun*> own;
    for (TLastRun& r : runs)
        if (r.Company == text::Trim(company)) own.push_back(&r);
    if (own.empty())
        throw Exception("The run row of DHQLA is company " + text::QuotedStr(runs.front().Company) + "'s, not " +
                        text::QuotedStr(company) + "'s: the last run on this database was another company's !!");
    if (own.size() > 1)
        throw Exception("DHQLA holds " + std::to_string(own.size()) + " run rows of company " + text::QuotedStr(company) +
                        ": a run writes one, so which is the last cannot be told !!");
    TLastRun last = *own.front();

    // The run row keeps no need date; every suggestion row of the run holds it.
    SetSQL(query, resolve, "select TA012, count(*) N from $$DHQTA group by TA012");
    // Grouping gives one row per distinct need date, so more than one entry proves mixed runs. The
    // group counts add up to the total: groups of 80 and 40 rows would make 120.
    std::vector<std::string> needDates;
    query.ReadRows([&] {
        needDates.push_back(Field(query, "TA012"));
        last.Rows += query.FieldByName("N").AsInteger();
    });
    if (needDates.empty())
        throw Exception(
            "DHQTA holds no suggestion row beside the last run's row in DHQLA: its need date (TA012) is "
            "not known !!");
    if (needDates.size() > 1) {
        std::string list;
        for (const std::string& d : needDates) list += (list.empty() ? "" : ", ") + text::QuotedStr(d);
        throw Exception("The suggestion rows of DHQTA hold " + std::to_string(needDates.size()) +
                        " need dates (TA012 " + list + "): they are not the rows of one run !!");
    }
    last.NeedDate = needDates.front();
    return last;
}

std::vector<TSuggestionRow> ReadSuggestionRows(TQuery& query, const TResolveQuery& resolve, const std::string& item) {
    SetSQL(query, resolve, "select * from $$DHQTA where TA003=" + text::QuotedStr(item));
    std::vector<TSuggestionRow> rows;
    query.ReadRows([&] {
        TSuggestionRow& row = rows.emplace_back();
        // Builds the names with two digits after the padding: 9 gives TA009, 10 gives TA010.
        for (int k = 1; k <= 25; ++k) {
            const std::string column = (k < 10 ? "TA00" : "TA0") + std::to_string(k);
            row.emplace_back(column, query.FieldByName(column).AsString());
        }
    });
    return rows;
}

std::vector<std::string> RowDifferences(const TSuggestionRow& row, const TSuggestionRow& written,
                                        const std::vector<std::pair<std::string, std::string>>& columns) {
    std::vector<std::string> differences;
    for (const auto& [column, value] : row) {
        std::optional<std::string> stored;
        for (const auto& [name, text] : written)
            if (name == column) stored = text;
        // A column that the stored row does not have is passed over, not reported as a difference.
        if (!stored) continue;
        const std::optional<double> number = text::TryStrToFloat(value);
        const std::optional<double> storedNumber = text::TryStrToFloat(*stored);
        // Numbers count as equal whatever their spelling, so '43' matches '43.00'. If either side
        // is no number, the trimmed texts decide.
        const bool same = number && storedNumber ? *number == *storedNumber : text::Trim(value) == text::Trim(*stored);
        if (same) continue;
        // A column without words in columns is still reported, under this general name and its
        // code.
        std::string what = "column";
        for (const auto& [name, words] : columns)
            if (name == column) what = words;
        differences.push_back(what + " (" + column + "): " + text::QuotedStr(value) + ", the run wrote " + text::QuotedStr(*stored));
    }
    return differences;
}
