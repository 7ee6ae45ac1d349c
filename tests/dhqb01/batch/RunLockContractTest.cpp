// What the run lock promises, on every engine a company database can be on: the embedded
// database, PostgreSQL through ODBC, and SQLite through ODBC (a database without session
// locks, where the lease row and its file beside the database do all the work). Runs are
// frozen, started in another PID namespace or with a clock five minutes ahead, race for a
// stale lock, lose their connection or meet a writer that holds the database; each case
// ends with every item once in DHQTA, the rows of an undisturbed run, and one DHQLA row.
// The items are committed in groups of five, each group a transaction that proves the lock:
// "between the fifth and the sixth item" is between two groups.
#include <gmock/gmock.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SafetyFixture.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"
#include "support/OdbcTestConfig.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

enum class Engine { Embedded, Postgres, SqliteOdbc };

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    switch (info.param) {
        case Engine::Embedded: return "Embedded";
        case Engine::Postgres: return "PostgresOdbc";
        case Engine::SqliteOdbc: return "SqliteOdbc";
    }
    return "?";
}

// The lock's timing for these runs: a holder that stands still for a second is stale.
constexpr double kHeartbeatSeconds = 0.25;
constexpr auto kStale = std::chrono::seconds(1);

class RunLockContract : public SafetyRun, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        env_.Set("ORV_UI_BACKEND", "headless");
        env_.Set("TMPDIR", folder_.Path());
        switch (GetParam()) {
            case Engine::Embedded: inst_ = Install("inst"); break;
            case Engine::Postgres:
                testodbc::OdbcFolder();
                testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(),
                                                 "drop schema if exists orvane, demo cascade");
                inst_ = Install("pg", "OrvPg");
                break;
            case Engine::SqliteOdbc: {
                // The data source reaches one file: the company database is the main one too.
                inst_ = Install("lite", {}, [](demo::InstallationOptions& o) { o.MainDB = o.CompanyDB; });
                namespace fs = std::filesystem;
                const fs::path link = fs::path(testodbc::OdbcFolder()) / "current";
                fs::remove(link);
                fs::create_directory_symlink(inst_.DataPath, link);
                SetAlias({{"DRIVER", "odbc"}, {"ODBC DSN", "OrvTest"}, {"PATH", ""}, {"SYNCHRONOUS", ""}});
                break;
            }
        }
        SetAlias({{"RUN LOCK HEARTBEAT", text::FloatToStr(kHeartbeatSeconds)},
                  {"RUN LOCK STALE", std::to_string(kStale.count())},
                  {"COMMIT GROUP", std::to_string(kGroup)}});
        Generate(kItems);
        Sql("create table NOTES (N INTEGER)");
        // What an undisturbed run leaves.
        const Outcome reference = RunHere("Q0");
        ASSERT_EQ(reference.ExitStatus(), 0) << reference.message << reference.error;
        expected_ = Suggestions();
        ASSERT_GT(expected_.size(), 20u);
        ASSERT_EQ(RunRows().size(), 1u);
        PlantPreviousRun();
    }
    void TearDown() override {
        db::ClearEngineHook();
        SafetyRun::TearDown();
    }

    // Every item once, as an undisturbed run writes it, and one run row.
    void ExpectOneWholeRun() {
        EXPECT_EQ(Suggestions(), expected_);
        EXPECT_EQ(RunRows().size(), 1u);
    }

    // A run in a child process of this one, with hook (if any) set there first.
    pid_t StartChild(const std::string& queue, const std::function<void()>& arm = {}) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (arm) arm();
            const Outcome o = RunHere(queue);
            _exit(o.ExitStatus());
        }
        return pid;
    }
    // The child's exit status; -1 when it did not exit by itself.
    static int Exited(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Calls stop once, when the run is about to start the transaction of its item number
    // item (after item - 1 items were written), the first of a group.
    static void AtItem(int item, std::function<void()> stop) {
        auto rows = std::make_shared<int>(0);
        auto done = std::make_shared<bool>(false);
        db::SetEngineHook([=](const db::EngineEvent& e) {
            if (e.step == db::EngineEvent::Step::Execute) *rows += SuggestionRowsOf(e.sql);
            if (e.step == db::EngineEvent::Step::StartTransaction && *rows == item - 1 && !*done) {
                *done = true;
                stop();
            }
        });
    }

    // Calls stop once, inside the transaction of the group that begins with item number
    // item: after the group proved the lock, as it sends its rows.
    static void InsideGroupOf(int item, std::function<void()> stop) {
        auto rows = std::make_shared<int>(0);
        auto executes = std::make_shared<int>(-1);  // since the group began; -1: not yet
        db::SetEngineHook([=](const db::EngineEvent& e) {
            if (e.step == db::EngineEvent::Step::StartTransaction && *rows == item - 1 && *executes < 0) *executes = 0;
            if (e.step != db::EngineEvent::Step::Execute) return;
            // The first is the proof; the next comes after it ran.
            if (*executes >= 0 && ++*executes == 2) stop();
            *rows += SuggestionRowsOf(e.sql);
        });
    }
    // The exit status of a child that ends within timeout; -1 when it does not (it is then
    // killed).
    static int ExitedWithin(pid_t pid, std::chrono::seconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A run in a child process that stops (SIGSTOP) between its fifth and sixth item; back
    // once it has stopped.
    pid_t StartFrozen(const std::string& queue) {
        const pid_t pid = StartChild(queue, [] { AtItem(6, [] { ::raise(SIGSTOP); }); });
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        EXPECT_TRUE(WIFSTOPPED(status)) << "status " << status;
        return pid;
    }
    // A frozen run resumed: it finds its lock lost and stops, writing nothing more.
    void ExpectStopsWhenResumed(pid_t frozen, const std::string& queue) {
        ::kill(frozen, SIGCONT);
        EXPECT_EQ(Exited(frozen), 2);
        EXPECT_THAT(LogOf(queue), HasSubstr("Run lock lost"));
        EXPECT_THAT(LogOf(queue), Not(HasSubstr("Commits: 6 Records")));
    }

    // A run in a child process that waits, alive, between its fifth and sixth item until
    // Release; its heartbeat goes on meanwhile.
    struct Paused {
        pid_t pid = -1;
        int release = -1;
        void Release() {
            if (release < 0) return;
            const char go = 'g';
            if (write(release, &go, 1) != 1) ADD_FAILURE() << "cannot release the paused run";
            close(release);
            release = -1;
        }
    };
    Paused StartPaused(const std::string& queue) {
        int gate[2], ready[2];
        EXPECT_EQ(pipe(gate), 0);
        EXPECT_EQ(pipe(ready), 0);
        Paused p;
        p.pid = StartChild(queue, [&] {
            close(gate[1]);
            close(ready[0]);
            AtItem(6, [in = gate[0], out = ready[1]] {
                const char here = 'h';
                char go = 0;
                if (write(out, &here, 1) != 1 || read(in, &go, 1) != 1) _exit(9);
            });
        });
        close(gate[0]);
        close(ready[1]);
        char here = 0;
        EXPECT_EQ(read(ready[0], &here, 1), 1) << "the run did not reach its sixth item";
        close(ready[0]);
        p.release = gate[1];
        return p;
    }

    // A batchsvr run beside a live holder that is paused: it must wait for the holder's
    // end, not take the lock over, and then do the whole run.
    void ExpectWaitsForTheLiveHolder(const std::vector<std::string>& prefix,
                                     const std::vector<std::string>& environment = {}) {
        Paused holder = StartPaused("QA");
        BatchsvrProcess other(folder_.Path(), "qb", HostRunArgs("QB"), {prefix, environment});
        // Three stale times: a waiter that judged the holder gone or stale would have begun.
        std::this_thread::sleep_for(3 * kStale);
        EXPECT_TRUE(other.Running()) << other.Out() << other.Err();
        EXPECT_EQ(Suggestions().size(), 5u) << "the other run worked beside the holder";
        holder.Release();
        EXPECT_EQ(Exited(holder.pid), 0);
        EXPECT_EQ(other.Wait(), 0) << other.Out() << other.Err();
        EXPECT_THAT(LogOf("QB"), HasSubstr("Waiting for the run of DHQB01 on DEMO: queue QA"));
        EXPECT_THAT(LogOf("QB"), Not(HasSubstr("Took over")));
        ExpectOneWholeRun();
    }

    // Ends every connection to the company database from outside the run: the server
    // ends its sessions, or the engine fails with a disk I/O error.
    void LoseConnection() {
        if (GetParam() == Engine::Postgres) {
            testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(),
                                             "select pg_terminate_backend(pid) from pg_stat_activity where datname = "
                                             "current_database() and pid <> pg_backend_pid()");
            return;
        }
        throw EDBEngineError("Error in \"insert into DEMO..DHQTA\": disk I/O error", {{10, 10, "disk I/O error"}},
                             TDBFault::ConnectionLost);
    }

    // Another program's write transaction on the company database, held for hold.
    void HoldDatabase(std::chrono::milliseconds hold, std::atomic<bool>& holding) {
        auto other = demo::OpenDatabase(inst_, "DEMO", "dbnOtherWriter");
        other->StartTransaction();
        demo::Exec(*other, GetParam() == Engine::Postgres ? "lock table DHQTA in exclusive mode"
                                                          : "insert into NOTES (N) values (1)");
        holding = true;
        std::this_thread::sleep_for(hold);
        other->Commit();
    }

    static constexpr int kItems = 40;
    static constexpr int kGroup = 5;
    std::map<std::string, std::string> expected_;
};

TEST_P(RunLockContract, AFrozenHolderIsTakenOverWhenStaleAndStopsWithoutWritingWhenResumed) {
    const pid_t frozen = StartFrozen("QA");
    const auto start = std::chrono::steady_clock::now();
    // The taker stops too, once it has emptied the tables and written five items of its own.
    Paused taker = StartPaused("QB");
    EXPECT_GE(std::chrono::steady_clock::now() - start, kStale);
    ExpectStopsWhenResumed(frozen, "QA");
    EXPECT_THAT(LogOf("QA"), HasSubstr("another run holds the run lock DHQB01 of DEMO now: queue QB"));
    taker.Release();
    EXPECT_EQ(Exited(taker.pid), 0);
    EXPECT_THAT(LogOf("QB"), HasSubstr("Took over the run lock of DHQB01 on DEMO from queue QA"));
    EXPECT_THAT(LogOf("QB"), HasSubstr("no heartbeat"));
    ExpectOneWholeRun();
}

// Frozen inside the transaction of a group, after its proof. Where that transaction holds
// the whole database (the embedded database's BEGIN IMMEDIATE), nobody writes until the run
// resumes or is ended, and then one of the two does the whole run. Elsewhere the frozen run
// is taken over and stops when it resumes: through SQLite over ODBC its transaction has not
// written yet and holds no lock, and on PostgreSQL the server ends a proven transaction
// that stands idle for the stale time.
TEST_P(RunLockContract, AHolderFrozenInsideItsGroupIsTakenOverUnlessItHoldsTheWholeDatabase) {
    const pid_t frozen = StartChild("QA", [] { InsideGroupOf(6, [] { ::raise(SIGSTOP); }); });
    int status = 0;
    ASSERT_EQ(waitpid(frozen, &status, WUNTRACED), frozen);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    const pid_t taker = StartChild("QB");
    if (GetParam() == Engine::Embedded) {
        std::this_thread::sleep_for(3 * kStale);
        EXPECT_EQ(waitpid(taker, &status, WNOHANG), 0) << "the taker ended while the database was held";
        EXPECT_EQ(Suggestions().size(), 5u) << "the taker wrote beside the frozen group";
        ::kill(frozen, SIGCONT);
        const int a = Exited(frozen);
        EXPECT_TRUE(a == 0 || a == 2) << a << LogOf("QA");
        EXPECT_EQ(Exited(taker), 0) << LogOf("QB");
    } else {
        EXPECT_EQ(ExitedWithin(taker, std::chrono::seconds(60)), 0) << "the taker did not get past the frozen group";
        EXPECT_THAT(LogOf("QB"), HasSubstr("Took over the run lock of DHQB01 on DEMO from queue QA"));
        ::kill(frozen, SIGCONT);
        EXPECT_EQ(Exited(frozen), 2) << LogOf("QA");
        if (GetParam() == Engine::Postgres) {
            EXPECT_THAT(LogOf("QA"), HasSubstr("The connection to the database was lost"));
        }
    }
    ExpectOneWholeRun();
}

// The alias's LOCK WAIT bounds how long a run waits for another program's writing, on every
// engine: held for longer, the items of the group it met are rolled back and named, and
// the run is a partial failure; the next run writes everything.
TEST_P(RunLockContract, AWriterThatOutlastsTheLockWaitCostsTheItemsItHeldUpNamed) {
    SetAlias({{"LOCK WAIT", "1"}});
    std::atomic<bool> holding{false};
    std::thread writer;
    AtItem(6, [&] {
        writer = std::thread([&] { HoldDatabase(std::chrono::milliseconds(8000), holding); });
        while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const Outcome o = RunHere("QA");
    db::ClearEngineHook();
    writer.join();
    // Held for longer than the engine's wait of a statement and the lock wait together, it
    // costs the record or the group it met (and any other that meets it or, with so short a
    // lock wait, a moment's other writer): never the run.
    EXPECT_GE(o.rollbacks, 1) << o.Log();
    EXPECT_LT(o.rollbacks, static_cast<int>(expected_.size())) << o.Log();
    EXPECT_THAT(o.Log(), HasSubstr("other writers held the database for longer than the lock wait of 1 s "
                                   "(LOCK WAIT of the database alias)"));
    EXPECT_THAT(o.message, HasSubstr("lock wait of 1 s"));
    EXPECT_EQ(Suggestions().size(), expected_.size() - static_cast<size_t>(o.rollbacks));
    SetAlias({{"LOCK WAIT", ""}});
    const Outcome next = RunHere("QB");
    EXPECT_EQ(next.ExitStatus(), 0) << next.message << next.error;
    ExpectOneWholeRun();
}

TEST_P(RunLockContract, ARunInAnotherPidNamespaceWaitsForTheLiveHolder) {
    ExpectWaitsForTheLiveHolder({"unshare", "--pid", "--fork", "--mount-proc"});
}

TEST_P(RunLockContract, ARunWhoseClockIsFiveMinutesAheadWaitsForTheLiveHolder) {
    // The sanitizers' runtime wants to be loaded first; faketime's library comes first.
    ExpectWaitsForTheLiveHolder({"faketime", "-f", "+300"}, {"ASAN_OPTIONS=verify_asan_link_order=0"});
}

TEST_P(RunLockContract, OfTwoRunsThatFindTheLockStaleOneTakesItOverAndTheOtherWaitsForIt) {
    const pid_t frozen = StartFrozen("QA");
    const pid_t first = StartChild("QB");
    const pid_t second = StartChild("QC");
    EXPECT_EQ(Exited(first), 0) << LogOf("QB");
    EXPECT_EQ(Exited(second), 0) << LogOf("QC");
    const std::string logs = LogOf("QB") + LogOf("QC");
    const size_t took = logs.find("Took over the run lock of DHQB01 on DEMO from queue QA");
    ASSERT_NE(took, std::string::npos) << logs;
    EXPECT_EQ(logs.find("Took over", took + 1), std::string::npos) << logs;
    ExpectStopsWhenResumed(frozen, "QA");
    ExpectOneWholeRun();
}

TEST_P(RunLockContract, ALostConnectionStopsTheRunAtOnceAndTheNextRunRepairsIt) {
    AtItem(6, [this] { LoseConnection(); });
    const Outcome lost = RunHere("QA");
    db::ClearEngineHook();
    EXPECT_EQ(lost.ExitStatus(), 2);
    EXPECT_THAT(lost.error, HasSubstr("The connection to the database was lost at Item "));
    EXPECT_THAT(lost.message, HasSubstr("The connection to the database was lost at Item "));
    EXPECT_EQ(lost.commits, 5);  // no item after the one that met it was tried
    EXPECT_LE(lost.rollbacks, 1);
    const Outcome next = RunHere("QB");
    EXPECT_EQ(next.ExitStatus(), 0) << next.message << next.error;
    ExpectOneWholeRun();
}

TEST_P(RunLockContract, AWriterThatHoldsTheDatabaseLongerThanTheBusyTimeoutIsWaitedFor) {
    std::atomic<bool> holding{false};
    std::thread writer;
    AtItem(6, [&] {
        writer = std::thread([&] { HoldDatabase(std::chrono::milliseconds(6500), holding); });
        while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const Outcome o = RunHere("QA");
    writer.join();
    EXPECT_EQ(o.ExitStatus(), 0) << o.message << o.error;
    EXPECT_EQ(o.rollbacks, 0) << o.Log();
    ExpectOneWholeRun();
}

INSTANTIATE_TEST_SUITE_P(Engines, RunLockContract,
                         ::testing::Values(Engine::Embedded, Engine::Postgres, Engine::SqliteOdbc), EngineName);

}  // namespace
