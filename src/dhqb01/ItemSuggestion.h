#pragma once
// The record of one item's suggestion: the values of its DHQTA row and, beside each, where
// it came from. TdmDHQB01::ComputeSuggestion fills it step by step; the run writes the row
// and logs the notes of its fallbacks, an explanation formats the steps
// (SuggestionExplanation.h). Nothing in the record depends on whether it is explained.
#include <cstdint>
#include <string>
#include <vector>

// The steps of the computation, in their order.
enum class TSuggestionStep : uint8_t {
    None,
    Item,           // the item row's code and units
    A,              // sales of the period per day
    F,              // stock
    G,              // open purchase orders
    H,              // open requisitions
    Expression,     // the formula with the values in place, evaluated
    OrderMultiple,  // rounded up to the order multiple, in the base unit
    OrderUnit,      // converted into the order unit
    PriceUnit,      // converted into the price unit
    OrderDate,      // the calendar, or the need date
    Price,          // the supplier and the price
    Row,            // bill-of-material header, warehouse, main supplier: the row is complete
};

// One open purchase order line of the item (PURTD), as it counts in G.
struct TOpenPurchaseLine {
    double Ordered = 0;   // TD008
    double Received = 0;  // TD015
    std::string Unit;     // TD009
    // In a unit other than the base unit (and SYS024 is not "2"): the counter converts the
    // open quantity; Converted holds its answer once it gave one.
    bool Convert = false;
    bool ConvertedKnown = false;
    double Converted = 0;
};

struct TItemSuggestion {
    // The last step whose values are all in place: TSuggestionStep::Row once the row is
    // complete. An error that ends the item leaves the steps before it (and, in G, the
    // lines read so far).
    TSuggestionStep Reached = TSuggestionStep::None;

    std::string Item;       // MB001: TA003
    std::string BaseUnit;   // MB004, in which sales, stock and open quantities count
    std::string OrderUnit;  // MB148: TA018
    std::string PriceUnit;  // MB149: TA023

    // The formula's variables, 0 when the formula does not use them or the lookup has no
    // row for the item: TA005, TA008, TA009, TA010.
    long double A = 0;
    long double F = 0;
    long double G = 0;
    long double H = 0;
    // What they came from: the prepared lookups' rows of the item (Found false: none),
    // and the item's open purchase lines.
    bool SalesFound = false;
    double Sales = 0;      // s_Qty of the period
    double SalesDays = 0;  // MI002, by which the sales are divided
    bool StockFound = false;
    bool RequisitionsFound = false;
    std::vector<TOpenPurchaseLine> OpenLines;

    std::string Expression;   // the formula with the numbers in place
    std::string NoValue;      // why the formula has no value for the item; "" when it has one
    double Evaluated = 0;     // the evaluator's value
    double FormulaValue = 0;  // Evaluated, or 0 when it has none or it is below 0
    double Multiple = 0;      // MB040; 0: no order multiple
    int32_t Multiples = 0;    // how many multiples the formula's value is rounded up to
    double BaseQty = 0;       // rounded up to the order multiple, in the base unit: TA025
    double OrderQty = 0;      // in the order unit: TA011 (SuggestQty)
    double PriceQty = 0;      // in the price unit: TA024

    // The order date: asked of the calendar (the lead time before the need date) when the
    // order quantity is above 0, else the need date.
    bool CalendarAsked = false;
    bool LeadTimeKnown = false;  // false when the lead time itself could not be computed
    double LeadBatchSize = 0;    // MB038; 0: the lead time is MB036 alone
    int32_t LeadBatches = 0;     // batches of MB038 in the order quantity
    double LeadTime = 0;         // days before the need date; 0 when the calendar was not asked
    std::string DaysPassed;      // the days the calendar passed over as not working, as it names them
    std::string CalendarError;   // why the calendar failed; the order date is then the need date
    std::string OrderDate;       // TA015: the need date unless the calendar answered

    std::string Supplier;    // TA016: MA021, else the setting SYS003
    double Price = 0;        // TA017: 0 when the price lookup failed
    std::string PriceRow;    // the counter's account of the price row it chose, if it gives one
    std::string PriceError;  // why the price lookup failed

    bool BomFound = false;     // the item has an active bill-of-material header
    std::string BomMH002;      // TA019 and TA020: the item's bill-of-material header
    std::string BomMH003;
    bool OwnWarehouse = false;  // the item's warehouse MB017 is of the site; else the default
    std::string Warehouse;      // TA021
    std::string MainSupplier;   // MB032: TA022
};

// What the run says of an item that it computes all the same, one line each: a formula
// without value, a calendar or a price that fell back. formula is the run's.
std::string FormulaNote(const TItemSuggestion& s, const std::string& formula);
std::string CalendarNote(const TItemSuggestion& s);
std::string PriceNote(const TItemSuggestion& s);
// The notes of the steps the record reached, in their order.
std::vector<std::string> SuggestionNotes(const TItemSuggestion& s, const std::string& formula);
