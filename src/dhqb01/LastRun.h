#pragma once
// What a company database keeps of the last replenishment run: its run row in DHQLA (the
// base date, the sales period, the site, the formula and C) and its suggestion rows in
// DHQTA, which alone hold its need date (TA012). Its item condition is kept nowhere. An
// explanation of the last run reads them to take that run's conditions and to say whether
// an item's row is still the one the run wrote.
#include <string>
#include <utility>
#include <vector>

#include "dhqb01/SuggestionLookups.h"

struct TLastRun {
    std::string Company;     // COMPANY of the run row
    std::string Creator;     // CREATOR: the user of the run
    std::string CreateDate;  // CREATE_DATE: the day it ended
    std::string BaseDate;    // LA001
    std::string SalesFrom;   // LA003
    std::string SalesTo;     // LA004
    std::string C;           // LA005: MI003 of the run's last item row
    std::string Formula;     // LA006
    std::string Site;        // LA008
    std::string NeedDate;    // TA012 of its suggestion rows
    long long Rows = 0;      // its suggestion rows
};

// The last run of company, read on query (a free query of the batch). Raises, saying what
// is missing, when DHQLA holds no run row of the company (no run of it finished since the
// tables were emptied, or one is under way), holds several, or its suggestion rows give no
// single need date.
TLastRun ReadLastRun(TQuery& query, const TResolveQuery& resolve, const std::string& company);

// The columns TA001 to TA025 of each of the item's rows in DHQTA, by name, as text.
using TSuggestionRow = std::vector<std::pair<std::string, std::string>>;
std::vector<TSuggestionRow> ReadSuggestionRows(TQuery& query, const TResolveQuery& resolve, const std::string& item);

// The columns in which row differs from written, each as "suggestion, in the order unit
// (TA011): '43', the run wrote '45'" with what the column is from columns; numbers are
// compared as numbers. Empty when the two are the same.
std::vector<std::string> RowDifferences(const TSuggestionRow& row, const TSuggestionRow& written,
                                        const std::vector<std::pair<std::string, std::string>>& columns);
