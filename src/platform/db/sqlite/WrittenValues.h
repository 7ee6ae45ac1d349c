#pragma once
// The values that an INSERT, REPLACE or UPDATE text writes into columns on their own: a
// number, a text literal or a ?N marker that stands alone as a column's value, with the
// column it goes into. The embedded engine keeps a number as it is written whatever scale
// its column declares, while a server stores it at that scale; the driver rounds these
// values so that the two store the same (SqliteConnection). A value computed by the
// statement (an expression, a select from tables) is left to the engine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct WrittenValue {
    size_t offset = 0;  // the value's token in the text: a number, a text literal, or the
    size_t length = 0;  // digits of a ?N marker
    enum class Kind { Number, Text, Marker } kind = Kind::Number;
    int marker = 0;      // N of ?N
    std::string column;  // as the text names it; "" when the INSERT names no columns
    int position = 0;    // the value's place in its row of an INSERT (from 0)
};

struct WrittenValues {
    std::string schema;  // "" when the text names none
    std::string table;
    bool namedColumns = false;  // an INSERT with a column list, or an UPDATE
    std::vector<WrittenValue> values;
};

// The target and the lone values of sql, a text as the engine reads it (markers ?1..?k).
// nullopt for any other statement, or one whose target cannot be told.
std::optional<WrittenValues> FindWrittenValues(std::string_view sql);

}  // namespace db
