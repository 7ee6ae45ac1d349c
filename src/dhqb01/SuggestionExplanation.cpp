// The explanation of a replenishment run's preparation and of its items' computation.
#include "dhqb01/SuggestionExplanation.h"

#include "dhqb01/DHQB01.h"
#include "dhqb01/DHQB01F.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

namespace {

// Puts a run's preparation, an item's computation and the comparison with the last run into words,
// as named steps holding lines of text. The suggestion is not computed again: the figures come
// from the batch's lookups and the item's record, and only ReadSourceParts runs queries, to split
// sales and stock by source. Its result is handed to ExplainSuggestion, which prints the parts
// under their totals. Every line passes through AddExplainedLine, which decides where a step
// begins. The lookups must be prepared before they are explained; ExplainLastRun alone can do
// without, when told so.
std::string NumberText(long double v) { return text::FloatToStr(static_cast<double>(v)); }
std::string Days(long double v) { return text::Counted(NumberText(v), "day", "days"); }
std::string Items(size_t n) { return text::Counted(static_cast<long long>(n), "item", "items"); }

// The labels of the members of the two templates' unions, in their order.
std::vector<std::string> SalesLabels() { return {"sales (COPTH)", "returns (COPTJ)", "store transfers (DHQTO)"}; }
// The labels match the union members by position, so a change in the template's order needs the
// same change here.
std::vector<std::string> StockLabels(const TdmDHQB01& batch) {
    const std::string& period = batch.Lookups.StockPeriod;
    return {"balance of period " + period + " (INVLC)",
            "movements dated " + period + ".." + batch.BaseDate.AsString() + " (INVLA)"};
}

// The rows and the sum of each member of a template's union for the item. salesPeriod:
// the template's ":begin" and ":end" are text placeholders of the sales period, else the
// stock's query parameters. columns names the columns of every member, whatever each
// calls them, through an empty first member.
std::vector<TSourcePart> CountParts(TQuery& query, const TResolveQuery& resolve, const TdmDHQB01& batch,
                                    const std::vector<std::string>& lines, bool salesPeriod, const std::string& columns,
                                    const std::string& item) {
    std::vector<TSourcePart> counted;
    for (const std::string& member : TfrmDHQB01F::UnionParts(lines)) {
        // The sales dates have to be in the text before it becomes a query, so they are quoted and
        // put in here; the stock member keeps its parameters, which are bound further down.
        const std::string part = salesPeriod ? ReplacePeriod(member, text::QuotedStr(batch.SalesPeriod.At(1).AsString()),
                                                             text::QuotedStr(batch.SalesPeriod.At(2).AsString()))
                                             : member;
        // A union takes its column names from its first member, and that member returns no row.
        // The others are matched by position, which is why the sales call passes "0 Q, '' ITEM"
        // and the stock call "'' ITEM, 0 Q": the order must be that of the template.
        query.SQL().SetText("select count(*) N, sum(Q) Q from (select " + columns + " where 1=0 union all " + part +
                            ") A where ITEM=" + text::QuotedStr(item));
        resolve(query);
        if (!salesPeriod) {
            query.ParamByName("begin").SetAsString(batch.Lookups.StockPeriod);
            // Each member is run by itself and need not mention ":end"; ":begin" is expected in
            // every stock member.
            if (TParam* end = query.FindParam("end")) end->SetAsString(batch.BaseDate.AsString());
        }
        query.Open();
        TSourcePart p;
        p.Rows = query.FieldByName("N").AsInteger();
        // SQL gives null, not 0, as the sum of no rows, so the sum is read only when there are
        // some.
        if (p.Rows) p.Sum = query.FieldByName("Q").AsFloat();
        query.Close();
        counted.push_back(p);
    }
    return counted;
}

// Writes one indented line per source under the step's total. A member beyond the known labels
// still appears, as "part 3" for the third, so an added union member is not lost from the
// explanation.
void AddParts(std::vector<TExplainedStep>& steps, const char* step, const std::vector<TSourcePart>& parts,
              const std::vector<std::string>& labels) {
    for (size_t k = 0; k < parts.size(); ++k) {
        const TSourcePart& p = parts[k];
        AddExplainedLine(steps, step,
                         "  " + (k < labels.size() ? labels[k] : "part " + std::to_string(k + 1)) + ": " +
                             text::Counted(p.Rows, "row", "rows") + ", " +
                             (p.Rows ? NumberText(p.Sum) : std::string("0")));
    }
}

// The open quantity is worked out here for display, in the line's own unit: ordered 100, received
// 40 reads "= 60".
std::string OpenLineText(const TOpenPurchaseLine& line) {
    return "open line: ordered TD008 " + NumberText(line.Ordered) + " - received TD015 " + NumberText(line.Received) +
           " = " + NumberText(line.Ordered - line.Received) + " " + line.Unit;
}

}  // namespace

// Only the last step is looked at, so lines join a step while its name repeats without a break. A
// name that returns later opens a new step: with both calendar and price failing, the order is
// Order date, Note, Price, Note, Row, and each note stays beside what it concerns.
void AddExplainedLine(std::vector<TExplainedStep>& steps, const std::string& name, const std::string& line) {
    if (steps.empty() || steps.back().Name != name) steps.push_back(TExplainedStep{name, {}});
    steps.back().Lines.push_back(line);
}

// A letter that the formula does not use costs no query and leaves its list empty, which AddParts
// later prints as nothing. Only A and F are split, as they alone come from the union templates.
TSourceParts ReadSourceParts(TQuery& query, const TResolveQuery& resolve, const TdmDHQB01& batch,
                             const std::string& item) {
    TSourceParts parts;
    if (batch.Lookups.Uses('A'))
        parts.Sales = CountParts(query, resolve, batch, TfrmDHQB01F::s_QTYLines(), true, "0 Q, '' ITEM", item);
    if (batch.Lookups.Uses('F'))
        parts.Stock = CountParts(query, resolve, batch, TfrmDHQB01F::k_QTYLines(), false, "'' ITEM, 0 Q", item);
    return parts;
}

// Reads the lookups as they stand and runs no query, so it describes the run correctly only after
// they have been prepared.
std::vector<TExplainedStep> ExplainPreparation(const TdmDHQB01& batch) {
    const TSuggestionLookups& l = batch.Lookups;
    const std::string site = batch.SiteCode.AsString();
    const std::string baseDate = batch.BaseDate.AsString();
    std::vector<TExplainedStep> steps;
    auto add = [&](const char* step, const std::string& line) { AddExplainedLine(steps, step, line); };

    add("Default warehouse", l.DefaultWarehouse.empty()
                                 ? "CMSMC has no warehouse whose site MC003 is " + site + ": none"
                                 : l.DefaultWarehouse + " (warehouse code CMSMC.MC001, of site " + site + ")");
    add("Formula", "formula MI004 " + text::QuotedStr(l.Formula) +
                       " of the item query's first row (parameter row DHQMI MI001 " + l.FormulaRow + ")");
    // Both endings are made to follow "constant MD008": either the row it was taken from, or,
    // after a colon, that there was no such row.
    const std::string mdRow = l.HasParameterRow ? " of DHQMD's first active warehouse row, MD010 'Y'"
                                                : ": DHQMD has no active warehouse row, MD010 'Y'";
    // The value is shown even when the formula lacks the letter, marked as such: with the formula
    // A*C-F, a B of 3 reads "B = 3 (not in the formula)".
    auto constant = [&](char letter, int32_t value, const std::string& from) {
        add("Formula", std::string(1, letter) + " = " + std::to_string(value) +
                           (l.Uses(letter) ? " (" + from + ")" : " (not in the formula)"));
    };
    constant('B', l.B, "constant MD008" + mdRow);
    constant('C', l.C, "constant MI003 of the item query's first row");
    constant('D', l.D, "constant MD009" + mdRow);

    if (l.Uses('A'))
        add("Sales", "sales less returns plus store transfers (COPTH, COPTJ, DHQTO) dated " +
                         batch.SalesPeriod.At(1).AsString() + ".." + batch.SalesPeriod.At(2).AsString() + ": " +
                         Items(l.Sales.size()));
    // The cap by the closed period is mentioned only when SYS011 gave one.
    if (l.Uses('F'))
        add("Stock", "balances of period " + l.StockPeriod + " (INVLC; the base date's month" +
                         (l.ClosedPeriod.empty() ? std::string()
                                                 : ", at most the closed stock period SYS011 " + l.ClosedPeriod) +
                         ") and movements " + l.StockPeriod + ".." + baseDate + " (INVLA): " + Items(l.Stock.size()));
    if (l.Uses('G'))
        add("Open purchases", "PURTD lines dated up to " + baseDate + "; purchase unit rule SYS024 " +
                                  text::QuotedStr(l.SYS024) +
                                  (l.SYS024 == "2" ? ": counted in the unit they are written in"
                                                   : ": lines in another unit converted to the base unit"));
    if (l.Uses('H'))
        add("Requisitions",
            "open store requisitions (DHQTC) dated up to " + baseDate + ": " + Items(l.Requisitions.size()));
    // Told whatever letters the formula uses, because the supplier's fallback does not depend on
    // them.
    add("Default supplier", "the setting SYS003 " + text::QuotedStr(l.SYS003));
    return steps;
}

// The record holds results but not every input, so some fields are read from row, which must still
// stand on the item that s describes.
std::vector<TExplainedStep> ExplainSuggestion(const TdmDHQB01& batch, const TItemSuggestion& s, const TQuery& row,
                                              const TSourceParts& parts) {
    const TSuggestionLookups& l = batch.Lookups;
    std::vector<TExplainedStep> steps;
    auto add = [&](const char* step, const std::string& line) { AddExplainedLine(steps, step, line); };
    auto field = [&](const char* name) { return row.FieldByName(name).AsString(); };
    // A step is told when the record reached it; G also while it was under way.
    auto reached = [&](TSuggestionStep step) { return s.Reached >= step; };

    // An item that failed before its own values were in place has nothing to tell. The later
    // returns work the same way, so a failed item's explanation ends at the last step it
    // completed.
    if (!reached(TSuggestionStep::Item)) return steps;
    add("Item", "item code MB001 " + text::QuotedStr(s.Item) + ": base unit MB004 " + field("MB004") + ", order unit MB148 " +
                    field("MB148") + ", price unit MB149 " + field("MB149") + "; parameter row DHQMI MI001 " +
                    field("MI001") + ", sales days MI002 " + field("MI002"));

    if (l.Uses('A') && reached(TSuggestionStep::A)) {
        // The tests go from the least information to the most: the division is written out only
        // when there are sales and the days are not 0. Sales of 120 over 30 days read "= 4".
        add("A", !s.SalesFound      ? "no sales in the period: A = 0"
                 : s.SalesDays == 0 ? "sales " + NumberText(s.Sales) + ", but the sales days MI002 are 0: A = 0"
                                    : "sales " + NumberText(s.Sales) + " / " + Days(s.SalesDays) +
                                          " (sales days MI002) = " + NumberText(s.A));
        AddParts(steps, "A", parts.Sales, SalesLabels());
    }
    if (l.Uses('F') && reached(TSuggestionStep::F)) {
        add("F", s.StockFound ? "stock " + NumberText(s.F) : "no stock balance or movement: F = 0");
        AddParts(steps, "F", parts.Stock, StockLabels(batch));
    }
    // The lines of G read so far, and its sum once every line is counted.
    if (l.Uses('G') && reached(TSuggestionStep::F)) {
        // These lines are told from F onwards because an error inside G leaves the record at F.
        for (const TOpenPurchaseLine& line : s.OpenLines) {
            if (!line.Convert) {
                add("G", OpenLineText(line));
                continue;
            }
            add("G", OpenLineText(line) + ", converted to the base unit " + s.BaseUnit + ":");
            // A line whose conversion gave no answer ends at the colon, which shows where the item
            // stopped. Otherwise the result follows, for example 60 in the line's unit and then "=
            // 720" in the base unit.
            if (line.ConvertedKnown) add("G", "  = " + NumberText(line.Converted) + " " + s.BaseUnit);
        }
        if (reached(TSuggestionStep::G))
            add("G", (s.OpenLines.empty() ? "no open purchase line: G = " : "G = ") + NumberText(s.G));
    }
    if (l.Uses('H') && reached(TSuggestionStep::H))
        add("H", s.RequisitionsFound ? "open requisitions " + NumberText(s.H) : "no open requisition: H = 0");

    if (!reached(TSuggestionStep::Expression)) return steps;
    // The note uses the same wording as the run's log, so the two can be matched; it comes before
    // the expression it speaks of.
    if (!s.NoValue.empty()) add("Note", FormulaNote(s, l.Formula));
    add("Expression", l.Formula + " = " + s.Expression);
    if (!s.NoValue.empty())
        add("Expression", "no value (" + s.NoValue + "): 0");
    else if (!(s.Evaluated >= 0))
        add("Expression", "value " + NumberText(s.Evaluated) + ", below 0: 0");
    else
        add("Expression", "value to two places: " + NumberText(s.Evaluated));

    if (!reached(TSuggestionStep::OrderMultiple)) return steps;
    // Multiples is printed from the record and not worked out again. A value of 43 with a multiple
    // of 10 reads "5 x 10 = 50"; with a multiple of 0 there is nothing to multiply, so only the
    // quantity is given.
    add("Order multiple", s.Multiple == 0
                              ? "the order multiple MB040 is 0: " + NumberText(s.BaseQty) + " " + s.BaseUnit
                              : NumberText(s.FormulaValue) + " up to the order multiple MB040 " +
                                    NumberText(s.Multiple) + ": " + std::to_string(s.Multiples) + " x " +
                                    NumberText(s.Multiple) + " = " + NumberText(s.BaseQty) + " " + s.BaseUnit);

    if (!reached(TSuggestionStep::OrderUnit)) return steps;
    add("Units", NumberText(s.BaseQty) + " " + s.BaseUnit + " = " + NumberText(s.OrderQty) + " " + s.OrderUnit +
                     " (order unit)");
    // The two conversions are separate steps, so an error in the price unit still leaves the order
    // quantity explained.
    if (!reached(TSuggestionStep::PriceUnit)) return steps;
    add("Units", NumberText(s.OrderQty) + " " + s.OrderUnit + " = " + NumberText(s.PriceQty) + " " + s.PriceUnit +
                     " (price unit)");

    if (!reached(TSuggestionStep::OrderDate)) return steps;
    if (!s.CalendarAsked) {
        add("Order date", "order quantity 0: no calendar, the need date " + s.OrderDate);
    } else {
        // The calendar step can fail before the lead time is known; then only the note appears.
        // With a batch size, 2 days x 3 batches + 5 fixed days gives 11 days.
        if (s.LeadTimeKnown)
            add("Order date", s.LeadBatchSize == 0
                                  ? "lead time MB036 " + Days(s.LeadTime) + " (batch size MB038 is 0: no batches)"
                                  : "lead time per batch MB037 " + field("MB037") + " x " +
                                        text::Counted(s.LeadBatches, "batch", "batches") + " of batch size MB038 " +
                                        NumberText(s.LeadBatchSize) + " + fixed lead time MB036 " + field("MB036") +
                                        " = " + Days(s.LeadTime));
        // After a failure the order date is the need date, so the lines on counting back and on
        // the days passed would be untrue and are left out.
        if (!s.CalendarError.empty()) {
            add("Note", CalendarNote(s));
        } else {
            add("Order date", text::Counted(NumberText(s.LeadTime), "working day", "working days") + " of site " +
                                  batch.SiteCode.AsString() + " before the need date " + batch.NeedDate.AsString() +
                                  ": " + s.OrderDate);
            add("Order date",
                "not working days passed: " + (s.DaysPassed.empty() ? std::string("none") : s.DaysPassed));
        }
    }

    if (!reached(TSuggestionStep::Price)) return steps;
    // The record has no flag for the supplier's origin; it is told by comparing the code used with
    // the row's MA021.
    add("Price", s.Supplier == field("MA021")
                     ? "supplier code MA021 " + text::QuotedStr(s.Supplier) + " of the main supplier MB032 " + field("MB032")
                     : "the supplier code MA021 of the main supplier MB032 " + field("MB032") +
                           " is empty: the default supplier SYS003 " + text::QuotedStr(s.Supplier));
    // The supplier is told even when the price failed, but the price of 0 is then a fallback and
    // must not be shown as one that was found.
    if (!s.PriceError.empty()) {
        add("Note", PriceNote(s));
    } else {
        add("Price", "price of " + NumberText(s.PriceQty) + " " + s.PriceUnit + " on " + s.OrderDate +
                         ", price kind MA044 " + text::QuotedStr(field("MA044")) + ": " + NumberText(s.Price));
        if (!s.PriceRow.empty()) add("Price", s.PriceRow);
    }

    // The last values are told together, once the whole row is complete.
    if (!reached(TSuggestionStep::Row)) return steps;
    add("Row", s.BomFound
                   ? "bill-of-material header's MH002 " + text::QuotedStr(s.BomMH002) + " and its MH003 " + text::QuotedStr(s.BomMH003)
                   : std::string("no active bill-of-material header"));
    const std::string mb017 = text::QuotedStr(field("MB017"));
    add("Row", s.OwnWarehouse ? "warehouse MB017 " + mb017 + " of the site"
                              : "warehouse: the default " + text::QuotedStr(s.Warehouse) + " (the item's warehouse MB017 " +
                                    mb017 + " is not of the site)");
    return steps;
}

// Tells the conditions taken from the last run. With prepared false it stops before the lookups
// are read, so it can be used before the batch is prepared.
std::vector<TExplainedStep> ExplainLastRun(const TdmDHQB01& batch, const TLastRun& last, const std::string& items,
                                           bool prepared) {
    std::vector<TExplainedStep> steps;
    auto add = [&](const std::string& line) { AddExplainedLine(steps, "Last run", line); };
    add("the run row of company " + text::QuotedStr(last.Company) + " in DHQLA, written " + last.CreateDate + " by " +
        last.Creator);
    add("base date LA001 " + last.BaseDate + ", sales period LA003..LA004 " + last.SalesFrom + ".." + last.SalesTo +
        ", site LA008 " + last.Site);
    add("need date " + last.NeedDate + ", the suggestion rows' TA012 (" + text::Counted(last.Rows, "row", "rows") +
        " in DHQTA; the run row keeps none)");
    // The last run's item condition cannot be recovered, so the explanation says which one is used
    // in its place.
    add("item condition: kept in neither table; " +
        (items == "all" ? std::string("every item of the item query, of which the items named are explained")
                        : "as given now: " + items));
    if (!prepared) return steps;
    const TSuggestionLookups& l = batch.Lookups;
    // The explanation computes with the present formula, so a changed one accounts for differing
    // rows and is pointed out here.
    add(l.Formula == last.Formula ? "formula LA006 " + text::QuotedStr(last.Formula) + ": DHQMI holds the same now"
                                  : "formula LA006 " + text::QuotedStr(last.Formula) + ": DHQMI holds " + text::QuotedStr(l.Formula) +
                                        " now, which the explanation uses: its rows differ from the run's");
    // A changed C matters only if the formula uses it. It is compared as text: an LA005 of 7 and a
    // present C of 7 are the same.
    if (l.Uses('C')) {
        const std::string c = std::to_string(l.C);
        const std::string shown = "constant C of the run row, LA005 " + last.C + " (its last item row's MI003)";
        add(text::Trim(last.C) == c ? shown + ": the same now" : shown + ": " + c + " now, which the explanation uses");
    }
    return steps;
}

// Adds the verdict on one item to its own steps. The checks run in order: no stored row, then no
// computed row to compare with, then the comparison, so e.Row is used only when the item was
// computed.
void AddLastRunRows(std::vector<TExplainedStep>& steps, const TItemExplanation& e,
                    const std::vector<TSuggestionRow>& written,
                    const std::vector<std::pair<std::string, std::string>>& columns) {
    auto add = [&](const std::string& line) { AddExplainedLine(steps, "Last run", line); };
    if (written.empty()) {
        add("the last run wrote no row of this item into DHQTA");
        return;
    }
    if (!e.Computed) {
        add("the last run wrote " + text::Counted(static_cast<long long>(written.size()), "row", "rows") +
            " of this item into DHQTA, which computed now fails");
        return;
    }
    // With one stored row its counterpart is certain, so each differing column can be listed.
    if (written.size() == 1) {
        const std::vector<std::string> differences = RowDifferences(e.Row, written.front(), columns);
        if (differences.empty()) {
            add("its row in DHQTA, as the last run wrote it, is the same");
            return;
        }
        add("its row in DHQTA, as the last run wrote it, differs (what it is computed from changed since):");
        for (const std::string& d : differences) add("  " + d);
        return;
    }
    // With several stored rows none is the counterpart for certain, so only a full match is looked
    // for and no differences are listed. The first match ends the search.
    for (const TSuggestionRow& row : written) {
        if (!RowDifferences(e.Row, row, columns).empty()) continue;
        add("the same as one of the " + std::to_string(written.size()) + " rows the last run wrote of it into DHQTA");
        return;
    }
    add("none of the " + std::to_string(written.size()) + " rows the last run wrote of it into DHQTA is the same");
}
