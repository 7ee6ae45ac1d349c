#pragma once
// The rows of a query as strings, for tests that compare what a database holds: each field
// read as text, a null as "<null>" (so that it differs from an empty text). Nothing here
// depends on GoogleTest: an engine error passes on.
//   EXPECT_EQ(QueryRows("dbnTest", "select A, B from T order by A"), (std::vector<std::string>{"1|x", "2|<null>"}));
#include <string>
#include <vector>

#include "platform/db/DB.h"

// Each row of sql on the connection of that name (TDatabase::DatabaseName, in the default
// session), its fields one by one.
inline std::vector<std::vector<std::string>> QueryCells(const std::string& databaseName, const std::string& sql) {
    TQuery q;
    q.DatabaseName = databaseName;
    q.SQL().SetText(sql);
    q.Open();
    std::vector<std::vector<std::string>> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row.push_back(q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
        rows.push_back(std::move(row));
    }
    return rows;
}

// The same, each row's fields joined by "|".
inline std::vector<std::string> QueryRows(const std::string& databaseName, const std::string& sql) {
    std::vector<std::string> rows;
    for (const std::vector<std::string>& cells : QueryCells(databaseName, sql)) {
        std::string row;
        for (size_t i = 0; i < cells.size(); ++i) row += (i ? "|" : "") + cells[i];
        rows.push_back(std::move(row));
    }
    return rows;
}
