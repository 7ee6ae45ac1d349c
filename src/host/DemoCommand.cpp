// batchsvr demo: makes a complete installation with a generated company, runs the
// replenishment batch DHQB01 on it through "batchsvr run" as a user would, and shows
// what the run wrote. The company lives in the embedded database, in a PostgreSQL
// database of an ODBC data source (--odbc), or in a throw-away PostgreSQL server that the
// demo starts in its folder and leaves running (--postgres).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "demo/LocalPostgres.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ReportCommand.h"
#include "platform/core/Exception.h"
#include "platform/db/PostgresDialect.h"
#include "platform/os/DynLib.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"
#include "platform/text/FloatText.h"
#include "report/ReportFile.h"

// Checks the build and the target folder, starts a server if asked, creates the installation with
// its company, spawns the host as a child for the batch run, then reads the results back and
// prints them. The refusals come first, so that a refused folder is left as it was. The child gets
// its orders from its arguments and from the environment in environ, so variables set with setenv
// must be in place before it starts. The exit status is normally the child's own; an exception
// from any of the steps ends in the callback of AddDemoCommand, which turns it into status 2.
extern char** environ;

namespace {

// Filled by the command line parser and read by RunDemo. An empty dir means the folder of
// DefaultDir, an empty odbc means no data source of the user's, and the parser refuses odbc
// together with postgres.
struct DemoOptions {
    std::string dir;
    int items = 2000;
    std::string odbc;
    std::string role;  // --odbc: the role it logs in as
    bool postgres = false;
    bool force = false;  // replace an earlier demo installation
};

// The data source name has to be the same in the odbc.ini that StartServer writes and in the
// installation's options, which is why both take it from here.
constexpr const char* kDemoDsn = "OrvaneDemo";
constexpr const char* kDemoDatabase = "orvane";
// Returned before anything has been changed: for a missing module or counter library, a folder
// with foreign contents, or an earlier demo without --force.
constexpr int kExitRefused = 3;

// Queue and log name together make the file name of the run's log, here DEMO01_DHQB01.htm. They go
// to the child as -q and -l and are used again afterwards to find that log and to name the report.
constexpr const char* kQueue = "DEMO01";
constexpr const char* kLogName = "_DHQB01";

// Falls back to the temporary folder when there is no data folder, when it cannot be created, or
// when this user may not write to it. The names are joined without a separator, so both folders
// have to end in a slash.
std::string DefaultDir() {
    std::string data = os::DataFolder();
    if (!data.empty() && os::ForceDirectories(data) && access(data.c_str(), W_OK) == 0)
        return data + "orvane-demo/";
    return os::TempFolder() + "orvane-demo/";
}

// Quotes an argument for a POSIX shell, for the command lines shown to the user; RunSelf passes
// its arguments straight to the program and needs no quoting. An empty argument becomes '' because
// it would otherwise vanish from the line.
std::string Quote(const std::string& arg) {
    if (arg.find_first_of(" '\"$\\*?;&|<>()") == std::string::npos && !arg.empty()) return arg;
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text opened again: it's becomes 'it'\''s'.
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the host's own executable with args, stdout and stderr shared with ours, so that
// the progress bar and the run's report reach the terminal as they would by hand.
int RunSelf(const std::string& exe, const std::vector<std::string>& args) {
    // posix_spawn wants an array of char pointers ending in a null pointer, with the program
    // itself as the first entry. The pointers refer to the strings in exe and args, which live
    // until the function returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so rc is what the exception
    // carries. Passing environ hands on the ODBC variables that StartServer may have set.
    int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw EOSError("Cannot start " + exe, rc);
    int status = 0;
    // A signal handled by this process can interrupt the wait with EINTR while the child is still
    // running; the wait is then simply repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw EOSError("Cannot wait for " + exe, errno);
    }
    // A child ended by a signal has no exit status of its own, so it gets 128 plus the signal
    // number, as a shell reports it: signal 9 gives 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string Cell(const TQuery& q, const char* field) { return q.FieldByName(field).AsString(); }

// A throw-away PostgreSQL server in the demo's folder (the one of an earlier demo goes
// first), a database on it, and a data source of our own for it, which this process and
// the runs it starts use.
demo::LocalPostgres StartServer(const std::string& dir) {
    // dir must end in a slash, which RunDemo sees to. The old server is stopped before its folder
    // is removed, since it would otherwise go on running on files that are gone.
    const std::string serverDir = dir + demo::kPostgresFolder;
    if (auto old = demo::LocalPostgres::Find(serverDir)) old->Stop(true);
    std::error_code ec;
    std::filesystem::remove_all(serverDir, ec);
    demo::LocalPostgresOptions po;
    po.Dir = serverDir;
    po.Durable = true;
    std::cout << "Starting a PostgreSQL server in " << serverDir << "\n" << std::flush;
    // The order matters from here: the database is created on the running server, and the data
    // source text is asked of the server object, so both have to wait for Start.
    demo::LocalPostgres server = demo::LocalPostgres::Start(po);
    server.CreateDatabase(kDemoDatabase);
    // The data source is described in files of the demo's own folder, and the two variables set
    // below point the ODBC driver manager there. They have to be set before the first connection
    // through this data source; they replace the values this process was started with.
    const std::string odbc = dir + "odbc/";
    if (!os::ForceDirectories(odbc)) throw EInOutError("Cannot create the folder " + odbc, 0);
    os::SaveText(odbc + "odbcinst.ini", demo::LocalPostgres::OdbcDriverSection());
    os::SaveText(odbc + "odbc.ini", server.OdbcDataSource(kDemoDsn, kDemoDatabase));
    ::setenv("ODBCSYSINI", odbc.c_str(), 1);
    ::setenv("ODBCINI", (odbc + "odbc.ini").c_str(), 1);
    return server;
}

// Returns the refusal status before any change, otherwise the exit status of the child run, raised
// from 0 to 1 when the report fails. Other failures leave as exceptions for the caller to report.
int RunDemo(const DemoOptions& o) {
    namespace fs = std::filesystem;
    const std::string hostFolder = os::HostFolder();
    const std::string exe = hostFolder + "batchsvr";
    const std::string libDir = os::ProgramLibraryFolder(hostFolder);
    const std::string module = libDir + "DHQB01S.so";
    const std::string counter = libDir + "libcounters.so";
    // Both libraries are looked for before the folder is touched, so that an incomplete build does
    // not cost the user an earlier demo.
    for (const auto& needed : {module, counter}) {
        if (!os::FileExists(needed)) {
            std::cerr << "batchsvr demo: " << needed
                      << " is missing; build the whole project first (./build.sh build), or install it again\n";
            return kExitRefused;
        }
    }

    demo::InstallationOptions io;
    // The trailing slash is needed because StartServer appends its subfolder names to this path by
    // plain concatenation.
    io.Dir = os::IncludeTrailingSlash(o.dir.empty() ? DefaultDir() : o.dir);
    io.ModuleDir = libDir;
    io.CounterLibrary = counter;
    io.OdbcDsn = o.odbc;
    // Role and password are taken over for a data source of the user's only; otherwise the
    // defaults of InstallationOptions stay, even if the password variable is set.
    if (!o.odbc.empty()) {
        if (!o.role.empty()) io.MainUser = o.role;
        // A password of the user's own stays off the command line, where others could read it.
        if (const std::string password = os::GetEnv("ORVANE_DEMO_PASSWORD"); !password.empty()) io.MainPassword = password;
    }
    demo::RunConditions run;

    // The demo writes its databases anew; it never takes a folder that holds anything else.
    const std::string shownDir = fs::absolute(io.Dir).lexically_normal().string();
    // The folder has to be inspected before StartServer removes the server subfolder and
    // CreateInstallation writes its files; later the check could no longer protect what was there.
    const demo::FolderContents found = demo::InspectInstallationFolder(io);
    // The force option is not consulted here: foreign contents are refused with or without it. It
    // counts only in the next check, for a folder recognised as an earlier demo.
    if (found.kind == demo::FolderContents::Other) {
        std::cerr << "batchsvr demo: " << shownDir << " holds " << found.what
                  << ", which is no part of a demo installation; nothing was changed. Choose an empty or new folder "
                     "with --dir\n";
        return kExitRefused;
    }
    if (found.kind == demo::FolderContents::EarlierDemo && !o.force) {
        std::cerr << "batchsvr demo: " << shownDir
                  << " holds an earlier demo installation; nothing was changed. --force replaces it (its key "
                     "store, profile and both databases)\n";
        return kExitRefused;
    }

    std::cout << "Demo installation: " << shownDir << "\n";
    if (!o.odbc.empty())
        std::cout << "  It logs in to the data source " << o.odbc << " as the role " << io.MainUser << " (--role) with the "
                  << (os::GetEnv("ORVANE_DEMO_PASSWORD").empty() ? "demo's password " + io.MainPassword
                                                                  : std::string("password of $ORVANE_DEMO_PASSWORD"))
                  << ",\n  which its server profile keeps as MainUserName and XXXXXX; the role needs the right to make "
                     "schemas\n  in the data source's database, for example:\n"
                  << "    CREATE ROLE " << io.MainUser << " LOGIN PASSWORD '...'; GRANT CREATE ON DATABASE <database> TO "
                  << io.MainUser << ";\n";
    std::optional<demo::LocalPostgres> server;
    std::string odbcEnv;  // what a command by hand needs in front
    // The server and its data source must exist before CreateInstallation, which gets the name
    // through io.OdbcDsn.
    if (o.postgres) {
        server = StartServer(io.Dir);
        io.OdbcDsn = kDemoDsn;
        // The values are read back from the environment StartServer has just set. The text ends in
        // a space, so that it can stand directly before a command, and stays empty in the other
        // modes.
        odbcEnv = "ODBCSYSINI=" + Quote(os::GetEnv("ODBCSYSINI")) + " ODBCINI=" + Quote(os::GetEnv("ODBCINI")) + " ";
    }
    // The clock starts after the server is up, so the time printed covers the installation and the
    // company alone. A steady clock is not disturbed when the system time is changed.
    auto started = std::chrono::steady_clock::now();
    demo::Installation inst = demo::CreateInstallation(io);
    // The counts are declared outside the block because they are printed after it. The block lets
    // go of the company database before the child process opens it; the database is opened anew
    // for the results.
    demo::CompanyCounts counts;
    {
        auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnDemoCompany");
        demo::CompanyOptions co;
        co.Items = o.items;
        // The generator gets the same run object whose dates and site become the conditions of the
        // run below, so that the data and the conditions belong together.
        counts = demo::GenerateCompany(*company, co, run);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << fmt::format(
        "  key store {}\n  server profile {} (alias {}, password stored scrambled)\n"
        "  company database {} ({}): {} items ({} to replenish), {} sales lines, {} return lines,\n"
        "    {} store transfer lines, {} stock balances, {} stock movements, {} open purchase lines,\n"
        "    {} requisitions, {} bill-of-material headers, {} unit conversions, {} purchase prices\n"
        "  made in {:.1f} s\n\n",
        inst.RegistryFile, inst.ProfileFile, io.Alias, io.CompanyDB, inst.CompanyPlace(), counts.Items,
        counts.ReplenishedItems, counts.SalesLines, counts.ReturnLines, counts.TransferLines, counts.StockBalances,
        counts.StockMovements, counts.PurchaseLines, counts.Requisitions, counts.BomHeaders, counts.Conversions,
        counts.Prices, seconds);

    // The settings are taken by position: the first three entries of io.Settings have to be
    // SYS003, SYS011 and SYS024 in that order, or the labels would name the wrong values.
    std::cout << fmt::format(
        "Conditions of the run:\n  1 base date      {}\n  2 sales period   {} .. {}\n  3 items          (all)\n"
        "  4 site           {}\n  5 need date      {}\n  formula (DHQMI)  {}   settings SYS003={} SYS011={} SYS024={}\n\n",
        run.BaseDate, run.SalesFrom, run.SalesTo, run.SiteCode, run.NeedDate, run.Formula,
        io.Settings[0].second, io.Settings[1].second, io.Settings[2].second);

    // Five conditions are announced but four are given: condition 3, the items, is left out, which
    // the text above shows as (all). The period is joined with two dots, as in
    // 2=20240901..20241130.
    std::vector<std::string> args = {"run",      "DHQB01", "-q", kQueue, "-c", io.CompanyID, "-u", io.UserID, "-d",
                                     io.CompanyDB, "-l", kLogName, "--condition-count", "5",
                                     "-k", "1=" + run.BaseDate, "-k", "2=" + run.SalesFrom + ".." + run.SalesTo,
                                     "-k", "4=" + run.SiteCode, "-k", "5=" + run.NeedDate};
    std::string shown = odbcEnv + "ORVANE_REGISTRY=" + Quote(inst.RegistryFile) + " " + Quote(exe);
    for (const auto& a : args) shown += " " + Quote(a);
    // The flush puts this text on the terminal before the child writes to the same output;
    // buffered text would otherwise appear after the run's own.
    std::cout << "Running: " << shown << "\n" << std::flush;
    started = std::chrono::steady_clock::now();
    // A status other than 0 does not stop the demo: the report and the table contents are still
    // shown, and rc is returned at the end.
    int rc = RunSelf(exe, args);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << fmt::format("batchsvr run ended with exit status {} after {:.1f} s\n\n", rc, seconds);

    // The run named its log ("Run log: ..."), when it wrote one.
    const std::string runLog = inst.LogPath + kQueue + kLogName + ".htm";
    auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnDemoResult");
    // The page a purchaser would open: the demo's texts are in the process code page.
    const std::string reportFile = inst.LogPath + report::ReportFileName(std::string(kQueue) + kLogName);
    // A report that cannot be written does not end the demo. It turns a status of 0 into 1, while
    // a status the run itself set, such as 4, is kept because it says more.
    try {
        report::ReportRequest request;
        request.Database = io.CompanyDB;
        request.Queue = kQueue;
        request.Options.PageLanguage = report::LocaleLanguage();
        request.Outcome = OutcomeFromRunLog(runLog);
        report::WriteSuggestionReport(*company, company->TextCodePage(text::ProcessCodePage()), request, reportFile);
        std::cout << "Report: " << reportFile << "\n";
    } catch (const std::exception& e) {
        std::cerr << "batchsvr demo: the report cannot be written to " << reportFile << ": " << e.what() << "\n";
        if (rc == 0) rc = 1;
    }
    // The query reaches the database through its name, so company has to stay open while q is in
    // use; it is declared earlier and therefore destroyed later.
    TQuery q;
    q.DatabaseName = company->DatabaseName();
    q.SQL().SetText("select count(*) N from DHQTA");
    q.Open();
    std::cout << "Suggestion rows in DHQTA: " << q.FieldByName("N").AsString() << "\n";
    q.Close();
    q.SQL().SetText("select count(*) N from DHQLA");
    q.Open();
    std::cout << "Run rows in DHQLA: " << q.FieldByName("N").AsString() << "\n\n";
    q.Close();

    // Sorting by TA003 makes the excerpt below repeatable, since a database promises no order
    // without it.
    q.SQL().SetText(
        "select TA003, TA005, TA008, TA009, TA010, TA011, TA018, TA015, TA016, TA017, TA023 from DHQTA order by TA003");
    q.Open();
    // The widths for suggestion and price cover two columns of the rows below, the number and its
    // unit: 10 + 1 + 3 = 14 and 8 + 1 + 3 = 12. Change them together.
    std::cout << fmt::format("{:<10} {:>10} {:>10} {:>10} {:>10} {:>14} {:<10} {:<8} {:>12}\n", "item", "A", "F",
                             "G", "H", "suggested", "order date", "supplier", "price");
    // Rounds to two decimals as text, then converts back and forth once more, so that the general
    // number format prints the rounded value instead of a fixed number of decimals.
    auto num = [&](const char* f) { return text::FloatToStr(text::StrToFloat(text::FormatFixed(q.FieldByName(f).AsFloat(), 2))); };
    int shownRows = 0;
    // Stops after 15 rows or at the end of the result, whichever comes first; with no suggestions
    // the heading stands alone.
    for (q.First(); !q.Eof() && shownRows < 15; q.Next(), ++shownRows) {
        std::cout << fmt::format("{:<10} {:>10} {:>10} {:>10} {:>10} {:>10} {:<3} {:<10} {:<8} {:>8} {:<3}\n",
                                 Cell(q, "TA003"), num("TA005"), num("TA008"), num("TA009"), num("TA010"),
                                 num("TA011"), Cell(q, "TA018"), Cell(q, "TA015"), Cell(q, "TA016"), num("TA017"),
                                 Cell(q, "TA023"));
    }
    std::cout << "\nA: daily sales (period sales / 91 days), F: stock, G: open purchases, H: open requisitions,\n"
                 "all in the base unit; the suggestion is in the order unit, the price per price unit.\n";
    // The example uses another queue, so that its log gets a name different from that of the run
    // just made, and adds condition 3, which that run left open.
    std::cout << "Run it again by hand with other conditions, for example only the drinks, needed on 1 December:\n  "
              << odbcEnv << "ORVANE_REGISTRY=" << Quote(inst.RegistryFile) << " " << Quote(exe)
              << " run DHQB01 -q DEMO02 -c " << Quote(io.CompanyID) << " -u " << Quote(io.UserID) << " -d "
              << Quote(io.CompanyDB) << " -l " << kLogName
              << " --condition-count 5 -k 1=20241130 -k 2=20240901..20241130 -k 3=DR000000..DR999999 -k 4=S01"
                 " -k 5=20241201\n";
    // The optional holds a server only with --postgres, so the other modes skip these
    // instructions.
    if (server) {
        std::cout << fmt::format(
            "\nThe demo's PostgreSQL server keeps running: {} (socket folder {}, TCP 127.0.0.1:{}),\n"
            "database {}, with the schemas {} (main database) and {} (company database).\n"
            "  Look at it:  {}\n  Stop it:     {}\n"
            "  Start it again (after a restart of the machine, say):\n               {}\n",
            server->RealDir, server->SocketDir, server->Port, kDemoDatabase, db::PostgresSchemaName(io.MainDB),
            db::PostgresSchemaName(io.CompanyDB), server->PsqlCommand(kDemoDatabase), server->StopCommand(),
            server->StartCommand());
    }
    return rc;
}

}  // namespace

// The parser keeps references to the option fields and runs the callback after this function has
// returned, so the options live in a shared pointer that the callback holds too. exitStatus is
// captured by reference and has to outlive the parsing.
void AddDemoCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand("demo", "Make a demo installation and run the replenishment batch DHQB01 on it");
    demo->add_option("--dir", options->dir,
                     "folder of the installation (default: orvane-demo in the user's data folder)")
        ->type_name("DIR");
    // The range is checked while parsing, so RunDemo can rely on at least one item.
    demo->add_option("--items", options->items, "number of items of the demo company, 1 to 1000000 (default 2000)")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    // The pointer is kept because --role depends on this option and --postgres excludes it; the
    // parser then reports a wrong combination before RunDemo starts.
    auto* odbc = demo->add_option("--odbc", options->odbc,
                                  "an ODBC data source of an existing PostgreSQL database: the company goes into its "
                                  "schemas ORVANE and DEMO (not with --postgres)")
                     ->type_name("DSN");
    demo->add_option("--role", options->role,
                     "with --odbc: the role it logs in as (default orvane); the password is $ORVANE_DEMO_PASSWORD, "
                     "else the demo's own, demo-password")
        ->type_name("ROLE")
        ->needs(odbc);
    demo->add_flag("--postgres", options->postgres,
                   "start a throw-away PostgreSQL server in the demo's folder and put the company there (not with "
                   "--odbc)")
        ->excludes(odbc);
    demo->add_flag("--force", options->force,
                   "replace an earlier demo installation in the folder (a folder holding anything else is always "
                   "refused)");
    demo->footer(HelpFooterText(
        {"It makes a key store, a server profile, a main and a company database with a generated company in\n"
         "the folder, runs DHQB01 on it through batchsvr run as a user would (base date 20241130, sales period\n"
         "20240901..20241130, site S01, need date 20241216), writes the run's report beside its log and\n"
         "shows the first suggestions and a command line to run it again by hand. A folder that holds\n"
         "anything a demo does not make is refused, --force or not.",
         {"batchsvr demo --dir /tmp/orvane-demo --items 500", "batchsvr demo --postgres --force"},
         {{"0-4",
           "the exit status of its run of DHQB01, as batchsvr run's (1 also when the report cannot be "
           "written)"},
          {"2", "bad arguments, or an error stopped it (the reason is printed)"},
          {"3", "it refused its folder, or the module or the counter library is missing"}}}));
    // Exceptions are turned into a message and status 2 here, so they do not pass through the
    // parser.
    demo->callback([options, &exitStatus] {
        try {
            exitStatus = RunDemo(*options);
        } catch (const std::exception& e) {
            std::cerr << "batchsvr demo: " << e.what() << "\n";
            exitStatus = 2;
        }
    });
}
