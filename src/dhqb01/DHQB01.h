#pragma once
// TdmDHQB01: the replenishment suggestion batch DHQB01. For every item of the item query
// it puts the period's sales, the stock, the open purchase orders and the open store
// requisitions into the formula the user keeps in DHQMI, rounds the result up to the
// order multiple, converts it into the order and price units, asks the counter service
// for the order date and the price, and writes one suggestion row into DHQTA; at the end
// it stamps the rows and writes one run row into DHQLA. It also explains single items: their
// computation as the run does it, with the figures of every step, writing nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/BaseBatchSD.h"
#include "dhqb01/ItemSuggestion.h"
#include "dhqb01/LastRun.h"
#include "dhqb01/SuggestionLookups.h"
#include "dhqb01/SuggestionWorkers.h"
#include "dhqb01/SuggestionWriters.h"
#include "moduleapi/ItemExplainer.h"

// A row of the item query: the query's current row, or a row of its result by number (for
// the workers, which read the rows apart from the query's position).
struct TItemRow {
    TItemRow(const TDataSet& rows, int number = -1) : set(rows), row(number) {}
    TField FieldByName(std::string_view name) const { return row < 0 ? set.FieldByName(name) : set.FieldAt(row, name); }
    const TDataSet& set;
    int row;  // from 0; -1: the current one
};

class TdmDHQB01 : public TdmBatch, public IItemExplainer {
public:
    explicit TdmDHQB01(TComponent* owner = nullptr);
    ~TdmDHQB01() override;
    const char* ClassName() const noexcept override { return "TdmDHQB01"; }
    bool InheritsFrom(std::string_view className) const noexcept override;

    // ---- components (owned, after the framework's) ----
    TQuery* qry_s_QTY = nullptr;  // sales of the period per item (TH004, s_Qty)
    TQuery* qry_z_QTY = nullptr;  // open purchase order lines, read once for all items
    TQuery* qry_d_QTY = nullptr;  // open requisitions per item (TC004, d_QTY)
    TQuery* qry_bommh = nullptr;  // active bill-of-material headers
    TQuery* qry_k_QTY = nullptr;  // stock per item (MB001, k_QTY)

    // ---- fields ----
    Variant BaseDate;       // condition 1: YYYYMMDD
    Variant SalesPeriod;    // condition 2: a range of two dates
    Variant ItemCondition;  // condition 3: filter on the item code
    Variant SiteCode;       // condition 4
    Variant NeedDate;       // condition 5: YYYYMMDD
    // What the preparation leaves for the items: Formula, DefaultWarehouse, the constants
    // B, C and D, the settings and the indexed result sets. PrepareSuggestions replaces it
    // whole; the items only read it.
    TSuggestionLookups Lookups;
    // The current item's formula variables and its suggestion in the order unit: 0 at the
    // start of every item, then those of its computed suggestion.
    long double A = 0;
    long double F = 0;
    long double G = 0;
    long double H = 0;
    long double SuggestQty = 0;

    // ---- hooks ----

    // Checks the conditions' forms (a bad one ends the run, naming it), reads the run-wide
    // values and prepares the lookups; empties DHQTA and DHQLA once the preparation has
    // succeeded. Outside any record transaction; the deletes are one write transaction of
    // their own. An exception stops the run before any item, the previous run's rows in
    // place unless the deletes were done.
    void BeforeBatch() override;
    // Stamps the audit columns of DHQTA and writes the DHQLA row, each in a write
    // transaction of its own, outside any record transaction. A failed stamp stops the
    // run; a run row that cannot be written is a result message.
    void AfterBatch() override;
    // The item query on qryMain with the item condition. Outside any transaction. An
    // exception ends the run before anything ran.
    void PrepareMainSQL() override;
    // The suggestion of the current item row. INSIDE the item's transaction: an error that
    // leaves it rolls the item back, and the log names the item and the error.
    void DoOneBatch() override;
    // Reads the five conditions; false, naming it, when the container lacks one. Outside
    // any transaction.
    bool LoadConditions() override;
    // Names the batch and asks for the counter service. Outside any transaction. An
    // exception ends the run before anything ran.
    void InitBatch() override;
    // "Item <code>", as the batch's own log lines name an item. Outside any transaction
    // (the framework asks once the record's transaction has ended); an exception leaves
    // the record named by its position.
    std::string RecordName() override;
    // With workers that write on connections of their own (SuggestionWriters.h): waits
    // for the item of the current row, takes over its log lines and counts, and returns
    // false, the item's transaction being the worker's; raises what stopped a worker's run.
    // Else the base's. Outside any transaction.
    bool BeforeOneBatch() override;
    // Stops the workers, which read the item query's rows, and takes over what they did.
    void RecordLoopEnds() noexcept override;
    // With workers that write: they end the rows they took; the first item they did not
    // write. Else the base's.
    std::string StopPoint() override;

    // Puts sql into qryTemp, resolves its tables, writes it to the run log and executes it.
    void ExecLogged(const std::string& sql);

    // The run-wide values and the lookups of the computation (Lookups), from the conditions
    // and the item query's current (first) row, one reader each. Writes nothing to the
    // database.
    void PrepareSuggestions();
    // The suggestion of the item on row, a row of the item query, from the lookups and the
    // conditions: gathers A, F, G and H, evaluates the formula, rounds up to the order
    // multiple, converts into the order and price units, and asks the counter for the
    // order date and the price; s (made anew) records every step with what it came from.
    // Reads the prepared lookups and calls the counter service; writes nothing and changes
    // nothing of the batch, so that workers compute several items at once. A calendar or price lookup that fails falls back
    // (need date, price 0) and s says why; any other error raises, s holding the steps
    // before it, and the item has no suggestion.
    void ComputeSuggestion(const TItemRow& row, TItemSuggestion& s);
    // Sets the run up as Run does and computes each of the items on every row the item
    // query has for it, as the run would, with the steps' figures (SuggestionExplanation.h);
    // in one transaction that is rolled back, without BeforeBatch's deletes, the inserts,
    // the stamps, the run row, the run lock or a run log. A set-up that stops, a condition
    // of the wrong form or a failed preparation raises, as it stops a run. From the last
    // run (LastRun.h) the base date, the sales period, the site and the need date are that
    // run's, and each item's row is compared with the one the run wrote.
    TItemExplanations ExplainItems(const Variant& parameters, const std::vector<std::string>& items,
                                   TExplainConditions conditions) override;
    // The columns of the suggestion's DHQTA row with the run values, as text.
    std::vector<std::pair<std::string, std::string>> SuggestionRow(const TItemSuggestion& s) const;
    // The values of the suggestion's DHQTA row in the order of its columns: texts, and the
    // numbers as the decimal texts the batch writes into SQL.
    std::vector<TParam> SuggestionValues(const TItemSuggestion& s) const;
    // The insert of a DHQTA row with these values written in as literals into table, its
    // head and values joined by lineBreak: the text the run log shows of the row.
    static std::string SuggestionInsertText(const std::vector<TParam>& values, const std::string& table,
                                            std::string_view lineBreak);
    // What each column of a suggestion's DHQTA row is, in a few words, in the row's order.
    static const std::vector<std::pair<std::string, std::string>>& SuggestionColumns();
    // The columns alone, in the same order: the order of a row's values.
    static const std::vector<std::string>& SuggestionColumnNames();
    // The insert of the suggestion's DHQTA row, its tables still marked.
    std::string SuggestionInsertSQL(const TItemSuggestion& s) const;
    // The item on row as the run writes it: its suggestion, its notes, its row's values and
    // the statement the log shows (only while the run log is written); an error that ends
    // the item is kept in w, never raised. Safe on several threads at once.
    void ComputeItem(const TItemRow& row, TItemWork& w) noexcept;
    // The rows of DHQTA the items write.
    TRowInsert SuggestionRows;
    // While the record loop runs with more than one worker (RunState.Workers): the
    // suggestions computed ahead of it, or, on a server that takes several writers, the
    // workers that write them (DoOneBatch then runs for no item).
    std::unique_ptr<TSuggestionWorkers> Workers;
    std::unique_ptr<TSuggestionWriters> Writers;

    // ceil(qty / multiple) as a 32-bit integer, both read as the decimals they are written
    // as, so that 2.1 / 0.3 is 7 and 20000000.01 / 1 is 20000001. Raises EOverflow,
    // naming the quantity and the multiple (`what` says which multiple), when the ceiling
    // leaves the 32-bit range.
    static int32_t CeilQuotient(double qty, double multiple, std::string_view what = "order multiple");

private:
    // The work of one item: its suggestion computed, its notes logged, then written.
    void DoItem(const std::string& item);
    // The steps of ComputeSuggestion, in their order.
    void GatherQuantities(const TItemRow& row, TItemSuggestion& s);
    void ReadOpenPurchaseLines(TItemSuggestion& s);
    // A formula without value for the item (a message, or an arithmetic fault its values
    // bring) leaves 0, and s.NoValue says why.
    void EvaluateFormula(TItemSuggestion& s) const;
    void RoundToOrderMultiple(const TItemRow& row, TItemSuggestion& s) const;
    void ConvertUnits(TItemSuggestion& s);
    void AskOrderDate(const TItemRow& row, TItemSuggestion& s);
    void AskPrice(const TItemRow& row, TItemSuggestion& s);
    // The bill-of-material header, the warehouse and the main supplier of the row.
    void ItemDetails(const TItemRow& row, TItemSuggestion& s) const;

    double ConvertUnit(const std::string& item, double qty, const std::string& fromUnit,
                       const std::string& toUnit);
    double ConvertToBaseUnit(const std::string& item, double qty, const std::string& fromUnit);
    void PrepareDeletes();
    // What BeforeBatch refuses before anything is deleted, each raising with the reason:
    // conditions of the wrong form or that make every suggestion wrong (a period that runs
    // backwards or after the base date, no site), a company the main database has no
    // settings for, a formula of DHQMI that never evaluates or that its column cannot hold.
    void CheckConditions();
    // The conditions the last run keeps, in place of the container's; raises, naming them,
    // when the container gives any of them as well.
    void TakeConditionsOf(const TLastRun& last);
    void CheckCompanySettings();
    void CheckFormulas();
    // The result message and log line of a run that matched no item: what was asked.
    void ReportNoItems();
    void WriteItemLog(const std::string& item, const std::string& text);
    void StartWriters();
    // How the log names the item on row of the item query (RecordName for any row).
    std::string ItemName(int row) const;
    // What the writing workers accounted for, into the log, the results and the counts.
    void TakeFromWriters(const std::function<void(TSuggestionWriters::Account&)>& take);
    // DHQTA as the run log shows it in the statements, for the run that runs now.
    std::string loggedTable_;
};
