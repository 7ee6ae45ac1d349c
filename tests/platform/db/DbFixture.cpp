// The data folder, key store and ODBC configuration of each database test.
#include "DbFixture.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// The SQLite ODBC driver of Debian; the test registers it in its own odbcinst.ini.
constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

void WriteFile(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
}

// unixODBC caches what it read from its ini files for the life of the process, so the
// configuration is written once and its data source reaches each test's folder through
// the link "current".
const std::string& OdbcFolder() {
    // Kept to the very end: the exit handler below still needs it.
    static const std::string* folder = new std::string([] {
        char tmpl[] = "/tmp/orv-db-odbc-XXXXXX";
        std::string f = mkdtemp(tmpl) ? tmpl : "";
        WriteFile(fs::path(f) / "odbcinst.ini",
                  std::string("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=") + kSqliteOdbcDriver +
                      "\n");
        WriteFile(fs::path(f) / "odbc.ini",
                  "[OrvTest]\nDriver=SQLite3\nDatabase=" + f + "/current/DEMO.db\nTimeout=5000\nPWD=notshown\n");
        // The driver loads libodbcinst, whose ini cache is never freed; kept loaded, the
        // leak checker can name it and the suppression below applies.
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
}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }

void DbFixture::SetUp() {
    char tmpl[] = "/tmp/orv-db-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    WriteKeyStore();
    const fs::path link = fs::path(OdbcFolder()) / "current";
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_directory_symlink(dir_, link);
}

void DbFixture::WriteKeyStore(const std::string& extra) {
    const std::string root = "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\";
    WriteFile(fs::path(dir_) / "registry.ini",
              root + "SQLDEMO]\nDRIVER=sqlite\nPATH=" + dir_ + "\nDATABASE NAME=DEMO\nSERVER NAME=localhost\n" +
                  "SYNCHRONOUS=NORMAL\nCREATE=TRUE\n\n" +
                  root + "STRICT]\nDRIVER=sqlite\nPATH=" + dir_ + "\nDATABASE NAME=NODB\n\n" +
                  root + "ODBCDEMO]\nDRIVER=odbc\nODBC DSN=OrvTest\nDATABASE NAME=DEMO\n\n" + extra);
    setenv("ORVANE_REGISTRY", (dir_ + "/registry.ini").c_str(), 1);
}

void DbFixture::TearDown() {
    db_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

TDatabase& DbFixture::Connect(const std::string& alias) {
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
