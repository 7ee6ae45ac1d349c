// The catalog of a database: SQLite's sqlite_master and table_info, PostgreSQL's
// information_schema and pg_indexes of the connection's schema.
#include "schema/Catalog.h"

#include <algorithm>
#include <functional>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/text/AnsiText.h"

namespace schema {
namespace {

// Reads which tables, columns and indexes a database has and answers lookups by name. ReadCatalog
// lets EngineOf choose the engine and then fills one Catalog from that engine's system tables,
// mostly through Read, which hands each record to a callback. Names are stored as the engine
// returns them, and the lookups compare them with SameText.
void Read(TDatabase& db, const std::string& sql, const std::function<void(TQuery&)>& row) {
    TQuery q;
    q.DatabaseName = db.DatabaseName();
    q.SQL().SetText(sql);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) row(q);
    q.Close();
}

// Compares exactly, because PostgreSQL can hold two quoted names that differ only in case. The
// reference is good only until the next table is added, as the vector may then move its elements.
CatalogTable& TableOf(Catalog& c, const std::string& name) {
    for (CatalogTable& t : c.Tables)
        if (t.Name == name) return t;
    c.Tables.push_back({name, {}});
    return c.Tables.back();
}

}  // namespace

bool CatalogTable::HasColumn(const std::string& column) const {
    for (const std::string& c : Columns)
        if (text::SameText(c, column)) return true;
    return false;
}

// The pointer leads into Tables, so it lasts no longer than the catalog and no longer than that
// vector stays unchanged.
const CatalogTable* Catalog::FindTable(const std::string& table) const {
    for (const CatalogTable& t : Tables)
        if (text::SameText(t.Name, table)) return &t;
    return nullptr;
}

bool Catalog::HasIndex(const std::string& index) const {
    for (const std::string& i : Indexes)
        if (text::SameText(i, index)) return true;
    return false;
}

Engine EngineOf(const TDatabase& db) {
    const std::string kind = db.ServerKind();
    if (text::SameText(kind, "SQLite")) return Engine::Embedded;
    if (text::SameText(kind, "PostgreSQL")) return Engine::PostgreSQL;
    throw Exception("The database server " + kind +
                    " has no schema files here: there are files for the embedded database and for PostgreSQL");
}

Catalog ReadCatalog(TDatabase& db) {
    Catalog c;
    if (EngineOf(db) == Engine::Embedded) {
        // In LIKE a bare underscore matches any character, hence the escape: sqlite_sequence is
        // left out, but a table named sqliteX stays.
        Read(db, "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' order by rowid",
             [&](TQuery& q) { c.Tables.push_back({q.Fields(0).AsString(), {}}); });
        for (CatalogTable& t : c.Tables) {
            TQuery q;
            q.DatabaseName = db.DatabaseName();
            q.SQL().SetText("select name from pragma_table_info(:T) order by cid");
            q.ParamByName("T").SetAsString(t.Name);
            q.Open();
            for (q.First(); !q.Eof(); q.Next()) t.Columns.push_back(q.Fields(0).AsString());
        }
        // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE have no sql and are left
        // out.
        Read(db, "select name from sqlite_master where type='index' and sql is not null",
             [&](TQuery& q) { c.Indexes.push_back(q.Fields(0).AsString()); });
    } else {
        // A table enters the catalog with its first column; the ordering keeps its columns in
        // their declared order.
        Read(db,
             "select table_name, column_name from information_schema.columns where table_schema = current_schema() "
             "order by table_name, ordinal_position",
             [&](TQuery& q) { TableOf(c, q.Fields(0).AsString()).Columns.push_back(q.Fields(1).AsString()); });
        // Views have columns too; only tables count.
        std::vector<std::string> tables;
        Read(db,
             "select table_name from information_schema.tables where table_schema = current_schema() and "
             "table_type = 'BASE TABLE'",
             [&](TQuery& q) { tables.push_back(q.Fields(0).AsString()); });
        // Takes out the entries that the column query made for views.
        std::erase_if(c.Tables, [&](const CatalogTable& t) {
            return std::find(tables.begin(), tables.end(), t.Name) == tables.end();
        });
        // Unlike the SQLite list, this one includes the indexes behind primary keys and unique
        // constraints.
        Read(db, "select indexname from pg_indexes where schemaname = current_schema()",
             [&](TQuery& q) { c.Indexes.push_back(q.Fields(0).AsString()); });
    }
    return c;
}

}  // namespace schema
