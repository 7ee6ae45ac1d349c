// The data folder, key store and ODBC configuration of each database test.
#include "DbFixture.h"

#include "support/OdbcTestConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// Gives each database test a temporary folder of its own, holding a registry.ini with the aliases,
// and points ORVANE_REGISTRY and the "current" link in the ODBC folder at it. The folder has to
// exist before the key store is written, because its path goes into the alias sections. Connect
// opens the fixture's one database as dbnTest, and the queries refer to it by that name, so
// Connect comes before Exec.
void WriteFile(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
}
}  // namespace

// LeakSanitizer looks this hook up by its plain C name, hence the extern "C".
extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }

void DbFixture::SetUp() {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/orv-db-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    WriteKeyStore();
    const fs::path link = fs::path(testodbc::OdbcFolder()) / "current";
    std::error_code ec;
    // TearDown leaves the link in place, and creating one over it would throw, so the previous
    // test's link goes first.
    fs::remove(link, ec);
    fs::create_directory_symlink(dir_, link);
}

void DbFixture::WriteKeyStore(const std::string& extra) {
    const std::string root = "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\";
    // The file is truncated on opening, so a second call replaces the sections of the first, extra
    // ones included.
    WriteFile(fs::path(dir_) / "registry.ini",
              root + "SQLDEMO]\nDRIVER=sqlite\nPATH=" + dir_ + "\nDATABASE NAME=DEMO\nSERVER NAME=localhost\n" +
                  "SYNCHRONOUS=NORMAL\nCREATE=TRUE\n\n" +
                  root + "STRICT]\nDRIVER=sqlite\nPATH=" + dir_ + "\nDATABASE NAME=NODB\n\n" +
                  root + "ODBCDEMO]\nDRIVER=odbc\nODBC DSN=OrvTest\nDATABASE NAME=DEMO\n\n" +
                  root + "PGDEMO]\nDRIVER=odbc\nODBC DSN=OrvPg\nDATABASE NAME=DEMO\n\n" +
                  root + "PGTXN]\nDRIVER=odbc\nODBC DSN=OrvPgTxn\nDATABASE NAME=DEMO\n\n" +
                  root + "PGNONE]\nDRIVER=odbc\nODBC DSN=OrvPgNone\nDATABASE NAME=DEMO\n\n" +
                  root + "PGPREPARED]\nDRIVER=odbc\nODBC DSN=OrvPgPrepared\nDATABASE NAME=DEMO\n\n" + extra);
    setenv("ORVANE_REGISTRY", (dir_ + "/registry.ini").c_str(), 1);
}

void DbFixture::FreshPostgres() {
    const std::string& database = testodbc::PostgresDatabase();
    std::string sql;
    for (const char* schema : {"demo", "other"}) sql += std::string("DROP SCHEMA IF EXISTS ") + schema + " CASCADE; ";
    testodbc::Postgres().server.Psql(database, sql + "CREATE SCHEMA demo; CREATE SCHEMA other");
}

bool DbFixture::IsPostgres(const std::string& alias) { return alias.rfind("PG", 0) == 0; }

void DbFixture::TearDown() {
    // The database is let go before its folder is deleted.
    db_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

TDatabase& DbFixture::Connect(const std::string& alias) {
    // The old database is destroyed before the new one takes the same name.
    db_.reset();
    db_ = std::make_unique<TDatabase>();
    db_->SetDatabaseName("dbnTest");
    db_->AliasName = alias;
    db_->LoginPrompt = false;
    db_->Open();
    return *db_;
}

std::unique_ptr<TQuery> DbFixture::Query(const std::string& sql) {
    auto q = std::make_unique<TQuery>();
    q->DatabaseName = "dbnTest";
    q->SQL().SetText(sql);
    return q;
}

void DbFixture::Exec(const std::string& sql) { Query(sql)->ExecSQL(); }
