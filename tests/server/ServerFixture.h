#pragma once
// Batch servers as real processes ("batchsvr serve") on a demo installation of several
// companies, on the embedded database or on the tests' throw-away PostgreSQL server: the
// installation, its companies, rows put into the queue, the servers started, signalled and
// waited for, and the queue read back. Every database access of the fixture opens its own
// connection and closes it again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
#include "support/OdbcTestConfig.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

extern char** environ;

// One batchsvr process, its output in files of the test's folder.
class BatchsvrProcess {
public:
    BatchsvrProcess(const std::string& folder, const std::string& name, const std::vector<std::string>& args)
        : out_(folder + name + ".out"), err_(folder + name + ".err") {
        std::vector<std::string> all = {ORV_BATCHSVR};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Under the sanitizers, what their runtime keeps for a loaded module is not ours,
        // nor what the ODBC drivers' configuration library keeps.
        const std::string suppressions = folder + "lsan.supp";
        os::SaveText(suppressions, os::LoadText(ORV_LSAN_SUPPRESSIONS) + "\nleak:libodbcinst.so\nleak:libsqlite3odbc.so\n");
        std::vector<std::string> env = {"LSAN_OPTIONS=suppressions=" + suppressions +
                                        ":print_suppressions=0:fast_unwind_on_malloc=0"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LSAN_OPTIONS=", 0) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A process group of its own, with this process as the parent outside it: what is
        // signalled to the test's group (job control, a group's end) never reaches it, and a
        // server the test stops stays stopped until the test continues it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, all[0].c_str(), &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    ~BatchsvrProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    pid_t Pid() const { return pid_; }
    void Signal(int sig) { ::kill(pid_, sig); }
    // The exit status; -1 when a signal ended it, or it did not end within timeout (then
    // it is killed).
    int Wait(std::chrono::seconds timeout = std::chrono::seconds(120)) {
        if (waited_) return exited_;
        const auto until = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        waited_ = true;
        exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exited_;
    }
    std::string Out() const { return os::FileExists(out_) ? os::LoadText(out_) : std::string(); }
    std::string Err() const { return os::FileExists(err_) ? os::LoadText(err_) : std::string(); }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
    bool waited_ = false;
    int exited_ = -1;
};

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

    // On PostgreSQL: every suggestion of the company takes ms milliseconds more to write,
    // so that a test finds its run in the middle, whatever the machine's speed.
    void SlowDown(const std::string& database, int ms) {
        ASSERT_EQ(engine_, Engine::PostgreSQL);
        const std::string schema = text::LowerCase(database);
        testodbc::Postgres().server.Psql(
            testodbc::PostgresDatabase(),
            "create function " + schema + ".slow_row() returns trigger as $$ begin perform pg_sleep(" +
                std::to_string(ms / 1000.0) + "); return new; end $$ language plpgsql; create trigger slow_row before "
                "insert on " + schema + ".dhqta for each row execute function " + schema + ".slow_row()");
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
