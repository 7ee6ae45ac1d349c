// The replenishment run on demo companies of growing size, on the embedded database and on
// PostgreSQL, beside its bound: one set-based statement per engine that writes the same
// rows (demo/SetBasedRun.h). For each engine and size a child process makes the
// installation and the company; then every run happens in a child process of its own (so
// that its peak memory is its own): DHQB01 as the module's controller runs it (the batch's
// Run with the host's parameters, from the call to the DHQLA row, the counter service
// loaded as a library, run log on), its DHQTA rows read off, and on the same data the bound's
// statement, whose rows are read off too and compared with the run's.
//
//   bench_dhqb01 [--sizes 1000,10000,100000] [--repeat 1] [--dir DIR] [--cache SIZE]
//                [--engines embedded,postgres] [--groups 1,256] [--workers 1,8] [--dump PREFIX]
//
// Per engine, size and configuration (the alias's COMMIT GROUP and the run's workers):
// items per second, the ratio to the bound, the statements (pg_stat_statements) and round
// trips (the client's messages in the server's statement log, from one more run that is not
// timed) per item on PostgreSQL, the peak resident size above the size before the run in
// bytes per item, the same less the page cache the run's connection held at the end, and
// the time of each phase. With --repeat R every run takes place R times, the sizes and
// configurations taking turns, so that a busy machine's noise falls on all of them alike;
// the fastest run (and the fastest bound) counts. The rows of every run are compared with
// those of the first configuration of its size, across the engines too (each number at its
// column's scale), and with the bound's; --dump writes them to PREFIX.<engine>.<size>.
// PostgreSQL is a throw-away server in the folder, with a database of its own for each size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "demo/LocalPostgres.h"
#include "demo/SetBasedRun.h"
#include "dhqb01/DHQB01.h"
#include "platform/db/odbc/OdbcConnection.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"

namespace {

// The phases of a run, in the order they run.
enum Phase { kSetUp, kMainQuery, kPreparation, kRecordLoop, kStamp, kEnd, kPhases };
constexpr const char* kPhaseNames[kPhases] = {"set-up", "item query", "preparation", "record loop", "stamp", "end"};

// What a child process hands back: fixed-size, through a pipe.
struct Figures {
    int items = 0;  // item rows the run worked on
    int rows = 0;   // suggestion rows it wrote
    double runSeconds = 0;
    double phaseSeconds[kPhases] = {};
    long statements = -1;  // statements the server ran during the run (PostgreSQL)
    long peakKiB = 0;      // peak resident size of the run's process
    long baseKiB = 0;      // resident size before the run
    long cacheKiB = 0;     // the run's connection's page cache at the end of its items
    int boundRows = 0;
    double boundSeconds = 0;
    int differing = -1;  // rows of the bound that differ from the run's (-1: not compared)
    char firstDifference[300] = {};
    char message[200] = {};
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The batch with a clock at the boundaries of its phases; the work is the batch's own.
class TimedDHQB01 : public TdmDHQB01 {
public:
    using TdmDHQB01::TdmDHQB01;
    Clock::time_point started;
    Clock::time_point ends[kPhases] = {};  // the end of each phase
    int64_t cacheBytes = 0;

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
        cacheBytes = dbBatch->CacheBytes();
        TdmDHQB01::AfterBatch();
        ends[kStamp] = Clock::now();
    }
};

// The peak resident size since ResetPeak. A child process starts with its parent's peak,
// which the rows the benchmark keeps of earlier runs make large: the run's own peak is
// what the kernel's high-water mark says once reset.
void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

long PeakKiB() {
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kib = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        std::fclose(f);
        if (kib >= 0) return kib;
    }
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

// Runs work in a child process and hands back the figures it filled; text is what the child
// left in the file textFile (rows too large for a pipe's message).
bool InChild(Figures& figures, const std::function<void(Figures&)>& work) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f;
        try {
            work(f);
        } catch (const std::exception& e) {
            std::snprintf(f.message, sizeof f.message, "%s", e.what());
        }
        const ssize_t n = write(fds[1], &f, sizeof f);
        _exit(n == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    Figures f;
    const ssize_t n = read(fds[0], &f, sizeof f);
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

// The suggestion rows as the same text on either engine, sorted by item, one line each:
// texts quoted without the blanks that pad a CHAR column, numbers with as many places as
// their column keeps. On the embedded database a number that is not the engine's reading
// of that text (which no run of the batch writes) shows its digits after "~", and a text in
// a number's column shows as such.
std::vector<std::string> SuggestionRows(TDatabase& db, bool postgres) {
    TQuery names;
    names.DatabaseName = db.DatabaseName();
    names.SQL().SetText("select * from DHQTA where 1=0");
    names.Open();
    std::vector<int> scales;
    std::string columns;
    for (int i = 0; i < names.FieldCount(); ++i) {
        const std::string c = names.Fields(i).FieldName();
        const int scale = names.Fields(i).Scale();
        scales.push_back(scale);
        std::string e = c;
        if (scale >= 0) {
            const std::string f = "'%." + std::to_string(scale) + "f'";
            e = postgres ? "COALESCE(CAST(" + c + " AS VARCHAR), 'null')"
                         : "CASE typeof(" + c + ") WHEN 'integer' THEN printf(" + f + ", " + c +
                               ") WHEN 'real' THEN printf(" + f + ", " + c + ") || CASE WHEN CAST(printf(" + f + ", " +
                               c + ") AS REAL) = " + c + " THEN '' ELSE '~' || printf('%!.17g', " + c +
                               ") END WHEN 'null' THEN 'null' ELSE 'text ' || quote(" + c + ") END";
        }
        columns += (columns.empty() ? "" : ", ") + e + " AS " + c;
    }
    names.Close();
    TQuery q;
    q.DatabaseName = db.DatabaseName();
    q.SQL().SetText("select " + columns + " from DHQTA");
    std::vector<std::string> rows;
    q.ReadRows([&] {
        std::string line = text::QuotedStr(text::TrimRight(q.FieldByName("TA003").AsString()));
        for (int i = 0; i < q.FieldCount(); ++i) {
            const TField f = q.Fields(i);
            line += "|";
            if (scales[static_cast<size_t>(i)] >= 0)
                line += f.AsString();
            else
                line += f.IsNull() ? std::string("null") : text::QuotedStr(text::TrimRight(f.AsString()));
        }
        rows.push_back(std::move(line));
    });
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string JoinLines(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
}

// How many rows of b differ from a's, with the first difference described.
int Differences(const std::vector<std::string>& a, const std::vector<std::string>& b, std::string& first) {
    int n = 0;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        if (n++ == 0) first = "run " + a[i].substr(0, 120) + " / other " + b[i].substr(0, 120);
    }
    n += static_cast<int>(std::max(a.size(), b.size()) - common);
    if (n > 0 && first.empty()) first = std::to_string(a.size()) + " rows against " + std::to_string(b.size());
    return n;
}

std::vector<int> Numbers(const std::string& list) {
    std::vector<int> out;
    for (size_t p = 0; p < list.size();) {
        const size_t c = list.find(',', p);
        out.push_back(std::atoi(list.substr(p, c - p).c_str()));
        p = c == std::string::npos ? list.size() : c + 1;
    }
    return out;
}

std::vector<std::string> Words(const std::string& list) {
    std::vector<std::string> out;
    for (size_t p = 0; p < list.size();) {
        const size_t c = list.find(',', p);
        out.push_back(list.substr(p, c - p));
        p = c == std::string::npos ? list.size() : c + 1;
    }
    return out;
}

// Sets (or adds) a value of the installation's alias in its key store.
void SetAliasValue(const demo::Installation& inst, const std::string& name, const std::string& value) {
    std::string ini = os::LoadText(inst.RegistryFile);
    const std::string section = std::string("[") + db::kAliasRoot + "\\" + inst.Options.Alias + "]\n";
    const size_t at = ini.find(section);
    if (at == std::string::npos) throw Exception("no alias section in " + inst.RegistryFile);
    const size_t body = at + section.size();
    const size_t end = std::min(ini.find("\n[", body), ini.size());
    const size_t old = ini.find("\n" + name + "=", body - 1);
    if (old != std::string::npos && old < end) {
        const size_t lineEnd = ini.find('\n', old + 1);
        ini.erase(old + 1, lineEnd - old);
    }
    ini.insert(body, name + "=" + value + "\n");
    os::SaveText(inst.RegistryFile, ini);
}

struct Config {
    std::string group;  // "" for the alias's default
    int workers = 1;
    std::string Name() const {
        return "group " + (group.empty() ? std::string("default") : group) + ", " + std::to_string(workers) +
               (workers == 1 ? " worker" : " workers");
    }
};

struct Measured {
    Figures fig;
    bool measured = false;
    long roundTrips = -1;
    std::vector<std::string> rows;  // of the first run
};

struct Company {
    std::string engine;
    int size = 0;
    demo::Installation inst;
    std::vector<Measured> byConfig;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 10000, 100000};
    std::vector<std::string> engines = {"embedded"};
    std::vector<Config> configs;
    std::vector<std::string> groups = {""};
    std::vector<int> workerCounts = {1};
    std::string root = os::TempFolder() + "orvane-bench/";
    int repeat = 1;
    std::string dumpPrefix;
    std::string cacheSize;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--sizes" && more) {
            sizes = Numbers(argv[++i]);
        } else if (a == "--repeat" && more) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && more) {
            root = os::IncludeTrailingSlash(argv[++i]);
        } else if (a == "--engines" && more) {
            engines = Words(argv[++i]);
        } else if (a == "--groups" && more) {
            groups = Words(argv[++i]);
        } else if (a == "--workers" && more) {
            workerCounts = Numbers(argv[++i]);
        } else if (a == "--cache" && more) {
            cacheSize = argv[++i];
        } else if (a == "--print-bound" && more) {
            // The bound's statement for an engine, with the demo's conditions and settings.
            demo::SetBasedRunValues v;
            v.DefaultSupplier = "V001";
            v.ClosedPeriod = "202411";
            v.PurchaseUnitRule = "1";
            v.Company = "DEMO";
            v.User = "DS";
            v.UserGroup = "HQ";
            v.Today = text::FormatYYYYMMDD(os::Date());
            std::puts(demo::SetBasedRunSQL(v, std::string(argv[++i]) == "postgres").c_str());
            return 0;
        } else if (a == "--dump" && more) {
            dumpPrefix = std::filesystem::absolute(argv[++i]).string();
        } else {
            const bool help = a == "--help" || a == "-h";
            std::fputs(
                "usage: bench_dhqb01 [--sizes N,N,...] [--repeat R] [--dir DIR] [--cache SIZE]\n"
                "                    [--engines embedded,postgres] [--groups N,...] [--workers N,...] [--dump PREFIX]\n"
                "Items per second, round trips and memory of the replenishment run, beside the set-based statement\n"
                "that writes the same rows.\n"
                "  --sizes    numbers of items (default 1000,10000,100000)\n"
                "  --repeat   runs of each, sizes and configurations taking turns; the fastest counts (default 1)\n"
                "  --dir      folder of the installations (default orvane-bench in the temporary folder)\n"
                "  --engines  embedded, postgres (a throw-away server in the folder), or both (default embedded)\n"
                "  --groups   the alias's COMMIT GROUP for the runs (default: the alias's own, 256)\n"
                "  --workers  the run's workers (default 1)\n"
                "  --cache    the alias's CACHE SIZE on the embedded database (default: the driver's, 64M)\n"
                "  --dump     write the DHQTA rows of each engine and size to PREFIX.<engine>.<size>\n"
                "  --print-bound ENGINE  print the bound's statement for the demo's conditions and stop\n",
                help ? stdout : stderr);
            return help ? 0 : 2;
        }
    }
    for (const std::string& e : engines)
        if (e != "embedded" && e != "postgres") {
            std::fprintf(stderr, "bench_dhqb01: unknown engine '%s' (embedded or postgres)\n", e.c_str());
            return 2;
        }
    for (const std::string& g : groups)
        for (const int w : workerCounts) configs.push_back({g, std::max(1, w)});
    const std::string libDir = std::filesystem::path(os::HostFolder() + "../lib").lexically_normal().string() + "/";
    if (!os::FileExists(libDir + "libcounters.so")) {
        std::fprintf(stderr, "bench_dhqb01: %slibcounters.so is missing; build the whole project first\n",
                     libDir.c_str());
        return 3;
    }
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);

    // The server, with a database and a data source for each size.
    std::optional<demo::LocalPostgres> server;
    if (std::find(engines.begin(), engines.end(), "postgres") != engines.end()) {
        try {
            demo::LocalPostgresOptions po;
            po.Dir = root + "postgres";
            po.Durable = true;
            po.StatementStatistics = true;
            server = demo::LocalPostgres::Start(po);
            std::string dataSources;
            for (const int size : sizes) {
                const std::string database = "bench" + std::to_string(size);
                server->CreateDatabase(database);
                server->Psql(database, "create extension pg_stat_statements schema public");
                dataSources += server->OdbcDataSource("OrvaneBench" + std::to_string(size), database) + "\n";
            }
            const std::string odbc = root + "odbc/";
            os::ForceDirectories(odbc);
            os::SaveText(odbc + "odbcinst.ini", demo::LocalPostgres::OdbcDriverSection());
            os::SaveText(odbc + "odbc.ini", dataSources);
            ::setenv("ODBCSYSINI", odbc.c_str(), 1);
            ::setenv("ODBCINI", (odbc + "odbc.ini").c_str(), 1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_dhqb01: %s\n", e.what());
            return 1;
        }
    }

    std::printf("DHQB01 replenishment run (run log on) on %s, beside one set-based statement of the same rows\n",
                engines.size() > 1 ? "the embedded database and PostgreSQL" : engines[0] == "postgres"
                                                                                ? "PostgreSQL (a local server, "
                                                                                  "durable commits)"
                                                                                : "the embedded database");
    const demo::RunConditions run;
    std::vector<Company> companies;
    for (const std::string& engine : engines) {
        for (const int size : sizes) {
            Company c;
            c.engine = engine;
            c.size = size;
            demo::InstallationOptions io;
            io.Dir = root + engine + "-" + std::to_string(size);
            io.ModuleDir = libDir;
            io.CounterLibrary = libDir + "libcounters.so";
            if (engine == "postgres") io.OdbcDsn = "OrvaneBench" + std::to_string(size);
            Figures made;
            if (!InChild(made, [&](Figures& f) {
                    demo::Installation inst = demo::CreateInstallation(io);
                    auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnBenchMake");
                    demo::CompanyOptions co;
                    co.Items = size;
                    f.items = demo::GenerateCompany(*company, co, run).Items;
                }) || made.message[0]) {
                std::fprintf(stderr, "bench_dhqb01: making the %s company of %d items failed: %s\n", engine.c_str(),
                             size, made.message);
                return 1;
            }
            c.inst.Options = io;
            const std::string dir =
                os::IncludeTrailingSlash(std::filesystem::absolute(io.Dir).lexically_normal().string());
            c.inst.RegistryFile = dir + "registry.ini";
            if (!cacheSize.empty() && engine == "embedded") SetAliasValue(c.inst, "CACHE SIZE", cacheSize);
            c.byConfig.resize(configs.size());
            companies.push_back(std::move(c));
        }
    }

    // One run of a company in a configuration; logged: with the server's statement log on,
    // not timed and without the bound.
    auto runOnce = [&](Company& c, const Config& config, bool logged, bool withBound, Figures& one,
                       std::vector<std::string>* rows) {
        const bool pg = c.engine == "postgres";
        const std::string rowsFile = root + "rows.txt";
        std::filesystem::remove(rowsFile);
        const bool ok = InChild(one, [&](Figures& f) {
            const demo::Installation& inst = c.inst;
            ::setenv("ORVANE_REGISTRY", inst.RegistryFile.c_str(), 1);
            ::setenv("ORVANE_RUN_WORKERS", std::to_string(config.workers).c_str(), 1);
            SetAliasValue(inst, "COMMIT GROUP", config.group.empty() ? "256" : config.group);
            const demo::InstallationOptions& io = inst.Options;
            bool counting = false;
            if (pg) {
                auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnBenchCount");
                counting = ResetServerStatements(*company);
            }
            Variant params = demo::RunParameters("BENCH", io.CompanyID, io.UserID, io.CompanyDB, "_DHQB01", run);
            ResetPeak();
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
                f.cacheKiB = batch->cacheBytes > 0 ? static_cast<long>(batch->cacheBytes / 1024) : 0;
                std::snprintf(f.message, sizeof f.message, "%s", batch->RunState.ResultMessage.c_str());
            }
            f.peakKiB = PeakKiB();
            auto company = demo::OpenDatabase(inst, io.CompanyDB, "dbnBenchSet");
            if (counting) f.statements = ServerStatements(*company);
            f.rows = Count(*company, "select count(*) from DHQTA");
            f.items = Count(*company, "select count(*) from INVMB join DHQMI on MB109='Y'");
            if (logged) return;
            const std::vector<std::string> runRows = SuggestionRows(*company, pg);
            if (rows) os::SaveText(rowsFile, JoinLines(runRows));
            if (!withBound) return;
            demo::SetBasedRunValues v;
            v.Run = run;
            for (const auto& [name, value] : io.Settings) {
                if (name == "SYS003") v.DefaultSupplier = value;
                if (name == "SYS011") v.ClosedPeriod = value;
                if (name == "SYS024") v.PurchaseUnitRule = value;
            }
            v.Company = io.CompanyID;
            v.User = io.UserID;
            v.UserGroup = io.UserGroup;
            v.Today = text::FormatYYYYMMDD(os::Date());
            demo::Exec(*company, "delete from DHQTA");
            const Clock::time_point started = Clock::now();
            const std::string bound = demo::SetBasedRunSQL(v, pg);
            // PostgreSQL's own text, as written: not the suite's dialect that the driver
            // translates.
            if (pg)
                dynamic_cast<db::OdbcConnection&>(*company->Connection()).ExecDirect(bound);
            else
                demo::Exec(*company, bound);
            f.boundSeconds = Seconds(started);
            f.boundRows = Count(*company, "select count(*) from DHQTA");
            std::string first;
            f.differing = Differences(runRows, SuggestionRows(*company, pg), first);
            std::snprintf(f.firstDifference, sizeof f.firstDifference, "%s", first.c_str());
        });
        if (ok && rows && os::FileExists(rowsFile)) {
            *rows = {};
            const std::string all = os::LoadText(rowsFile);
            for (size_t p = 0; p < all.size();) {
                const size_t e = all.find('\n', p);
                rows->push_back(all.substr(p, e - p));
                p = e == std::string::npos ? all.size() : e + 1;
            }
        }
        return ok;
    };

    for (int attempt = 0; attempt < repeat; ++attempt) {
        for (size_t k = 0; k < configs.size(); ++k) {
            for (Company& c : companies) {
                Measured& m = c.byConfig[k];
                Figures one;
                const bool ok = runOnce(c, configs[k], false, k == 0, one, m.measured ? nullptr : &m.rows);
                if (!ok || one.runSeconds <= 0 || one.rows == 0) {
                    std::fprintf(stderr, "bench_dhqb01: the %s run on %d items (%s) did not finish: %s\n",
                                 c.engine.c_str(), c.size, configs[k].Name().c_str(), ok ? one.message : "no report");
                    return 1;
                }
                if (!m.measured) {
                    m.fig = one;
                } else {
                    if (one.runSeconds < m.fig.runSeconds) {
                        std::copy(std::begin(one.phaseSeconds), std::end(one.phaseSeconds),
                                  std::begin(m.fig.phaseSeconds));
                        m.fig.runSeconds = one.runSeconds;
                    }
                    if (k == 0) m.fig.boundSeconds = std::min(m.fig.boundSeconds, one.boundSeconds);
                    m.fig.peakKiB = std::max(m.fig.peakKiB, one.peakKiB);
                    m.fig.baseKiB = std::min(m.fig.baseKiB, one.baseKiB);
                    m.fig.cacheKiB = std::min(m.fig.cacheKiB, one.cacheKiB);
                }
                m.measured = true;
            }
        }
    }
    if (server) {
        for (Company& c : companies) {
            if (c.engine != "postgres") continue;
            const std::string database = "bench" + std::to_string(c.size);
            for (size_t k = 0; k < configs.size(); ++k) {
                server->Psql(database, "alter database " + database + " set log_statement = 'all'");
                const size_t logFrom = FileSize(server->LogFile);
                Figures one;
                const bool ok = runOnce(c, configs[k], true, false, one, nullptr);
                server->Psql(database, "alter database " + database + " reset log_statement");
                if (ok) c.byConfig[k].roundTrips = LoggedMessages(server->LogFile, logFrom);
            }
        }
    }

    // The figures; the bound is measured with the first configuration of each company.
    std::printf("\n%-8s %8s %-22s %8s %8s %9s %9s %6s %7s %7s %9s %8s %8s\n", "engine", "items", "configuration",
                "run s", "items/s", "bound i/s", "ratio", "bound", "stmt/it", "trip/it", "peak MiB", "B/item",
                "-cache");
    for (const Company& c : companies) {
        const Figures& bound = c.byConfig[0].fig;
        for (size_t k = 0; k < configs.size(); ++k) {
            const Measured& m = c.byConfig[k];
            const Figures& fig = m.fig;
            auto perItem = [&](long n) {
                char buf[32];
                if (n < 0) return std::string("n/a");
                std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(n) / fig.items);
                return std::string(buf);
            };
            const double above = (fig.peakKiB - fig.baseKiB) * 1024.0 / fig.items;
            std::printf("%-8s %8d %-22s %8.2f %8.0f %9.0f %9.2f %6s %7s %7s %9.1f %8.0f %8.0f\n", c.engine.c_str(),
                        fig.items, configs[k].Name().c_str(), fig.runSeconds, fig.items / fig.runSeconds,
                        bound.boundRows / bound.boundSeconds, fig.runSeconds / bound.boundSeconds,
                        bound.differing == 0 ? "same" : "DIFF", perItem(fig.statements).c_str(),
                        perItem(m.roundTrips).c_str(), fig.peakKiB / 1024.0, above,
                        above - fig.cacheKiB * 1024.0 / fig.items);
            std::printf("%8s phases s:", "");
            for (int p = 0; p < kPhases; ++p) std::printf(" %s %.3f", kPhaseNames[p], fig.phaseSeconds[p]);
            std::printf("\n%8s result: %s\n", "", fig.message);
        }
        if (bound.differing != 0)
            std::printf("%8s the bound's rows differ from the run's in %d rows: %s\n", "", bound.differing,
                        bound.firstDifference);
    }

    // The same rows everywhere: each configuration against the first, each engine against
    // the first engine, size by size.
    std::printf("\nrows (numbers at their column's scale):\n");
    for (const int size : sizes) {
        const std::vector<std::string>* reference = nullptr;
        std::string referenceName;
        for (const Company& c : companies) {
            if (c.size != size) continue;
            for (size_t k = 0; k < configs.size(); ++k) {
                const std::string name = c.engine + ", " + configs[k].Name();
                const std::vector<std::string>& rows = c.byConfig[k].rows;
                if (!reference) {
                    reference = &rows;
                    referenceName = name;
                    continue;
                }
                std::string first;
                const int n = Differences(*reference, rows, first);
                std::printf("%9d items: %s %s %s%s%s\n", size, name.c_str(), n == 0 ? "the same as" : "DIFFERS from",
                            referenceName.c_str(), n == 0 ? "" : ": ", n == 0 ? "" : first.c_str());
            }
            if (!dumpPrefix.empty()) os::SaveText(dumpPrefix + "." + c.engine + "." + std::to_string(size),
                                                  JoinLines(c.byConfig[0].rows));
        }
    }
    for (size_t i = 1; i < sizes.size(); ++i)
        for (const std::string& engine : engines)
            for (size_t k = 0; k < configs.size(); ++k) {
                const Company* a = nullptr;
                const Company* b = nullptr;
                for (const Company& c : companies) {
                    if (c.engine != engine) continue;
                    if (c.size == sizes[i - 1]) a = &c;
                    if (c.size == sizes[i]) b = &c;
                }
                if (!a || !b) continue;
                const Figures& fa = a->byConfig[k].fig;
                const Figures& fb = b->byConfig[k].fig;
                std::printf("%s, %s: items/s from %d to %d items: %+.1f%%\n", engine.c_str(), configs[k].Name().c_str(),
                            sizes[i - 1], sizes[i],
                            (fb.items / fb.runSeconds) / (fa.items / fa.runSeconds) * 100 - 100);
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
