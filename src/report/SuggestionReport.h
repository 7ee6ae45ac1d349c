#pragma once
// What a replenishment run left: its run row (DHQLA) and its suggestion rows (DHQTA) with
// the item's name and units and the supplier's name, every text in UTF-8, and the figures
// the report shows of them. Reading writes nothing.
#include <optional>
#include <string>
#include <vector>

#include "report/PageWords.h"

class TDatabase;

namespace report {

// The run row: the conditions, the formula and who ran it when.
struct RunRow {
    std::string BaseDate;    // LA001
    std::string SalesFrom;   // LA003
    std::string SalesTo;     // LA004
    std::string C;           // LA005: MI003
    std::string Formula;     // LA006
    std::string Site;        // LA008
    std::string Company;
    std::string Creator;
    std::string UserGroup;
    std::string CreateDate;
};

struct Suggestion {
    std::string Item;          // TA003
    std::string Name;          // MB002
    std::string Spec;          // MB003
    std::string Category;      // MB005 where the item table has it, else the code's leading letters
    double A = 0, B = 0, D = 0, F = 0, G = 0, H = 0;  // TA005 TA006 TA007 TA008 TA009 TA010
    std::string C;             // LA005 of the run row, as stored: the formula's C; "" without one
    double BaseQty = 0;        // TA025
    std::string BaseUnit;      // MB004
    double OrderQty = 0;       // TA011
    std::string OrderUnit;     // TA018
    std::string NeedDate;      // TA012
    std::string OrderDate;     // TA015
    std::string Supplier;      // TA016
    std::string SupplierName;  // MA002 of that supplier
    double Price = 0;          // TA017, per price unit
    double PriceQty = 0;       // TA024
    std::string PriceUnit;     // TA023
    std::string Warehouse;     // TA021
    // Price x quantity in the price unit.
    double Value() const { return Price * PriceQty; }
    bool ToOrder() const { return OrderQty > 0; }
};

// What the caller knows of the run beyond the tables: its counts (from the result message
// or the run log), its log, and whether it ran on a snapshot.
struct RunOutcome {
    std::optional<long long> Commits;
    std::optional<long long> RollBacks;
    std::string RunLog;       // UTF-8 path, "" when not known
    std::string Preview;      // "" for a live run, else the snapshot folder (UTF-8)
    std::string ItemCondition;  // the items the run was asked for, as its log names them; "" when not known
    std::string LogMismatch;  // why the run log that was named is not the rows' run's; "" when it is or none was
    std::string NotClean;     // a preview whose run did not end cleanly: how it ended; "" when it did
};

// A run of DHQB01 that holds the run lock of the database while the report reads it.
struct RunUnderWay {
    std::string Queue;
    std::string Host;
    long long Process = 0;
    std::string Started;  // local YYYY/MM/DD HH:NN:SS
};

struct SuggestionReport {
    std::string Database;     // the company database
    std::string Queue;
    std::string MadeAt;       // when the report was made, YYYY/MM/DD HH:NN:SS
    std::optional<RunRow> Run;  // none when DHQLA is empty
    std::vector<Suggestion> Rows;  // by item code
    RunOutcome Outcome;
    std::optional<RunUnderWay> UnderWay;  // a run writing the tables as they were read
};

// What makes the rows no finished run's result as the report shows them, each a sentence
// for the page and for standard error: a run under way, a last run that did not finish (no
// run row beside its rows), a run log named that is not the rows' run's, a preview whose
// run did not end cleanly. Empty when the rows can be taken as they are. The first two are
// said in the words given; the last two are the texts that the log check and the preview
// made, as they made them.
std::vector<std::string> ReportWarnings(const SuggestionReport& report,
                                        const PageWords& words = WordsOf(Language::English));

// Reads the run of the company database db is connected to, and whether a run of DHQB01
// holds its run lock. Texts arrive in textCodePage (TDatabase::TextCodePage of the
// installation's DBCodePage). Engine errors pass on.
SuggestionReport ReadSuggestionReport(TDatabase& db, int textCodePage);

// A sum of order values under a name (a supplier, a category), with how many rows.
struct ValueTotal {
    std::string Key;
    std::string Label;
    double Value = 0;
    long long Rows = 0;
};
// Totals of the rows by supplier and by category, largest value first (ties by key).
std::vector<ValueTotal> ValueBySupplier(const std::vector<Suggestion>& rows);
std::vector<ValueTotal> ValueByCategory(const std::vector<Suggestion>& rows);

// The leading letters of an item code ("DR000012" -> "DR"); the code itself when it has none.
std::string CodeCategory(const std::string& item);

}  // namespace report
