// batchsvr profile --check: each configured connection opened as a run opens it, on the
// embedded driver and through ODBC (the SQLite ODBC driver), working and broken; the
// password appears nowhere.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/BatchsvrProcess.h"
#include "profile/SQLSa.h"
#include "support/TestInstallation.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The ODBC cases need the SQLite driver at this path, where Debian-style x86-64 systems install
// it.
constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
constexpr const char* kPassword = "Check-Secret-7";

TEST(ProfileCheck, OpensEachConnectionAndSaysWhyOneFails) {
    TestInstallation inst;
    inst.SetProfile("DBE Setting", "MainUserName", "checker");
    // The password enters the installation in two forms: encoded here, and as written in the PWD
    // entry of odbc.ini below. The loop therefore looks for both in what the command prints.
    inst.SetProfile("DBE Setting", "XXXXXX", EncodeSQLSa(kPassword));
    ::chmod(inst.ProfileFile().c_str(), 0600);
    // A data source of unixODBC's own configuration, one working and one whose file is gone.
    std::ofstream(inst.Root() + "odbcinst.ini") << "[SQLite3]\nDriver=" << kSqliteOdbcDriver << "\n";
    // The test does not create the folder gone/. SQLite makes a missing database file on open but
    // not a missing folder, so the absent folder is what makes orvgone fail.
    std::ofstream(inst.Root() + "odbc.ini") << "[orvcheck]\nDriver=SQLite3\nDatabase=" << inst.DataFolder()
                                            << "DEMO.db\nPWD=" << kPassword << "\n[orvgone]\nDriver=SQLite3\n"
                                            << "Database=" << inst.Root() << "gone/DEMO.db\n";
    // orvnosuch gets an alias like the other two but no section in odbc.ini, so it is found in the
    // key store and fails at the data source.
    for (const char* dsn : {"orvcheck", "orvgone", "orvnosuch"})
        inst.AddRegistryKey(std::string(db::kAliasRoot) + "\\ODBC_" + dsn, {{"DRIVER", "odbc"}, {"ODBC DSN", dsn}});
    const std::string env = "ORVANE_REGISTRY='" + inst.RegistryFile() + "' ODBCSYSINI='" + inst.Root() +
                            "' ODBCINI='" + inst.Root() + "odbc.ini' TMPDIR='" + inst.Root() + "tmp'";

    struct Case {
        const char* name;
        std::string alias;
        std::string database;
        int status;
        std::vector<std::string> shown;
    } cases[] = {
        {"embedded", inst.Alias(), "DEMO", 0,
         {"main       ORVTEST as checker, database DEMO: ok (SQLite)", "Problems:         none"}},
        {"embedded, file missing", inst.Alias(), "NOSUCH", 1,
         {"main       ORVTEST as checker, database NOSUCH: failed: Cannot connect", "NOSUCH.db does not exist",
          "the main database connection failed"}},
        {"odbc", "ODBC_orvcheck", "DEMO", 0, {"ODBC_orvcheck as checker, database DEMO: ok (SQLite)"}},
        {"odbc, database gone", "ODBC_orvgone", "DEMO", 1,
         {"ODBC_orvgone as checker, database DEMO: failed: Cannot connect (alias ODBC_orvgone, user checker, "
          "database DEMO, data source orvgone)"}},
        {"odbc, no such data source", "ODBC_orvnosuch", "DEMO", 1,
         {"data source orvnosuch (not defined)", "Data source name not found"}},
    };
    for (const Case& c : cases) {
        // The cases share one installation, so both keys are set in each round or the previous
        // case's value would stay. The mode goes back to 0600 after the writes because a stored
        // password that others can read counts as a problem and would turn an expected status 0
        // into 1.
        inst.SetProfile("DBE Setting", "MainAlias", c.alias);
        inst.SetProfile("DBE Setting", "MainDBName", c.database);
        ::chmod(inst.ProfileFile().c_str(), 0600);
        const BatchsvrResult r = RunBatchsvr(inst.Root(), env, "profile --check");
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        for (const std::string& s : c.shown) EXPECT_THAT(r.out, HasSubstr(s)) << c.name << "\n" << r.out;
        EXPECT_THAT(r.out + r.err, AllOf(Not(HasSubstr(kPassword)), Not(HasSubstr(EncodeSQLSa(kPassword)))))
            << c.name;
    }
    // Without --check nothing is opened: a missing file is named, but no connection tried.
    inst.SetProfile("DBE Setting", "MainAlias", inst.Alias());
    inst.SetProfile("DBE Setting", "MainDBName", "NOSUCH");
    const BatchsvrResult plain = RunBatchsvr(inst.Root(), env, "profile");
    EXPECT_THAT(plain.out, AllOf(Not(HasSubstr("Connections:")), HasSubstr("NOSUCH.db does not exist")));
    // Status 2 sets a refused combination of options apart from 1, a check that ran and found a
    // failure.
    EXPECT_EQ(RunBatchsvr(inst.Root(), env, "profile --check --client").status, 2);
}

}  // namespace
