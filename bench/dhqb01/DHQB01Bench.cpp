// The replenishment run on demo companies of growing size, against the set-based lower
// bound. For each size a child process makes the installation and the company, and a
// second child runs DHQB01 as the module's controller does (the batch's Run with the
// host's parameters: from the call to the DHQLA row, the counter service loaded as a
// library) and then, on the same data, the single INSERT ... SELECT that computes the
// suggestions without the counter service's steps. Separate processes keep each run's
// peak memory its own.
//
//   bench_dhqb01 [--sizes 1000,10000,100000] [--repeat 1] [--dir /tmp/orvane-bench]
//                [--cache SIZE] [--dump FILE] [--odbc DSN | --postgres]
// Per size: items per second, the ratio to the set-based bound, the peak resident size
// above the process's size before the run in bytes per item, what the proof of the run
// lock adds to each write transaction (one per item), and the time of each phase of the
// run (set-up with the counter service's tables, the item query, the preparation, the
// record loop, the stamp of the rows and the run row, the end with the log file).
// With --repeat R every size runs R times, the sizes taking turns so that a busy
// machine's noise falls on all of them alike, and the fastest run (and the fastest
// set-based statement) counts. --odbc puts the company into the schemas of a PostgreSQL
// data source's database; --postgres starts a throw-away server for it (in the folder,
// stopped at the end). On PostgreSQL the statements the server ran per item are counted
// with pg_stat_statements, when the server has it; with --postgres also the round trips
// (the client's messages, from the server's statement log, in one more run that is not
// timed).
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
#include "dhqb01/DHQB01.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"

namespace {

// The phases of a run, in the order they run.
enum Phase { kSetUp, kMainQuery, kPreparation, kRecordLoop, kStamp, kEnd, kPhases };
constexpr const char* kPhaseNames[kPhases] = {"set-up", "item query", "preparation", "record loop", "stamp", "end"};

struct Figures {
    int items = 0;         // item rows the run worked on
    double phaseSeconds[kPhases] = {};
    long statements = -1;  // statements the server ran during the run (PostgreSQL)
    long roundTrips = -1;  // messages the client sent during the run (PostgreSQL)
    int rows = 0;          // suggestion rows it wrote
    double runSeconds = 0;
    long peakKiB = 0;      // peak resident size of the run's process
    long baseKiB = 0;      // resident size before the run
    int setRows = 0;
    double setSeconds = 0;
    double fenceSeconds = 0;  // what the run lock's proof adds to one write transaction
    char message[200] = {};
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The batch with a clock at the boundaries of its phases; the work is the batch's own.
class TimedDHQB01 : public TdmDHQB01 {
public:
    using TdmDHQB01::TdmDHQB01;
    // The end of each phase, from the start of the run.
    Clock::time_point started;
    Clock::time_point ends[kPhases] = {};

protected:
    void PrepareMainSQL() override {
        ends[kSetUp] = Clock::now();
        TdmDHQB01::PrepareMainSQL();
    }
    // The record loop opens the item query and then calls this.
    void BeforeBatch() override {
        ends[kMainQuery] = Clock::now();
        TdmDHQB01::BeforeBatch();
        ends[kPreparation] = Clock::now();
    }
    void AfterBatch() override {
        ends[kRecordLoop] = Clock::now();
        TdmDHQB01::AfterBatch();
        ends[kStamp] = Clock::now();
    }
};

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
// The suggestion rows, sorted by item, every column with its stored type and all the
// digits of a real, one line per row: two runs that store the same values write the same
// text (the embedded database only).
void DumpSuggestions(TDatabase& db, const std::string& file) {
    TQuery names;
    names.DatabaseName = db.DatabaseName();
    names.SQL().SetText("select * from DHQTA where 1=0");
    names.Open();
    std::string columns;
    for (const std::string& name : names.FieldNames())
        columns += std::string(columns.empty() ? "" : " || '|' || ") + "typeof(" + name +
                   ") || ':' || case typeof(" + name + ") when 'real' then printf('%.17g', " + name +
                   ") else quote(" + name + ") end";
    names.Close();
    TQuery rows;
    rows.DatabaseName = db.DatabaseName();
    rows.SQL().SetText("select " + columns + " from DHQTA order by TA003");
    rows.Open();
    std::string out;
    for (rows.First(); !rows.Eof(); rows.Next()) out += rows.Fields(0).AsString() + "\n";
    os::SaveText(file, out);
}

// What proving the run lock costs a write transaction: the same transactions on the run's
// connection (the main database), each with and without the proof, alternating in rounds
// so that the machine's noise falls on both alike; the fastest round of each counts. Each
// transaction reads one row first, as an item's does (on PostgreSQL the driver begins the
// transaction with its first statement, and an empty one would cost no round trip).
double FenceSeconds(const demo::Installation& inst) {
    auto db = demo::OpenDatabase(inst, inst.Options.MainDB, "dbnBenchFence");
    auto lock = db->OpenRunLock(inst.Options.CompanyDB, "DHQB01");
    db::RunLockOwner me{"BENCH", os::ComputerName(), os::ProcessID(), db::UtcNowMs(), 0, {}};
    db::RunLockOwner holder;
    if (!lock->TryAcquire(me, holder)) throw Exception("the run lock is held by queue " + holder.Queue);
    lock->Prove(*db);  // outside a transaction first, as a run does: the company database is attached
    TQuery read;
    read.DatabaseName = db->DatabaseName();
    read.SQL().SetText("select MSG from MSGCHT where TYPE = 'B' and ID = '100017'");
    constexpr int kTransactions = 500;
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 5; ++round) {
        for (const bool prove : {false, true}) {
            const Clock::time_point started = Clock::now();
            for (int i = 0; i < kTransactions; ++i) {
                db->StartTransaction();
                read.Open();
                read.Close();
                if (prove) lock->Prove(*db);
                db->Commit();
            }
            best[prove] = std::min(best[prove], Seconds(started) / kTransactions);
        }
    }
    return std::max(0.0, best[1] - best[0]);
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
    std::string dumpFile;
    std::string cacheSize;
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
        } else if (a == "--cache" && i + 1 < argc) {
            cacheSize = argv[++i];
        } else if (a == "--dump" && i + 1 < argc) {
            dumpFile = std::filesystem::absolute(argv[++i]).string();
        } else if (a == "--postgres" && dsn.empty()) {
            postgres = true;
        } else {
            const bool help = a == "--help" || a == "-h";
            std::fputs("usage: bench_dhqb01 [--sizes N,N,...] [--repeat R] [--dir DIR] [--cache SIZE] [--dump FILE]\n"
                       "                    [--odbc DSN | --postgres]\n"
                       "Items per second and peak memory of the replenishment run, beside its set-based bound.\n"
                       "  --sizes   numbers of items, each in a process of its own (default 1000,10000,100000)\n"
                       "  --repeat  runs per size, the sizes taking turns; the fastest counts (default 1)\n"
                       "  --dir     folder of the installations (default orvane-bench in the temporary folder)\n"
                       "  --odbc    run on the PostgreSQL database of that ODBC data source instead of SQLite\n"
                       "  --postgres  start a throw-away PostgreSQL server for the run and use it\n"
                       "  --cache   the alias's CACHE SIZE for the runs (default: the driver's, 64M)\n"
                       "  --dump    write the first run's DHQTA rows, sorted by item, to FILE.<items> (embedded\n"
                       "            database only), to compare the results of two builds\n",
                       help ? stdout : stderr);
            return help ? 0 : 2;
        }
    }
    const std::string libDir =
        std::filesystem::path(os::HostFolder() + "../lib").lexically_normal().string() + "/";
    for (const auto& needed : {libDir + "libcounters.so"}) {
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
    std::fflush(stdout);

    struct Size {
        int items = 0;
        demo::InstallationOptions io;
        Figures fig;
        bool measured = false;
    };
    std::vector<Size> runs;
    demo::RunConditions run;
    for (int size : sizes) {
        Size r;
        r.items = size;
        r.io.Dir = root + std::to_string(size);
        r.io.ModuleDir = libDir;
        r.io.CounterLibrary = libDir + "libcounters.so";
        r.io.OdbcDsn = dsn;
        Figures made;
        if (!InChild(made, [&](Figures& f) {
                demo::Installation inst = demo::CreateInstallation(r.io);
                auto company = demo::OpenDatabase(inst, r.io.CompanyDB, "dbnBenchMake");
                demo::CompanyOptions co;
                co.Items = size;
                f.items = demo::GenerateCompany(*company, co, run).Items;
            }) || made.message[0]) {
            std::fprintf(stderr, "bench_dhqb01: making the company of %d items failed: %s\n", size, made.message);
            return 1;
        }
        if (!cacheSize.empty() && !onServer) {
            // The demo's alias with the page cache asked for.
            const std::string registry = r.io.Dir + "/registry.ini";
            std::string ini = os::LoadText(registry);
            const std::string sync = "SYNCHRONOUS=NORMAL\n";
            if (const size_t at = ini.find(sync); at != std::string::npos)
                ini.insert(at + sync.size(), "CACHE SIZE=" + cacheSize + "\n");
            os::SaveText(registry, ini);
        }
        runs.push_back(std::move(r));
    }

    // One run of a size; logged: with the server's statement log on, not timed.
    auto runOnce = [&](Size& r, bool logged, Figures& one) {
        const demo::InstallationOptions& io = r.io;
        return InChild(one, [&](Figures& f) {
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
            Variant params = demo::RunParameters("BENCH", io.CompanyID, io.UserID, io.CompanyDB, "_DHQB01", run);
            f.baseKiB = CurrentKiB();
            {
                auto batch = std::make_unique<TimedDHQB01>();
                batch->started = Clock::now();
                batch->Run(params);
                const Clock::time_point ended = Clock::now();
                f.runSeconds = std::chrono::duration<double>(ended - batch->started).count();
                batch->ends[kEnd] = ended;
                Clock::time_point from = batch->started;
                for (int p = 0; p < kPhases; ++p) {
                    // A phase the run did not reach took no time.
                    const Clock::time_point to = batch->ends[p] == Clock::time_point{} ? from : batch->ends[p];
                    f.phaseSeconds[p] = std::chrono::duration<double>(to - from).count();
                    from = to;
                }
                std::snprintf(f.message, sizeof f.message, "%s", batch->RunState.ResultMessage.c_str());
            }
            f.peakKiB = PeakKiB();
            if (!logged) f.fenceSeconds = FenceSeconds(inst);
            auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnBenchSet");
            if (counting) f.statements = ServerStatements(*company);
            f.rows = Count(*company, "select count(*) from DHQTA");
            f.items = Count(*company, "select count(*) from INVMB join DHQMI on MB109='Y'");
            if (!dumpFile.empty() && !r.measured && !logged && !onServer)
                DumpSuggestions(*company, dumpFile + "." + std::to_string(r.items));
            demo::Exec(*company, "delete from DHQTA");
            const Clock::time_point started = Clock::now();
            demo::Exec(*company, demo::SetBasedSuggestionSQL(run, io.Settings[0].second, "W01", onServer));
            f.setSeconds = Seconds(started);
            f.setRows = Count(*company, "select count(*) from DHQTA");
        });
    };

    for (int attempt = 0; attempt < repeat; ++attempt) {
        for (Size& r : runs) {
            Figures one;
            const bool ok = runOnce(r, false, one);
            if (!ok || one.runSeconds <= 0 || one.setSeconds <= 0 || one.rows == 0) {
                std::fprintf(stderr, "bench_dhqb01: the run on %d items did not finish: %s\n", r.items,
                             ok ? one.message : "no report");
                return 1;
            }
            if (!r.measured) {
                r.fig = one;
            } else {
                if (one.runSeconds < r.fig.runSeconds) {
                    std::copy(std::begin(one.phaseSeconds), std::end(one.phaseSeconds), std::begin(r.fig.phaseSeconds));
                    r.fig.runSeconds = one.runSeconds;
                }
                r.fig.setSeconds = std::min(r.fig.setSeconds, one.setSeconds);
                r.fig.fenceSeconds = std::min(r.fig.fenceSeconds, one.fenceSeconds);
                r.fig.peakKiB = std::max(r.fig.peakKiB, one.peakKiB);
                r.fig.baseKiB = std::min(r.fig.baseKiB, one.baseKiB);
            }
            r.measured = true;
        }
    }
    if (server) {
        for (Size& r : runs) {
            server->Psql("bench", "alter database bench set log_statement = 'all'");
            const size_t logFrom = FileSize(server->LogFile);
            Figures one;
            const bool ok = runOnce(r, true, one);
            server->Psql("bench", "alter database bench reset log_statement");
            if (ok) r.fig.roundTrips = LoggedMessages(server->LogFile, logFrom);
        }
    }

    std::printf("%9s %9s %9s %10s %10s %8s %12s %12s%s\n", "items", "rows", "run s", "items/s", "set items/s",
                "ratio", "peak MiB", "above B/item", onServer ? "  stmts/item  trips/item" : "");
    std::vector<double> rates;
    for (const Size& r : runs) {
        const Figures& fig = r.fig;
        const double rate = fig.items / fig.runSeconds;
        rates.push_back(rate);
        std::printf("%9d %9d %9.2f %10.0f %10.0f %8.2f %12.1f %12.0f", fig.items, fig.rows, fig.runSeconds, rate,
                    fig.setRows / fig.setSeconds, fig.runSeconds / fig.setSeconds, fig.peakKiB / 1024.0,
                    (fig.peakKiB - fig.baseKiB) * 1024.0 / fig.items);
        if (onServer) {
            auto perItem = [&](long n) {
                char buf[32];
                if (n < 0) return std::string("n/a");
                std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(n) / fig.items);
                return std::string(buf);
            };
            std::printf("  %10s  %10s", perItem(fig.statements).c_str(), perItem(fig.roundTrips).c_str());
        }
        std::printf("\n%9s run lock proof: %.1f us per write transaction, %.1f%% of the run's time per item", "",
                    fig.fenceSeconds * 1e6, fig.fenceSeconds * fig.items / fig.runSeconds * 100);
        std::printf("\n%9s phases s:", "");
        for (int p = 0; p < kPhases; ++p) std::printf(" %s %.3f", kPhaseNames[p], fig.phaseSeconds[p]);
        std::printf("\n%9s result: %s\n", "", fig.message);
    }
    for (size_t i = 1; i < rates.size(); ++i) {
        if (sizes[i - 1] >= 10000 || sizes[i] >= 100000)
            std::printf("items/s from %d to %d items: %+.1f%%\n", sizes[i - 1], sizes[i],
                        (rates[i] / rates[i - 1] - 1) * 100);
    }
    if (std::getenv("ORV_BENCH_KEEP")) { std::printf("kept %s\n", root.c_str()); return 0; }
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
