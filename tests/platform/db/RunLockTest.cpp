// The run lock that a database keeps for the runs of a batch. Written once and run on every
// engine a company database can be on (the embedded database, SQLite through ODBC, PostgreSQL
// through ODBC): one holder at a time, named to the others; a take-over that swaps only the
// row it judged; renewals that notice a take-over; a proof that keeps takers out of a write
// transaction; a killed holder. Then what one engine adds: the embedded database's alias
// settings and the signs a holder shows beside the file, and PostgreSQL's ended session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "DbFixture.h"
#include "platform/db/Driver.h"
#include "platform/os/FileLock.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "support/ErrorOf.h"
#include "support/OdbcTestConfig.h"

using ::testing::HasSubstr;

namespace {

// The lock of DHQB01 on DEMO through one alias, the rows the cases plant and what the row
// says afterwards.
class RunLockFixture : public DbFixture {
protected:
    void Open(const std::string& alias) {
        alias_ = alias;
        if (IsPostgres(alias)) FreshPostgres();
        Connect(alias);
        me = {"Q0001", os::ComputerName(), os::ProcessID(), db::UtcNowMs(), 0, {}};
    }
    std::unique_ptr<db::RunLock> Lock(std::optional<db::RunLockTiming> timing = std::nullopt,
                                      const std::string& alias = {}, const std::string& name = "DHQB01") const {
        TDatabase d;
        d.AliasName = alias.empty() ? alias_ : alias;
        return d.OpenRunLock("DEMO", name, timing);
    }
    db::RunLockOwner Other(const std::string& queue) const {
        db::RunLockOwner other = me;
        other.Queue = queue;
        return other;
    }
    // A lease row of a run that is not this one, with its token, and its process space
    // ("" for a row of an older version, which had none).
    void Plant(const std::string& host, int64_t pid, int64_t heartbeat, const std::string& space,
               const std::string& token = "planted") {
        db::EnsureRunLockTable(*db_->Connection());
        Exec(std::string("delete from ") + db::kRunLockTable);
        Exec(std::string("insert into ") + db::kRunLockTable +
             " (LOCK_NAME, QUEUE_ID, HOST_NAME, PROCESS_ID, STARTED, HEARTBEAT, TOKEN, PROCESS_SPACE) values "
             "('DHQB01', 'OLDQ', " +
             text::QuotedStr(host) + ", " + std::to_string(pid) + ", " + std::to_string(heartbeat) + ", " +
             std::to_string(heartbeat) + ", " + text::QuotedStr(token) + ", " +
             (space.empty() ? std::string("NULL") : text::QuotedStr(space)) + ")");
    }
    // The queue the lock's row names now.
    std::string RowQueue() {
        auto q = Query(std::string("select QUEUE_ID from ") + db::kRunLockTable + " where LOCK_NAME = 'DHQB01'");
        q->Open();
        return text::TrimRight(q->FieldByName("QUEUE_ID").AsString());
    }
    static int64_t DeadProcess() {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        int status = 0;
        waitpid(pid, &status, 0);
        return pid;
    }
    std::string alias_;
    db::RunLockOwner me;
};

class RunLockOnEveryEngine : public RunLockFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        RunLockFixture::SetUp();
        Open(GetParam());
    }
};

std::string EngineName(const ::testing::TestParamInfo<std::string>& info) {
    if (info.param == "SQLDEMO") return "Embedded";
    if (info.param == "ODBCDEMO") return "SqliteOdbc";
    return "PostgresOdbc";
}

// A connection on which a take-over meets a rival: just before its swap of the row runs,
// rival() takes the lock over on a connection of its own, as a second run that judged the
// holder gone at the same moment would.
class RacedConnection : public db::Connection {
public:
    RacedConnection(db::Connection& inner, std::function<void()> rival) : inner_(inner), rival_(std::move(rival)) {}
    std::string ServerKind() const override { return inner_.ServerKind(); }
    std::unique_ptr<db::RunLockSign> ShowRunLockHolder(const std::string& name, const std::string& token) override {
        return inner_.ShowRunLockHolder(name, token);
    }
    db::HolderSign RunLockHolderSign(const std::string& name, const db::RunLockRow& row) override {
        return inner_.RunLockHolderSign(name, row);
    }
    std::string DatabaseFile() const override { return inner_.DatabaseFile(); }
    void StartTransaction() override { inner_.StartTransaction(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    bool InTransaction() const override { return inner_.InTransaction(); }

protected:
    std::shared_ptr<db::Statement> DoPrepare(const std::string& sql) override {
        std::shared_ptr<db::Statement> statement = inner_.Prepare(sql);
        if (sql.find(" SET QUEUE_ID = ") == std::string::npos) return statement;
        return std::make_shared<Raced>(std::move(statement), rival_);
    }

private:
    struct Raced : db::Statement {
        Raced(std::shared_ptr<db::Statement> s, std::function<void()>& r) : statement(std::move(s)), rival(r) {}
        const std::vector<std::string>& ParamNames() const noexcept override { return statement->ParamNames(); }
        int Execute(const std::vector<TParam>& params, TDataSet::ResultSet* result) override {
            if (rival) std::exchange(rival, nullptr)();
            return statement->Execute(params, result);
        }
        bool ReturnsRows() const override { return statement->ReturnsRows(); }
        std::shared_ptr<db::Statement> statement;
        std::function<void()>& rival;
    };
    db::Connection& inner_;
    std::function<void()> rival_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// On every engine

TEST_P(RunLockOnEveryEngine, OneRunHoldsItAtATimeAndTheOthersLearnWhoHoldsIt) {
    auto first = Lock();
    auto second = Lock();
    db::RunLockOwner holder;
    std::optional<db::RunLockOwner> previous;
    ASSERT_TRUE(first->TryAcquire(me, holder, &previous));
    EXPECT_FALSE(previous);
    EXPECT_TRUE(first->Held());

    db::RunLockOwner other = Other("Q0002");
    other.Host = "elsewhere.example";
    EXPECT_FALSE(second->TryAcquire(other, holder));
    EXPECT_EQ(holder.Queue, "Q0001");
    EXPECT_EQ(holder.Host, me.Host);
    EXPECT_EQ(holder.Process, me.Process);
    EXPECT_EQ(holder.Started, me.Started);
    EXPECT_FALSE(second->Held());

    // Another batch is another lock.
    EXPECT_TRUE(Lock(std::nullopt, {}, "DHQB02")->TryAcquire(other, holder));

    first->Release();
    EXPECT_FALSE(first->Held());
    ASSERT_TRUE(second->TryAcquire(other, holder, &previous));
    EXPECT_FALSE(previous);  // released, not taken over
    second.reset();          // destroying releases
    EXPECT_TRUE(first->TryAcquire(me, holder));
}

// Two runs that find the holder gone at the same moment both try to take the row over; the
// swap of the one that comes second must find the row changed and leave it to the first.
TEST_P(RunLockOnEveryEngine, ATakeOverSwapsOnlyTheRowItJudgedAndLeavesARivalsTakeOverAlone) {
    // Gone at once: its process no longer exists on this kernel, and it shows no sign.
    Plant(me.Host, DeadProcess(), db::UtcNowMs(), os::ProcessSpace());
    auto rival = Lock();
    RacedConnection raced(*db_->Connection(), [&] {
        db::RunLockOwner seen;
        EXPECT_TRUE(rival->TryAcquire(Other("QRIVAL"), seen)) << "the rival took the gone holder's lock over";
    });
    db::RunLockWatch watch;
    db::RunLockOwner holder;
    std::optional<db::RunLockOwner> tookOver;
    std::string reason;
    const std::unique_ptr<db::RunLease> lease =
        db::TryTableRunLease(raced, "DHQB01", me, db::RunLockTiming{}, watch, holder, tookOver, reason);
    EXPECT_EQ(lease, nullptr) << "two runs hold the lock";
    EXPECT_EQ(holder.Queue, "QRIVAL");
    EXPECT_EQ(RowQueue(), "QRIVAL");
    EXPECT_TRUE(rival->Held());
}

TEST_P(RunLockOnEveryEngine, TheHolderRenewsItAndNoticesWhenItWasTakenOver) {
    auto lock = Lock(db::RunLockTiming{.HeartbeatMs = 20, .StaleMs = 60000});
    db::RunLockOwner holder;
    ASSERT_TRUE(lock->TryAcquire(me, holder));
    auto heartbeat = [&] {
        auto q = Query(std::string("select HEARTBEAT from ") + db::kRunLockTable);
        q->Open();
        return static_cast<int64_t>(q->FieldByName("HEARTBEAT").AsFloat());
    };
    const int64_t first = heartbeat();
    for (int i = 0; i < 500 && heartbeat() == first; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(heartbeat(), first);

    // Another run took the lease over (this one was silent too long, say).
    Exec(std::string("update ") + db::kRunLockTable + " set TOKEN='someone else', QUEUE_ID='Q0009'");
    for (int i = 0; i < 500 && !lock->Lost(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(lock->Lost());
    EXPECT_FALSE(lock->Held());
    lock.reset();  // leaves the other run's lease alone
    EXPECT_EQ(RowQueue(), "Q0009");
}

TEST_P(RunLockOnEveryEngine, RunsStartedTogetherGetItOnce) {
    constexpr int kRuns = 8;
    std::atomic<int> ready{0};
    std::atomic<int> won{0};
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] {
            auto lock = Lock();
            db::RunLockOwner holder;
            ++ready;
            while (ready < kRuns) std::this_thread::yield();
            if (lock->TryAcquire(Other("Q" + std::to_string(i)), holder)) ++won;
            // Keep it until every run has tried.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
    for (auto& t : runs) t.join();
    EXPECT_EQ(won, 1);
}

// The proof of a write transaction keeps every taker out until that transaction ends, and
// the next proof names whoever took the lock over then.
TEST_P(RunLockOnEveryEngine, AProofKeepsEveryTakerOutUntilItsTransactionEnds) {
    auto lock = Lock();
    db::RunLockOwner holder;
    ASSERT_TRUE(lock->TryAcquire(me, holder));
    TDatabase& writer = *db_;
    writer.StartTransaction();
    lock->Prove(writer);
    // A taker that judges the holder stale at once and takes the row over as runs do.
    TDatabase other;
    other.SetDatabaseName("dbnTaker");
    other.AliasName = alias_;
    other.Open();
    std::atomic<bool> swapped{false};
    std::unique_ptr<db::RunLease> taken;
    std::thread taker([&] {
        db::RunLockWatch watch;
        db::RunLockOwner seen;
        std::optional<db::RunLockOwner> tookOver;
        std::string reason;
        taken = db::TryTableRunLease(*other.Connection(), "DHQB01", Other("Q0002"),
                                     db::RunLockTiming{.HeartbeatMs = 10000, .StaleMs = 0}, watch, seen, tookOver,
                                     reason);
        swapped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(swapped) << "the lock was taken over inside a transaction that proved it";
    writer.Commit();
    taker.join();
    ASSERT_TRUE(taken) << "the taker did not take the stale lock over once the proof's transaction ended";
    writer.StartTransaction();
    try {
        lock->Prove(writer);
        ADD_FAILURE() << "the proof passed for a lock another run holds";
    } catch (const db::ERunLockLost& e) {
        ASSERT_TRUE(e.Holder);
        EXPECT_EQ(e.Holder->Queue, "Q0002");
    }
    writer.Rollback();
}

TEST_P(RunLockOnEveryEngine, AKilledHolderProcessLeavesItToTheNextRun) {
    db_.reset();  // nothing of a connection is shared with the child
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        db::RunLockOwner mine = Other("QKILLED");
        mine.Process = getpid();
        db::RunLockOwner holder;
        auto lock = Lock();
        const char ok = lock->TryAcquire(mine, holder) ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, '1');
    db::RunLockOwner holder;
    auto lock = Lock();
    EXPECT_FALSE(lock->TryAcquire(me, holder));
    EXPECT_EQ(holder.Queue, "QKILLED");
    EXPECT_EQ(holder.Process, child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The kernel lets the file's byte go at once; a server ends the session when its socket closes.
    std::optional<db::RunLockOwner> previous;
    bool got = false;
    for (int i = 0; i < 500 && !(got = lock->TryAcquire(me, holder, &previous)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(got);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->Queue, "QKILLED");
}

INSTANTIATE_TEST_SUITE_P(Engines, RunLockOnEveryEngine, ::testing::Values("SQLDEMO", "ODBCDEMO", "PGDEMO"),
                         EngineName);

// ---------------------------------------------------------------------------------------
// The embedded database: its alias's settings, the signs beside its file

namespace {

class EmbeddedRunLock : public RunLockFixture {
protected:
    void SetUp() override {
        RunLockFixture::SetUp();
        Open("SQLDEMO");
    }
    // The sign of life of the planted holder, as its process would show it.
    std::unique_ptr<os::ByteLock> ShowPlantedSign(const std::string& token = "planted") {
        return os::ByteLock::TryTake(dir_ + "/DEMO.db-runlock", db::RunLockSignKey({}, "DHQB01", token), true, 0640);
    }
};

}  // namespace

TEST_F(EmbeddedRunLock, TheAliasSaysHowLongToWaitAndARefusedValueStopsTheConnection) {
    const struct {
        const char* settings;
        const char* refused;  // "" when the connection is made
        int64_t lockWaitMs;
        int64_t staleMs;
    } cases[] = {
        {"", "", 300000, 60000},
        {"LOCK WAIT=0.5\nRUN LOCK HEARTBEAT=0.1\nRUN LOCK STALE=0.3\n", "", 500, 300},
        {"LOCK WAIT=0\n", "", 0, 60000},
        {"LOCK WAIT=five minutes\n", "LOCK WAIT must be a number of seconds (at most a week), not 'five minutes'", 0, 0},
        {"RUN LOCK HEARTBEAT=0\n", "RUN LOCK HEARTBEAT must be a number of seconds above 0 (at most a week), not '0'", 0, 0},
        {"RUN LOCK HEARTBEAT=30\n", "RUN LOCK STALE (60 s) must be at least three times RUN LOCK HEARTBEAT (30 s)", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteKeyStore(std::string("[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\TIMED]\nDRIVER=sqlite\nPATH=") +
                      dir_ + "\nDATABASE NAME=DEMO\n" + c.settings);
        TDatabase d;
        d.AliasName = "TIMED";
        const std::string error = ErrorOf([&] { d.Open(); });
        if (*c.refused) {
            EXPECT_EQ(error, std::string("Database alias TIMED: ") + c.refused);
            EXPECT_THAT(ErrorOf([&] { d.OpenRunLock("DEMO", "DHQB01"); }), HasSubstr(c.refused));
            continue;
        }
        EXPECT_EQ(error, kNoError);
        EXPECT_EQ(d.LockWaitMs(), c.lockWaitMs);
        EXPECT_EQ(d.OpenRunLock("DEMO", "DHQB01")->Timing().StaleMs, c.staleMs);
    }
}


TEST_F(EmbeddedRunLock, AGoneHolderIsTakenOverAtOnceAStaleOneAfterTheStaleTimeALiveOneNever) {
    const int64_t now = db::UtcNowMs();
    const std::string here = os::ProcessSpace();
    const std::string kernel = os::KernelOf(here);
    ASSERT_FALSE(kernel.empty());
    constexpr int64_t kStaleMs = 300;
    enum Verdict { AtOnce, WhenStale, Never };
    const struct {
        const char* name;
        int64_t pid;
        int64_t heartbeat;
        std::string space;
        bool sign;       // the holder shows that it lives
        bool beating;    // its heartbeat changes while the others wait
        Verdict verdict;
    } cases[] = {
        // Its process would be alive by its number: the sign decides, not the number.
        {"this kernel, its sign gone", static_cast<int64_t>(getppid()), now, here, false, false, AtOnce},
        // Another PID namespace: its number means nothing here, where it does not exist.
        {"this kernel, another PID namespace, its sign shown", DeadProcess(), now, kernel + "/1", true, true, Never},
        // Frozen (stopped, a debugger): it lives, but its heartbeat stands still.
        {"this kernel, its sign shown, frozen", static_cast<int64_t>(getppid()), now, here, true, false, WhenStale},
        // Clocks of other hosts decide nothing: neither an hour behind nor five minutes ahead.
        {"another host, an hour behind, beating", DeadProcess(), now - 3600 * 1000, "elsewhere/1", false, true, Never},
        {"another host, five minutes ahead, silent", DeadProcess(), now + 300 * 1000, "elsewhere/1", false, false,
         WhenStale},
        {"a row of an older version, silent", DeadProcess(), now - 3600 * 1000, "", false, false, WhenStale},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On this kernel, containers of one host may share its name.
        const bool thisKernel = os::KernelOf(c.space) == kernel;
        Plant(thisKernel ? me.Host : "holder.example", c.pid, c.heartbeat, c.space);
        auto sign = c.sign ? ShowPlantedSign() : nullptr;
        std::atomic<bool> stop{false};
        std::thread beats([&] {
            for (int64_t beat = c.heartbeat + 1; c.beating && !stop; ++beat) {
                auto d = std::make_unique<TDatabase>();
                d->AliasName = "SQLDEMO";
                d->Open();
                TQuery q;
                q.DatabaseName = d->DatabaseName();
                q.SQL().SetText(std::string("update ") + db::kRunLockTable + " set HEARTBEAT = " + std::to_string(beat));
                q.ExecSQL();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        auto lock = Lock(db::RunLockTiming{.HeartbeatMs = 50, .StaleMs = kStaleMs});
        db::RunLockOwner holder;
        std::optional<db::RunLockOwner> previous;
        const auto start = std::chrono::steady_clock::now();
        bool got = lock->TryAcquire(me, holder, &previous);
        EXPECT_EQ(got, c.verdict == AtOnce);
        while (!got && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3 * kStaleMs)) {
            EXPECT_EQ(holder.Queue, "OLDQ");
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            got = lock->TryAcquire(me, holder, &previous);
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        stop = true;
        beats.join();
        EXPECT_EQ(got, c.verdict != Never);
        if (c.verdict == WhenStale) {
            EXPECT_GE(waited, std::chrono::milliseconds(kStaleMs));
            EXPECT_THAT(lock->TakeOverReason(), HasSubstr("no heartbeat"));
        }
        if (c.verdict == AtOnce) {
            EXPECT_THAT(lock->TakeOverReason(), HasSubstr("no longer shows that it lives"));
        }
        if (got) {
            ASSERT_TRUE(previous);
            EXPECT_EQ(previous->Queue, "OLDQ");
            EXPECT_EQ(previous->Process, c.pid);
        }
    }
}


TEST_F(EmbeddedRunLock, BothDriversShareTheLockOfOneDatabase) {
    auto viaOdbc = Lock(std::nullopt, "ODBCDEMO");
    db::RunLockOwner holder;
    ASSERT_TRUE(viaOdbc->TryAcquire(me, holder));
    auto embedded = Lock();
    db::RunLockOwner other = me;
    other.Queue = "Q0002";
    EXPECT_FALSE(embedded->TryAcquire(other, holder));
    EXPECT_EQ(holder.Queue, "Q0001");
    viaOdbc.reset();
    EXPECT_TRUE(embedded->TryAcquire(other, holder));
}


// ---------------------------------------------------------------------------------------
// PostgreSQL: the session that shows the holder's life

namespace {

class PostgresRunLock : public RunLockFixture {
protected:
    void SetUp() override {
        RunLockFixture::SetUp();
        Open("PGDEMO");
    }
    // The server process of the session that holds the lock of DHQB01 on DEMO.
    static std::string HolderBackend() {
        return text::Trim(testodbc::Postgres().server.Psql(
            testodbc::PostgresDatabase(),
            "select pid from pg_locks where locktype = 'advisory' and granted and database = "
            "(select oid from pg_database where datname = current_database())"));
    }
};

}  // namespace

// A run with several writers may always have a proven transaction open on one of them; the
// holder's heartbeat must go on beside them, or another run would judge the live run stale.
TEST_F(PostgresRunLock, TheHeartbeatGoesOnWhileTheRunsWritersHoldTheirProofs) {
    auto lock = Lock(db::RunLockTiming{.HeartbeatMs = 20, .StaleMs = 60000});
    db::RunLockOwner holder;
    ASSERT_TRUE(lock->TryAcquire(me, holder));
    auto heartbeat = [] {
        return text::Trim(testodbc::Postgres().server.Psql(
            testodbc::PostgresDatabase(), std::string("select HEARTBEAT from demo.") + db::kRunLockTable));
    };
    TDatabase& writer = *db_;
    writer.StartTransaction();
    lock->Prove(writer);
    const std::string first = heartbeat();
    for (int i = 0; i < 300 && heartbeat() == first; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(heartbeat(), first) << "the heartbeat waited for a transaction that proved the lock";
    EXPECT_TRUE(lock->Held());
    writer.Commit();
}

TEST_F(PostgresRunLock, AnEndedSessionLosesItAndTheNextRunTakesItOver) {
    auto held = Lock(db::RunLockTiming{.HeartbeatMs = 20, .StaleMs = 60000});
    db::RunLockOwner holder;
    ASSERT_TRUE(held->TryAcquire(me, holder));
    const std::string backend = HolderBackend();
    ASSERT_FALSE(backend.empty());
    testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(), "select pg_terminate_backend(" + backend + ")");
    for (int i = 0; i < 500 && !held->Lost(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(held->Lost());  // the renewal noticed

    std::optional<db::RunLockOwner> previous;
    auto lock = Lock();
    ASSERT_TRUE(lock->TryAcquire(Other("Q0002"), holder, &previous));
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->Queue, "Q0001");
    held.reset();  // the lost lock is no longer its to give up
    EXPECT_FALSE(Lock()->TryAcquire(me, holder));
    EXPECT_EQ(holder.Queue, "Q0002");
}
