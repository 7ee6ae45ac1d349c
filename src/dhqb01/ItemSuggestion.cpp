// The notes of an item's suggestion record: what the run logs of its fallbacks.
#include "dhqb01/ItemSuggestion.h"

// Turns the fallback reasons held in an item's record into log lines. SuggestionNotes decides
// which apply; the three note builders do not check, so one called for an empty reason gives a
// note with empty brackets.
std::string FormulaNote(const TItemSuggestion& s, const std::string& formula) {
    return "formula " + formula + (s.Expression.empty() ? std::string() : " = " + s.Expression) +
           ": no value, the suggestion is 0 (" + s.NoValue + ")";
}

std::string CalendarNote(const TItemSuggestion& s) {
    return "Calendar failed, order date is the need date (" + s.CalendarError + ")";
}

std::string PriceNote(const TItemSuggestion& s) { return "PurUnitPrice failed, price 0 (" + s.PriceError + ")"; }

std::vector<std::string> SuggestionNotes(const TItemSuggestion& s, const std::string& formula) {
    std::vector<std::string> notes;
    // The >= tests rely on the declared order of TSuggestionStep; a reason counts only once its
    // step is complete.
    if (s.Reached >= TSuggestionStep::Expression && !s.NoValue.empty()) notes.push_back(FormulaNote(s, formula));
    if (s.Reached >= TSuggestionStep::OrderDate && !s.CalendarError.empty()) notes.push_back(CalendarNote(s));
    if (s.Reached >= TSuggestionStep::Price && !s.PriceError.empty()) notes.push_back(PriceNote(s));
    return notes;
}
