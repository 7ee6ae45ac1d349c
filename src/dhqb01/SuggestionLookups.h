#pragma once
// What the preparation of a run leaves for its items: the formula and its constants, the
// default warehouse, the settings the items read, and the prepared result sets indexed by
// item code; with one reader per lookup. Each reader puts its statement into the query the
// batch declares for it, has the batch resolve the table marker, and reads the rows once.
// Nothing here changes while the items are computed, so that the lookups of a run can be
// shared by whatever computes its items.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/ItemIndex.h"
#include "platform/db/DB.h"
#include "platform/variant/Variant.h"

// An item's active bill-of-material header (BOMMH).
struct TBomHeader {
    std::string MH002;
    std::string MH003;
};

// The open purchase order lines (PURTD) of the items, read once for all: each item's lines
// in the order the database gave them, as the item's own query would have given them.
struct TOpenPurchases {
    struct Line {
        double Ordered = 0;   // TD008
        double Received = 0;  // TD015
        uint32_t Unit = 0;    // TD009, in Units
    };
    struct Range {
        uint32_t First = 0;  // in Lines
        uint32_t Count = 0;
    };
    TItemIndex<Range> Items;
    std::vector<Line> Lines;
    std::vector<std::string> Units;  // each unit once
};

struct TSuggestionLookups {
    std::string Formula;  // MI004 of the item query's first row
    std::string FormulaRow;  // MI001 of that row, the DHQMI row it is of
    // The formula's constants, 0 when the formula does not use them; B and D from the first
    // DHQMD row with MD010 'Y' (HasParameterRow false: there is none), C from MI003.
    int32_t B = 0;
    int32_t C = 0;
    int32_t D = 0;
    bool HasParameterRow = false;
    std::string DefaultWarehouse;  // MC001 of the site's first CMSMC row, or empty
    std::string Site;              // the site (condition 4) as text, trimmed: the group of its warehouses

    // The result sets of the letters the formula uses: sales (s_Qty by TH004), stock
    // (k_QTY by MB001), requisitions (d_QTY by TC004), and always the bill-of-material
    // headers (by MH001).
    TItemIndex<double> Sales;
    TItemIndex<double> Stock;
    TItemIndex<double> Requisitions;
    TItemIndex<TBomHeader> BomHeaders;
    TOpenPurchases OpenPurchases;  // when the formula uses G

    std::string StockPeriod;   // the balance period of the stock (F)
    std::string ClosedPeriod;  // the setting SYS011 that bounds it
    std::string SYS024;        // "2": open purchase lines count in the unit they are written in (G)
    std::string SYS003;        // the default supplier

    bool Uses(char letter) const noexcept { return Formula.find(letter) != std::string::npos; }
};

// Resolves the table marker of a query's SQL, as the batch resolves it by the query's name.
using TResolveQuery = std::function<void(TQuery&)>;
// Puts sql into query and resolves its tables.
void SetSQL(TQuery& query, const TResolveQuery& resolve, const std::string& sql);

// MC001 of the first CMSMC row of the site (MC003), or empty.
std::string ReadDefaultWarehouse(TQuery& query, const TResolveQuery& resolve, const std::string& site);
// Formula, FormulaRow and C from the item query's first row, and B, D and HasParameterRow
// from DHQMD; each constant only when the formula uses its letter.
void ReadFormulaAndConstants(TQuery& query, const TResolveQuery& resolve, const TQuery& firstItem,
                             TSuggestionLookups& lookups);
// Sales less returns plus store transfers dated from..to, per item: the template s_QTY with
// the two dates written in as literals.
TItemIndex<double> ReadSales(TQuery& query, const TResolveQuery& resolve, const std::string& from,
                             const std::string& to);
// The balance period of the stock: the base date's month, but at most the closed period
// (an empty one bounds every period to empty).
std::string StockPeriod(const std::string& baseDate, const std::string& closedPeriod);
// Balances of the period plus movements from it up to the base date, per item: the
// template k_QTY with both as parameters.
TItemIndex<double> ReadStock(TQuery& query, const TResolveQuery& resolve, const std::string& period,
                             const std::string& baseDate);
// The open purchase lines dated up to the base date of the items of the item condition,
// per item (the lines the statement with Fed01 bound gives each item with TD004 bound).
TOpenPurchases ReadOpenPurchases(TQuery& query, const TResolveQuery& resolve, const std::string& baseDate,
                                 const Variant& itemCondition);
// Open store requisitions dated up to the base date, per item of the item condition.
TItemIndex<double> ReadRequisitions(TQuery& query, const TResolveQuery& resolve, const std::string& baseDate,
                                    const Variant& itemCondition);
// The active bill-of-material headers, per item.
TItemIndex<TBomHeader> ReadBomHeaders(TQuery& query, const TResolveQuery& resolve);

// The placeholders ":begin" and ":end" (any case) of a template replaced in one pass, so
// that a date value that itself holds a placeholder is never rewritten.
std::string ReplacePeriod(const std::string& sql, const std::string& beginLiteral, const std::string& endLiteral);
