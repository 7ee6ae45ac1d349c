// Runs beside other work on the same company database: another program that writes
// meanwhile, and other runs of the batch, started together, waiting or refused.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SafetyFixture.h"
#include "platform/text/AnsiText.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class ConcurrentRuns : public SafetyRun {
protected:
    void SetUp() override {
        SafetyRun::SetUp();
        Generate(kItems);
        items_ = std::stoi(Scalar("select count(*) from INVMB where MB109='Y'"));
    }
    // The lock a run of DHQB01 on DEMO takes, held here as another run would hold it.
    std::unique_ptr<db::RunLock> HoldRunLock(const std::string& queue) {
        TDatabase d;
        d.AliasName = inst_.Options.Alias;
        auto lock = d.OpenRunLock("DEMO", "DHQB01");
        db::RunLockOwner me{queue, os::ComputerName(), os::ProcessID(), db::UtcNowMs(), 0, {}};
        db::RunLockOwner holder;
        EXPECT_TRUE(lock->TryAcquire(me, holder));
        return lock;
    }
    static constexpr int kItems = 300;
    int items_ = 0;
};

TEST_F(ConcurrentRuns, AWriterBesideTheRunMakesItWaitNotRollBack) {
    // Another program writes to the company database all the time the run goes on, in
    // short transactions of its own, and the run's groups of items take turns with it.
    Sql("create table NOTES (N INTEGER, T VARCHAR(20))");
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::jthread writer([&] {
        auto other = demo::OpenDatabase(inst_, "DEMO", "dbnOtherProgram");
        TQuery q;
        q.DatabaseName = other->DatabaseName();
        q.SQL().SetText("insert into NOTES (N, T) values (:N, 'note')");
        for (int n = 0; !stop; ++n) {
            other->StartTransaction();
            q.ParamByName("N").SetAsInteger(n);
            q.ExecSQL();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            other->Commit();
            ++writes;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    const Outcome o = RunHere();
    stop = true;
    writer.join();
    EXPECT_GT(writes, 0);
    EXPECT_EQ(o.rollbacks, 0) << o.Log();
    EXPECT_EQ(o.ExitStatus(), 0) << o.message << o.error;
    EXPECT_EQ(static_cast<int>(Suggestions().size()), items_);
    EXPECT_THAT(o.Log(), Not(HasSubstr("database is locked")));
}

TEST_F(ConcurrentRuns, AWriterThatOutlastsTheLockWaitCostsOneItemNamedInTheResults) {
    // The alias gives other writers a second beyond the engine's busy timeout of 5 s; this
    // one holds the database for 8 s from the sixth item on, where the second group of five
    // items begins.
    SetAlias({{"LOCK WAIT", "1"}, {"COMMIT GROUP", "5"}});
    Sql("create table NOTES (N INTEGER)");
    std::atomic<bool> holding{false};
    // The hook sees the other writer's steps too, on its thread.
    std::atomic<bool> started{false};
    std::jthread writer;
    auto rows = std::make_shared<std::atomic<int>>(0);
    db::SetEngineHook([&, rows](const db::EngineEvent& e) {
        if (e.step == db::EngineEvent::Step::Execute) *rows += SuggestionRowsOf(e.sql);
        if (e.step != db::EngineEvent::Step::StartTransaction || *rows != 5 || started.exchange(true)) return;
        writer = std::jthread([&] {
            auto other = demo::OpenDatabase(inst_, "DEMO", "dbnOtherProgram");
            other->StartTransaction();
            demo::Exec(*other, "insert into NOTES (N) values (1)");
            holding = true;
            std::this_thread::sleep_for(std::chrono::seconds(8));
            other->Commit();
        });
        while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const Outcome o = RunHere();
    db::ClearEngineHook();
    writer.join();
    EXPECT_EQ(o.rollbacks, 1) << o.Log();  // the exit status of batchsvr is 4
    EXPECT_EQ(static_cast<int>(Suggestions().size()), items_ - 1);
    const std::string missing = "Item " + Rows("select MB001 from INVMB where MB109='Y' and MB001 not in "
                                               "(select TA003 from DHQTA)").at(0);
    const std::string why = missing + ": the transaction did not start: other writers held the database for longer "
                                      "than the lock wait of 1 s (LOCK WAIT of the database alias)";
    EXPECT_THAT(o.message, HasSubstr(why));
    EXPECT_THAT(o.Log(), HasSubstr(why));
    EXPECT_THAT(o.Log(), HasSubstr("database is locked"));
    EXPECT_EQ(RunRows().size(), 1u);
}

TEST_F(ConcurrentRuns, RunsStartedTogetherRunOneAfterTheOther) {
    PlantPreviousRun();
    // Held first, so that both runs are surely under way together when it is let go.
    auto held = HoldRunLock("TESTQ");
    BatchsvrProcess first(folder_.Path(), "q1", HostRunArgs("Q1"));
    BatchsvrProcess second(folder_.Path(), "q2", HostRunArgs("Q2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(PreviousRunIntact()) << "a run worked while another held the lock";
    held.reset();
    EXPECT_EQ(first.Wait(), 0) << first.Out() << first.Err();
    EXPECT_EQ(second.Wait(), 0) << second.Out() << second.Err();

    const auto rows = Suggestions();  // fails on an item written twice
    EXPECT_EQ(static_cast<int>(rows.size()), items_);
    EXPECT_EQ(rows.count("PREVIOUS"), 0u);
    EXPECT_EQ(RunRows().size(), 1u);
    EXPECT_EQ(IntegrityCheck(), "ok");
    // A run that got under way while the lock was held here says that it waited (how far
    // each one got in its set-up by then is the machine's business).
    const std::string waited = "Waiting for the run of DHQB01 on DEMO: queue TESTQ on host " + os::ComputerName() +
                               " (process " + std::to_string(os::ProcessID());
    EXPECT_TRUE(LogOf("Q1").find(waited) != std::string::npos || LogOf("Q2").find(waited) != std::string::npos)
        << LogOf("Q1") << LogOf("Q2");
}

TEST_F(ConcurrentRuns, NoWaitFailsAtOnceNamingTheRunningQueueAndTouchesNothing) {
    PlantPreviousRun();
    auto held = HoldRunLock("TESTQ");
    std::vector<std::string> args = HostRunArgs("Q3");
    args.push_back("--no-wait");
    BatchsvrProcess refused(folder_.Path(), "q3", args);
    EXPECT_EQ(refused.Wait(), 2) << refused.Out() << refused.Err();
    EXPECT_THAT(refused.Err(), HasSubstr("DHQB01 on DEMO is already running: queue TESTQ on host " +
                                         os::ComputerName()));
    EXPECT_THAT(refused.Out(), HasSubstr("Result message: DHQB01 on DEMO is already running: queue TESTQ"));
    EXPECT_TRUE(PreviousRunIntact());
    EXPECT_EQ(LogOf("Q3"), "");  // not even a log that could replace the running one's

    // Once the other run has ended, the same command runs.
    held.reset();
    BatchsvrProcess later(folder_.Path(), "q3b", args);
    EXPECT_EQ(later.Wait(), 0) << later.Out() << later.Err();
    EXPECT_EQ(static_cast<int>(Suggestions().size()), items_);
}

TEST_F(ConcurrentRuns, TheDemoKeepsItsFilesFromOtherUsers) {
    const std::string dir = folder_.Path() + "demo/";
    const std::string command = "umask 022; LSAN_OPTIONS=suppressions=" ORV_LSAN_SUPPRESSIONS
                                ":print_suppressions=0:fast_unwind_on_malloc=0 '" ORV_BATCHSVR "' demo --dir '" +
                                dir + "' --items 20 >'" + folder_.Path() + "demo.out' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << os::LoadText(folder_.Path() + "demo.out");
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string path = e.path().string();
        const std::string name = e.path().filename().string();
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        const unsigned mode = st.st_mode & 0777;
        if (name == "OrvaneS.ini")
            EXPECT_EQ(mode, 0600u) << path;  // holds the stored password
        else
            EXPECT_EQ(mode, 0640u) << path;  // key store, databases, run and alert logs
    }
    EXPECT_GE(files, 5);  // key store, profile, two databases, the run log
}

}  // namespace
