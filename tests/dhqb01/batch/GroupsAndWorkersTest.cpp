// Items committed in groups and computed by workers, on the embedded database and on
// PostgreSQL: whatever the group size and the number of workers, a run writes the rows,
// the counts and the run log of a run with a transaction per item and one worker, also
// when items fail among the others of their group; and a run killed in the middle of a
// group leaves whole groups only, which the next run replaces with everything.
#include <gmock/gmock.h>

#include <signal.h>

#include "SafetyFixture.h"
#include "platform/text/AnsiText.h"
#include "support/OdbcTestConfig.h"

using ::testing::HasSubstr;

namespace {

enum class Engine { Embedded, Postgres };

class GroupsAndWorkers : public SafetyRun, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        env_.Set("ORV_UI_BACKEND", "headless");
        env_.Set("TMPDIR", folder_.Path());
        if (GetParam() == Engine::Postgres) {
            testodbc::OdbcFolder();
            testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(), "drop schema if exists orvane, demo cascade");
            inst_ = Install("pg", "OrvPg");
        } else {
            inst_ = Install("inst");
        }
        Generate(kItems);
    }
    void TearDown() override {
        db::ClearEngineHook();
        SafetyRun::TearDown();
    }

    // Two items of the middle that fail: one whose row the database refuses, one whose
    // order unit the counter service can no longer convert to.
    void PlantFailures() {
        refused_ = Scalar("select min(MB001) from INVMB where MB109='Y' and MB001 > 'FR000030'");
        unconvertible_ = Scalar("select min(MB001) from INVMB where MB109='Y' and MB004 <> MB148 and MB001 > "
                                "'HH000040'");
        ASSERT_FALSE(refused_.empty());
        ASSERT_FALSE(unconvertible_.empty());
        if (GetParam() == Engine::Postgres)
            Sql("alter table DHQTA add constraint NOT_THIS_ONE check (TA003 <> " + text::QuotedStr(refused_) + ")");
        else
            Sql("create trigger NOT_THIS_ONE before insert on DHQTA when NEW.TA003 = " + text::QuotedStr(refused_) +
                " begin select raise(abort, 'not this one'); end");
        Sql("delete from CNTUC where ITEM = " + text::QuotedStr(unconvertible_));
    }

    struct Run {
        std::map<std::string, std::string> rows;
        int commits = 0, rollbacks = 0;
        std::vector<std::string> log;  // after the log's header
    };
    Run RunWith(const std::string& group, int workers) {
        SetAlias({{"COMMIT GROUP", group}});
        env_.Set("ORVANE_RUN_WORKERS", std::to_string(workers));
        const Outcome o = RunHere();
        env_.Set("ORVANE_RUN_WORKERS", "");
        EXPECT_FALSE(o.raised) << o.error;
        Run r{Suggestions(), o.commits, o.rollbacks, {}};
        std::istringstream log(o.Log());
        bool body = false;
        for (std::string line; std::getline(log, line);) {
            if (body) r.log.push_back(line);
            body = body || line.rfind("=====", 0) == 0;
        }
        return r;
    }

    static constexpr int kItems = 90;
    std::string refused_, unconvertible_;
};

TEST_P(GroupsAndWorkers, EveryGroupSizeAndWorkerCountWritesWhatATransactionPerItemWrites) {
    PlantFailures();
    const Run alone = RunWith("1", 1);
    const int items = std::stoi(Scalar("select count(*) from INVMB where MB109='Y'"));
    EXPECT_EQ(alone.rollbacks, 2);
    EXPECT_EQ(alone.commits, items - 2 + 1);  // the other items and the run row
    EXPECT_EQ(alone.rows.size(), static_cast<size_t>(items - 2));
    EXPECT_EQ(alone.rows.count(refused_), 0u);
    EXPECT_EQ(alone.rows.count(unconvertible_), 0u);
    std::string log;
    for (const std::string& line : alone.log) log += line + "\n";
    EXPECT_THAT(log, HasSubstr("Item " + refused_ + ": "));
    EXPECT_THAT(log, HasSubstr("Item " + unconvertible_ + ": No unit conversion"));

    const struct {
        const char* group;
        int workers;
    } configurations[] = {{"256", 1}, {"7", 1}, {"256", 8}, {"7", 3}};
    for (const auto& c : configurations) {
        SCOPED_TRACE(std::string("COMMIT GROUP ") + c.group + ", " + std::to_string(c.workers) + " workers");
        const Run r = RunWith(c.group, c.workers);
        EXPECT_EQ(r.rows, alone.rows);
        EXPECT_EQ(r.commits, alone.commits);
        EXPECT_EQ(r.rollbacks, alone.rollbacks);
        EXPECT_EQ(r.log, alone.log);
    }
}

// Killed while the rows of its third group of ten are sent: the two groups before are
// there, each row whole, the third is not, nor the run row; the next run restores it all.
TEST_P(GroupsAndWorkers, AGroupKilledOnItsWayLeavesTheGroupsBeforeAndTheNextRunRestoresEverything) {
    const Run expected = RunWith("10", 1);
    for (const int workers : {1, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        PlantPreviousRun();
        SetAlias({{"COMMIT GROUP", "10"}});
        env_.Set("ORVANE_RUN_WORKERS", std::to_string(workers));
        const pid_t pid = fork();
        if (pid == 0) {
            auto rows = std::make_shared<int>(0);
            db::SetEngineHook([rows](const db::EngineEvent& e) {
                if (e.step != db::EngineEvent::Step::Execute) return;
                *rows += SuggestionRowsOf(e.sql);
                if (*rows > 20) ::kill(::getpid(), SIGKILL);
            });
            RunHere();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        const auto left = Suggestions();
        EXPECT_EQ(left.size(), 20u);
        for (const auto& [item, row] : left) EXPECT_EQ(row, expected.rows.at(item)) << item;
        EXPECT_TRUE(RunRows().empty());

        const Run next = RunWith("10", workers);
        EXPECT_EQ(next.rows, expected.rows);
        EXPECT_EQ(RunRows().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupsAndWorkers, ::testing::Values(Engine::Embedded, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::Embedded ? std::string("Embedded")
                                                                   : std::string("Postgres");
                         });

}  // namespace
