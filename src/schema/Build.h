#pragma once
// Making a database from its schema file: every table and index the file states that the
// database lacks, and in a company database the run lock's table. A database that holds
// tables already is refused, naming them, unless what is missing is to be added to it;
// nothing is ever dropped or changed.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "schema/SchemaFile.h"

class TDatabase;

namespace schema {

// Raised when a database that already holds tables is to be made anew.
class EHoldsTables : public Exception {
public:
    EHoldsTables(const std::string& message, std::vector<std::string> tables)
        : Exception(message), Tables(std::move(tables)) {}
    const char* ClassName() const noexcept override { return "EHoldsTables"; }
    std::vector<std::string> Tables;
};

struct BuildResult {
    std::vector<std::string> TablesMade;
    std::vector<std::string> ColumnsAdded;  // "TABLE.COLUMN"
    std::vector<std::string> IndexesMade;
    std::vector<std::string> Foreign;       // tables the database holds that the file does not name
    bool RunLockTableMade = false;
    bool Changed() const { return !TablesMade.empty() || !ColumnsAdded.empty() || !IndexesMade.empty() || RunLockTableMade; }
};

struct BuildOptions {
    // Add what is missing to a database that holds tables already, instead of refusing it.
    bool AddMissing = false;
    // Make the run lock's table too (a company database: the batch's lock lives there).
    bool RunLockTable = false;
    // How the refusal names the database: "the company database DEMO".
    std::string Label = "the database";
};

// Makes in db's default database what the schema states and it lacks, in one transaction:
// all of it or nothing. Raises EHoldsTables (nothing changed) for a database with tables
// when options.AddMissing is off, and Exception for a column that cannot be added to a
// table that holds rows (one of its key, or one without a default that may not be NULL).
BuildResult BuildDatabase(TDatabase& db, const Schema& schema, const BuildOptions& options);

// Runs work in one transaction of db: committed when it returns, rolled back when it
// raises (the error passes on; a failing rollback does not hide it).
void InOneTransaction(TDatabase& db, const std::function<void()>& work);

// Names for a person: "A, B and C" (at most max of them, then "and N more").
std::string NameList(const std::vector<std::string>& names, size_t max = 12);

}  // namespace schema
