#pragma once
// The ODBC configuration of a test process and the PostgreSQL server of its tests.
//
// unixODBC reads its ini files once and keeps them for the life of the process, so the
// configuration is written once, before the first use of ODBC, into a folder of its own
// (ODBCSYSINI, ODBCINI):
//   OrvTest    SQLite ODBC driver on <folder>/current/DEMO.db (a test links "current"
//              to its own folder)
//   OrvPg      psqlODBC on this process's PostgreSQL database: statement-level rollback,
//              results fetched whole
//   OrvPgTxn   the same with Protocol=7.4-1 (the transaction is rolled back at an error)
//   OrvPgNone  the same with Protocol=7.4-0 (nothing is rolled back)
//   OrvPgPrepared  the same with psqlODBC's default UseServerSidePrepare=1 (statements that
//              are prepared are prepared on the server)
// The server is the CTest fixture's (tests/support/CMakeLists.txt) when its state file
// names one that runs; a test run by hand gets one that this process starts and stops.
// Each process has a database of its own on it, made on first use and dropped at the
// end. A server that cannot be had is no reason to skip: PostgresDatabase() raises with
// the reason and the test fails.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "demo/LocalPostgres.h"

namespace testodbc {

// The SQLite ODBC driver of Debian.
inline constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

struct PostgresForTests {
    demo::LocalPostgres server;
    std::string database;  // this process's
    std::string error;     // why there is no server
    bool made = false;     // the database exists
};

inline void WriteTestFile(const std::filesystem::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
}

inline PostgresForTests& Postgres() {
    // Kept to the very end: the exit handlers below still need it.
    static PostgresForTests* pg = [] {
        auto* t = new PostgresForTests;
        t->database = "orv_test_" + std::to_string(getpid());
        try {
            const char* binary = std::getenv("ORV_BINARY_DIR");
            const std::string state = std::string(binary ? binary : "") + "/postgres-fixture.state";
            std::ifstream in(state);
            std::string dir;
            std::getline(in, dir);
            if (auto found = dir.empty() ? std::nullopt : demo::LocalPostgres::Find(dir); found && found->Running()) {
                t->server = *found;
            } else {
                char pattern[] = "/tmp/orv-pgtest-XXXXXX";
                if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder in /tmp");
                demo::LocalPostgresOptions o;
                o.Dir = pattern;
                t->server = demo::LocalPostgres::Start(o);
                std::atexit([] {
                    try {
                        Postgres().server.Stop(true);
                    } catch (...) {
                    }
                });
            }
        } catch (const std::exception& e) {
            t->error = std::string("no PostgreSQL server for the tests: ") + e.what();
        }
        return t;
    }();
    return *pg;
}

// The name of this process's database, made on first use.
inline const std::string& PostgresDatabase() {
    PostgresForTests& pg = Postgres();
    if (!pg.error.empty()) throw std::runtime_error(pg.error);
    if (!pg.made) {
        pg.server.CreateDatabase(pg.database);
        pg.made = true;
        std::atexit([] {
            try {
                Postgres().server.Psql("postgres", "DROP DATABASE IF EXISTS " + Postgres().database + " WITH (FORCE)");
            } catch (...) {
            }
        });
    }
    return pg.database;
}

inline const std::string& OdbcFolder() {
    static const std::string* folder = new std::string([] {
        char tmpl[] = "/tmp/orv-db-odbc-XXXXXX";
        std::string f = mkdtemp(tmpl) ? tmpl : "";
        namespace fs = std::filesystem;
        WriteTestFile(fs::path(f) / "odbcinst.ini", std::string("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=") +
                                                        kSqliteOdbcDriver + "\n\n" +
                                                        demo::LocalPostgres::OdbcDriverSection());
        std::string sources =
            "[OrvTest]\nDriver=SQLite3\nDatabase=" + f + "/current/DEMO.db\nTimeout=5000\nPWD=notshown\n\n";
        const PostgresForTests& pg = Postgres();
        sources += pg.server.OdbcDataSource("OrvPg", pg.database) + "\n" +
                   pg.server.OdbcDataSource("OrvPgTxn", pg.database, "7.4-1") + "\n" +
                   pg.server.OdbcDataSource("OrvPgNone", pg.database, "7.4-0") + "\n" +
                   [&] {
                       std::string prepared = pg.server.OdbcDataSource("OrvPgPrepared", pg.database);
                       const size_t at = prepared.find("UseServerSidePrepare=0");
                       if (at != std::string::npos) prepared.replace(at, 22, "UseServerSidePrepare=1");
                       return prepared;
                   }();
        WriteTestFile(fs::path(f) / "odbc.ini", sources);
        // The drivers load libodbcinst, whose ini cache is never freed; kept loaded, the
        // leak checker can name it and the suppression of the test applies.
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        setenv("ODBCSYSINI", f.c_str(), 1);
        setenv("ODBCINI", (f + "/odbc.ini").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(OdbcFolder(), ec);
        });
        return f;
    }());
    return *folder;
}

}  // namespace testodbc
