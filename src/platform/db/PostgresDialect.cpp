// The PostgreSQL forms of the suite's SQL Server text: names, functions, types and schemas.
#include "platform/db/PostgresDialect.h"

#include <algorithm>
#include <iterator>

#include "platform/text/AnsiText.h"

namespace db {
namespace {

// The words PostgreSQL reserves, also those it allows as function or type names: a
// schema called so must be quoted.
constexpr std::string_view kReserved[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization", "binary",
    "both", "case", "cast", "check", "collate", "collation", "column", "concurrently", "constraint", "create",
    "cross", "current_catalog", "current_date", "current_role", "current_schema", "current_time",
    "current_timestamp", "current_user", "default", "deferrable", "desc", "distinct", "do", "else", "end",
    "except", "false", "fetch", "for", "foreign", "freeze", "from", "full", "grant", "group", "having", "ilike",
    "in", "initially", "inner", "intersect", "into", "is", "isnull", "join", "lateral", "leading", "left", "like",
    "limit", "localtime", "localtimestamp", "natural", "not", "notnull", "null", "offset", "on", "only", "or",
    "order", "outer", "overlaps", "placing", "primary", "references", "returning", "right", "select",
    "session_user", "similar", "some", "symmetric", "table", "tablesample", "then", "to", "trailing", "true",
    "union", "unique", "user", "using", "variadic", "verbose", "when", "where", "window", "with",
};

// Of those, the ones SQL Server knows as no keyword at all: in the suite's text they can
// only be names. (LEADING, TRAILING and WINDOW are keywords of newer SQL Servers, ONLY
// ends an OFFSET ... FETCH clause that PostgreSQL reads alike.)
constexpr std::string_view kPostgresOnly[] = {
    "analyse", "analyze", "array", "asymmetric", "both", "concurrently", "current_catalog", "current_role",
    "current_schema", "deferrable", "do", "false", "freeze", "ilike", "initially", "lateral", "limit",
    "localtime", "localtimestamp", "notnull", "placing", "returning", "similar", "symmetric", "true",
    "variadic", "verbose",
};

std::string FoldAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Listed(std::string_view word, const std::string_view* begin, const std::string_view* end) {
    const std::string folded = FoldAscii(word);
    return std::find(begin, end, std::string_view(folded)) != end;
}

// A name PostgreSQL reads unquoted as itself: lower-case letters, digits, "_" and "$"
// (not first), bytes of other characters, and no reserved word.
bool IsPlainName(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9') || s[0] == '$') return false;
    for (unsigned char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c >= 0x80;
        if (!ok) return false;
    }
    return !Listed(s, std::begin(kReserved), std::end(kReserved));
}

std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

}  // namespace

std::string PostgresSchemaKey(std::string_view database) { return FoldAscii(database); }

std::string PostgresSchemaName(std::string_view database) {
    const std::string folded = FoldAscii(database);
    return IsPlainName(folded) ? folded : Quoted(folded);
}

std::string PostgresQuotedName(std::string_view unquoted) { return Quoted(FoldAscii(unquoted)); }

bool IsPostgresOnlyKeyword(std::string_view word) {
    return Listed(word, std::begin(kPostgresOnly), std::end(kPostgresOnly));
}

std::optional<std::string> PostgresCastType(std::string_view type, std::string_view args) {
    struct Map {
        std::string_view from;
        std::string_view to;
        bool keepsArgs;  // the PostgreSQL type takes the same size arguments
    };
    static constexpr Map kTypes[] = {
        {"int", "", false},          {"integer", "", false},    {"bigint", "", false},
        {"smallint", "", false},     {"tinyint", "", false},    {"float", "DOUBLE PRECISION", false},
        {"real", "REAL", false},     {"numeric", "NUMERIC", true}, {"decimal", "NUMERIC", true},
        {"money", "NUMERIC(19,4)", false}, {"smallmoney", "NUMERIC(10,4)", false},
        {"char", "CHAR", true},      {"nchar", "CHAR", true},   {"varchar", "VARCHAR", true},
        {"nvarchar", "VARCHAR", true}, {"text", "TEXT", false}, {"ntext", "TEXT", false},
        {"datetime", "TIMESTAMP(3)", false}, {"smalldatetime", "TIMESTAMP(0)", false},
        {"datetime2", "TIMESTAMP", true}, {"date", "DATE", false},
    };
    for (const Map& m : kTypes) {
        if (!text::SameText(type, m.from)) continue;
        if (m.to.empty()) return std::string();
        std::string a = text::Trim(args);
        if (a.empty()) {
            // SQL Server's char and varchar without a size hold 30 characters in convert().
            if (text::SameText(type, "char") || text::SameText(type, "nchar")) return std::string("CHAR(30)");
            if (text::SameText(type, "varchar") || text::SameText(type, "nvarchar")) return std::string("VARCHAR(30)");
            return std::string(m.to);
        }
        if (!m.keepsArgs) return std::nullopt;
        // varchar(max) has no size on PostgreSQL.
        if (text::SameText(text::Trim(a.substr(1, a.size() - 2)), "max")) return std::string("TEXT");
        return std::string(m.to) + a;
    }
    return std::nullopt;
}

std::string PostgresIntegerCast(std::string_view type, std::string_view value) {
    std::string target = "INTEGER";
    if (text::SameText(type, "bigint")) target = "BIGINT";
    if (text::SameText(type, "smallint") || text::SameText(type, "tinyint")) target = "SMALLINT";
    return "CAST(TRUNC(CAST(" + std::string(value) + " AS NUMERIC)) AS " + target + ")";
}

}  // namespace db
