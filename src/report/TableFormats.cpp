// The suggestions as CSV and JSON tables for other programs.
#include "report/TableFormats.h"

#include <functional>

#include "report/ReportText.h"

namespace report {

namespace {

// Writes suggestions as CSV and JSON from one shared column list, so that both formats have the
// same names in the same order. Each column turns a suggestion into plain text, and the writers
// then escape it for their format. A new entry in the list therefore appears in both outputs and
// in ColumnNames at once.
struct Column {
    const char* Name;
    // Matters to JSON only, where it sends the text through JsonNumber; the CSV writer treats all
    // columns alike.
    bool Number;
    // Gives the text unescaped; quoting is left to the writers, so a value escaped here would be
    // escaped twice.
    std::function<std::string(const Suggestion&)> Value;
};

const std::vector<Column>& Columns() {
    // Built on the first call and only read afterwards, so the reference handed out stays valid.
    // Among the number columns C alone passes on stored text instead of a NumberText result, which
    // is why JsonNumber has to check what it gets.
    static const std::vector<Column> columns = {
        {"item", false, [](const Suggestion& s) { return s.Item; }},
        {"name", false, [](const Suggestion& s) { return s.Name; }},
        {"spec", false, [](const Suggestion& s) { return s.Spec; }},
        {"category", false, [](const Suggestion& s) { return s.Category; }},
        {"A", true, [](const Suggestion& s) { return NumberText(s.A); }},
        {"B", true, [](const Suggestion& s) { return NumberText(s.B); }},
        {"C", true, [](const Suggestion& s) { return s.C; }},
        {"D", true, [](const Suggestion& s) { return NumberText(s.D); }},
        {"F", true, [](const Suggestion& s) { return NumberText(s.F); }},
        {"G", true, [](const Suggestion& s) { return NumberText(s.G); }},
        {"H", true, [](const Suggestion& s) { return NumberText(s.H); }},
        {"base_qty", true, [](const Suggestion& s) { return NumberText(s.BaseQty); }},
        {"base_unit", false, [](const Suggestion& s) { return s.BaseUnit; }},
        {"order_qty", true, [](const Suggestion& s) { return NumberText(s.OrderQty); }},
        {"order_unit", false, [](const Suggestion& s) { return s.OrderUnit; }},
        {"need_date", false, [](const Suggestion& s) { return s.NeedDate; }},
        {"order_date", false, [](const Suggestion& s) { return s.OrderDate; }},
        {"supplier", false, [](const Suggestion& s) { return s.Supplier; }},
        {"supplier_name", false, [](const Suggestion& s) { return s.SupplierName; }},
        {"price", true, [](const Suggestion& s) { return NumberText(s.Price); }},
        {"price_unit", false, [](const Suggestion& s) { return s.PriceUnit; }},
        {"price_qty", true, [](const Suggestion& s) { return NumberText(s.PriceQty); }},
        {"value", true, [](const Suggestion& s) { return NumberText(s.Value()); }},
        {"warehouse", false, [](const Suggestion& s) { return s.Warehouse; }},
    };
    return columns;
}

// A number column's text as JSON: the number as it is written when it is one, null when
// there is none, else (a run row's C that is no number) the text.
std::string JsonNumber(const std::string& text) {
    // Reached by C when the suggestions have no run row.
    if (text.empty()) return "null";
    // i walks through the text along JSON's number grammar: optional minus, whole part, optional
    // fraction, optional exponent.
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (text[i] == '-') ++i;
    const bool leadingZero = i < text.size() && text[i] == '0';
    const size_t whole = digits();
    // JSON allows no extra leading zeros: "0.5" passes with one whole digit, but "007" has three
    // after a leading zero and is written as a string. ".5" fails for want of a whole digit.
    bool ok = whole > 0 && !(leadingZero && whole > 1);
    if (ok && i < text.size() && text[i] == '.') {
        ++i;
        // A point needs a digit after it, so "5." is no JSON number.
        ok = digits() > 0;
    }
    if (ok && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        ok = digits() > 0;
    }
    // The scan must also have used up the text: "1,5" stops at the comma, at 1 of 3, and goes out
    // as the string "1,5".
    return ok && i == text.size() ? text : JsonString(text);
}

}  // namespace

std::vector<std::string> ColumnNames() {
    std::vector<std::string> names;
    for (const Column& c : Columns()) names.emplace_back(c.Name);
    return names;
}

std::string SuggestionsCsv(const std::vector<Suggestion>& rows) {
    std::string out;
    const std::vector<Column>& columns = Columns();
    // The names go out without CsvField, which holds as long as none contains a comma, a quote or
    // a line break.
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + std::string(columns[i].Name);
    out += "\r\n";
    for (const Suggestion& s : rows) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) out += ',';
            out += CsvField(columns[i].Value(s));
        }
        // The last row gets its line end too.
        out += "\r\n";
    }
    return out;
}

std::string SuggestionsJson(const std::vector<Suggestion>& rows) {
    std::string out = "[";
    const std::vector<Column>& columns = Columns();
    for (size_t r = 0; r < rows.size(); ++r) {
        // The separator comes before each object but the first, so no comma trails; without rows
        // the result is still a valid empty array.
        out += r ? ",\n{" : "\n{";
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) out += ',';
            out += JsonString(columns[i].Name);
            out += ':';
            const std::string v = columns[i].Value(rows[r]);
            out += columns[i].Number ? JsonNumber(v) : JsonString(v);
        }
        out += '}';
    }
    return out + "\n]\n";
}

}  // namespace report
