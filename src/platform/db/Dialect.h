#pragma once
// The suite writes its SQL for Microsoft SQL Server. Servers that speak another dialect
// get the few forms the suite uses rewritten on the token stream:
//   DELETE table                -> DELETE FROM table
//   SELECT name=expr            -> SELECT expr AS name
//   getdate()                   -> SQLite: the local date-time as text 'YYYY-MM-DD HH:NN:SS.ZZZ'
//                                  PostgreSQL: the statement's time as a timestamp
//   @@version                   -> 'SQLite <version>', version()
//   db..table                   -> <schema>.table   (the driver names the schema of db)
//   db.table after FROM, JOIN, INTO, UPDATE, TABLE, and db.table.column
//                               -> <schema>.table when the driver knows db as a database
//   convert(int, x)             -> CAST(x AS INTEGER) (PostgreSQL: truncated, as SQL Server does)
//   isnull(a, b)                -> coalesce(a, b)
//   SELECT TOP n ...            -> SELECT ... LIMIT n, for the outermost SELECT of a statement
//   [name], "name"              -> PostgreSQL: "name" in lower case; words that SQL Server
//                                  does not reserve and PostgreSQL does are quoted too
// Forms these servers would read differently, or not at all, raise an engine error that
// names them instead of running another statement: TOP of an inner or combined SELECT,
// "+" beside a text literal (a concatenation on SQL Server, a sum here), convert() to a
// type or with a style the rewrite does not know (PostgreSQL), and a literal that holds a
// NUL byte (PostgreSQL cannot store one).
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
    PostgreSQL,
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

// Raises EDBEngineError 'Error in "<first words>": <what cannot be translated>'.
TranslatedSql Translate(std::string_view sql, const DialectOptions& options);
// The parameter names of a text, in order of first occurrence, each once
// (case-insensitive); not inside literals, quoted names or comments.
std::vector<std::string> ParseParamNames(std::string_view sql);

}  // namespace db
