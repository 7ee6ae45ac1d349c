#pragma once
// Batch servers as real processes ("batchsvr serve") on a demo installation of several
// companies, on the embedded database or on the tests' throw-away PostgreSQL server: the
// installation, its companies, rows put into the queue, the servers started, signalled and
// waited for, and the queue read back. Every database access of the fixture opens its own
// connection and closes it again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "demo/DemoInstallation.h"
#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"
#include "server/RunQueue.h"
#include "support/BatchsvrProcess.h"
#include "support/OdbcTestConfig.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

enum class Engine { Embedded, PostgreSQL };

inline std::string EngineName(Engine e) { return e == Engine::Embedded ? "Embedded" : "PostgreSQL"; }

class ServerFixture : public ::testing::Test {
protected:
    static std::string BinaryDir() {
        const char* dir = std::getenv("ORV_BINARY_DIR");
        return std::filesystem::absolute(dir && *dir ? dir : ".").lexically_normal().string();
    }

    // A demo installation with the queue in its main database, and no company of its own
    // besides DEMO (empty); companies come with AddCompanies.
    void Install(Engine engine) {
        engine_ = engine;
        env_.Set("ORV_UI_BACKEND", "headless");
        env_.Set("TMPDIR", folder_.Path());
        demo::InstallationOptions o;
        o.Dir = folder_.Path() + "inst";
        o.ModuleDir = BinaryDir() + "/lib";
        o.CounterLibrary = BinaryDir() + "/lib/libcounters.so";
        if (engine == Engine::PostgreSQL) {
            testodbc::OdbcFolder();
            testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(),
                                             "drop schema if exists orvane, demo, c1, c2, c3, c4 cascade");
            o.OdbcDsn = "OrvPg";
        }
        env_.Set("ORVANE_REGISTRY", o.Dir + "/registry.ini");
        inst_ = demo::CreateInstallation(o);
    }

    // Companies C1..Cn (databases of the same names) of items items each.
    void AddCompanies(int n, int items) {
        for (int i = 1; i <= n; ++i) demo::AddCompany(inst_, "C" + std::to_string(i), "C" + std::to_string(i), items, 1000 + i);
    }

    // On PostgreSQL: every row of the company's table (the suggestions by default) takes ms
    // milliseconds more to write, so that a test finds its run in the middle, whatever the
    // machine's speed; the run row of DHQLA, at the run's very end.
    void SlowDown(const std::string& database, int ms, const std::string& table = "dhqta") {
        ASSERT_EQ(engine_, Engine::PostgreSQL);
        const std::string schema = text::LowerCase(database), name = schema + ".slow_" + table;
        testodbc::Postgres().server.Psql(
            testodbc::PostgresDatabase(),
            "create function " + name + "() returns trigger as $$ begin perform pg_sleep(" +
                std::to_string(ms / 1000.0) + "); return new; end $$ language plpgsql; create trigger slow_" + table +
                " before insert on " + schema + "." + table + " for each row execute function " + name + "()");
    }
    // On PostgreSQL: whether a run sleeps in such a trigger of the table now.
    bool SleepsIn(const std::string& table) {
        return std::stoi(testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(),
                                                          "select count(*) from pg_stat_activity where wait_event = "
                                                          "'PgSleep' and query ilike '%" + table + "%'")) > 0;
    }

    // The request of a DHQB01 run of the company with the demo's conditions.
    static server::RunRequest Request(const std::string& company, const std::string& queue) {
        server::RunRequest r;
        r.Batch = "DHQB01";
        r.Queue = queue;
        r.Company = company;
        r.User = "DS";
        r.Database = company;
        r.LogName = "_DHQB01";
        r.Conditions = {"1=20241130", "2=20240901..20241130", "4=S01", "5=20241216"};
        r.RequestedBy = "test";
        return r;
    }

    int64_t Submit(const server::RunRequest& r) { return server::RunQueue::Open("dbnTestSubmit")->Submit(r); }
    server::QueueRow Row(int64_t number) {
        const std::optional<server::QueueRow> row = server::RunQueue::Open("dbnTestRow")->Find(number);
        if (!row) throw std::runtime_error("no row " + std::to_string(number));
        return *row;
    }
    std::vector<server::QueueRow> Rows() { return server::RunQueue::Open("dbnTestRows")->List({}); }

    // A server with the given options, and quick timings where they give none. The stale
    // time stays well above what a heartbeat may wait for the embedded main database,
    // whose write lock every record transaction of every run takes too (and more so under
    // the sanitizers); a test of staleness gives a short one.
    std::unique_ptr<BatchsvrProcess> Serve(const std::string& name, std::vector<std::string> args = {}) {
        std::vector<std::string> all = {"serve"};
        for (const auto& [option, value] : {std::pair<const char*, const char*>{"--poll", "0.1"},
                                            {"--heartbeat", "0.3"},
                                            {"--stale", "20"}})
            if (std::find(args.begin(), args.end(), option) == args.end()) all.insert(all.end(), {option, value});
        all.insert(all.end(), args.begin(), args.end());
        auto p = std::make_unique<BatchsvrProcess>(folder_.Path(), name, all);
        // Serving once it says so.
        WaitFor([&] { return p->Err().find("serving the queue") != std::string::npos; }, "server " + name + " to start",
                std::chrono::seconds(60), [&] { return p->Err(); });
        return p;
    }

    // Waits until done() holds, at most timeout; fails the test with what describe says.
    static void WaitFor(const std::function<bool()>& done, const std::string& what,
                        std::chrono::seconds timeout = std::chrono::seconds(120),
                        const std::function<std::string()>& describe = {}) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                throw std::runtime_error("waited in vain for " + what + (describe ? ": " + describe() : std::string()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits until every one of the rows has ended.
    void WaitEnded(const std::vector<int64_t>& numbers, std::chrono::seconds timeout = std::chrono::seconds(180)) {
        WaitFor(
            [&] {
                for (int64_t n : numbers)
                    if (!server::Ended(Row(n).State)) return false;
                return true;
            },
            "the rows to end", timeout, [&] { return Describe(); });
    }

    // The queue as a person reads it, for failure messages.
    std::string Describe() {
        std::string s;
        for (const server::QueueRow& r : Rows())
            s += "\n  run " + std::to_string(r.Number) + " " + server::StateName(r.State) + " " + r.Request.Company +
                 " attempts " + std::to_string(r.Attempts) + " exit " +
                 (r.ExitStatus ? std::to_string(*r.ExitStatus) : "-") + " " + r.Note + " " +
                 r.ResultMessage.value_or("");
        return s;
    }

    // A number of a company database.
    int64_t Count(const std::string& database, const std::string& sql) {
        auto company = demo::OpenDatabase(inst_, database, "dbnTestCount");
        TQuery q;
        q.DatabaseName = company->DatabaseName();
        q.SQL().SetText(sql);
        q.Open();
        return static_cast<int64_t>(q.Fields(0).AsFloat());
    }
    // The company's suggestions are those of one whole run: one row per item marked for
    // the replenishment, each once, and one run row.
    void ExpectCompleteSuggestions(const std::string& database) {
        const int64_t items = Count(database, "select count(*) from INVMB where MB109 = 'Y'");
        EXPECT_GT(items, 0);
        EXPECT_EQ(Count(database, "select count(*) from DHQTA"), items) << database;
        EXPECT_EQ(Count(database, "select count(distinct TA003) from DHQTA"), items) << database;
        EXPECT_EQ(Count(database, "select count(*) from DHQLA"), 1) << database;
    }

    TempFolder folder_{"orv-server"};
    ScopedEnv env_;
    Engine engine_ = Engine::Embedded;
    demo::Installation inst_;
};
