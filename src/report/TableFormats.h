#pragma once
// The suggestions as tables for other programs: CSV (RFC 4180, UTF-8, a header row, CR LF
// line ends, numbers with a point) and JSON (an array with one object per row). Both have
// the same columns, named as the header row names them. C is the run row's (LA005), the
// same on every row, so that each row carries every value its formula used.
#include <string>
#include <vector>

#include "report/SuggestionReport.h"

namespace report {

// The column names, in order.
std::vector<std::string> ColumnNames();
std::string SuggestionsCsv(const std::vector<Suggestion>& rows);
std::string SuggestionsJson(const std::vector<Suggestion>& rows);

}  // namespace report
