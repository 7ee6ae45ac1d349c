#pragma once
// batchsvr load: a company's data from CSV files, one per table and named after it
// (INVMB.csv), with a header row naming the columns in any order. Each table is written in
// one transaction, all of it or nothing; the first bad row stops its table, which is then
// left as it was, and is named by file, line, column, value and reason. Texts are converted
// from the files' code page to the database's; a text that cannot be is a bad row.
#include <iosfwd>
#include <string>
#include <vector>

struct LoadRequest {
    std::string Database;            // the company database (the -d of a run)
    std::vector<std::string> Paths;  // CSV files, or folders whose *.csv files are read
    int Encoding = 65001;            // the code page of the files
    bool Replace = false;            // empty each table first, in its transaction
    bool Progress = false;           // show each large file's progress on err (a terminal)
};

// Exit statuses of load.
inline constexpr int kLoadDone = 0;
inline constexpr int kLoadRefused = 1;  // a file or a table was refused (bad header or row)
inline constexpr int kLoadFailed = 3;   // the profile or a database failed

// Loads the files and prints a line per table to out, refusals to err.
int RunLoad(const LoadRequest& request, std::ostream& out, std::ostream& err);
