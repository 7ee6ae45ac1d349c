// The replenishment run on demo companies of growing size, against the set-based lower
// bound. For each size a child process makes the installation and the company, and a
// second child runs DHQB01 as a host does (module, controller, Execute: from the host's
// call to the DHQLA row) and then, on the same data, the single INSERT ... SELECT that
// computes the suggestions without the counter service's steps. Separate processes keep
// each size's peak memory its own.
//
//   bench_dhqb01 [--sizes 1000,10000,100000] [--repeat 1] [--dir /tmp/orvane-bench]
//                [--odbc DSN | --postgres]
// With --repeat R each size is run R times on the same company and the fastest run (and
// the fastest set-based statement) is reported, which keeps a busy machine's noise out.
// --odbc puts the company into the schemas of a PostgreSQL data source's database;
// --postgres starts a throw-away server for it (in the folder, stopped at the end). On
// PostgreSQL the statements the server ran per item are counted with pg_stat_statements,
// when the server has it; with --postgres also the round trips (the client's messages, from
// the server's statement log, in one more run that is not timed).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>


#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "demo/LocalPostgres.h"
#include "moduleapi/ModuleLoader.h"
#include "platform/os/DynLib.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"

namespace {

struct Figures {
    int items = 0;         // item rows the run worked on
    long statements = -1;  // statements the server ran during the run (PostgreSQL)
    long roundTrips = -1;  // messages the client sent during the run (PostgreSQL)
    int rows = 0;          // suggestion rows it wrote
    double runSeconds = 0;
    long peakKiB = 0;      // peak resident size of the run's process
    long baseKiB = 0;      // resident size before the run
    int setRows = 0;
    double setSeconds = 0;
    char message[200] = {};
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long CurrentKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs work in a child process and hands back what it wrote into the shared figures.
bool InChild(Figures& figures, const std::function<void(Figures&)>& work) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f;
        try {
            work(f);
        } catch (const std::exception& e) {
            std::snprintf(f.message, sizeof f.message, "%s", e.what());
        }
        ssize_t n = write(fds[1], &f, sizeof f);
        _exit(n == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    Figures f;
    ssize_t n = read(fds[0], &f, sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != static_cast<ssize_t>(sizeof f)) return false;
    figures = f;
    return true;
}

int Count(TDatabase& db, const std::string& sql) {
    TQuery q;
    q.DatabaseName = db.DatabaseName();
    q.SQL().SetText(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

// The statements pg_stat_statements counted for this database since its last reset; -1
// when the server does not keep them.
long ServerStatements(TDatabase& db) {
    try {
        TQuery q;
        q.DatabaseName = db.DatabaseName();
        q.SQL().SetText("select coalesce(sum(calls), 0) from public.pg_stat_statements where dbid = "
                        "(select oid from pg_database where datname = current_database())");
        q.Open();
        return static_cast<long>(q.Fields(0).AsFloat());
    } catch (const Exception&) {
        return -1;
    }
}
bool ResetServerStatements(TDatabase& db) {
    try {
        demo::Exec(db, "select public.pg_stat_statements_reset()");
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// The messages of clients that the server's statement log holds from offset on.
long LoggedMessages(const std::string& logFile, size_t offset) {
    const std::string log = os::FileExists(logFile) ? os::LoadText(logFile) : std::string();
    long n = 0;
    for (size_t p = offset; (p = log.find("LOG:  ", p)) != std::string::npos; p += 6)
        if (log.compare(p + 6, 10, "statement:") == 0 || log.compare(p + 6, 7, "execute") == 0) ++n;
    return n;
}
size_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<size_t>(size);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 10000, 100000};
    std::string root = os::TempFolder() + "orvane-bench/";
    int repeat = 1;
    std::string dsn;
    bool postgres = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::string list = argv[++i];
            for (size_t p = 0; p < list.size();) {
                size_t c = list.find(',', p);
                sizes.push_back(std::atoi(list.substr(p, c - p).c_str()));
                p = c == std::string::npos ? list.size() : c + 1;
            }
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && i + 1 < argc) {
            root = os::IncludeTrailingSlash(argv[++i]);
        } else if (a == "--odbc" && i + 1 < argc && !postgres) {
            dsn = argv[++i];
        } else if (a == "--postgres" && dsn.empty()) {
            postgres = true;
        } else {
            const bool help = a == "--help" || a == "-h";
            std::fputs("usage: bench_dhqb01 [--sizes N,N,...] [--repeat R] [--dir DIR] [--odbc DSN | --postgres]\n"
                       "Items per second and peak memory of the replenishment run, beside its set-based bound.\n"
                       "  --sizes   numbers of items, each in a process of its own (default 1000,10000,100000)\n"
                       "  --repeat  runs per size; the fastest counts (default 1)\n"
                       "  --dir     folder of the installations (default orvane-bench in the temporary folder)\n"
                       "  --odbc    run on the PostgreSQL database of that ODBC data source instead of SQLite\n"
                       "  --postgres  start a throw-away PostgreSQL server for the run and use it\n",
                       help ? stdout : stderr);
            return help ? 0 : 2;
        }
    }
    const std::string libDir =
        std::filesystem::path(os::HostFolder() + "../lib").lexically_normal().string() + "/";
    const std::string module = libDir + "DHQB01S.so";
    for (const auto& needed : {module, libDir + "libcounters.so"}) {
        if (!os::FileExists(needed)) {
            std::fprintf(stderr, "bench_dhqb01: %s is missing; build the whole project first\n", needed.c_str());
            return 3;
        }
    }

    std::optional<demo::LocalPostgres> server;
    if (postgres) {
        try {
            std::filesystem::create_directories(root);
            demo::LocalPostgresOptions po;
            po.Dir = root + "postgres";
            if (auto old = demo::LocalPostgres::Find(po.Dir)) old->Stop(true);
            std::error_code ec;
            std::filesystem::remove_all(po.Dir, ec);
            po.Durable = true;
            po.StatementStatistics = true;
            server = demo::LocalPostgres::Start(po);
            server->CreateDatabase("bench");
            server->Psql("bench", "create extension pg_stat_statements schema public");
            const std::string odbc = root + "odbc/";
            os::ForceDirectories(odbc);
            os::SaveText(odbc + "odbcinst.ini", demo::LocalPostgres::OdbcDriverSection());
            os::SaveText(odbc + "odbc.ini", server->OdbcDataSource("OrvaneBench", "bench"));
            ::setenv("ODBCSYSINI", odbc.c_str(), 1);
            ::setenv("ODBCINI", (odbc + "odbc.ini").c_str(), 1);
            dsn = "OrvaneBench";
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_dhqb01: %s\n", e.what());
            return 1;
        }
    }
    const bool onServer = !dsn.empty();
    std::printf("DHQB01 replenishment run on %s (run log on, one transaction per item)\n",
                onServer ? ("PostgreSQL, data source " + dsn + (postgres ? " (a local server of its own)" : "")).c_str()
                         : "the embedded database");
    std::printf("%9s %9s %9s %12s %10s %10s %12s %8s%s\n", "items", "rows", "run s", "items/s", "peak MiB",
                "set s", "set items/s", "ratio", onServer ? "  stmts/item  trips/item" : "");
    std::vector<double> rates;
    for (int size : sizes) {
        demo::InstallationOptions io;
        io.Dir = root + std::to_string(size);
        io.ModuleDir = libDir;
        io.CounterLibrary = libDir + "libcounters.so";
        io.OdbcDsn = dsn;
        demo::RunConditions run;

        Figures made;
        if (!InChild(made, [&](Figures& f) {
                demo::Installation inst = demo::CreateInstallation(io);
                auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnBenchMake");
                demo::CompanyOptions co;
                co.Items = size;
                f.items = demo::GenerateCompany(*company, co, run).Items;
            }) || made.message[0]) {
            std::fprintf(stderr, "bench_dhqb01: making the company of %d items failed: %s\n", size, made.message);
            return 1;
        }

        Figures fig;
        bool ok = true;
        // The last pass, with the server's statement log on, is not timed.
        const int passes = repeat + (server ? 1 : 0);
        for (int attempt = 0; ok && attempt < passes; ++attempt) {
            const bool logged = server && attempt == repeat;
            if (logged) server->Psql("bench", "alter database bench set log_statement = 'all'");
            const size_t logFrom = logged ? FileSize(server->LogFile) : 0;
            Figures one;
            ok = InChild(one, [&](Figures& f) {
                demo::Installation inst;
                inst.Options = io;
                std::string dir = os::IncludeTrailingSlash(std::filesystem::absolute(io.Dir).lexically_normal().string());
                inst.RegistryFile = dir + "registry.ini";
                ::setenv("ORVANE_REGISTRY", inst.RegistryFile.c_str(), 1);

                bool counting = false;
                if (onServer) {
                    auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnBenchCount");
                    counting = ResetServerStatements(*company);
                }
                TLoadedModule loaded = LoadBatchModule(module);
                if (!loaded) throw Exception(loaded.Error);
                Variant params = demo::RunParameters("BENCH", io.CompanyID, io.UserID, io.CompanyDB, "_DHQB01", run);
                f.baseKiB = CurrentKiB();
                auto started = std::chrono::steady_clock::now();
                {
                    std::unique_ptr<TDLLBaseSvrController> controller = std::move(loaded.Controller);
                    controller->Execute(params);
                    f.runSeconds = Seconds(started);
                    std::snprintf(f.message, sizeof f.message, "%s", text::FromUtf16(controller->GetResultMessage()).c_str());
                    controller->ReleaseBatch();
                }
                f.peakKiB = PeakKiB();
                loaded.Library.Close();

                auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnBenchSet");
                if (counting) f.statements = ServerStatements(*company);
                f.rows = Count(*company, "select count(*) from DHQTA");
                f.items = Count(*company, "select count(*) from INVMB join DHQMI on MB109='Y'");
                demo::Exec(*company, "delete from DHQTA");
                started = std::chrono::steady_clock::now();
                demo::Exec(*company, demo::SetBasedSuggestionSQL(run, io.Settings[0].second, "W01", onServer));
                f.setSeconds = Seconds(started);
                f.setRows = Count(*company, "select count(*) from DHQTA");
            });
            if (!ok) break;
            if (logged) {
                server->Psql("bench", "alter database bench reset log_statement");
                fig.roundTrips = LoggedMessages(server->LogFile, logFrom);
                continue;
            }
            if (attempt == 0) {
                fig = one;
            } else {
                fig.runSeconds = std::min(fig.runSeconds, one.runSeconds);
                fig.setSeconds = std::min(fig.setSeconds, one.setSeconds);
                fig.peakKiB = std::max(fig.peakKiB, one.peakKiB);
            }
        }
        if (!ok || fig.runSeconds <= 0 || fig.setSeconds <= 0) {
            std::fprintf(stderr, "bench_dhqb01: the run on %d items did not finish: %s\n", size,
                         ok ? fig.message : "no report");
            return 1;
        }
        double rate = fig.items / fig.runSeconds;
        rates.push_back(rate);
        std::printf("%9d %9d %9.2f %12.0f %10.1f %10.3f %12.0f %8.1f", fig.items, fig.rows, fig.runSeconds, rate,
                    fig.peakKiB / 1024.0, fig.setSeconds, fig.setRows / fig.setSeconds, fig.runSeconds / fig.setSeconds);
        if (onServer) {
            auto perItem = [&](long n) {
                char buf[32];
                if (n < 0) return std::string("n/a");
                std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(n) / fig.items);
                return std::string(buf);
            };
            std::printf("  %10s  %10s", perItem(fig.statements).c_str(), perItem(fig.roundTrips).c_str());
        }
        std::printf("\n");
        std::printf("%9s result: %s\n", "", fig.message);
        std::fflush(stdout);
    }
    for (size_t i = 1; i < rates.size(); ++i) {
        if (sizes[i - 1] >= 10000 || sizes[i] >= 100000)
            std::printf("items/s from %d to %d items: %+.1f%%\n", sizes[i - 1], sizes[i],
                        (rates[i] / rates[i - 1] - 1) * 100);
    }
    if (server) {
        try {
            server->Stop(true);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_dhqb01: %s\n", e.what());
        }
    }
    std::filesystem::remove_all(root);
    return 0;
}
