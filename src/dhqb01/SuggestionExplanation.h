#pragma once
// The explanation of a replenishment run: the records of its preparation (the lookups) and
// of each item's computation (TItemSuggestion), formatted as the steps a person reads, each
// with the figures it used and where they came from. The computation does not know it is
// explained; what an explanation shows beyond the records is the breakdown of an item's
// sales and stock into the members of their templates, which the run never needs and an
// explanation asks of the database (ReadSourceParts).
#include <string>
#include <vector>

#include "dhqb01/ItemSuggestion.h"
#include "dhqb01/LastRun.h"
#include "dhqb01/SuggestionLookups.h"
#include "moduleapi/ItemExplainer.h"

class TdmDHQB01;

// The rows of one member of a template's union for an item, and their sum.
struct TSourcePart {
    int Rows = 0;
    double Sum = 0;
};
// The rows behind an item's A and F, per member of the sales and the stock template, in
// the templates' order; empty for a letter the formula does not use.
struct TSourceParts {
    std::vector<TSourcePart> Sales;
    std::vector<TSourcePart> Stock;
};

// Counts and sums the item's rows of each member of the templates, on query (the batch's
// free query), with the run's period and dates.
TSourceParts ReadSourceParts(TQuery& query, const TResolveQuery& resolve, const TdmDHQB01& batch,
                             const std::string& item);

// The preparation of the batch's run: the default warehouse, the formula and its constants,
// what each lookup holds, the settings.
std::vector<TExplainedStep> ExplainPreparation(const TdmDHQB01& batch);
// One item's computation as far as its record reached, row being its row of the item query.
std::vector<TExplainedStep> ExplainSuggestion(const TdmDHQB01& batch, const TItemSuggestion& s, const TQuery& row,
                                              const TSourceParts& parts);

// Where the conditions of an explanation of the last run came from, and what that run
// keeps nowhere. items: the item condition as the item query applies it; prepared: the
// lookups are in place, so that the run's formula and C can be held against today's.
std::vector<TExplainedStep> ExplainLastRun(const TdmDHQB01& batch, const TLastRun& last, const std::string& items,
                                           bool prepared);
// Appends to steps whether the rows the last run wrote of the item (written) hold the row
// of its explanation e; columns says what each column is.
void AddLastRunRows(std::vector<TExplainedStep>& steps, const TItemExplanation& e,
                    const std::vector<TSuggestionRow>& written,
                    const std::vector<std::pair<std::string, std::string>>& columns);

// Appends line to the step named name: to the last step when it has that name, else to a
// new one.
void AddExplainedLine(std::vector<TExplainedStep>& steps, const std::string& name, const std::string& line);
