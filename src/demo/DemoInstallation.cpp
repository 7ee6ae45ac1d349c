// A complete demo installation in one folder: key store, profile, alias and databases.
#include "demo/DemoInstallation.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "demo/DemoCompany.h"
#include "platform/db/PostgresDialect.h"
#include "platform/db/Driver.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/SQLSa.h"
#include "schema/Build.h"
#include "schema/Catalog.h"
#include "schema/DatabaseText.h"
#include "schema/SchemaFile.h"

namespace demo {

namespace {

// addTo: the database holds another schema of this installation already (one database
// that is main and company database at once), to which this one is added.
void BuildFromSchema(TDatabase& db, schema::Database database, const std::string& label, bool addTo = false) {
    schema::BuildOptions options;
    options.Label = label;
    options.AddMissing = addTo;
    options.RunLockTable = database == schema::Database::Company;
    schema::BuildDatabase(db, schema::LoadSchema(database, schema::EngineOf(db)), options);
}

// What marks a schema as one of an installation's own, so that a later one may replace it.
constexpr const char* kSchemaComment = "Orvane demo installation";

// The schemas of the main and the company database on a PostgreSQL data source, made
// anew. The connection stands in the schema every PostgreSQL database has while it makes
// them.
void MakeSchemas(const Installation& inst) {
    auto admin = std::make_unique<TDatabase>();
    // The queries below and Exec find the connection by this name through their DatabaseName, so
    // it has to be set before they run.
    admin->SetDatabaseName("dbnDemoSchemas");
    admin->AliasName = inst.Options.Alias;
    admin->LoginPrompt = false;
    admin->Params.Add("USER NAME=" + inst.Options.MainUser);
    admin->Params.Add("PASSWORD=" + inst.Options.MainPassword);
    admin->Params.Add("DATABASE NAME=public");
    admin->Open();
    // An ODBC data source may lead to a server of another kind. The check comes before the first
    // query because pg_namespace and obj_description exist on PostgreSQL only.
    if (admin->ServerKind() != "PostgreSQL")
        throw Exception("The data source " + inst.Options.OdbcDsn + " reaches " + admin->ServerKind() +
                        "; the demo installs on PostgreSQL data sources only");
    std::vector<std::string> names = {inst.Options.MainDB};
    // When both options name the same schema it is listed once. A second entry would make the loop
    // at the end create it again, or drop what it had just made.
    if (!text::SameText(inst.Options.CompanyDB, inst.Options.MainDB)) names.push_back(inst.Options.CompanyDB);
    // Every schema is looked at before any is touched, so that a refusal changes nothing.
    std::vector<bool> exists;
    for (const std::string& name : names) {
        TQuery q;
        q.DatabaseName = admin->DatabaseName();
        // obj_description gives null for a schema without a comment. The coalesce turns that into
        // an empty text, which differs from kSchemaComment, so an unmarked schema is refused just
        // like one with a foreign comment. The name is compared as a bound value here, hence
        // PostgresSchemaKey; the statements below put the name into the SQL text and use
        // PostgresSchemaName.
        q.SQL().SetText("select coalesce(obj_description(oid, 'pg_namespace'), '') as NOTE from pg_namespace "
                        "where nspname = :name");
        q.ParamByName("name").SetAsString(db::PostgresSchemaKey(name));
        q.Open();
        if (!q.Eof() && q.FieldByName("NOTE").AsString() != kSchemaComment)
            throw Exception("The schema " + db::PostgresSchemaName(name) + " of the data source " +
                            inst.Options.OdbcDsn +
                            " exists and was not made by a demo installation; it is left alone. Drop it, or "
                            "choose a data source of another database");
        // No row means that the schema does not exist yet. The flags stay in step with names:
        // exists[i] belongs to names[i] in the next loop.
        exists.push_back(!q.Eof());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string schema = db::PostgresSchemaName(names[i]);
        // Without cascade PostgreSQL refuses to drop a schema that still holds tables, which is
        // the normal state after an earlier installation.
        if (exists[i]) Exec(*admin, "drop schema " + schema + " cascade");
        Exec(*admin, "create schema " + schema);
        // This writes the mark that the check above looks for. A schema left without it would be
        // refused by the next installation.
        Exec(*admin, "comment on schema " + schema + " is " + text::QuotedStr(kSchemaComment));
    }
}

}  // namespace

// The choice rests on OdbcDsn, the same test by which CreateInstallation clears CompanyFile, so
// the empty file name is not returned for an installation on a data source.
std::string Installation::CompanyPlace() const {
    if (Options.OdbcDsn.empty()) return CompanyFile;
    return "schema " + db::PostgresSchemaName(Options.CompanyDB) + " of the data source " + Options.OdbcDsn;
}

std::string DemoText(std::string_view utf8) { return schema::DatabaseText(utf8, text::ProcessCodePage()); }

// The query reaches db by its connection name, so db must have one. No parameters are bound: a
// caller that builds values into the statement has to quote them itself, as CreateInstallation
// does with QuotedStr.
void Exec(TDatabase& db, const std::string& sql) {
    TQuery q;
    q.DatabaseName = db.DatabaseName();
    q.SQL().SetText(sql);
    q.ExecSQL();
}

// The alias is looked up in the key store, so ORVANE_REGISTRY must already point at the
// installation's own. The caller owns the connection, and queries can use it only as long as the
// returned object lives.
std::unique_ptr<TDatabase> OpenDatabase(const Installation& inst, const std::string& database,
                                        const std::string& connectionName) {
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(connectionName);
    db->AliasName = inst.Options.Alias;
    db->LoginPrompt = false;
    db->Params.Add("USER NAME=" + inst.Options.MainUser);
    db->Params.Add("PASSWORD=" + inst.Options.MainPassword);
    // The alias names the main database. This parameter selects the wanted database for the one
    // connection, which is how the company database is reached through the same alias.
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

    // The databases are made from the schema files an installation ships, as
    // "batchsvr init" makes them.
    {
        auto mainDb = OpenDatabase(inst, options.MainDB, "dbnDemoMain");
        BuildFromSchema(*mainDb, schema::Database::Main, "the demo's main database " + options.MainDB);
        schema::WriteFrameworkMessages(*mainDb, kDemoDBCodePage);
        mainDb->StartTransaction();
        for (const auto& [name, value] : options.Settings)
            Exec(*mainDb, "insert into CNTSY (COMPANY, NAME, VALUE) values (" + text::QuotedStr(options.CompanyID) +
                              ", " + text::QuotedStr(name) + ", " + text::QuotedStr(value) + ")");
        mainDb->Commit();
    }
    {
        auto company = OpenDatabase(inst, options.CompanyDB, "dbnDemoCompany");
        BuildFromSchema(*company, schema::Database::Company, "the demo's company database " + options.CompanyDB,
                        text::SameText(options.CompanyDB, options.MainDB));
        Exec(*company, "insert into ADMMF (MF001, MF002, MF004) values (" + text::QuotedStr(options.UserID) + ", " +
                           text::QuotedStr(DemoText("演示用户")) + ", " + text::QuotedStr(options.UserGroup) + ")");
    }
    return inst;
}

void AddCompany(const Installation& inst, const std::string& database, const std::string& companyID, int items,
                uint64_t seed) {
    const bool odbc = !inst.Options.OdbcDsn.empty();
    if (odbc) {
        auto admin = OpenDatabase(inst, inst.Options.MainDB, "dbnDemoAddCompanySchema");
        const std::string schema = db::PostgresSchemaName(database);
        Exec(*admin, "drop schema if exists " + schema + " cascade");
        Exec(*admin, "create schema " + schema);
        Exec(*admin, "comment on schema " + schema + " is " + text::QuotedStr(kSchemaComment));
    } else {
        for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal"})
            os::DeleteFile(inst.DataPath + database + suffix);
        os::SaveText(inst.DataPath + database + ".db", "", os::kOwnerAndGroup);
    }
    {
        auto company = OpenDatabase(inst, database, "dbnDemoAddCompany");
        BuildFromSchema(*company, schema::Database::Company, "the company database " + database);
        Exec(*company, "insert into ADMMF (MF001, MF002, MF004) values (" + text::QuotedStr(inst.Options.UserID) + ", " +
                           text::QuotedStr(DemoText("演示用户")) + ", " + text::QuotedStr(inst.Options.UserGroup) + ")");
        CompanyOptions co;
        co.Items = items;
        co.Seed = seed;
        GenerateCompany(*company, co);
    }
    auto mainDb = OpenDatabase(inst, inst.Options.MainDB, "dbnDemoAddCompanyMain");
    mainDb->StartTransaction();
    for (const auto& [name, value] : inst.Options.Settings)
        Exec(*mainDb, "insert into CNTSY (COMPANY, NAME, VALUE) values (" + text::QuotedStr(companyID) + ", " +
                          text::QuotedStr(name) + ", " + text::QuotedStr(value) + ")");
    mainDb->Commit();
}

namespace {

// The tables of one database of the folder, read through a key store of its own: the
// folder's own key store is among what is being judged.
std::vector<std::string> TablesIn(const std::string& dataPath, const std::string& database) {
    // The process ID keeps two programs that inspect at the same time from sharing a key store
    // file. Within one process the function must not run beside other threads that use the
    // environment, since it switches ORVANE_REGISTRY for all of them.
    const std::string store = os::TempFolder() + "orvane-demo-inspect-" + std::to_string(os::ProcessID()) + ".ini";
    const std::string alias = "ORVDEMOINSPECT";
    os::SaveLines(store, {std::string("[") + db::kAliasRoot + "\\" + alias + "]", "DRIVER=sqlite", "PATH=" + dataPath},
                  "\n", os::kOwnerOnly);
    // The old value is copied before it is overwritten. The separate flag tells a variable that
    // was set to an empty text from one that was not set, so that restore can bring back either
    // state.
    const std::string previous = os::GetEnv("ORVANE_REGISTRY");
    const bool hadPrevious = std::getenv("ORVANE_REGISTRY") != nullptr;
    ::setenv("ORVANE_REGISTRY", store.c_str(), 1);
    // Runs on both ways out. The connection and the query live inside the try block, so they are
    // already gone when the key store they were opened through is deleted.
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
        // In LIKE a bare underscore matches any one character. Escaped, it leaves out only the
        // engine's own tables, such as sqlite_sequence, while a user's table named "sqlitedata" is
        // still listed.
        q.SQL().SetText("select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'");
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) tables.push_back(q.FieldByName("name").AsString());
        q.Close();
    } catch (...) {
        // The environment is put back before the exception goes on to InspectInstallationFolder,
        // which reports the database as unreadable.
        restore();
        throw;
    }
    restore();
    return tables;
}

// Compares with SameText because SQLite does not tell table names apart by case: "invmb" and
// "INVMB" are the same table.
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
    for (const bool mainDb : {true, false}) {
        const std::string& name = mainDb ? options.MainDB : options.CompanyDB;
        if (!os::FileExists(dataPath + name + ".db")) continue;
        std::vector<std::string> own;
        for (const schema::Table& t :
             schema::LoadSchema(mainDb ? schema::Database::Main : schema::Database::Company, schema::Engine::Embedded).Tables)
            own.push_back(t.Name);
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
