// The mistakes a purchaser or an operator makes easily, on the demo company with the real
// counter service, through the module and through batchsvr run: those that would make every
// suggestion wrong are refused before anything is deleted, those the run survives are named,
// and quantities the evaluator could not read before (a negative stock, a sum that cancels
// to almost 0) give the arithmetic value.
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SafetyFixture.h"
#include "host/BatchsvrProcess.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class PlausibleMistakes : public SafetyRun {
protected:
    void SetUp() override {
        SafetyRun::SetUp();
        Generate(60);
        PlantQuantitiesTheEvaluatorMisread();
    }

    // What one way of running gives: the exit status batchsvr gives it, and what it said.
    struct Ran {
        int status = -1;
        std::string said;
        std::string log;
    };
    Ran ThroughTheModule() {
        const Outcome o = RunHere(queue_);
        return {o.ExitStatus(), o.error + "\n" + o.message, o.Log()};
    }
    Ran ThroughBatchsvr() {
        std::string args;
        for (const std::string& a : HostRunArgs(queue_)) args += "'" + a + "' ";
        const BatchsvrResult r = RunBatchsvr(folder_.Path(), "", args);
        return {r.status, r.err + "\n" + r.out, LogOf(queue_)};
    }
    std::map<std::string, std::string> Quantities() {
        std::map<std::string, std::string> q;
        for (const std::string& row : Rows("select TA003, TA008, TA011, TA021 from DHQTA where TA003 like 'Z%'"))
            q[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
        return q;
    }

    std::string queue_ = "Q0001";
};

TEST_F(PlausibleMistakes, AreRefusedBeforeTheDeletesOrNamedThroughTheModuleAndThroughBatchsvr) {
    const demo::RunConditions usual = run_;
    auto formula = [this](const std::string& f) {
        return [this, f] { SqlWith("update DHQMI set MI004 = :1", {f}); };
    };
    const struct {
        const char* what;
        std::function<void()> make;
        int status;
        std::string says;  // in the result, the error or the run log
        bool refused;      // DHQTA and DHQLA stay as they were
    } cases[] = {
        {"a formula with a stray quote and minus", formula("A*(B+C)-F'--"), 2,
         "Formula (MI004) 'A*(B+C)-F''--' of the DHQMI row '0001' has no value: Operant Expected! !!", true},
        {"a formula with the table marker", formula("A$$B"), 2, "has no value: Opcode Expected! !!", true},
        {"a formula with an open parenthesis", formula("(A*(B+C)-F"), 2, "has no value: ')' expected1 !!", true},
        {"an empty formula", formula(""), 2, "has no value: Value Expected! !!", true},
        {"a company the main database does not know", [this] { company_ = "NOSUCH"; }, 2,
         "Company 'NOSUCH' has no settings in the main database", true},
        {"a sales period that runs backwards", [this] { run_.SalesFrom = "20241130", run_.SalesTo = "20240901"; }, 2,
         "Condition 2 (sales period) must run from its first date to its last, not from '20241130' back to "
         "'20240901' !!",
         true},
        {"a sales period after the base date", [this] { run_.SalesFrom = "20241201", run_.SalesTo = "20241231"; },
         2, "Condition 2 (sales period) must begin on or before the base date 20241130, not on '20241201'", true},
        {"no site", [this] { run_.SiteCode = ""; }, 2, "Condition 4 (site) must name a site (a warehouse group), not ",
         true},
        {"a site of no warehouse group", [this] { run_.SiteCode = "NOPE"; }, 1,
         "Site 'NOPE' matches no warehouse group of CMSMC (MC003): the suggestions name no warehouse (TA021) !!", false},
        {"the quantities the evaluator misread", [] {}, 0, "Item condition: all", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool host : {false, true}) {
            SCOPED_TRACE(host ? "batchsvr run" : "the module");
            PlantPreviousRun();
            run_ = usual;
            company_ = "DEMO";
            formula("A*(B+C)-F-G+H")();
            c.make();
            const Ran r = host ? ThroughBatchsvr() : ThroughTheModule();
            EXPECT_EQ(r.status, c.status) << r.said;
            EXPECT_THAT(r.said + r.log, HasSubstr(c.says));
            if (c.refused) {
                EXPECT_TRUE(PreviousRunIntact());
                EXPECT_THAT(r.log, Not(HasSubstr("delete DEMO..DHQTA")));
                continue;
            }
            EXPECT_FALSE(PreviousRunIntact());
            const std::map<std::string, std::string> q = Quantities();
            const std::string warehouse = run_.SiteCode == "S01" ? "W01" : "";
            EXPECT_EQ(q.at("ZNEG01"), "-137|347|" + warehouse);
            EXPECT_EQ(q.at("ZTINY01"), "0|210|" + warehouse);  // the remainder is stored at TA008's scale
            EXPECT_THAT(r.log, Not(HasSubstr("no value")));
        }
    }
}

// A run that matches no item deletes nothing and says what it was asked for, in the words of
// the item query: a code alone is a lower bound. The help and explain say it the same way.
TEST_F(PlausibleMistakes, ARunWithoutItemsSaysWhatItWasAskedForAndOneCodeIsALowerBound) {
    PlantPreviousRun();
    run_.SalesFrom = "20240901";
    Variant params = Params();
    params[3][3] = std::string("ZZZ");
    auto batch = std::make_unique<TdmDHQB01>();
    batch->Run(params);
    EXPECT_EQ(batch->RunState.ResultMessage,
              "No item matched the conditions: no item of INVMB with MB109 'Y' and MB001 >= 'ZZZ' (condition 3) !!; " +
                  text::Ansi("无符合的信息!!") + "; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_TRUE(PreviousRunIntact());

    std::string args;
    for (const std::string& a : HostRunArgs("Q0002")) args += "'" + a + "' ";
    const BatchsvrResult help = RunBatchsvr(folder_.Path(), "", "run DHQB01 --help");
    EXPECT_THAT(help.out, HasSubstr("a code alone is a lower bound: every item code >= CODE"));
    const BatchsvrResult one = RunBatchsvr(folder_.Path(), "", args + "-k 3=ZNEG01");
    EXPECT_EQ(one.status, 0) << one.err << one.out;
    EXPECT_THAT(LogOf("Q0002"), HasSubstr("Item condition: MB001 &gt;= 'ZNEG01'"));  // the page escapes ">"
    EXPECT_EQ(Rows("select TA003 from DHQTA order by TA003"), (std::vector<std::string>{"ZNEG01", "ZTINY01"}));
    std::string explain;
    for (const std::string& a : HostRunArgs("Q0002")) explain += "'" + (a == "run" ? std::string("explain") : a) + "' ";
    const BatchsvrResult explained = RunBatchsvr(folder_.Path(), "", explain + "-k 3=ZNEG01 ZTINY01");
    EXPECT_EQ(explained.status, 0) << explained.err;
    EXPECT_THAT(explained.out, HasSubstr("items MB001 >= 'ZNEG01', site S01"));
    EXPECT_THAT(explained.out, HasSubstr("Expression: A*(B+C)-F-G+H = 10*(14+7)-0.0000000000000000555111512312578-0+0"));
    EXPECT_THAT(explained.out, testing::ContainsRegex("\n    TA008  F: stock +'0'\n"));
}

}  // namespace
