#pragma once
// The schema files of an installation (share/orvane/schema/, built into this library from
// the same files): one per database (main, company) and engine (the embedded database,
// PostgreSQL), each a list of CREATE TABLE and CREATE INDEX statements. "batchsvr init" and
// the demo make their databases from them, and "batchsvr load" judges a company's rows by
// the columns they state, so the files are read into a model here: tables with their
// columns (type, length, scale, NULL, default, the date or period form a comment names),
// keys and indexes.
#include <string>
#include <vector>

namespace schema {

enum class Engine { Embedded, PostgreSQL };
enum class Database { Main, Company };

struct Column {
    enum class Kind { Text, Decimal, Float, Integer };
    // What a text column's values must look like: a date text YYYYMMDD or a period YYYYMM
    // (the column's line ends in a comment beginning with that word), or anything.
    enum class Form { Any, Date, Period };

    std::string Name;
    std::string Type;        // as written: "VARCHAR(40)", "NUMERIC(16,3)", "DOUBLE PRECISION"
    Kind kind = Kind::Text;
    int Length = 0;          // Text: bytes in the database code page, 0 for no limit
    bool Fixed = false;      // Text: CHAR(n)
    int Precision = 0;       // Decimal: all digits
    int Scale = 0;           // Decimal: digits after the point
    bool NotNull = false;
    bool HasDefault = false;
    Form form = Form::Any;
    std::string Definition;  // the whole definition as written, for ALTER TABLE ... ADD COLUMN
};

struct Table {
    std::string Name;
    std::vector<Column> Columns;
    std::vector<std::string> Key;  // the primary key's columns, in order; empty when none
    std::string CreateSQL;
    // The column of that name (case ignored), or nullptr.
    const Column* Find(const std::string& column) const;
    bool InKey(const std::string& column) const;
};

struct Index {
    std::string Name;
    std::string Table;
    std::string CreateSQL;
};

struct Schema {
    std::string File;  // where it was read from
    std::vector<Table> Tables;
    std::vector<Index> Indexes;
    // The table of that name (case ignored), or nullptr.
    const Table* FindTable(const std::string& table) const;
};

// Reads the statements of a schema file. Raises Exception naming the file and line of
// anything that is not a CREATE TABLE or CREATE INDEX it can read (a column type it does
// not know, an index of a table the file does not make, a statement without its ";").
Schema ParseSchema(const std::string& text, const std::string& file);

// "company.sqlite.sql", "main.postgresql.sql".
std::string SchemaFileName(Database database, Engine engine);
// Where an installation has that file, for people: "share/orvane/schema/company.sqlite.sql".
std::string ShippedSchemaFile(Database database, Engine engine);
// The text of that schema file, as this build carries it (built in from the same file).
const char* SchemaText(Database database, Engine engine);
// The schema of that database and engine.
Schema LoadSchema(Database database, Engine engine);

// "the embedded database", "PostgreSQL"; "main", "company".
const char* EngineName(Engine engine);
const char* DatabaseKindName(Database database);

}  // namespace schema
