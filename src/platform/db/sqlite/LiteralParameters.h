#pragma once
// The literals of a data-changing statement as parameters. The suite writes a record's
// values into its INSERT and UPDATE texts, so every record brings a text of its own that
// the engine would compile again; with its literals taken out, the texts of all records
// read the same and share one compiled statement, which runs with the literals bound.
// A bound value stores what the literal stored: integers as the 64-bit integers they
// read as, other numbers as the engine converts their text (the caller does that), texts
// as their bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct LiteralValue {
    enum class Kind : uint8_t { Integer, Real, Text };
    Kind kind = Kind::Text;
    int64_t integer = 0;
    double real = 0;  // Real: the engine's reading of text, set by the driver
    // Real: the number as written; Text: the value (doubled quotes made single).
    std::string text;
};

struct ParameterisedText {
    std::string text;                  // the literals replaced by ?N markers
    std::vector<LiteralValue> values;  // the value of marker firstSlot + i
};

// The statement sql (as the embedded engine reads it, parameters already ?1..?k) with its
// literals taken out as markers ?firstSlot, ?firstSlot+1, ... Only INSERT, REPLACE,
// UPDATE and DELETE texts qualify, and of these none where a literal may mean something
// other than its value (ORDER BY and GROUP BY, where a number names a column; a type in
// CAST; COLLATE, RETURNING, window clauses; a text after AS, which names). Literals that
// cannot stand as a value alone stay: a text joined to a word (X'00'), a number joined to
// a word or a marker, an integer beyond 64 bits, a number that is not well formed, a
// decimal zero after a minus (the engine reads -0.0 as a negative zero), the column list
// of an INSERT. nullopt when nothing is taken out.
std::optional<ParameterisedText> ParameteriseLiterals(std::string_view sql, int firstSlot);

// A number given as its text ([sign] digits [. digits] [E [sign] digits]) as the value that
// text stores when it is written into a statement: digits alone as the 64-bit integer they
// read as, any other number as the engine reads its text (Real, text kept for the driver to
// read). nullopt for a text of another form.
std::optional<LiteralValue> NumberLiteral(std::string_view number);

}  // namespace db
