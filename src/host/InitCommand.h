#pragma once
// batchsvr init: makes the main database and a company database of an installation
// through the alias of its server profile, on the embedded database (files in the alias's
// data folder) or on PostgreSQL (schemas of the data source's database), from the schema
// files the installation ships. A database that holds tables already is refused, naming
// them, unless what is missing is to be added; nothing is dropped. The database code page
// it was told is recorded where the profile reads it ([CodePage] DBCodePage).
#include <iosfwd>
#include <optional>
#include <string>

struct InitRequest {
    std::string Database;             // the company database
    std::optional<int> CodePage;      // 936, 950 or 65001; none: the profile's
    bool AddMissing = false;
};

// Exit statuses of init.
inline constexpr int kInitDone = 0;
inline constexpr int kInitRefused = 3;  // also: the profile or a database failed

// Makes the databases and prints what was made to out (refusals and errors to err).
int RunInit(const InitRequest& request, std::ostream& out, std::ostream& err);
