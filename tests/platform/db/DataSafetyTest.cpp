// Values that reach the database exactly, a writer beside a transaction, the run lock of
// the batches, the engine's fault hook and the permissions of the files it makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "DbFixture.h"
#include "platform/db/Driver.h"
#include "platform/db/SqlText.h"
#include "platform/os/FileLock.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"

using ::testing::HasSubstr;
using namespace std::string_literals;

namespace {

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

// ---------------------------------------------------------------------------------------
// SQL text

TEST(SqlText, LinesBreakOnlyOutsideLiteralsAndQuotedNames) {
    const struct {
        std::string sql;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one line", {"one line"}},
        {"a\r\nb\nc\rd\n", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"select 'x\r\ny'\r\nfrom T", {"select 'x\r\ny'", "from T"}},
        {"select [a\nb], \"c\rd\" \nfrom T", {"select [a\nb], \"c\rd\" ", "from T"}},
        {"select 'it''s\n' \n, 'open\n", {"select 'it''s\n' ", ", 'open\n"}},
        {"-- comment\nselect 1", {"-- comment", "select 1"}},
        {"select 1 -- a\rb\nfrom T /* c\r\nd */", {"select 1 -- a\rb", "from T /* c\r\nd */"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::SplitSqlLines(c.sql), c.lines) << c.sql;
        TQuery q;
        q.SQL().SetText(c.sql);
        EXPECT_EQ(q.SQL().Items(), c.lines) << c.sql;
    }
}

TEST(SqlText, SearchesAndReplacementsSkipLiterals) {
    EXPECT_EQ(db::FindOutsideLiterals("select 'FROM' FROM T", "FROM"), 14u);
    EXPECT_EQ(db::FindOutsideLiterals("select [FROM] from T", "FROM"), std::string::npos);
    EXPECT_EQ(db::FindOutsideLiterals("a FROM b FROM c", "FROM", 3), 9u);
    bool found = false;
    EXPECT_EQ(db::ReplaceOutsideLiterals("$$T '$$' [$$] \"$$\" $$U", "$$", "D..", &found),
              "D..T '$$' [$$] \"$$\" D..U");
    EXPECT_TRUE(found);
    EXPECT_EQ(db::ReplaceOutsideLiterals("'$$'", "$$", "D..", &found), "'$$'");
    EXPECT_FALSE(found);
    EXPECT_EQ(db::TrimOutsideLiterals(" \x01 select ' a ' \x05 "), "select ' a '");
    EXPECT_EQ(db::TrimOutsideLiterals(" select ' open \x05 "), "select ' open \x05 ");
    EXPECT_EQ(db::TrimOutsideLiterals(" select 'it'' \x05 "), "select 'it'' \x05 ");
}

// ---------------------------------------------------------------------------------------
// Values written exactly

class ExactValues : public DbFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExactValues, LiteralsKeepLineBreaksControlBytesAndMarkers) {
    // PostgreSQL cannot store a NUL byte in a text: such a value is refused by name, and
    // the others are stored as they are.
    const bool postgres = IsPostgres(GetParam());
    if (postgres) FreshPostgres();
    Connect(GetParam());
    Exec("create table V (K INTEGER, T TEXT)");
    const std::string values[] = {
        "S0$$1", "C:\\dir\\", "A\r\n*B", "A\rB", "A\nB", " lead and trail ", "\r\n", "it's", "\x01\x02\x03\x04\x05\x06\x07\x08\x09",
        "x\0y"s, "\0"s, "'\0'\0"s, "--not a comment", "/*no*/",
    };
    std::vector<std::pair<int, std::string>> stored;
    int k = 0;
    for (const std::string& v : values) {
        // As the batches write values: a quoted literal in the statement's text.
        auto q = Query("insert into V (K, T)\r\n values (" + std::to_string(++k) + ",\r\n " + text::QuotedStr(v) + ")");
        if (postgres && v.find('\0') != std::string::npos) {
            try {
                q->ExecSQL();
                ADD_FAILURE() << "a NUL byte reached PostgreSQL";
            } catch (const EDBEngineError& e) {
                EXPECT_THAT(e.Message(), HasSubstr("NUL byte"));
            }
            continue;
        }
        q->ExecSQL();
        stored.emplace_back(k, v);
    }
    // Read back through the embedded driver, and through the one that wrote them.
    std::vector<std::string> readers = {GetParam()};
    if (!postgres) readers.insert(readers.begin(), "SQLDEMO");
    for (const std::string& reader : readers) {
        Connect(reader);
        auto q = Query("select T from V order by K");
        q->Open();
        EXPECT_EQ(q->RecordCount(), static_cast<int>(stored.size()));
        for (const auto& [key, v] : stored) {
            ASSERT_FALSE(q->Eof());
            // The SQLite ODBC driver hands a text back only up to its first NUL byte.
            if (reader == "SQLDEMO" || v.find('\0') == std::string::npos) {
                EXPECT_EQ(q->FieldByName("T").AsString(), v) << reader;
            }
            q->Next();
        }
    }
    // The texts also select exactly: a literal in a WHERE clause is the same value.
    Connect(GetParam());
    for (const auto& [key, v] : stored) {
        auto w = Query("select K from V where T = " + text::QuotedStr(v));
        w->Open();
        ASSERT_FALSE(w->Eof()) << key;
        EXPECT_EQ(w->FieldByName("K").AsInteger(), key);
    }
    if (postgres) {
        // A parameter is no way round it either.
        auto p = Query("insert into V (K, T) values (99, :t)");
        p->ParamByName("t").SetAsString("a\0b"s);
        EXPECT_THAT(MessageOf([&] { p->ExecSQL(); }), HasSubstr("NUL byte"));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ExactValues, ::testing::Values("SQLDEMO", "ODBCDEMO", "PGDEMO"));

// ---------------------------------------------------------------------------------------
// A writer beside a transaction

class Writers : public DbFixture {};

TEST_F(Writers, ATransactionWaitsForAnotherWriterInsteadOfFailing) {
    Connect();
    Exec("create table W (A INTEGER)");
    Exec("create table OTHER (B INTEGER)");
    std::atomic<bool> holding{false};
    std::jthread other([&] {
        TDatabase d;
        d.SetDatabaseName("dbnOther");
        d.AliasName = "SQLDEMO";
        d.Open();
        d.StartTransaction();
        TQuery q;
        q.DatabaseName = "dbnOther";
        q.SQL().SetText("insert into OTHER values (1)");
        q.ExecSQL();
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        d.Commit();
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read first, then write, as a record transaction does: a transaction that took no
    // write lock at its start could not get it once the other writer has committed.
    db_->StartTransaction();
    auto r = Query("select count(*) N from OTHER");
    r->Open();
    Exec("insert into W values (1)");
    db_->Commit();
    other.join();
    auto n = Query("select (select count(*) from W) + (select count(*) from OTHER) N");
    n->Open();
    EXPECT_EQ(n->FieldByName("N").AsInteger(), 2);
}

// ---------------------------------------------------------------------------------------
// Run lock

class RunLocks : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Connect();
        me.Queue = "Q0001";
        me.Host = os::ComputerName();
        me.Process = os::ProcessID();
        me.Started = db::UtcNowMs();
    }
    std::unique_ptr<db::RunLock> Lock(const std::string& alias = "SQLDEMO",
                                      std::optional<db::RunLockTiming> timing = std::nullopt) {
        TDatabase d;
        d.AliasName = alias;
        return d.OpenRunLock("DEMO", "DHQB01", timing);
    }
    // A lease row of a run that is not this one, with its token, and its process space
    // ("" for a row of an older version, which had none).
    void Plant(const std::string& host, int64_t pid, int64_t heartbeat, const std::string& space,
               const std::string& token = "planted") {
        {
            auto lock = Lock();
            db::RunLockOwner holder;
            lock->TryAcquire(me, holder);  // makes the table
        }
        Exec(std::string("delete from ") + db::kRunLockTable);
        Exec(std::string("insert into ") + db::kRunLockTable +
             " (LOCK_NAME, QUEUE_ID, HOST_NAME, PROCESS_ID, STARTED, HEARTBEAT, TOKEN, PROCESS_SPACE) values "
             "('DHQB01', 'OLDQ', " +
             text::QuotedStr(host) + ", " + std::to_string(pid) + ", " + std::to_string(heartbeat) + ", " +
             std::to_string(heartbeat) + ", " + text::QuotedStr(token) + ", " +
             (space.empty() ? std::string("NULL") : text::QuotedStr(space)) + ")");
    }
    // The sign of life of the planted holder, as its process would show it.
    std::unique_ptr<os::ByteLock> ShowPlantedSign(const std::string& token = "planted") {
        return os::ByteLock::TryTake(dir_ + "/DEMO.db-runlock", db::RunLockSignKey({}, "DHQB01", token), true, 0640);
    }
    static int64_t DeadProcess() {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        int status = 0;
        waitpid(pid, &status, 0);
        return pid;
    }
    db::RunLockOwner me;
};

TEST_F(RunLocks, TheAliasSaysHowLongToWaitAndARefusedValueStopsTheConnection) {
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
        const std::string error = MessageOf([&] { d.Open(); });
        if (*c.refused) {
            EXPECT_EQ(error, std::string("Database alias TIMED: ") + c.refused);
            EXPECT_THAT(MessageOf([&] { d.OpenRunLock("DEMO", "DHQB01"); }), HasSubstr(c.refused));
            continue;
        }
        EXPECT_EQ(error, "no error");
        EXPECT_EQ(d.LockWaitMs(), c.lockWaitMs);
        EXPECT_EQ(d.OpenRunLock("DEMO", "DHQB01")->Timing().StaleMs, c.staleMs);
    }
}

TEST_F(RunLocks, OneHolderAtATimeTheOthersLearnWhoHoldsIt) {
    auto first = Lock();
    auto second = Lock();
    db::RunLockOwner holder;
    std::optional<db::RunLockOwner> previous;
    ASSERT_TRUE(first->TryAcquire(me, holder, &previous));
    EXPECT_FALSE(previous);
    EXPECT_TRUE(first->Held());

    db::RunLockOwner other = me;
    other.Queue = "Q0002";
    EXPECT_FALSE(second->TryAcquire(other, holder));
    EXPECT_EQ(holder.Queue, "Q0001");
    EXPECT_EQ(holder.Host, me.Host);
    EXPECT_EQ(holder.Process, me.Process);
    EXPECT_EQ(holder.Started, me.Started);
    EXPECT_FALSE(second->Held());

    // Another batch, or the same batch on another company database, is another lock.
    TDatabase d;
    d.AliasName = "SQLDEMO";
    auto otherBatch = d.OpenRunLock("DEMO", "DHQB02");
    EXPECT_TRUE(otherBatch->TryAcquire(other, holder));

    first->Release();
    EXPECT_FALSE(first->Held());
    EXPECT_TRUE(second->TryAcquire(other, holder));
    second.reset();  // destroying releases
    EXPECT_TRUE(first->TryAcquire(me, holder));
}

TEST_F(RunLocks, AGoneHolderIsTakenOverAtOnceAStaleOneAfterTheStaleTimeALiveOneNever) {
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
        auto lock = Lock("SQLDEMO", db::RunLockTiming{.HeartbeatMs = 50, .StaleMs = kStaleMs});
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

TEST_F(RunLocks, RunsStartedTogetherGetItOnce) {
    constexpr int kRuns = 8;
    std::atomic<int> ready{0};
    std::atomic<int> won{0};
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] {
            auto lock = Lock();
            db::RunLockOwner mine = me;
            mine.Queue = "Q" + std::to_string(i);
            db::RunLockOwner holder;
            ++ready;
            while (ready < kRuns) std::this_thread::yield();
            if (lock->TryAcquire(mine, holder)) ++won;
            // Keep it until every run has tried.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
    for (auto& t : runs) t.join();
    EXPECT_EQ(won, 1);
}

TEST_F(RunLocks, TheHolderRenewsItAndNoticesWhenItWasTakenOver) {
    auto lock = Lock("SQLDEMO", db::RunLockTiming{.HeartbeatMs = 20, .StaleMs = 60000});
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
    auto q = Query(std::string("select QUEUE_ID from ") + db::kRunLockTable);
    q->Open();
    EXPECT_EQ(q->FieldByName("QUEUE_ID").AsString(), "Q0009");
}

TEST_F(RunLocks, DriversShareTheLockOfOneDatabase) {
    auto viaOdbc = Lock("ODBCDEMO");
    db::RunLockOwner holder;
    ASSERT_TRUE(viaOdbc->TryAcquire(me, holder));
    auto embedded = Lock("SQLDEMO");
    db::RunLockOwner other = me;
    other.Queue = "Q0002";
    EXPECT_FALSE(embedded->TryAcquire(other, holder));
    EXPECT_EQ(holder.Queue, "Q0001");
    viaOdbc.reset();
    EXPECT_TRUE(embedded->TryAcquire(other, holder));
}

// ---------------------------------------------------------------------------------------
// Engine hook

class EngineHookTest : public DbFixture {
protected:
    void TearDown() override {
        db::ClearEngineHook();
        DbFixture::TearDown();
    }
};

TEST_F(EngineHookTest, TheKthStepFailsAndNothingElse) {
    Connect();
    Exec("create table H (A INTEGER)");
    std::vector<std::string> seen;
    int k = 0;
    db::SetEngineHook([&](const db::EngineEvent& e) {
        static const char* names[] = {"prepare", "execute", "begin", "commit", "running"};
        seen.push_back(std::string(names[static_cast<int>(e.step)]) + " " + std::string(e.sql));
        if (++k == 4) throw EDBEngineError("injected fault");
    });
    db_->StartTransaction();                                   // 1
    Exec("insert into H values (1)");                         // 2, 3
    EXPECT_THROW(Exec("insert into H values (2)"), EDBEngineError);  // 4: its prepare fails
    db_->Commit();                                             // 5
    db::ClearEngineHook();
    EXPECT_EQ(seen, (std::vector<std::string>{"begin ", "prepare insert into H values (1)",
                                              "execute insert into H values (1)", "prepare insert into H values (2)",
                                              "commit "}));
    auto q = Query("select count(*) N from H");
    q->Open();
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 1);
}

TEST_F(EngineHookTest, AHookWhileAStatementRunsInterruptsIt) {
    Connect();
    Exec("create table H (A INTEGER)");
    Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) insert into H select i from n");
    int running = 0;
    db::SetEngineHook(
        [&](const db::EngineEvent& e) {
            if (e.step == db::EngineEvent::Step::Running && ++running == 3) throw EDBEngineError("stopped midway");
        },
        10);
    EXPECT_THROW(Exec("update H set A = A + 1"), EDBEngineError);
    db::ClearEngineHook();
    EXPECT_EQ(running, 3);
    auto q = Query("select sum(A) S from H");
    q->Open();
    EXPECT_EQ(q->FieldByName("S").AsInteger(), 500 * 501 / 2);  // the statement left nothing behind
}

// ---------------------------------------------------------------------------------------
// Files

TEST_F(Writers, DatabaseFilesTheEngineMakesAreNotForEveryone) {
    const mode_t old = umask(022);
    Connect();  // CREATE=TRUE makes DEMO.db
    Exec("create table X (A INTEGER)");
    Exec("create table OTHERDB..X (A INTEGER)");  // attaching makes OTHERDB.db
    umask(old);
    for (const char* name : {"DEMO.db", "OTHERDB.db"}) {
        struct stat st {};
        ASSERT_EQ(stat((dir_ + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
    }
}

}  // namespace
