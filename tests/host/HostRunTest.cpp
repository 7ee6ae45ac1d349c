// batchsvr run on a real installation: the test batch module found through the work DLL
// folders of the server profile, its results printed, and the exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/TestInstallation.h"

namespace {

class HostRun : public ::testing::Test {
protected:
    void SetUp() override {
        inst = std::make_unique<TestInstallation>();
        inst->AddWorkDLLPath(inst->Root() + "nothing-here");
        inst->AddWorkDLLPath(ORV_TEST_MODULES);
        inst->AddWorkDLLPath(std::string(ORV_TEST_MODULES) + "raising/");
        inst->AddUser("U01", "G01");
        inst->Exec("CREATE TABLE TSTTA (TA001 VARCHAR(10), TA002 VARCHAR(10), TA003 VARCHAR(10))");
        inst->Exec("CREATE TABLE TSTTB (TB001 VARCHAR(10), TB002 VARCHAR(10), COMPANY VARCHAR(10), "
                   "CREATOR VARCHAR(10), USR_GROUP VARCHAR(10), CREATE_DATE VARCHAR(17), FLAG INTEGER)");
    }
    // Runs batchsvr with the arguments (single-quoted by the caller where needed).
    int Run(const std::string& args) {
        // Under the sanitizers, the one block their own runtime leaves behind is not ours.
        const std::string cmd = std::string("LSAN_OPTIONS=suppressions='") + ORV_LSAN_SUPPRESSIONS +
                                "':print_suppressions=0:fast_unwind_on_malloc=0 '" + ORV_BATCHSVR + "' " + args +
                                " >'" + inst->Root() + "out' 2>'" + inst->Root() + "err' </dev/null";
        const int status = std::system(cmd.c_str());
        out = TestInstallation::ReadFile(inst->Root() + "out");
        err = TestInstallation::ReadFile(inst->Root() + "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Standard() { return "run TSTB01 -q Q0001 -c C01 -u U01 -d DEMO -l A"; }

    std::unique_ptr<TestInstallation> inst;
    std::string out;
    std::string err;
};

TEST_F(HostRun, ACleanRunExitsZeroAndPrintsItsResults) {
    inst->Exec("INSERT INTO TSTTA VALUES ('R1', 'ok', 'x')");
    EXPECT_EQ(Run(Standard() + " -k 1=loop"), 0) << err;
    EXPECT_EQ(out, "Result code: E;-1; \nResult message: Commits: 1 Records, RollBacks: 0 Records; \n");
    EXPECT_EQ(err, "");  // no terminal: no progress bar
    EXPECT_TRUE(inst->LogExists("Q0001A.htm"));
}

TEST_F(HostRun, ConditionsAreBuiltByNumberAndTheLogSwitchFollowsThem) {
    inst->Exec("INSERT INTO TSTTA VALUES ('R1', 'ok', NULL)");
    inst->Exec("INSERT INTO TSTTA VALUES ('R2', 'ok', 'x')");
    // Condition 2 is the skip field list; condition 3 empty; two more empty ones declared.
    EXPECT_EQ(Run(Standard() + " -k 1=loop -k 2=TA003 -k 3= --conditions 5 --no-log"), 0) << err;
    EXPECT_NE(out.find("Commits: 1 Records"), std::string::npos) << out;
    EXPECT_FALSE(inst->LogExists("Q0001A.htm"));
}

TEST_F(HostRun, MessagesBesidesTheSummaryExitOne) {
    EXPECT_EQ(Run(Standard() + " -k 1=loop"), 1) << err;
    EXPECT_NE(out.find("Result message: 无符合的信息!!; Commits: 0 Records"), std::string::npos) << out;
}

TEST_F(HostRun, AnExceptionOfTheRunExitsTwoWithTheError) {
    inst->Exec("INSERT INTO TSTTA VALUES ('R1', 'ok', 'x')");
    EXPECT_EQ(Run(Standard() + " -k 1=afterfail"), 2);
    EXPECT_NE(err.find("AfterBatch failed"), std::string::npos) << err;
    EXPECT_NE(out.find("Commits: 1 Records"), std::string::npos) << out;
}

TEST_F(HostRun, AnUnreachableDatabaseIsAClearFailure) {
    inst->SetProfile("DBE Setting", "MainDBName", "NOSUCHDB");
    EXPECT_EQ(Run(Standard() + " -k 1=loop"), 2);
    EXPECT_NE(err.find("batchsvr run: the batch stopped with an error:"), std::string::npos) << err;
    EXPECT_NE(err.find("alert log"), std::string::npos) << err;
}

TEST_F(HostRun, StartFailuresExitThreeWithAClearMessage) {
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"run NOSUCH -q Q1", "no module NOSUCHS.so in the work DLL folders"},
        {"run ../modules/TSTB01 -q Q1", "\"../modules/TSTB01\" is not a batch name"},
        {"run RAISE -q Q1", "RAISES.so: GetSvrController failed: this module cannot make a controller"},
        {Standard() + " -k x=1", "bad condition option \"x=1\""},
        {Standard() + " -k 1", "bad condition option \"1\""},
        {Standard() + " -k 1=a -k 1=b", "condition 1 is given twice"},
        {Standard() + " -k 2=a,,b", "a list has an empty entry"},
        {Standard() + " -k 2=a..b..c", "a range has one \"..\""},
        {Standard() + " -k 4=a --conditions 2", "condition 4 is beyond --conditions 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 3) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
        EXPECT_EQ(out, "") << c.args;
    }
    inst->RemoveOrvaneKey();
    EXPECT_EQ(Run(Standard()), 3);
    EXPECT_NE(err.find("E;000015"), std::string::npos) << err;
    EXPECT_NE(err.find(inst->RegistryFile()), std::string::npos) << "names the key store it read: " << err;
}

}  // namespace
