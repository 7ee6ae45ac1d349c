// Items committed in groups and computed by workers, on the embedded database and on
// PostgreSQL: whatever the group size and the number of workers, a run writes the rows,
// the counts and the run log of a run with a transaction per item and one worker, also
// when items fail among the others of their group (on PostgreSQL, whose workers write on
// connections of their own, the log's items may come in another order); and a run killed
// in the middle of a group leaves whole groups only, which the next run replaces with
// everything.
#include <gmock/gmock.h>

#include <signal.h>

#include <algorithm>
#include <atomic>

#include "SafetyFixture.h"
#include "platform/core/RunStop.h"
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

    // The log's lines with each item's lines (up to its "Commit !!" or "RollBack !!")
    // sorted among the items, for workers that write on connections of their own.
    static std::vector<std::string> ItemsInAnyOrder(const std::vector<std::string>& log) {
        std::vector<std::string> items, fixed;
        std::string item;
        for (const std::string& line : log) {
            if (line.rfind("Item condition:", 0) == 0 || line.rfind("delete ", 0) == 0) {
                fixed.push_back(line);
                continue;
            }
            item += line + "\n";
            if (line.rfind("Commit !!", 0) == 0 || line.rfind("RollBack !!", 0) == 0) {
                items.push_back(std::move(item));
                item.clear();
            }
        }
        std::sort(items.begin(), items.end());
        items.insert(items.begin(), fixed.begin(), fixed.end());
        items.push_back(item);  // the stamp, the run row and the summary
        return items;
    }
    bool WritersOfTheirOwn(int workers) const { return GetParam() == Engine::Postgres && workers > 1; }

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
        if (WritersOfTheirOwn(c.workers))
            EXPECT_EQ(ItemsInAnyOrder(r.log), ItemsInAnyOrder(alone.log));
        else
            EXPECT_EQ(r.log, alone.log);
    }
}

// Killed while the rows of its third group of ten are sent: the two groups before are
// there, each row whole, the third is not, nor the run row; the next run restores it all.
// Workers that write on connections of their own may not have committed the groups they
// sent before: whole groups are there, at most those two.
TEST_P(GroupsAndWorkers, AGroupKilledOnItsWayLeavesTheGroupsBeforeAndTheNextRunRestoresEverything) {
    const Run expected = RunWith("10", 1);
    for (const int workers : {1, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        PlantPreviousRun();
        SetAlias({{"COMMIT GROUP", "10"}});
        env_.Set("ORVANE_RUN_WORKERS", std::to_string(workers));
        const pid_t pid = fork();
        if (pid == 0) {
            // Called on the workers' threads too.
            auto rows = std::make_shared<std::atomic<int>>(0);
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
        if (WritersOfTheirOwn(workers)) {
            EXPECT_EQ(left.size() % 10, 0u);
            EXPECT_LE(left.size(), 20u);
        } else {
            EXPECT_EQ(left.size(), 20u);
        }
        for (const auto& [item, row] : left) EXPECT_EQ(row, expected.rows.at(item)) << item;
        EXPECT_TRUE(RunRows().empty());

        const Run next = RunWith("10", workers);
        EXPECT_EQ(next.rows, expected.rows);
        EXPECT_EQ(RunRows().size(), 1u);
    }
}

// Once 30 rows have been sent, the connection is lost, or the run lock (at the next proof,
// on whichever connection proves it): the run stops, saying why and where, with 1 and with
// 8 workers, leaving whole items only; the next run restores everything.
TEST_P(GroupsAndWorkers, ALostConnectionOrRunLockStopsTheRunAndTheNextRunRestoresEverything) {
    const Run expected = RunWith("10", 1);
    const bool postgres = GetParam() == Engine::Postgres;
    const struct {
        bool runLock;
        const char* says;
    } losses[] = {{false, "The connection to the database was lost at Item "},
                  {true, "Run lock lost: another run holds the run lock"}};
    for (const auto& loss : losses) {
        for (const int workers : {1, 8}) {
            SCOPED_TRACE(std::string(loss.runLock ? "run lock" : "connection") + ", " + std::to_string(workers) +
                         " workers");
            SetAlias({{"COMMIT GROUP", "10"}});
            env_.Set("ORVANE_RUN_WORKERS", std::to_string(workers));
            auto rows = std::make_shared<std::atomic<int>>(0);
            auto lost = std::make_shared<std::atomic<bool>>(false);
            const bool runLock = loss.runLock;
            db::SetEngineHook([rows, lost, postgres, runLock](const db::EngineEvent& e) {
                if (e.step != db::EngineEvent::Step::Execute) return;
                if (runLock) {
                    *rows += SuggestionRowsOf(e.sql);
                    const bool proof = e.sql.find("BATCH_RUN_LOCK") != std::string_view::npos &&
                                       e.sql.rfind("SELECT", 0) == 0;
                    if (proof && *rows > 30 && !lost->exchange(true))
                        throw db::ERunLockLost("another run holds the run lock now", std::nullopt);
                    return;
                }
                if (SuggestionRowsOf(e.sql) == 0) return;
                if ((*rows += SuggestionRowsOf(e.sql)) <= 30 || lost->exchange(true)) return;
                if (postgres) {
                    // The server ends every session of the company database but psql's own.
                    testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(),
                                                     "select pg_terminate_backend(pid) from pg_stat_activity where "
                                                     "datname = current_database() and pid <> pg_backend_pid()");
                    return;
                }
                throw EDBEngineError("Error in \"insert into DEMO..DHQTA\": disk I/O error",
                                     {{10, 10, "disk I/O error"}}, TDBFault::ConnectionLost);
            });
            const Outcome o = RunHere();
            db::ClearEngineHook();
            env_.Set("ORVANE_RUN_WORKERS", "");
            EXPECT_TRUE(*lost);
            EXPECT_TRUE(o.raised);
            EXPECT_EQ(o.ExitStatus(), 2);
            EXPECT_THAT(o.error, HasSubstr(loss.says));
            EXPECT_THAT(o.message, HasSubstr(loss.says));
            EXPECT_THAT(o.Log(), HasSubstr(loss.says));
            const auto left = Suggestions();
            EXPECT_LT(left.size(), expected.rows.size());
            for (const auto& [item, row] : left) EXPECT_EQ(row, expected.rows.at(item)) << item;
            EXPECT_TRUE(RunRows().empty());
            EXPECT_EQ(RunWith("10", workers).rows, expected.rows);
        }
    }
}

// Asked to stop (a signal, a cancel) once ten rows have been sent: the run stops between
// two items, and what it says is true of what it committed: every item before the one it
// names ("before Item X") in the item query is written, X and the items after it are not,
// and the counts say so; also when workers write items ahead of the loop. (Workers that
// commit each item can have taken no more than nine ranges of eight rows by then, of the
// 90 items; with larger groups they may have written every item.)
TEST_P(GroupsAndWorkers, AStopOnRequestWritesExactlyTheItemsBeforeTheOneItNames) {
    const Run expected = RunWith("10", 1);
    // The item query's order, as the log of a run with one worker writes the items.
    std::string log;
    for (const std::string& line : expected.log) log += line + "\n";
    std::vector<std::string> order;
    for (const auto& [item, row] : expected.rows) order.push_back(item);
    std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        return log.find("'" + a + "'") < log.find("'" + b + "'");
    });
    const struct {
        const char* group;
        int workers;
    } configurations[] = {{"1", 8}, {"10", 1}, {"10", 8}};
    for (const auto& c : configurations) {
        SCOPED_TRACE(std::string("COMMIT GROUP ") + c.group + ", " + std::to_string(c.workers) + " workers");
        SetAlias({{"COMMIT GROUP", c.group}});
        env_.Set("ORVANE_RUN_WORKERS", std::to_string(c.workers));
        auto rows = std::make_shared<std::atomic<int>>(0);
        db::SetEngineHook([rows](const db::EngineEvent& e) {
            if (e.step == db::EngineEvent::Step::Execute && (*rows += SuggestionRowsOf(e.sql)) > 10) RequestRunStop();
        });
        const Outcome o = RunHere();
        db::ClearEngineHook();
        ClearRunStop();
        env_.Set("ORVANE_RUN_WORKERS", "");
        EXPECT_EQ(o.ExitStatus(), 2);
        const auto left = Suggestions();
        for (const auto& [item, row] : left) EXPECT_EQ(row, expected.rows.at(item)) << item;
        EXPECT_EQ(o.commits, static_cast<int>(left.size()));
        EXPECT_EQ(o.rollbacks, 0);
        EXPECT_TRUE(RunRows().empty());
        if (c.group == std::string("1") || c.workers == 1) {
            ASSERT_LT(left.size(), order.size());
        }
        const std::string before = left.size() < order.size()
                                       ? "Stopped on request before Item " + order[left.size()] + ";"
                                       : "Stopped on request before the stamp of the rows, every item written;";
        EXPECT_THAT(o.message, HasSubstr(before));
        EXPECT_THAT(o.Log(), HasSubstr(before));
        for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left.count(order[i]), 1u) << order[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupsAndWorkers, ::testing::Values(Engine::Embedded, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::Embedded ? std::string("Embedded")
                                                                   : std::string("Postgres");
                         });

}  // namespace
