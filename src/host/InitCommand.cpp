// batchsvr init: the databases of an installation, made from its schema files.
#include "host/InitCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/CompanySetup.h"
#include "host/HostError.h"
#include "platform/db/DB.h"
#include "platform/db/Driver.h"
#include "platform/text/AnsiText.h"
#include "report/CompanyConnection.h"
#include "schema/Build.h"
#include "schema/Catalog.h"
#include "schema/DatabaseText.h"
#include "schema/SchemaFile.h"

namespace {

// One database of the installation. One that is not there yet (or does not answer) is
// opened again when it is to be made, so that making it is what reports a real failure,
// and a refusal never leaves an empty database behind.
struct Target {
    // Used in the middle of messages, after "the" or "The", so it starts in lower case.
    std::string Label;  // "main database ORVANE"
    std::string Database;
    std::string Place;
    // Its Database is null while the database is missing or did not answer; Made relies on that to
    // decide whether to connect.
    report::CompanyConnection Connection;
    // Left empty by Open, since the engine must be known before a schema file can be chosen;
    // RunInit fills it in.
    schema::Schema Schema;
    // Without tables both for a new database and for one that could not be read, so neither is
    // refused for holding tables.
    schema::Catalog Catalog;
    // Marks the target that gets the run lock's table. In an installation with one database that
    // is the main one.
    bool Company = false;
    const char* ConnectionName = "";

    // Connects at most once: after a success, further calls return the same connection, which
    // belongs to this target. Unlike in Open, an exception is passed on to the caller.
    TDatabase& Made() {
        if (!Connection.Database) Connection = report::ConnectCompany(Database, ConnectionName, true);
        return *Connection.Database;
    }
};

// A failure to connect or to read the catalog is not reported here; the target just comes back
// without a connection.
Target Open(const std::string& kind, const std::string& database, const std::string& alias, const char* connection) {
    Target t;
    t.Label = kind + " database " + database;
    t.Database = database;
    t.Place = DatabasePlace(alias, database);
    t.ConnectionName = connection;
    try {
        t.Connection = report::ConnectCompany(database, connection);
        t.Catalog = schema::ReadCatalog(*t.Connection.Database);
    } catch (const std::exception&) {
        // Also drops a connection that was opened but whose catalog could not be read. Made then
        // connects afresh instead of building on a database of unknown content.
        t.Connection = {};
    }
    return t;
}

// The tables and indexes of both files, for an installation whose main database is also
// its company database.
schema::Schema Joined(schema::Schema main, const schema::Schema& company) {
    // Works on its own copy of the main schema and appends the company's entries after it. Nothing
    // is compared, so a table named in both files would be in the list twice.
    main.Tables.insert(main.Tables.end(), company.Tables.begin(), company.Tables.end());
    main.Indexes.insert(main.Indexes.end(), company.Indexes.begin(), company.Indexes.end());
    main.File += " and " + company.File;
    return main;
}

// Words the result for the output line and makes nothing itself, unlike Target::Made. Kinds with
// no entries are left out; if all are empty, as when --add-missing finds a complete database, the
// text is "nothing was missing".
std::string Made(const schema::BuildResult& r) {
    std::vector<std::string> parts;
    if (!r.TablesMade.empty()) parts.push_back(text::Counted(static_cast<long long>(r.TablesMade.size()), "table", "tables"));
    if (!r.ColumnsAdded.empty())
        parts.push_back(text::Counted(static_cast<long long>(r.ColumnsAdded.size()), "column", "columns") + " (" + schema::NameList(r.ColumnsAdded) + ")");
    if (!r.IndexesMade.empty()) parts.push_back(text::Counted(static_cast<long long>(r.IndexesMade.size()), "index", "indexes"));
    if (r.RunLockTableMade) parts.push_back(std::string("the run lock's table ") + db::kRunLockTable);
    if (parts.empty()) return "nothing was missing";
    return schema::NameList(parts) + " made";
}

}  // namespace

// Works in a strict order: profile, code page, opening, every refusal, building, and the profile's
// new code page last. Refusals return kInitRefused with a message on err; failures leave as
// exceptions, which the command's callback turns into the same status.
int RunInit(const InitRequest& request, std::ostream& out, std::ostream& err) {
    const InstallationProfile profile = ReadInstallationProfile();
    const int codePage = request.CodePage.value_or(profile.DBCodePage);
    // Asking for the code page the profile already has counts as no change: with 936 in both, the
    // profile need not be writable and is not written.
    const bool recordCodePage = codePage != profile.DBCodePage;
    // Tested before any database is opened, because the profile is written only at the very end.
    // Finding out then would leave databases with texts in one code page and a profile that names
    // another.
    if (recordCodePage && ::access(profile.ProfileFile.c_str(), W_OK) != 0)
        throw EHostError("the database code page is recorded in " + profile.ProfileFile + ", which cannot be written (" +
                         std::strerror(errno) + "); nothing was made");
    // With one database there is a single target, which front and back both name. The code below
    // therefore touches back separately only when there are two.
    const bool oneDatabase = text::SameText(request.Database, profile.MainDatabase);

    std::vector<Target> targets;
    targets.push_back(Open("main", profile.MainDatabase, profile.Alias, "dbnInitMain"));
    // Changing the recorded code page would make the texts already stored be read wrongly, so even
    // --add-missing does not get past this.
    if (recordCodePage && !targets.front().Catalog.Tables.empty()) {
        err << "batchsvr init: the " << targets.front().Label << " holds tables already, with texts in code page "
            << CodePageName(profile.DBCodePage) << " ([CodePage] DBCodePage of " << profile.ProfileFile
            << "); the code page of an installation is chosen when its databases are first made. Nothing was "
               "made: give --code-page "
            << profile.DBCodePage << ", or make a new installation for texts in code page " << CodePageName(codePage)
            << "\n";
        return kInitRefused;
    }
    // The last push_back has to come before the reference known is taken, as growing the vector
    // may move its elements.
    if (!oneDatabase) targets.push_back(Open("company", request.Database, profile.Alias, "dbnInitCompany"));
    // The engine of a database that is there already; when neither is, nothing can refuse
    // and the main database is made first.
    Target& known = targets.back().Connection.Database ? targets.back() : targets.front();
    // The schema files differ by engine, so one connection is needed before they can be loaded. If
    // the company database exists and the main one does not, the company's connection is asked and
    // the main database stays unmade until the refusals are over.
    const schema::Engine engine = schema::EngineOf(known.Made());
    const schema::Schema mainSchema = schema::LoadSchema(schema::Database::Main, engine);
    const schema::Schema companySchema = schema::LoadSchema(schema::Database::Company, engine);
    targets.front().Schema = oneDatabase ? Joined(mainSchema, companySchema) : mainSchema;
    targets.front().Company = oneDatabase;
    if (!oneDatabase) {
        targets.back().Schema = companySchema;
        targets.back().Company = true;
    }

    // Every refusal before anything is made.
    bool refused = false;
    // All targets are looked at before returning, so the user sees every database that stands in
    // the way in one go. A new company database beside a filled main one is refused here too,
    // unless --add-missing is given.
    if (!request.AddMissing) {
        for (const Target& t : targets) {
            if (t.Catalog.Tables.empty()) continue;
            std::vector<std::string> names;
            for (const schema::CatalogTable& table : t.Catalog.Tables) names.push_back(table.Name);
            err << "batchsvr init: the " << t.Label << " (" << t.Place << ") already holds the table"
                << (names.size() == 1 ? " " : "s ") << schema::NameList(names) << "\n";
            refused = true;
        }
        if (refused) {
            err << "Nothing was made. --add-missing adds only what the schema files have and the databases lack "
                   "(for a second company of an installation: batchsvr init -d NAME --add-missing); nothing is "
                   "ever dropped.\n";
            return kInitRefused;
        }
    }
    for (Target& t : targets) {
        schema::BuildOptions options;
        options.AddMissing = request.AddMissing;
        // Goes by the role of the target, not its position, so the combined database gets the
        // table as well.
        options.RunLockTable = t.Company;
        options.Label = "the " + t.Label;
        const schema::BuildResult made = schema::BuildDatabase(t.Made(), t.Schema, options);
        std::string line = "The " + t.Label + " (" + t.Place + "): " + Made(made);
        // Must follow BuildDatabase, which makes the table and, through Made, ensures the
        // connection used here. The messages are written in the chosen code page, which the
        // profile may not name yet.
        if (t.Schema.FindTable("MSGCHT")) {
            const int written = schema::WriteFrameworkMessages(*t.Connection.Database, codePage);
            if (written > 0) line += "; " + text::Counted(static_cast<long long>(written), "message", "messages") + " of the framework written";
        }
        out << line << "\n";
        // Only reported: tables outside the schema files are no reason to refuse.
        if (!made.Foreign.empty())
            out << "  It also holds " << schema::NameList(made.Foreign) << ", which no schema file names: left alone.\n";
    }
    // Reached only when every target was built; an exception in the loop above leaves the profile
    // as it was.
    if (recordCodePage) RecordDBCodePage(profile.ProfileFile, codePage);
    out << "Database code page " << CodePageName(codePage) << (recordCodePage ? ", now recorded" : "")
        << " in [CodePage] DBCodePage of " << profile.ProfileFile << "\n";
    out << "Next: batchsvr load -d " << request.Database << " FOLDER (one CSV file per table, named after it), then "
        << "batchsvr check COMPANY -d " << request.Database << "\n";
    return kInitDone;
}

void AddInitCommand(CLI::App& app, int& exitStatus) {
    // CLI11 writes parsed values through references, after this function has returned. The shared
    // pointers, captured by the callback, keep those places alive until then.
    auto request = std::make_shared<InitRequest>();
    // The 0 is only a starting value and never reaches RunInit, as the callback copies the number
    // just when the option was given.
    auto codePage = std::make_shared<int>(0);
    CLI::App* cmd = app.add_subcommand(
        "init", "Make the main database and a company database of the installation from the schema files");
    cmd->add_option("-d,--database", request->Database, "The company database to make (the -d of a run)")
        ->type_name("DATABASE")
        ->required();
    cmd->add_option("--code-page", *codePage,
                    "The code page the databases hold their texts in: 936 (GB), 950 (Big5) or 65001 (UTF-8); "
                    "recorded as [CodePage] DBCodePage of the server profile (default: the profile's)")
        ->type_name("936|950|65001")
        ->check(CLI::IsMember({936, 950, 65001}));
    cmd->add_flag("--add-missing", request->AddMissing,
                  "Add to databases that hold tables already what the schema files have and they lack "
                  "(tables, columns, indexes), instead of refusing them");
    // ManPage prints this footer too. The statuses are plain text here and have to be kept in step
    // with kInitDone and kInitRefused.
    cmd->footer(HelpFooterText(
        {"The databases are reached through the alias, login and password of the server profile's main\n"
         "database, as a run reaches them: on the embedded database the files <PATH><name>.db of the alias's\n"
         "data folder, on PostgreSQL the schemas of the data source's database (the login needs the right to\n"
         "create them). The tables come from the schema files of share/orvane/schema/. A database that holds\n"
         "tables already is refused, naming them, unless --add-missing is given; nothing is ever dropped.",
         {"batchsvr init -d DEMO --code-page 936"},
         {{"0", "the databases were made (or nothing was missing)"},
          {"2", "bad arguments"},
          {"3", "refused (a database holds tables, another code page), or the profile or a database failed"}}}));
    // Runs while the command line is parsed. It holds exitStatus by reference, so the caller's
    // variable must live until parsing ends.
    cmd->callback([request, codePage, cmd, &exitStatus] {
        InitRequest r = *request;
        // Left unset without the option, which makes RunInit fall back to the profile's code page.
        if (cmd->count("--code-page") > 0) r.CodePage = *codePage;
        try {
            exitStatus = RunInit(r, std::cout, std::cerr);
        } catch (const std::exception& e) {
            std::cerr << "batchsvr init: " << e.what() << "\n";
            exitStatus = kInitRefused;
        }
    });
}
