#pragma once
// The embedded driver. An alias names a data folder (PATH); the default database is the
// file <PATH>/<name>.db, and every other database X that a statement names as X..table
// is attached on demand from <PATH>/X.db. Alias parameters: PATH, DATABASE NAME,
// SYNCHRONOUS (OFF, NORMAL, FULL, EXTRA; default NORMAL), CACHE SIZE (the page cache of
// each database file, KiB or with K, M or G; default 64M), CREATE (TRUE: missing files
// are created). USER NAME and PASSWORD are accepted and not used.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/DatabaseFolder.h"
#include "platform/db/Driver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(const ConnectParams& params);
    ~SqliteConnection() override;

    std::string ServerKind() const override { return "SQLite"; }
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    std::string DatabaseFile() const override { return file_; }
    int64_t CacheBytes() const override;
    // A number literal's text as the engine reads it.
    double RealOf(const std::string& number);

protected:
    std::shared_ptr<Statement> DoPrepare(const std::string& sql) override;

private:
    void Exec(const char* sql);
    // Every record runs one transaction: its three statements are compiled once.
    void Step(sqlite3_stmt*& st, const char* sql);
    [[noreturn]] void RaiseEngine(const std::string& what) const;
    std::string SchemaFor(std::string_view database);
    void ApplyJournal(const std::string& schema);
    // The compiled text; errors name sql. quiet: nullptr instead of an error.
    sqlite3_stmt* Compile(const std::string& text, const std::string& sql, bool quiet);
    // The scale each column of a table declares (NUMERIC(20,6): 6), in the table's order;
    // -1 for a column without one.
    struct TableScales {
        std::vector<std::pair<std::string, int>> columns;
        int Of(const std::string& column) const;
    };
    const TableScales& ScalesOf(const std::string& schema, const std::string& table);
    // sql with each number (and each text that is a number) that it writes on its own
    // into a column with a scale rounded to that scale, as a server stores it; markerScales
    // receives the scale of each ?N marker written so (-1: none).
    std::string ScaleWrittenValues(const std::string& sql, std::vector<int>& markerScales);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* toReal_ = nullptr;
    // Texts that differ only in their literals share one compiled statement, found by the
    // text with markers in their place.
    StatementCache templates_{64};
    std::unordered_map<std::string, double> reals_;
    // By "schema.table" in upper case; forgotten when a text changes the schema.
    std::unordered_map<std::string, TableScales> scales_;
    std::string synchronous_;
    int64_t cacheKiB_ = 0;
    DatabaseFolder databases_;
    std::string file_;  // the main database's
};

}  // namespace db
