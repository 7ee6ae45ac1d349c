#pragma once
// What the suite's SQL Server text becomes on PostgreSQL, piece by piece; the rewriter of
// Dialect.cpp puts the pieces in place. One PostgreSQL database holds an installation,
// one schema each suite database: DEMO..INVMB is the table INVMB of the schema demo.
// PostgreSQL folds unquoted names to lower case, so the suite's tables, made with
// unquoted names, are found by any spelling; a name the suite quotes ([Name], "Name") is
// written quoted in lower case, which finds the same table.
#include <optional>
#include <string>
#include <string_view>

namespace db {

// The schema that holds the suite database db, as written in a statement: folded to
// lower case, and quoted when it is no plain name or is a reserved word ("demo",
// "my-db" -> "\"my-db\"").
std::string PostgresSchemaName(std::string_view database);
// The schema's name as the server keeps it (folded, never quoted), for catalog lookups.
std::string PostgresSchemaKey(std::string_view database);

// A name the suite quotes, without its quotes ([A b] -> "a b"), written for PostgreSQL.
std::string PostgresQuotedName(std::string_view unquoted);

// Words the suite can only mean as names, since SQL Server has no such keyword, but that
// PostgreSQL reserves (LIMIT, ARRAY, TRUE, ...): written quoted.
bool IsPostgresOnlyKeyword(std::string_view word);

// The PostgreSQL type a convert() of the SQL Server type casts to, with its arguments as
// written ("(10,2)", or empty); nullopt for a type that has no counterpart here. The
// integer types come back empty: their cast truncates, see PostgresIntegerCast.
std::optional<std::string> PostgresCastType(std::string_view sqlServerType, std::string_view args);
// SQL Server's convert to an integer type drops the fraction; PostgreSQL's cast rounds.
// The cast of value to the integer type that truncates as SQL Server does.
std::string PostgresIntegerCast(std::string_view sqlServerType, std::string_view value);

// The statement's own time, as getdate() is on SQL Server (now() would be the start of
// the transaction), without time zone, to the millisecond.
inline constexpr std::string_view kPostgresNow = "CAST(statement_timestamp() AS TIMESTAMP(3))";
inline constexpr std::string_view kPostgresVersion = "version()";

}  // namespace db
