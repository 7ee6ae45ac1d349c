// Making a database from a schema file, or adding to it what it lacks.
#include "schema/Build.h"

#include "platform/db/DB.h"
#include "platform/db/Driver.h"
#include "platform/text/AnsiText.h"
#include "schema/Catalog.h"

namespace schema {
namespace {

void Exec(TDatabase& db, const std::string& sql) {
    TQuery q;
    q.DatabaseName = db.DatabaseName();
    q.SQL().SetText(sql);
    q.ExecSQL();
}

}  // namespace

void InOneTransaction(TDatabase& db, const std::function<void()>& work) {
    db.StartTransaction();
    try {
        work();
        db.Commit();
    } catch (...) {
        try {
            db.Rollback();
        } catch (...) {
            // The error that stopped the work is the one to report.
        }
        throw;
    }
}

std::string NameList(const std::vector<std::string>& names, size_t max) {
    std::string s;
    const size_t shown = std::min(names.size(), max);
    for (size_t i = 0; i < shown; ++i) {
        const bool last = i + 1 == shown && shown == names.size();
        s += (i == 0 ? "" : last ? " and " : ", ") + names[i];
    }
    if (shown < names.size()) s += " and " + std::to_string(names.size() - shown) + " more";
    return s;
}

BuildResult BuildDatabase(TDatabase& db, const Schema& schema, const BuildOptions& options) {
    const Catalog catalog = ReadCatalog(db);
    BuildResult result;
    std::vector<std::string> held;
    for (const CatalogTable& t : catalog.Tables) {
        held.push_back(t.Name);
        if (!schema.FindTable(t.Name) && !text::SameText(t.Name, db::kRunLockTable)) result.Foreign.push_back(t.Name);
    }
    if (!held.empty() && !options.AddMissing)
        throw EHoldsTables(options.Label + " already holds the table" + (held.size() == 1 ? " " : "s ") +
                               NameList(held),
                           held);

    // The whole plan first, so that a column that cannot be added refuses before anything changes.
    std::vector<std::string> statements;
    for (const Table& t : schema.Tables) {
        const CatalogTable* there = catalog.FindTable(t.Name);
        if (!there) {
            statements.push_back(t.CreateSQL);
            result.TablesMade.push_back(t.Name);
            continue;
        }
        for (const Column& c : t.Columns) {
            if (there->HasColumn(c.Name)) continue;
            if (t.InKey(c.Name) || (c.NotNull && !c.HasDefault))
                throw Exception(options.Label + ": the table " + t.Name + " lacks the column " + c.Name + ", which " +
                                (t.InKey(c.Name) ? "is part of its key" : "may not be NULL and has no default") +
                                " and so cannot be added to a table that may hold rows; nothing was changed");
            statements.push_back("ALTER TABLE " + t.Name + " ADD COLUMN " + c.Definition);
            result.ColumnsAdded.push_back(t.Name + "." + c.Name);
        }
    }
    for (const Index& i : schema.Indexes) {
        if (catalog.HasIndex(i.Name)) continue;
        statements.push_back(i.CreateSQL);
        result.IndexesMade.push_back(i.Name);
    }
    result.RunLockTableMade = options.RunLockTable && !catalog.FindTable(db::kRunLockTable);

    InOneTransaction(db, [&] {
        for (const std::string& sql : statements) Exec(db, sql);
    });
    // The database layer makes its table as on a run's first use, outside the transaction:
    // it takes a failed read for a missing table.
    if (result.RunLockTableMade) db::EnsureRunLockTable(*db.Connection());
    return result;
}

}  // namespace schema
