// The batch server on many small companies: one DHQB01 run per company queued at once,
// through one server (batchsvr serve, a process of its own that runs each row in a child
// of its own) with 1, 4 and 8 workers, on the embedded database and on PostgreSQL. Each pass
// runs the same companies again, so every pass does the same work: the same rows.
//
//   bench_server [--companies 8] [--items 500] [--workers 1,4,8] [--engine both|embedded|postgresql]
//                [--dir /tmp/orvane-bench-server]
// Per engine and worker count: the time from the first row queued to the last row ended,
// runs per minute, items per second (the suggestion rows written), and the mean time of
// one run in its row (from its take to its end, the child's start and the report after it
// included). --engine postgresql starts a throw-away server of its own (in the folder,
// stopped at the end).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/DemoInstallation.h"
#include "demo/LocalPostgres.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "server/ChildProcess.h"
#include "server/RunQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<int> Numbers(const std::string& list) {
    std::vector<int> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        out.push_back(std::stoi(list.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

struct Pass {
    int workers = 0;
    double seconds = 0;
    long items = 0;
    double meanRun = 0;
    int failed = 0;
};

server::RunRequest Request(const std::string& company) {
    server::RunRequest r;
    r.Batch = "DHQB01";
    r.Queue = "B" + company;
    r.Company = company;
    r.User = "DS";
    r.Database = company;
    r.LogName = "_DHQB01";
    r.Conditions = {"1=20241130", "2=20240901..20241130", "4=S01", "5=20241216"};
    r.RequestedBy = "bench_server";
    return r;
}

// One pass: a server with that many workers, every company queued once, until all ended.
Pass RunPass(const std::string& folder, int companies, int workers) {
    server::ChildProcess serve({os::HostFolder() + "batchsvr", "serve", "--workers", std::to_string(workers), "--poll",
                                "0.05", "--heartbeat", "1", "--stale", "10"},
                               {"ORV_UI_BACKEND=headless"}, folder + "serve.out", folder + "serve.err");
    const auto waitUntil = Clock::now() + std::chrono::seconds(60);
    while (os::LoadText(folder + "serve.err").find("serving the queue") == std::string::npos) {
        if (serve.Ended() || Clock::now() > waitUntil)
            throw std::runtime_error("the server did not start: " + os::LoadText(folder + "serve.err"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::unique_ptr<server::RunQueue> queue = server::RunQueue::Open("dbnBenchQueue");
    const auto started = Clock::now();
    std::vector<int64_t> numbers;
    for (int c = 1; c <= companies; ++c) numbers.push_back(queue->Submit(Request("C" + std::to_string(c))));
    Pass p;
    p.workers = workers;
    std::vector<server::QueueRow> rows;
    for (;;) {
        rows.clear();
        bool all = true;
        for (int64_t n : numbers) {
            rows.push_back(*queue->Find(n));
            all = all && server::Ended(rows.back().State);
        }
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    p.seconds = Seconds(started);
    double runs = 0;
    for (const server::QueueRow& r : rows) {
        if (r.State != server::RunState::Done || r.ExitStatus != 0) ++p.failed;
        // One commit a suggestion row, one for the run row.
        if (r.Commits) p.items += *r.Commits - 1;
        runs += static_cast<double>(r.EndedAt - r.StartedAt) / 1000.0;
    }
    p.meanRun = runs / static_cast<double>(rows.size());
    serve.Send(SIGTERM);
    while (!serve.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    int companies = 8, items = 500;
    std::vector<int> workerCounts = {1, 4, 8};
    std::string engines = "both";
    std::string root = "/tmp/orvane-bench-server/";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bench_server: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--companies") {
            companies = std::stoi(value());
        } else if (a == "--items") {
            items = std::stoi(value());
        } else if (a == "--workers") {
            workerCounts = Numbers(value());
        } else if (a == "--engine") {
            engines = value();
        } else if (a == "--dir") {
            root = os::IncludeTrailingSlash(value());
        } else if (a == "--help" || a == "-h") {
            std::printf(
                "usage: bench_server [--companies 8] [--items 500] [--workers 1,4,8]\n"
                "                    [--engine both|embedded|postgresql] [--dir /tmp/orvane-bench-server]\n"
                "One DHQB01 run per company queued at once, through one batchsvr serve with each worker count:\n"
                "runs per minute and items per second, on the embedded database and on PostgreSQL (a\n"
                "throw-away server of its own in the folder).\n");
            return 0;
        } else {
            std::fprintf(stderr, "bench_server: unknown argument %s (--help lists them)\n", a.c_str());
            return 2;
        }
    }
    if (engines != "both" && engines != "embedded" && engines != "postgresql") {
        std::fprintf(stderr, "bench_server: --engine is both, embedded or postgresql\n");
        return 2;
    }
    const std::string build = std::filesystem::path(os::HostFolder()).parent_path().parent_path().string() + "/";
    ::setenv("ORV_UI_BACKEND", "headless", 1);
    std::printf("batch server: %d companies of %d items, one DHQB01 run each, through one server\n", companies, items);
    std::printf("%-12s %8s %10s %12s %12s %14s\n", "engine", "workers", "seconds", "runs/min", "items/s", "mean run (s)");
    for (const char* engine : {"embedded", "postgresql"}) {
        if (engines != "both" && engines != engine) continue;
        const bool pg = std::string(engine) == "postgresql";
        const std::string folder = root + engine + "/";
        std::error_code ec;
        std::optional<demo::LocalPostgres> postgres;
        try {
            if (pg) {
                demo::LocalPostgresOptions po;
                po.Dir = root + "postgres";
                if (auto old = demo::LocalPostgres::Find(po.Dir)) old->Stop(true);
                std::filesystem::remove_all(po.Dir, ec);
                std::filesystem::create_directories(root);
                po.Durable = true;
                postgres = demo::LocalPostgres::Start(po);
                postgres->CreateDatabase("bench");
                const std::string odbc = root + "odbc/";
                os::ForceDirectories(odbc);
                os::SaveText(odbc + "odbcinst.ini", demo::LocalPostgres::OdbcDriverSection());
                os::SaveText(odbc + "odbc.ini", postgres->OdbcDataSource("OrvaneBenchServer", "bench"));
                ::setenv("ODBCSYSINI", odbc.c_str(), 1);
                ::setenv("ODBCINI", (odbc + "odbc.ini").c_str(), 1);
            }
            std::filesystem::remove_all(folder, ec);
            demo::InstallationOptions o;
            o.Dir = folder + "inst";
            o.ModuleDir = build + "lib";
            o.CounterLibrary = build + "lib/libcounters.so";
            if (pg) o.OdbcDsn = "OrvaneBenchServer";
            const demo::Installation inst = demo::CreateInstallation(o);
            const auto made = Clock::now();
            for (int c = 1; c <= companies; ++c)
                demo::AddCompany(inst, "C" + std::to_string(c), "C" + std::to_string(c), items, 5000 + c);
            std::fprintf(stderr, "%s: %d companies made in %.1f s\n", engine, companies, Seconds(made));
            for (int workers : workerCounts) {
                const Pass p = RunPass(folder, companies, workers);
                std::printf("%-12s %8d %10.2f %12.0f %12.0f %14.3f%s\n", engine, workers, p.seconds,
                            companies / p.seconds * 60.0, static_cast<double>(p.items) / p.seconds, p.meanRun,
                            p.failed ? (" (" + std::to_string(p.failed) + " runs did not end cleanly)").c_str() : "");
                std::fflush(stdout);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_server: %s: %s\n", engine, e.what());
            if (postgres) postgres->Stop(true);
            return 1;
        }
        if (postgres) postgres->Stop(true);
    }
    return 0;
}
