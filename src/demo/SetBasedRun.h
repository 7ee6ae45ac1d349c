#pragma once
// The replenishment run on a demo company as one set-based statement, for each engine: the
// INSERT ... SELECT into DHQTA that writes the rows the run writes, byte for byte, the bound
// of the same work that the benchmark holds the run against (it compares the two results
// and says whether they are the same). The statement does what the run does for an item:
// the period's sales, the stock, the open purchase lines added in their order with their
// units converted, the requisitions; the formula with its letters at fifteen significant
// digits, evaluated in floating point and rounded to two places; the order multiple on the
// decimals; the order and the price unit; the lead time over the site's working days back
// from the need date; the supplier's price break of its kind valid on the order date; the
// bill of material, the warehouse, the supplier and the audit stamp; each number stored as
// the run stores the text it writes. It asks of the counter service's tables what the
// demo's data needs: a conversion is one row of CNTUC either way (no chains), and a site's
// calendar is walked at most 2,000 days back.
#include <string>

#include "demo/DemoCompany.h"

namespace demo {

struct SetBasedRunValues {
    RunConditions Run;
    std::string DefaultSupplier;   // the setting SYS003
    std::string ClosedPeriod;      // SYS011, which bounds the stock's balance period
    std::string PurchaseUnitRule;  // SYS024: "2" counts open purchase lines as written
    // The audit stamp the run puts on its rows at the end.
    std::string Company, User, UserGroup, Today;
};

// Tables without prefix, in the connection's own database (schema on PostgreSQL).
std::string SetBasedRunSQL(const SetBasedRunValues& values, bool postgres);

}  // namespace demo
