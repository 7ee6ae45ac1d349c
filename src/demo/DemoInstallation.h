#pragma once
// A complete installation of the batch server in one folder: the machine key store, the
// server profile, a sqlite alias, the main database with the message table and the
// counter service's settings, and an empty company database with every table the
// replenishment batch and the counter service read or write. The demo, the benchmark
// and the batch's tests all stand on it.
//
// With an ODBC data source of a PostgreSQL database instead, the alias names that data
// source, and the main and the company database are schemas of that database, made
// through the installation's own connection. A schema of either name that an earlier
// installation made is replaced; one that holds something else is left alone and the
// installation refused.
#include <memory>
#include <string>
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

// A connection to one database of the installation as its default database, for
// writing data (the batch itself connects through the profile).
std::unique_ptr<TDatabase> OpenDatabase(const Installation& inst, const std::string& database,
                                        const std::string& connectionName);

// Runs a script of statements separated by ";" ("--" comments allowed) on db.
void ExecScript(TDatabase& db, const std::string& script);
// Runs one statement without result on db.
void Exec(TDatabase& db, const std::string& sql);

// The company tables of the batch, and those of the counter service.
const char* CompanySchemaSQL();
const char* CounterSchemaSQL();

// The framework's messages in the message table.
struct Message {
    const char* Type;
    const char* ID;
    const char* TextUtf8;
};
const std::vector<Message>& FrameworkMessages();

}  // namespace demo
