#pragma once
// The suite writes its SQL for Microsoft SQL Server. Servers that speak another dialect
// get the few forms the suite uses rewritten on the token stream:
//   DELETE table                -> DELETE FROM table
//   SELECT name=expr            -> SELECT expr AS name
//   getdate()                   -> the local date-time as text 'YYYY-MM-DD HH:NN:SS.ZZZ'
//   @@version                   -> 'SQLite <version>'
//   db..table                   -> <schema>.table   (the driver names the schema of db)
//   db.table after FROM, JOIN, INTO, UPDATE, TABLE, and db.table.column
//                               -> <schema>.table when the driver knows db as a database
//   convert(int, x)             -> CAST(x AS INTEGER)
// :name parameters become driver markers in every dialect; a name that occurs twice is
// one parameter.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class DialectTarget {
    Native,  // SQL Server: the text goes unchanged apart from parameter markers
    SQLite,
};

enum class MarkerStyle {
    Numbered,    // ?1, ?2: one number per parameter, repeated where the name repeats
    Positional,  // ?: one marker per occurrence, bound in order
};

struct DialectOptions {
    DialectTarget target = DialectTarget::Native;
    MarkerStyle markers = MarkerStyle::Positional;
    // db..table: the schema name to write for database db (may attach it; may raise).
    std::function<std::string(std::string_view db)> resolveDatabase;
    // db.table: whether db names a database of the driver (else the name stays as written).
    std::function<bool(std::string_view db)> isDatabase;
};

struct TranslatedSql {
    std::string sql;
    std::vector<std::string> paramNames;  // in order of first occurrence
    std::vector<int> markerParams;        // Positional: parameter index of each marker
};

TranslatedSql Translate(std::string_view sql, const DialectOptions& options);
// The parameter names of a text, in order of first occurrence, each once
// (case-insensitive); not inside literals, quoted names or comments.
std::vector<std::string> ParseParamNames(std::string_view sql);

}  // namespace db
