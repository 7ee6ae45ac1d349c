#pragma once
// What a database already holds, read from its engine's own catalog: its tables with their
// columns, and its indexes. The connection's default database is the one read (on
// PostgreSQL its schema, the connection's search_path).
#include <string>
#include <vector>

#include "schema/SchemaFile.h"

class TDatabase;

namespace schema {

struct CatalogTable {
    std::string Name;                  // as the engine spells it (PostgreSQL: lower case)
    std::vector<std::string> Columns;  // likewise
    bool HasColumn(const std::string& column) const;
};

struct Catalog {
    std::vector<CatalogTable> Tables;
    std::vector<std::string> Indexes;
    // The table of that name (case ignored), or nullptr.
    const CatalogTable* FindTable(const std::string& table) const;
    bool HasIndex(const std::string& index) const;
};

// The engine behind a connection, from its server's kind. Raises Exception naming the
// server for any other than the embedded database (also through ODBC) and PostgreSQL.
Engine EngineOf(const TDatabase& db);

// Reads the catalog of db's default database. Engine errors pass on.
Catalog ReadCatalog(TDatabase& db);

}  // namespace schema
