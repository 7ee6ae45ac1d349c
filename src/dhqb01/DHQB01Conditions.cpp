// The conditions of DHQB01: numbers, names, forms and meanings.
#include "dhqb01/DHQB01Conditions.h"

// Keeps the batch's condition table as a constant built on the first call; later calls return the
// same object, so a caller may hold on to the reference. Item codes is the one entry flagged
// false, in line with its text: left out, it means every item.
const TBatchConditions& DHQB01Conditions() {
    static const TBatchConditions conditions{
        "DHQB01",
        5,
        {
            {1, "base date", TConditionForm::Date, true,
             "stock up to this date, cut-off of open purchase orders and requisitions"},
            {2, "sales period", TConditionForm::DateRange, true, "the sales that the formula's A counts"},
            {3, "item codes", TConditionForm::Any, false, "the items to suggest for; a code alone is a lower bound: every item code >= CODE; left out, every item"},
            {4, "site", TConditionForm::Single, true, "the site (the warehouse group) to suggest for"},
            {5, "need date", TConditionForm::Date, true, "the date the goods are needed; the order date counts back from it"},
        }};
    return conditions;
}
