// A complete demo installation in one folder: key store, profile, alias and databases.
#include "demo/DemoInstallation.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "platform/db/PostgresDialect.h"
#include "platform/db/Driver.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/SQLSa.h"

namespace demo {

namespace {

constexpr const char* kAuditColumns =
    "COMPANY VARCHAR(20) NOT NULL DEFAULT '', CREATOR VARCHAR(20) NOT NULL DEFAULT '', "
    "USR_GROUP VARCHAR(20) NOT NULL DEFAULT '', CREATE_DATE VARCHAR(17) NOT NULL DEFAULT '', "
    "MODIFIER VARCHAR(20) NOT NULL DEFAULT '', MODI_DATE VARCHAR(17) NOT NULL DEFAULT '', "
    "FLAG NUMERIC(3,0) NOT NULL DEFAULT 0";

// The counter service asks for its settings by company only, so they live in the main
// database; its other tables belong to the company whose database the caller names.
bool IsCounterMainTable(const std::string& table) { return text::SameText(table, "CNTSY"); }

std::string MainSchemaSQL() {
    return "CREATE TABLE MSGCHT (TYPE VARCHAR(2) NOT NULL, ID VARCHAR(10) NOT NULL, MSG VARCHAR(255) NOT NULL, "
           "PRIMARY KEY (TYPE, ID));\n"
           "CREATE TABLE NXRMC (MC003 VARCHAR(80) NOT NULL DEFAULT '', MC004 VARCHAR(20) NOT NULL DEFAULT '', "
           "MC005 VARCHAR(20) NOT NULL);\n";
}

// What marks a schema as one of an installation's own, so that a later one may replace it.
constexpr const char* kSchemaComment = "Orvane demo installation";

// The schemas of the main and the company database on a PostgreSQL data source, made
// anew. The connection stands in the schema every PostgreSQL database has while it makes
// them.
void MakeSchemas(const Installation& inst) {
    auto admin = std::make_unique<TDatabase>();
    admin->SetDatabaseName("dbnDemoSchemas");
    admin->AliasName = inst.Options.Alias;
    admin->LoginPrompt = false;
    admin->Params.Add("USER NAME=" + inst.Options.MainUser);
    admin->Params.Add("PASSWORD=" + inst.Options.MainPassword);
    admin->Params.Add("DATABASE NAME=public");
    admin->Open();
    if (admin->ServerKind() != "PostgreSQL")
        throw Exception("The data source " + inst.Options.OdbcDsn + " reaches " + admin->ServerKind() +
                        "; the demo installs on PostgreSQL data sources only");
    std::vector<std::string> names = {inst.Options.MainDB};
    if (!text::SameText(inst.Options.CompanyDB, inst.Options.MainDB)) names.push_back(inst.Options.CompanyDB);
    // Every schema is looked at before any is touched, so that a refusal changes nothing.
    std::vector<bool> exists;
    for (const std::string& name : names) {
        TQuery q;
        q.DatabaseName = admin->DatabaseName();
        q.SQL().SetText("select coalesce(obj_description(oid, 'pg_namespace'), '') as NOTE from pg_namespace "
                        "where nspname = :name");
        q.ParamByName("name").SetAsString(db::PostgresSchemaKey(name));
        q.Open();
        if (!q.Eof() && q.FieldByName("NOTE").AsString() != kSchemaComment)
            throw Exception("The schema " + db::PostgresSchemaName(name) + " of the data source " +
                            inst.Options.OdbcDsn +
                            " exists and was not made by a demo installation; it is left alone. Drop it, or "
                            "choose a data source of another database");
        exists.push_back(!q.Eof());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string schema = db::PostgresSchemaName(names[i]);
        if (exists[i]) Exec(*admin, "drop schema " + schema + " cascade");
        Exec(*admin, "create schema " + schema);
        Exec(*admin, "comment on schema " + schema + " is " + text::QuotedStr(kSchemaComment));
    }
}

}  // namespace

std::string Installation::CompanyPlace() const {
    if (Options.OdbcDsn.empty()) return CompanyFile;
    return "schema " + db::PostgresSchemaName(Options.CompanyDB) + " of the data source " + Options.OdbcDsn;
}

const char* CompanySchemaSQL() {
    // Written once with the audit placeholder, expanded on first use.
    static const std::string schema = [] {
        std::string s = R"SQL(
-- Items. MB004 base unit, MB017 default warehouse, MB032 main supplier, MB036 fixed and
-- MB037 variable lead time (days), MB038 lead-time batch, MB040 order multiple (base unit),
-- MB109 takes part in replenishment, MB148 order unit, MB149 price unit.
CREATE TABLE INVMB (MB001 VARCHAR(40) NOT NULL PRIMARY KEY, MB002 VARCHAR(60) NOT NULL DEFAULT '',
  MB003 VARCHAR(60) NOT NULL DEFAULT '', MB004 VARCHAR(8) NOT NULL DEFAULT '',
  MB017 VARCHAR(10) NOT NULL DEFAULT '', MB032 VARCHAR(10) NOT NULL DEFAULT '',
  MB036 NUMERIC(5,0) NOT NULL DEFAULT 0, MB037 NUMERIC(5,0) NOT NULL DEFAULT 0,
  MB038 NUMERIC(16,3) NOT NULL DEFAULT 0, MB040 NUMERIC(16,3) NOT NULL DEFAULT 0,
  MB109 CHAR(1) NOT NULL DEFAULT 'N', MB148 VARCHAR(8) NOT NULL DEFAULT '', MB149 VARCHAR(8) NOT NULL DEFAULT '',
  @AUDIT@);
-- The replenishment's item query picks its items by MB109.
CREATE INDEX INVMB_REPLENISHED ON INVMB (MB109);
-- Replenishment parameters: MI002 divisor of the period's sales, MI003 constant C, MI004 formula.
CREATE TABLE DHQMI (MI001 VARCHAR(10) NOT NULL PRIMARY KEY, MI002 NUMERIC(10,3) NOT NULL DEFAULT 0,
  MI003 NUMERIC(10,0) NOT NULL DEFAULT 0, MI004 VARCHAR(255) NOT NULL DEFAULT '', @AUDIT@);
-- Suppliers: MA021 supplier code for prices and suggestions, MA044 price kind.
CREATE TABLE PURMA (MA001 VARCHAR(10) NOT NULL PRIMARY KEY, MA002 VARCHAR(60) NOT NULL DEFAULT '',
  MA021 VARCHAR(10) NOT NULL DEFAULT '', MA044 VARCHAR(8) NOT NULL DEFAULT '', @AUDIT@);
-- Warehouses: MC003 the site (group) a warehouse belongs to.
CREATE TABLE CMSMC (MC001 VARCHAR(10) NOT NULL PRIMARY KEY, MC002 VARCHAR(60) NOT NULL DEFAULT '',
  MC003 VARCHAR(10) NOT NULL DEFAULT '', @AUDIT@);
-- Warehouses of the replenishment: MD010 'N' leaves MD005 out; the first active row gives B and D.
CREATE TABLE DHQMD (MD001 VARCHAR(10) NOT NULL PRIMARY KEY, MD005 VARCHAR(10) NOT NULL DEFAULT '',
  MD008 NUMERIC(10,0) NOT NULL DEFAULT 0, MD009 NUMERIC(10,0) NOT NULL DEFAULT 0,
  MD010 CHAR(1) NOT NULL DEFAULT 'Y', @AUDIT@);
-- Sales orders and their lines.
CREATE TABLE COPTG (TG001 VARCHAR(4) NOT NULL, TG002 VARCHAR(11) NOT NULL, TG003 CHAR(8) NOT NULL DEFAULT '',
  TG004 VARCHAR(10) NOT NULL DEFAULT '', @AUDIT@, PRIMARY KEY (TG001, TG002));
-- The period's sales find each line's order date in an index alone (likewise returns and
-- transfers). The lines of returns and transfers are read from an index alone too, in the
-- order of their keys, which is the order they were written in: the sums add the same
-- numbers in the same order as a read of the table. Sales lines are not written in key
-- order, so they are read from the table.
CREATE INDEX COPTG_PERIOD ON COPTG (TG001, TG002, TG003);
CREATE TABLE COPTH (TH001 VARCHAR(4) NOT NULL, TH002 VARCHAR(11) NOT NULL, TH003 VARCHAR(4) NOT NULL,
  TH004 VARCHAR(40) NOT NULL DEFAULT '', TH007 VARCHAR(10) NOT NULL DEFAULT '',
  TH008 NUMERIC(16,3) NOT NULL DEFAULT 0, TH020 CHAR(1) NOT NULL DEFAULT 'N', @AUDIT@,
  PRIMARY KEY (TH001, TH002, TH003));
-- Sales returns and their lines.
CREATE TABLE COPTI (TI001 VARCHAR(4) NOT NULL, TI002 VARCHAR(11) NOT NULL, TI003 CHAR(8) NOT NULL DEFAULT '',
  TI004 VARCHAR(10) NOT NULL DEFAULT '', @AUDIT@, PRIMARY KEY (TI001, TI002));
CREATE INDEX COPTI_PERIOD ON COPTI (TI001, TI002, TI003);
CREATE TABLE COPTJ (TJ001 VARCHAR(4) NOT NULL, TJ002 VARCHAR(11) NOT NULL, TJ003 VARCHAR(4) NOT NULL,
  TJ004 VARCHAR(40) NOT NULL DEFAULT '', TJ007 NUMERIC(16,3) NOT NULL DEFAULT 0,
  TJ013 VARCHAR(10) NOT NULL DEFAULT '', TJ021 CHAR(1) NOT NULL DEFAULT 'N', @AUDIT@,
  PRIMARY KEY (TJ001, TJ002, TJ003));
CREATE INDEX COPTJ_RETURNS ON COPTJ (TJ001, TJ002, TJ003, TJ021, TJ007, TJ013, TJ004);
-- Store transfers and their lines: TO010 quantity, TO024 taken back.
CREATE TABLE DHQTN (TN001 VARCHAR(4) NOT NULL, TN002 VARCHAR(11) NOT NULL, TN003 CHAR(8) NOT NULL DEFAULT '',
  TN004 VARCHAR(10) NOT NULL DEFAULT '', @AUDIT@, PRIMARY KEY (TN001, TN002));
CREATE INDEX DHQTN_PERIOD ON DHQTN (TN001, TN002, TN003);
CREATE TABLE DHQTO (TO001 VARCHAR(4) NOT NULL, TO002 VARCHAR(11) NOT NULL, TO003 VARCHAR(4) NOT NULL,
  TO004 VARCHAR(40) NOT NULL DEFAULT '', TO010 NUMERIC(16,3) NOT NULL DEFAULT 0,
  TO023 CHAR(1) NOT NULL DEFAULT 'N', TO024 NUMERIC(16,3) NOT NULL DEFAULT 0, @AUDIT@,
  PRIMARY KEY (TO001, TO002, TO003));
CREATE INDEX DHQTO_TRANSFERS ON DHQTO (TO001, TO002, TO003, TO023, TO010, TO024, TO004);
-- Stock balances per item, period YYYYMM and warehouse.
CREATE TABLE INVLC (LC001 VARCHAR(40) NOT NULL, LC002 CHAR(6) NOT NULL, LC003 VARCHAR(10) NOT NULL,
  LC004 NUMERIC(16,3) NOT NULL DEFAULT 0, @AUDIT@, PRIMARY KEY (LC001, LC002, LC003));
-- Stock movements: LA005 quantity, LA011 direction (1 in, -1 out).
CREATE TABLE INVLA (LA001 VARCHAR(40) NOT NULL, LA004 CHAR(8) NOT NULL, LA005 NUMERIC(16,3) NOT NULL DEFAULT 0,
  LA006 VARCHAR(4) NOT NULL DEFAULT '', LA007 VARCHAR(11) NOT NULL DEFAULT '',
  LA009 VARCHAR(10) NOT NULL DEFAULT '', LA011 NUMERIC(1,0) NOT NULL DEFAULT 1, @AUDIT@);
-- Purchase order lines: TD008 ordered, TD009 unit, TD012 delivery date, TD015 received,
-- TD016 closed, TD018 confirmed.
CREATE TABLE PURTD (TD001 VARCHAR(4) NOT NULL, TD002 VARCHAR(11) NOT NULL, TD003 VARCHAR(4) NOT NULL,
  TD004 VARCHAR(40) NOT NULL DEFAULT '', TD007 VARCHAR(10) NOT NULL DEFAULT '',
  TD008 NUMERIC(16,3) NOT NULL DEFAULT 0, TD009 VARCHAR(8) NOT NULL DEFAULT '',
  TD012 CHAR(8) NOT NULL DEFAULT '', TD015 NUMERIC(16,3) NOT NULL DEFAULT 0,
  TD016 CHAR(1) NOT NULL DEFAULT 'N', TD018 CHAR(1) NOT NULL DEFAULT 'N', @AUDIT@,
  PRIMARY KEY (TD001, TD002, TD003));
CREATE INDEX PURTD_ITEM ON PURTD (TD004);
-- Store requisitions: TC017 requested, TC024 delivered, TC018 date.
CREATE TABLE DHQTC (TC001 VARCHAR(4) NOT NULL, TC002 VARCHAR(11) NOT NULL, TC003 VARCHAR(4) NOT NULL,
  TC004 VARCHAR(40) NOT NULL DEFAULT '', TC014 CHAR(1) NOT NULL DEFAULT 'N', TC015 CHAR(1) NOT NULL DEFAULT 'N',
  TC017 NUMERIC(16,3) NOT NULL DEFAULT 0, TC018 CHAR(8) NOT NULL DEFAULT '', TC021 CHAR(1) NOT NULL DEFAULT 'N',
  TC024 NUMERIC(16,3) NOT NULL DEFAULT 0, @AUDIT@, PRIMARY KEY (TC001, TC002, TC003));
-- Bill-of-material headers: MH004 and MH005 'Y' for an active header.
CREATE TABLE BOMMH (MH001 VARCHAR(40) NOT NULL PRIMARY KEY, MH002 VARCHAR(60) NOT NULL DEFAULT '',
  MH003 VARCHAR(20) NOT NULL DEFAULT '', MH004 CHAR(1) NOT NULL DEFAULT 'N', MH005 CHAR(1) NOT NULL DEFAULT 'N',
  @AUDIT@);
-- Replenishment suggestions, one row per item and run.
CREATE TABLE DHQTA (TA001 CHAR(8) NOT NULL DEFAULT '', TA002 CHAR(8) NOT NULL DEFAULT '',
  TA003 VARCHAR(40) NOT NULL DEFAULT '', TA004 VARCHAR(10) NOT NULL DEFAULT '',
  TA005 NUMERIC(20,6) NOT NULL DEFAULT 0, TA006 NUMERIC(10,0) NOT NULL DEFAULT 0,
  TA007 NUMERIC(10,0) NOT NULL DEFAULT 0, TA008 NUMERIC(20,6) NOT NULL DEFAULT 0,
  TA009 NUMERIC(20,6) NOT NULL DEFAULT 0, TA010 NUMERIC(20,6) NOT NULL DEFAULT 0,
  TA011 NUMERIC(20,6) NOT NULL DEFAULT 0, TA012 CHAR(8) NOT NULL DEFAULT '',
  TA013 CHAR(1) NOT NULL DEFAULT 'N', TA014 CHAR(1) NOT NULL DEFAULT 'N', TA015 CHAR(8) NOT NULL DEFAULT '',
  TA016 VARCHAR(10) NOT NULL DEFAULT '', TA017 NUMERIC(20,6) NOT NULL DEFAULT 0,
  TA018 VARCHAR(8) NOT NULL DEFAULT '', TA019 VARCHAR(60) NOT NULL DEFAULT '',
  TA020 VARCHAR(20) NOT NULL DEFAULT '', TA021 VARCHAR(10) NOT NULL DEFAULT '',
  TA022 VARCHAR(10) NOT NULL DEFAULT '', TA023 VARCHAR(8) NOT NULL DEFAULT '',
  TA024 NUMERIC(20,6) NOT NULL DEFAULT 0, TA025 NUMERIC(20,6) NOT NULL DEFAULT 0, @AUDIT@);
-- One row per replenishment run: its conditions and formula.
CREATE TABLE DHQLA (LA001 CHAR(8) NOT NULL DEFAULT '', LA002 CHAR(8) NOT NULL DEFAULT '',
  LA003 CHAR(8) NOT NULL DEFAULT '', LA004 CHAR(8) NOT NULL DEFAULT '', LA005 VARCHAR(20) NOT NULL DEFAULT '',
  LA006 VARCHAR(255) NOT NULL DEFAULT '', LA008 VARCHAR(10) NOT NULL DEFAULT '', @AUDIT@);
-- Users: MF004 the user's group.
CREATE TABLE ADMMF (MF001 VARCHAR(20) NOT NULL PRIMARY KEY, MF002 VARCHAR(60) NOT NULL DEFAULT '',
  MF004 VARCHAR(20) NOT NULL DEFAULT '', @AUDIT@);
)SQL";
        for (size_t p; (p = s.find("@AUDIT@")) != std::string::npos;) s.replace(p, 7, kAuditColumns);
        return s;
    }();
    return schema.c_str();
}

const std::vector<Message>& FrameworkMessages() {
    static const std::vector<Message> messages = {
        {"B", "100016", "未指定SQL命令"},
        {"B", "100017", "无符合的信息!!"},
    };
    return messages;
}

void Exec(TDatabase& db, const std::string& sql) {
    TQuery q;
    q.DatabaseName = db.DatabaseName();
    q.SQL().SetText(sql);
    q.ExecSQL();
}

std::vector<std::string> ScriptStatements(const std::string& script) {
    std::vector<std::string> statements;
    std::string statement;
    size_t pos = 0;
    while (pos < script.size()) {
        size_t eol = script.find('\n', pos);
        if (eol == std::string::npos) eol = script.size();
        std::string line = script.substr(pos, eol - pos);
        pos = eol + 1;
        if (text::Trim(line).rfind("--", 0) == 0) continue;
        statement += line;
        statement += '\n';
        if (text::Trim(line).empty() || text::Trim(line).back() != ';') continue;
        statement = text::Trim(statement);
        statement.pop_back();  // the ";"
        statements.push_back(statement);
        statement.clear();
    }
    if (!text::Trim(statement).empty()) statements.push_back(text::Trim(statement));
    return statements;
}

void ExecScript(TDatabase& db, const std::string& script) {
    for (const std::string& statement : ScriptStatements(script)) Exec(db, statement);
}

std::vector<std::string> CreatedTables(const std::string& script) {
    static const std::regex create(R"(CREATE\s+TABLE\s+([A-Za-z_][A-Za-z0-9_]*))", std::regex::icase);
    std::vector<std::string> tables;
    for (std::sregex_iterator it(script.begin(), script.end(), create), end; it != end; ++it)
        tables.push_back((*it)[1]);
    return tables;
}

std::string CounterSchemaSQL(bool mainDatabase) {
    std::string script;
    for (const std::string& statement : ScriptStatements(CounterSchemaSQL())) {
        const std::vector<std::string> tables = CreatedTables(statement);
        if (!tables.empty() && IsCounterMainTable(tables.front()) == mainDatabase) script += statement + ";\n";
    }
    return script;
}

std::unique_ptr<TDatabase> OpenDatabase(const Installation& inst, const std::string& database,
                                        const std::string& connectionName) {
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(connectionName);
    db->AliasName = inst.Options.Alias;
    db->LoginPrompt = false;
    db->Params.Add("USER NAME=" + inst.Options.MainUser);
    db->Params.Add("PASSWORD=" + inst.Options.MainPassword);
    db->Params.Add("DATABASE NAME=" + database);
    db->Open();
    return db;
}

Installation CreateInstallation(const InstallationOptions& options) {
    namespace fs = std::filesystem;
    Installation inst;
    inst.Options = options;
    std::string dir = os::IncludeTrailingSlash(fs::absolute(options.Dir).lexically_normal().string());
    inst.RegistryFile = dir + "registry.ini";
    inst.ServerPath = dir + "server/";
    inst.ProfileFile = inst.ServerPath + "OrvaneS.ini";
    inst.DataPath = dir + "data/";
    inst.LogPath = dir + "log/";
    inst.CompanyFile = inst.DataPath + options.CompanyDB + ".db";
    const bool odbc = !options.OdbcDsn.empty();
    if (odbc) inst.CompanyFile.clear();
    for (const auto& folder : {inst.ServerPath, odbc ? inst.LogPath : inst.DataPath, inst.LogPath})
        if (!os::ForceDirectories(folder)) throw EInOutError("Cannot create the folder " + folder, 0);
    if (!odbc) {
        // A fresh installation: earlier databases of the same names would keep old rows.
        for (const auto& name : {options.MainDB, options.CompanyDB})
            for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal"})
                os::DeleteFile(inst.DataPath + name + suffix);
        // The embedded driver opens only databases that exist; an empty file is an empty
        // database. Company data is for the service and its group; the engine's own files
        // (journal, shared memory) take the permissions of their database.
        for (const auto& name : {options.MainDB, options.CompanyDB})
            os::SaveText(inst.DataPath + name + ".db", "", os::kOwnerAndGroup);
    }

    std::vector<std::string> reg = {
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]",
        "ServerPath=" + inst.ServerPath,
        "ProfileType=0",
        "",
        std::string("[") + db::kAliasRoot + "\\" + options.Alias + "]",
    };
    if (odbc) {
        reg.insert(reg.end(), {"DRIVER=odbc", "ODBC DSN=" + options.OdbcDsn, "DATABASE NAME=" + options.MainDB,
                               "SERVER NAME=localhost"});
    } else {
        reg.insert(reg.end(), {"DRIVER=sqlite", "PATH=" + inst.DataPath, "DATABASE NAME=" + options.MainDB,
                               "SERVER NAME=localhost", "SYNCHRONOUS=NORMAL"});
    }
    if (!options.CounterLibrary.empty()) {
        reg.push_back("");
        reg.push_back("[HKEY_CLASSES_ROOT\\CounterS.Class1]");
        reg.push_back("InprocServer=" + options.CounterLibrary);
    }
    os::SaveLines(inst.RegistryFile, reg, "\n", os::kOwnerAndGroup);

    // Every text of the demo (messages, names) is written in the code page of the process
    // that makes the installation, and the profile names that code page as the database's:
    // a run in another locale converts the messages from there.
    const int kDemoDBCodePage = text::ProcessCodePage();
    std::vector<std::string> profile = {
        "[ProductVersion]",
        "Version=1.0",
        "",
        "[CodePage]",
        "UICodePage=936",
        "DBCodePage=" + std::to_string(kDemoDBCodePage),
        "",
        "[DBE Setting]",
        "MainAlias=" + options.Alias,
        "MainUserName=" + options.MainUser,
        "XXXXXX=" + EncodeSQLSa(options.MainPassword),
        "MainDBType=MSSQL",
        "MainDBName=" + options.MainDB,
        "",
        "[BATCH Setting]",
        "BATCHPath=" + inst.LogPath,
        "",
        "[WorkDLLPath]",
        "Path1=" + os::IncludeTrailingSlash(options.ModuleDir),
    };
    // The stored password can be decoded without a key: only the owner may read it.
    os::SaveLines(inst.ProfileFile, profile, "\n", os::kOwnerOnly);
    ::setenv("ORVANE_REGISTRY", inst.RegistryFile.c_str(), 1);
    if (odbc) MakeSchemas(inst);

    {
        auto mainDb = OpenDatabase(inst, options.MainDB, "dbnDemoMain");
        ExecScript(*mainDb, MainSchemaSQL());
        ExecScript(*mainDb, CounterSchemaSQL(true));
        mainDb->StartTransaction();
        for (const auto& m : FrameworkMessages())
            Exec(*mainDb, "insert into MSGCHT (TYPE, ID, MSG) values (" + text::QuotedStr(m.Type) + ", " +
                              text::QuotedStr(m.ID) + ", " +
                              text::QuotedStr(text::FromUtf8(m.TextUtf8, kDemoDBCodePage)) + ")");
        for (const auto& [name, value] : options.Settings)
            Exec(*mainDb, "insert into CNTSY (COMPANY, NAME, VALUE) values (" + text::QuotedStr(options.CompanyID) +
                              ", " + text::QuotedStr(name) + ", " + text::QuotedStr(value) + ")");
        mainDb->Commit();
    }
    {
        auto company = OpenDatabase(inst, options.CompanyDB, "dbnDemoCompany");
        ExecScript(*company, CompanySchemaSQL());
        ExecScript(*company, CounterSchemaSQL(false));
        Exec(*company, "insert into ADMMF (MF001, MF002, MF004) values (" + text::QuotedStr(options.UserID) + ", " +
                           text::QuotedStr(text::Ansi("演示用户")) + ", " + text::QuotedStr(options.UserGroup) + ")");
    }
    return inst;
}


namespace {

// The tables of one database of the folder, read through a key store of its own: the
// folder's own key store is among what is being judged.
std::vector<std::string> TablesIn(const std::string& dataPath, const std::string& database) {
    const std::string store = os::TempFolder() + "orvane-demo-inspect-" + std::to_string(os::ProcessID()) + ".ini";
    const std::string alias = "ORVDEMOINSPECT";
    os::SaveLines(store, {std::string("[") + db::kAliasRoot + "\\" + alias + "]", "DRIVER=sqlite", "PATH=" + dataPath},
                  "\n", os::kOwnerOnly);
    const std::string previous = os::GetEnv("ORVANE_REGISTRY");
    const bool hadPrevious = std::getenv("ORVANE_REGISTRY") != nullptr;
    ::setenv("ORVANE_REGISTRY", store.c_str(), 1);
    auto restore = [&] {
        if (hadPrevious) ::setenv("ORVANE_REGISTRY", previous.c_str(), 1);
        else ::unsetenv("ORVANE_REGISTRY");
        os::DeleteFile(store);
    };
    std::vector<std::string> tables;
    try {
        TDatabase connection;
        connection.SetDatabaseName("dbnDemoInspect" + database);
        connection.AliasName = alias;
        connection.LoginPrompt = false;
        connection.Params.Add("DATABASE NAME=" + database);
        connection.Open();
        TQuery q;
        q.DatabaseName = connection.DatabaseName();
        q.SQL().SetText("select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'");
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) tables.push_back(q.FieldByName("name").AsString());
        q.Close();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return tables;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (text::SameText(n, name)) return true;
    return false;
}

}  // namespace

FolderContents InspectInstallationFolder(const InstallationOptions& options) {
    namespace fs = std::filesystem;
    fs::path dir = fs::absolute(options.Dir).lexically_normal();
    // "folder/" names the folder; a file of that name must be seen as the file it is.
    if (dir.filename().empty()) dir = dir.parent_path();
    std::error_code ec;
    const fs::file_status top = fs::symlink_status(dir, ec);
    if (ec || !fs::exists(top)) return {};
    if (!fs::is_directory(top)) return {FolderContents::Other, dir.string() + " itself, which is no folder"};

    std::set<std::string> databaseFiles;
    for (const auto& name : {options.MainDB, options.CompanyDB})
        for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal", ".db-runlock"})
            databaseFiles.insert("data/" + name + suffix);
    auto startsEnds = [](const std::string& s, std::string_view head, std::string_view tail) {
        return s.size() >= head.size() + tail.size() && s.compare(0, head.size(), head) == 0 &&
               s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Everything a demo installation and the runs on it write there.
    auto madeByDemo = [&](const std::string& relative, const fs::file_status& st) {
        // The throw-away PostgreSQL server of a demo made with --postgres (its cluster, or a
        // link to it), and the data source files that reach it.
        if (relative == kPostgresFolder) return fs::is_directory(st) || fs::is_symlink(st);
        if (fs::is_directory(st))
            return relative == "server" || relative == "server/Log" || relative == "data" || relative == "log" ||
                   relative == "odbc";
        if (!fs::is_regular_file(st)) return false;
        if (relative == "registry.ini" || relative == "server/OrvaneS.ini") return true;
        if (relative == "odbc/odbc.ini" || relative == "odbc/odbcinst.ini") return true;
        if (databaseFiles.count(relative)) return true;
        // The run logs and the demo run's report beside them.
        const bool runLog = (startsEnds(relative, "log/", ".htm") || startsEnds(relative, "log/", ".html")) &&
                            relative.find('/', 4) == std::string::npos;
        const bool alertLog = startsEnds(relative, "server/Log/Alert_ZOPALGenerator_", ".log") &&
                              relative.find('/', 11) == std::string::npos;
        return runLog || alertLog;
    };
    bool anything = false;
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec) return {FolderContents::Other, dir.string() + ", which cannot be read: " + ec.message()};
    for (; it != end; it.increment(ec)) {
        if (ec) return {FolderContents::Other, "something that cannot be read: " + ec.message()};
        anything = true;
        const std::string relative = it->path().lexically_relative(dir).generic_string();
        const fs::file_status st = it->symlink_status(ec);
        if (ec || !madeByDemo(relative, st)) return {FolderContents::Other, relative};
        // The server's cluster is the server's business.
        if (relative == kPostgresFolder) it.disable_recursion_pending();
    }
    if (!anything) return {};

    // A table of the user's own in a demo database goes with the file.
    const std::string dataPath = os::IncludeTrailingSlash((dir / "data").string());
    const std::vector<std::string> counterMain = CreatedTables(CounterSchemaSQL(true));
    const std::vector<std::string> counterCompany = CreatedTables(CounterSchemaSQL(false));
    for (const bool mainDb : {true, false}) {
        const std::string& name = mainDb ? options.MainDB : options.CompanyDB;
        if (!os::FileExists(dataPath + name + ".db")) continue;
        std::vector<std::string> own = CreatedTables(mainDb ? MainSchemaSQL() : CompanySchemaSQL());
        for (const std::string& t : mainDb ? counterMain : counterCompany) own.push_back(t);
        own.push_back(db::kRunLockTable);
        std::vector<std::string> found;
        try {
            found = TablesIn(dataPath, name);
        } catch (const std::exception& e) {
            return {FolderContents::Other, "data/" + name + ".db, which cannot be read as a database: " + e.what()};
        }
        for (const std::string& table : found)
            if (!Contains(own, table)) return {FolderContents::Other, "the table " + table + " in data/" + name + ".db"};
    }
    return {FolderContents::EarlierDemo, {}};
}

}  // namespace demo
