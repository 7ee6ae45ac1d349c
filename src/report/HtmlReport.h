#pragma once
// The report as one page that needs nothing but itself: no request leaves it (its policy
// allows none), its style, its script and its bar charts are inline. It shows the run, a
// summary with the order value by supplier and by category, and the suggestions as a
// table that sorts by any column, filters by text, supplier and "to order only", totals
// what it shows and renders one page of rows at a time, so that 100,000 rows stay quick.
// A legend says what the letters and columns mean; the labels are in the language asked
// for. It fits a phone's width and prints every row its filter keeps.
#include <string>

#include "report/PageWords.h"
#include "report/SuggestionReport.h"

namespace report {

std::string SuggestionsHtml(const SuggestionReport& report, Language language = Language::English);

}  // namespace report
