#pragma once
// A complete installation of the batch server in one folder: the machine key store, the
// server profile, a sqlite alias, the main database with the message table and the
// counter service's settings, and an empty company database with every table the
// replenishment batch and the counter service read or write, made from the schema files
// of share/orvane/schema/ as "batchsvr init" makes them. The demo, the benchmark and the
// batch's tests all stand on it.
//
// With an ODBC data source of a PostgreSQL database instead, the alias names that data
// source, and the main and the company database are schemas of that database, made
// through the installation's own connection. A schema of either name that an earlier
// installation made is replaced; one that holds something else is left alone and the
// installation refused.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DB.h"

namespace demo {

struct InstallationOptions {
    std::string Dir;             // the installation's folder; created when missing
    std::string ModuleDir;       // the work DLL folder: where DHQB01S.so lies
    std::string CounterLibrary;  // libcounters.so; empty: the counter service is not registered
    std::string OdbcDsn;         // a PostgreSQL data source; empty: the embedded database
    std::string Alias = "ORVDEMO";
    std::string MainDB = "ORVANE";
    std::string CompanyDB = "DEMO";
    std::string CompanyID = "DEMO";
    std::string MainUser = "orvane";
    // Stored scrambled in the profile; the embedded driver does not ask for it.
    std::string MainPassword = "demo-password";
    std::string UserID = "DS";
    std::string UserGroup = "HQ";
    // System settings of the counter service for CompanyID (name, value).
    std::vector<std::pair<std::string, std::string>> Settings = {
        {"SYS003", "V001"}, {"SYS011", "202411"}, {"SYS024", "1"}};
};

struct Installation {
    InstallationOptions Options;
    std::string RegistryFile;  // the key store; ORVANE_REGISTRY must point here
    std::string ServerPath;    // the server folder, with OrvaneS.ini
    std::string ProfileFile;
    std::string DataPath;      // the sqlite alias's data folder
    std::string LogPath;       // the run logs
    std::string CompanyFile;   // DataPath + CompanyDB + ".db"; empty on a data source
    // Where the company database is, for people: its file, or its schema and data source.
    std::string CompanyPlace() const;
};

// Writes the key store, the profile and both databases with their tables. An existing
// installation in the same folder is replaced. Sets ORVANE_REGISTRY for this process.
Installation CreateInstallation(const InstallationOptions& options);

// The folder of an installation that holds the throw-away PostgreSQL server of a demo made
// with --postgres.
inline constexpr const char* kPostgresFolder = "postgres";

// What the folder of an installation holds before one is made there.
struct FolderContents {
    enum Kind { Empty, EarlierDemo, Other };
    Kind kind = Empty;
    std::string what;  // Other: the first thing found that no demo installation makes
};
// Empty: no folder, or an empty one. EarlierDemo: only what CreateInstallation and the runs
// on it make (key store, profile, alert logs, run logs and the demo run's report, the two
// databases holding only the installation's own tables). Other: anything else, named in
// what. Changes nothing.
FolderContents InspectInstallationFolder(const InstallationOptions& options);

// Adds a further company to an installation: its company database (a file, or a schema on
// a data source, made anew), its tables from the schema file, the user of the installation,
// the counter service's settings for companyID in the main database, and generated data of
// items items (seed: a company of its own). For installations of several companies: the
// batch server's tests and benchmark.
void AddCompany(const Installation& inst, const std::string& database, const std::string& companyID, int items,
                uint64_t seed);

// A connection to one database of the installation as its default database, for
// writing data (the batch itself connects through the profile).
std::unique_ptr<TDatabase> OpenDatabase(const Installation& inst, const std::string& database,
                                        const std::string& connectionName);

// Runs one statement without result on db.
void Exec(TDatabase& db, const std::string& sql);

// A text of the demo, written in UTF-8, in the code page of the process that makes the
// installation (which the profile names as the database's): under a Big5 locale the
// simplified characters become traditional ones first, so that none becomes a "?".
std::string DemoText(std::string_view utf8);

}  // namespace demo
