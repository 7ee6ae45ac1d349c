// Faults made on purpose: an engine error at every single step of a run, and a run killed
// in its preparation, among its items and during the stamp, each with a transaction per
// item and with items committed in groups of four. After each the company database is
// sound, no committed row is lost or half written, an item that is missing is named in the
// log, and a failure never looks like a clean run.
#include <gmock/gmock.h>

#include <signal.h>

#include <functional>

#include "SafetyFixture.h"

using ::testing::HasSubstr;

namespace {

// The parameter: the items of a group (the alias's COMMIT GROUP).
class FaultInjection : public SafetyRun, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SafetyRun::SetUp();
        SetAlias({{"COMMIT GROUP", std::to_string(GetParam())}});
        Generate(kItems);
    }
    void TearDown() override {
        db::ClearEngineHook();
        SafetyRun::TearDown();
    }

    // What an undisturbed run leaves, from the state PlantPreviousRun makes.
    struct Result {
        std::map<std::string, std::string> rows;
        std::vector<std::string> stamps;
        std::vector<std::string> runRows;
    };
    Result Current() { return {Suggestions(), Stamps(), RunRows()}; }

    static std::string Describe(const db::EngineEvent& e) {
        static const char* const names[] = {"prepare", "execute", "start transaction", "commit", "running"};
        return std::string(names[static_cast<int>(e.step)]) + " " + std::string(e.sql.substr(0, 60));
    }

    // Runs the batch in a child process, the hook set there first; the child's wait status.
    int RunInChild(const std::function<void()>& arm) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (arm) arm();
            const Outcome o = RunHere();
            _exit(o.ExitStatus());
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "no child run";
        return status;
    }

    static constexpr int kItems = 12;
};

TEST_P(FaultInjection, AnEngineErrorAtAnyStepLeavesTheCompanyConsistentAndIsReported) {
    PlantPreviousRun();
    std::vector<std::string> steps;
    // The preparation: from opening the item query to the commit of the emptied tables.
    size_t preparationFrom = 0;
    size_t deletesCommitted = 0;
    db::SetEngineHook([&](const db::EngineEvent& e) {
        steps.push_back(Describe(e));
        if (e.step == db::EngineEvent::Step::Execute && preparationFrom == 0 &&
            e.sql.find("from DEMO..INVMB join DEMO..DHQMI") != std::string_view::npos)
            preparationFrom = steps.size();
        if (e.step == db::EngineEvent::Step::Commit && deletesCommitted == 0 && steps.size() >= 2 &&
            steps[steps.size() - 2].find("delete DEMO..DHQTA") != std::string::npos)
            deletesCommitted = steps.size();
    });
    const Outcome reference = RunHere();
    db::ClearEngineHook();
    ASSERT_EQ(reference.ExitStatus(), 0) << reference.message << reference.error;
    ASSERT_GT(preparationFrom, 0u);
    ASSERT_GT(deletesCommitted, preparationFrom);
    const Result expected = Current();
    ASSERT_EQ(static_cast<int>(expected.rows.size()), std::stoi(Scalar("select count(*) from INVMB where MB109='Y'")));

    for (size_t k = 1; k <= steps.size(); ++k) {
        SCOPED_TRACE("fault at step " + std::to_string(k) + " of " + std::to_string(steps.size()) + ": " +
                     steps[k - 1]);
        PlantPreviousRun();
        size_t step = 0;
        db::SetEngineHook([&](const db::EngineEvent&) {
            if (++step == k) throw EDBEngineError("injected fault");
        });
        const Outcome o = RunHere();
        db::ClearEngineHook();
        ASSERT_GE(step, k) << "the run took other steps than the undisturbed one";

        ASSERT_EQ(IntegrityCheck(), "ok");
        const Result now = Current();
        const bool asUndisturbed = now.rows == expected.rows && now.stamps == expected.stamps &&
                                   now.runRows == expected.runRows;
        // Only a fault that changed nothing may end as a clean run.
        if (o.ExitStatus() == 0) {
            EXPECT_TRUE(asUndisturbed) << o.message;
            continue;
        }
        if (k >= preparationFrom && k <= deletesCommitted) {
            EXPECT_TRUE(PreviousRunIntact()) << "a failed preparation touched the previous run's rows";
        }
        if (PreviousRunIntact()) continue;  // nothing touched, and the result says why
        // The tables were emptied: every row there is a complete one, every item that is
        // missing was rolled back (or never started) with a line that names it.
        const std::string log = o.Log();
        for (const auto& [item, row] : now.rows) {
            auto it = expected.rows.find(item);
            ASSERT_NE(it, expected.rows.end()) << "unexpected row " << item;
            EXPECT_EQ(row, it->second) << item;
        }
        for (const auto& [item, row] : expected.rows) {
            if (!now.rows.count(item)) {
                EXPECT_THAT(log, HasSubstr("Item " + item + ": ")) << o.message;
            }
        }
        // Each committed item is there: the counted commits are its rows and the run row.
        EXPECT_EQ(static_cast<int>(now.rows.size() + now.runRows.size()), o.commits) << o.message;
        // Stamped as an undisturbed run stamps, or not at all (the stamp failed, or a group
        // that failed took every row with it).
        if (now.stamps != expected.stamps) {
            EXPECT_TRUE(now.runRows.empty());
            if (!now.rows.empty()) {
                EXPECT_THAT(now.stamps, ::testing::ElementsAre("|||0|0"));
            }
        }
    }
}

TEST_P(FaultInjection, AKilledRunLeavesOnlyCompleteRowsAndTheNextRunRepairsIt) {
    PlantPreviousRun();
    ASSERT_EQ(RunInChild(nullptr), 0);  // exited, status 0
    const Result expected = Current();
    ASSERT_EQ(expected.runRows.size(), 1u);

    // Killed while row 6 is written: the items committed before it are those of the whole
    // groups before its group.
    const size_t committed = 5 / GetParam() * GetParam();
    const struct {
        const char* name;
        std::function<bool(const db::EngineEvent&, int& rows)> killsAt;
        std::function<void()> check;
    } cases[] = {
        {"in the preparation, while DHQTA is being emptied",
         [](const db::EngineEvent& e, int&) {
             return e.step == db::EngineEvent::Step::Running && e.sql.find("delete DEMO..DHQTA") != std::string_view::npos;
         },
         [&] { EXPECT_TRUE(PreviousRunIntact()); }},
        {"among the items, while the sixth is being written",
         [](const db::EngineEvent& e, int& rows) {
             if (e.step == db::EngineEvent::Step::Execute) rows += SuggestionRowsOf(e.sql);
             return e.step == db::EngineEvent::Step::Running && SuggestionRowsOf(e.sql) > 0 && rows >= 6;
         },
         [&] {
             const auto rows = Suggestions();
             EXPECT_EQ(rows.size(), committed);  // the committed items, each complete
             for (const auto& [item, row] : rows) EXPECT_EQ(row, expected.rows.at(item)) << item;
             EXPECT_TRUE(RunRows().empty());
         }},
        {"during the stamp",
         [](const db::EngineEvent& e, int&) {
             return e.step == db::EngineEvent::Step::Running &&
                    e.sql.find("update DEMO..DHQTA set COMPANY") != std::string_view::npos;
         },
         [&] {
             EXPECT_EQ(Suggestions(), expected.rows);
             EXPECT_THAT(Stamps(), ::testing::ElementsAre("|||0|0"));  // not one row half stamped
             EXPECT_TRUE(RunRows().empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlantPreviousRun();
        const int status = RunInChild([&] {
            auto rows = std::make_shared<int>(0);
            db::SetEngineHook(
                [&c, rows](const db::EngineEvent& e) {
                    if (c.killsAt(e, *rows)) ::kill(::getpid(), SIGKILL);
                },
                1);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_EQ(IntegrityCheck(), "ok");
        c.check();

        // The killed run's lease is left behind; the next run takes it over and repairs
        // what the killed one left.
        ASSERT_EQ(RunInChild(nullptr), 0);
        EXPECT_EQ(IntegrityCheck(), "ok");
        const Result now = Current();
        EXPECT_EQ(now.rows, expected.rows);
        EXPECT_EQ(now.stamps, expected.stamps);
        EXPECT_EQ(now.runRows, expected.runRows);
        EXPECT_THAT(LogOf("Q0001"), HasSubstr("Took over the run lock of DHQB01 on DEMO from queue Q0001 on host " +
                                              os::ComputerName()));
    }
}

INSTANTIATE_TEST_SUITE_P(CommitGroups, FaultInjection, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("TransactionPerItem")
                                                    : "GroupsOf" + std::to_string(info.param);
                         });

}  // namespace
