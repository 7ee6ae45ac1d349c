// batchsvr run on a real installation: the test batch module found through the work DLL
// folders of the server profile, its results printed, and the exit status.
#include <gmock/gmock.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <QJsonDocument>
#include <QJsonObject>

#include "demo/DemoInstallation.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"
#include "profile/AlertLog.h"
#include "support/TestInstallation.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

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
    // Runs batchsvr with the arguments (single-quoted by the caller where needed), with the
    // environment's assignments env before it.
    int Run(const std::string& args, const std::string& env = "") {
        // Under the sanitizers, the one block their own runtime leaves behind is not ours.
        const std::string cmd = env + " LSAN_OPTIONS=suppressions='" + ORV_LSAN_SUPPRESSIONS +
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
    EXPECT_EQ(out, "Result code: E;-1; \nResult message: Commits: 1 Records, RollBacks: 0 Records; \n"
                   "Run log: " + inst->LogFolder() + "Q0001A.htm\n"
                   "TSTB01 ended with exit status 0 (the run ended cleanly): 1 commits, 0 rollbacks\n");
    EXPECT_EQ(err, "");  // no terminal: no progress bar
    EXPECT_TRUE(inst->LogExists("Q0001A.htm"));
}

// An operator at a terminal 50 columns wide: the bar is drawn in place within the width,
// ends with its line of counts, and the results follow on lines of their own.
TEST_F(HostRun, AtANarrowTerminalTheBarFitsAndTheResultsFollowIt) {
    for (int i = 0; i < 200; ++i) inst->Exec("INSERT INTO TSTTA VALUES ('R" + std::to_string(i) + "', 'ok', 'x')");
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 50;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No window system: the bar stands in for the progress window.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("LSAN_OPTIONS", ("suppressions=" + std::string(ORV_LSAN_SUPPRESSIONS) + ":fast_unwind_on_malloc=0").c_str(), 1);
        execl(ORV_BATCHSVR, ORV_BATCHSVR, "run", "TSTB01", "-q", "Q0001", "-c", "C01", "-u", "U01", "-d", "DEMO", "-l",
              "A", "-k", "1=loop", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buf[4096];
    // The terminal reports an error once the program has closed it.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;

    const std::string label = "批处理处理进度-[Q0001]";
    int bars = 0;
    std::string line;
    for (char c : shown + "\r") {
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind(label, 0) == 0) {
            ++bars;
            const std::string drawn = line.substr(0, line.find("\033[K"));
            // One column a character, two for the Chinese ones (the three-byte ones here).
            int columns = 0;
            for (char b : drawn) columns += ((b & 0xC0) != 0x80) + ((b & 0xF0) == 0xE0);
            EXPECT_LE(columns, 49) << drawn;
        }
        line.clear();
    }
    EXPECT_GE(bars, 2) << shown;
    EXPECT_THAT(shown, HasSubstr("200 of 200 records in "));
    EXPECT_THAT(shown, HasSubstr("\033[K\r\nResult code: E;-1; \r\n")) << "the bar's last line ends its line";
    EXPECT_THAT(shown, HasSubstr("\r\nRun log: " + inst->LogFolder() + "Q0001A.htm\r\n"));
}

// A scheduler must see a partial failure: a run that rolled records back has a status of
// its own, whatever else it says.
TEST_F(HostRun, ARunThatRolledRecordsBackExitsFourAndEndsWithTheCounts) {
    inst->Exec("INSERT INTO TSTTA VALUES ('R1', 'ok', 'x')");
    inst->Exec("INSERT INTO TSTTA VALUES ('R2', 'raise', 'x')");
    inst->Exec("INSERT INTO TSTTA VALUES ('R3', 'hookerror', 'x')");
    EXPECT_EQ(Run(Standard() + " -k 1=loop"), 4) << err;
    EXPECT_THAT(out, HasSubstr("Result message: BeforeOneBatch or AfterOneBatch Error!!; Commits: 2 Records, "
                               "RollBacks: 1 Records; \n"));
    EXPECT_THAT(out, EndsWith("\nTSTB01 ended with exit status 4 (records were rolled back): 2 commits, 1 rollbacks\n"));
    EXPECT_THAT(inst->ReadLog("Q0001A.htm"), HasSubstr("Record 2 (TA001=R2): record R2 failed\r\nRollBack !!"));
}

// The spellings before --condition and --condition-count keep working.
TEST_F(HostRun, TheEarlierSpellingsOfTheConditionOptionsStillWork) {
    inst->Exec("INSERT INTO TSTTA VALUES ('R1', 'ok', 'x')");
    EXPECT_EQ(Run(Standard() + " --cond 1=loop --conditions 3"), 0) << err;
    EXPECT_THAT(out, HasSubstr("Commits: 1 Records, RollBacks: 0 Records"));
    EXPECT_EQ(Run(Standard() + " --condition 1=loop --condition-count 3"), 0) << err;
    EXPECT_EQ(Run(Standard() + " -k 1=loop --cond 2=TA003"), 0) << "both spellings together: " << err;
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
    EXPECT_THAT(err, HasSubstr("batchsvr run: the batch stopped with an error: AfterBatch failed\n"));
    EXPECT_THAT(out, HasSubstr("Result message: AfterBatch failed; Commits: 1 Records"));
    // Nothing went to the alert log, so the hint neither sends the reader there nor speaks
    // of a connection.
    EXPECT_THAT(err, HasSubstr("the run wrote nothing to the alert log"));
    EXPECT_THAT(err, Not(HasSubstr("connection")));
}

// A company database that cannot be opened is named with the reason, and only then does
// the hint speak of a failed connection, in an alert log that is there.
TEST_F(HostRun, ADatabaseThatCannotBeOpenedIsNamedWithTheReason) {
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::string says;
    } cases[] = {
        {"missing", [&] { inst->SetProfile("DBE Setting", "MainDBName", "NOSUCHDB"); },
         "the database file " + inst->DataFolder() + "NOSUCHDB.db does not exist"},
        {"a folder",
         [&] {
             inst->SetProfile("DBE Setting", "MainDBName", "AFOLDER");
             std::filesystem::create_directories(inst->DataFolder() + "AFOLDER.db");
         },
         "the database file " + inst->DataFolder() + "AFOLDER.db is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        EXPECT_EQ(Run(Standard() + " -k 1=loop"), 2);
        EXPECT_THAT(err, StartsWith("batchsvr run: the batch stopped with an error: "));
        EXPECT_THAT(err, HasSubstr(c.says));
        // The run left no results: no empty result lines, only the status.
        EXPECT_EQ(out, "TSTB01 ended with exit status 2 (the batch stopped with an error)\n");
        const std::string alertLog = GetAlertLogFileName(os::Now());
        EXPECT_THAT(err, HasSubstr("the alert log " + alertLog + " has "));
        EXPECT_THAT(err, HasSubstr("(the failed database connection is reported there)"));
        EXPECT_THAT(TestInstallation::ReadFile(alertLog), HasSubstr(c.says));
    }
}

QJsonObject Json(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}
std::string Text(const QJsonObject& o, const char* key) { return o.value(key).toString().toStdString(); }

// For schedulers and monitoring: one object that a JSON reader takes as it is, also for a
// run that never started, with the texts in UTF-8.
TEST_F(HostRun, JsonReportsParseAndHoldTheCounts) {
    inst->Exec("INSERT INTO TSTTA VALUES ('R1', 'ok', 'x')");
    inst->Exec("INSERT INTO TSTTA VALUES ('R2', 'raise', 'x')");
    EXPECT_EQ(Run(Standard() + " -k 1=loop --json"), 4) << err;
    QJsonObject o = Json(out);
    EXPECT_EQ(Text(o, "batch"), "TSTB01");
    EXPECT_EQ(Text(o, "queue"), "Q0001");
    EXPECT_EQ(o.value("exit_status").toInt(), 4);
    EXPECT_EQ(Text(o, "result_code"), "E;-1; ");
    EXPECT_EQ(Text(o, "result_message"), "Commits: 1 Records, RollBacks: 1 Records; ");
    EXPECT_EQ(o.value("commits").toInt(), 1);
    EXPECT_EQ(o.value("rollbacks").toInt(), 1);
    EXPECT_EQ(Text(o, "run_log"), inst->LogFolder() + "Q0001A.htm");
    EXPECT_TRUE(o.value("error").isNull());
    EXPECT_GE(o.value("duration_seconds").toDouble(), 0.0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;

    inst->Exec("DELETE FROM TSTTA");
    EXPECT_EQ(Run(Standard() + " -k 1=loop --json --no-log"), 1) << err;
    o = Json(out);
    EXPECT_EQ(Text(o, "result_message"), "无符合的信息!!; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_TRUE(o.value("run_log").isNull());

    inst->Exec("INSERT INTO TSTTA VALUES ('R3', 'ok', 'x')");
    EXPECT_EQ(Run(Standard() + " -k 1=afterfail --json"), 2);
    o = Json(out);
    EXPECT_EQ(Text(o, "error"), "AfterBatch failed");

    EXPECT_EQ(Run("run NOSUCH -q Q1 -c C01 -u U01 -d DEMO --json"), 3);
    o = Json(out);
    EXPECT_EQ(o.value("exit_status").toInt(), 3);
    EXPECT_TRUE(o.value("result_message").isNull());
    EXPECT_TRUE(o.value("commits").isNull());
    EXPECT_THAT(Text(o, "error"), HasSubstr("no module NOSUCHS.so"));
}

// DHQB01 publishes its conditions: the help lists them, and a run without those it needs
// names them instead of running into "no statement".
TEST_F(HostRun, ThePublishedConditionsOfABatchAreListedAndRequired) {
    inst->AddWorkDLLPath(ORV_DHQB01_MODULES);
    EXPECT_EQ(Run("run DHQB01 --help"), 0) << err;
    EXPECT_THAT(out, HasSubstr("DHQB01 reads 5 (from " + std::string(ORV_DHQB01_MODULES) + "DHQB01S.conditions)"));
    for (const char* line : {"-k 1=YYYYMMDD            base date (required), a date YYYYMMDD: ",
                             "-k 2=YYYYMMDD..YYYYMMDD  sales period (required), a range of two dates YYYYMMDD",
                             "-k 3=VALUE               item codes, a value, a range FROM..TO, a list A,B,C or empty: "
                             "the items to suggest for; a code alone is a lower bound: every item code >= CODE",
                             "-k 4=VALUE               site (required), a single value",
                             "-k 5=YYYYMMDD            need date (required), a date YYYYMMDD"})
        EXPECT_THAT(out, HasSubstr(line));
    EXPECT_THAT(out, HasSubstr("  4  the run ended but rolled records back"));
    EXPECT_THAT(out, HasSubstr("ORVANE_REGISTRY"));

    const std::string dhqb01 = "run DHQB01 -q Q1 -c C01 -u U01 -d DEMO";
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {dhqb01,
         "DHQB01 needs conditions 1 (base date, -k 1=YYYYMMDD), 2 (sales period, -k 2=YYYYMMDD..YYYYMMDD), "
         "4 (site, -k 4=VALUE) and 5 (need date, -k 5=YYYYMMDD)"},
        {dhqb01 + " -k 1=20241130 -k 2=20240901..20241130 -k 4=S01",
         "DHQB01 needs condition 5 (need date, -k 5=YYYYMMDD)"},
        {dhqb01 + " -k 6=x", "condition 6 is beyond the 5 conditions of DHQB01"},
        {dhqb01 + " --condition-count 3", "--condition-count 3 is less than the 5 conditions DHQB01 reads"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 3) << c.args;
        EXPECT_THAT(err, HasSubstr(c.says)) << c.args;
    }

    // A batch that publishes nothing is run with the conditions as given; a description
    // that says what it may not stops the run, naming its file.
    EXPECT_EQ(Run("run TSTB01 --help"), 0);
    EXPECT_THAT(out, HasSubstr("TSTB01 publishes no conditions (there is no " + std::string(ORV_TEST_MODULES) +
                               "TSTB01S.conditions)"));
    const std::string folder = inst->Root() + "described/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(ORV_TEST_MODULES) + "TSTB01S.so", folder + "TSTB01S.so");
    std::ofstream(folder + "TSTB01S.conditions") << "[Conditions]\nCount=2\n[Condition 1]\nForm=month\n";
    inst->SetProfile("WorkDLLPath", "Path1", folder);
    EXPECT_EQ(Run(Standard() + " -k 1=loop"), 3);
    EXPECT_THAT(err, HasSubstr(folder + "TSTB01S.conditions: [Condition 1] Form=month is none of"));
}

// The message table is in the database's code page; a GB process shows its messages in GB
// and a UTF-8 one in UTF-8, both from the demo's installation.
TEST_F(HostRun, MessagesOfTheDatabaseReachTheTerminalInItsCodePage) {
    demo::InstallationOptions io;
    io.Dir = inst->Root() + "demo";
    io.ModuleDir = ORV_DHQB01_MODULES;
    io.CounterLibrary = std::string(ORV_DHQB01_MODULES) + "libcounters.so";
    const demo::Installation demo = demo::CreateInstallation(io);
    // No item matches: the run ends with message 100017 of the table.
    const std::string args = "run DHQB01 -q Q1 -c DEMO -u DS -d DEMO -k 1=20241130 -k 2=20240901..20241130 "
                             "-k 3=NOSUCHITEM -k 4=S01 -k 5=20241216";
    const std::string env = "ORVANE_REGISTRY='" + demo.RegistryFile + "'";
    const std::string noRows = "无符合的信息!!";
    // The table's text is kept, after a line that says why: this company has no parameters.
    const std::string asked = "Result message: No item matched the conditions: DHQMI holds no row (the replenishment "
                              "parameters and the formula) !!; ";
    EXPECT_EQ(Run(args, env + " LC_ALL=zh_CN.GBK"), 1) << err;
    EXPECT_THAT(out, HasSubstr(asked + text::FromUtf8(noRows, text::CP_GBK) + "; Commits: 0 Records"));
    EXPECT_EQ(Run(args, env + " LC_ALL=C.UTF-8"), 1) << err;
    EXPECT_THAT(out, HasSubstr(asked + noRows + "; Commits: 0 Records"));
}

TEST_F(HostRun, StartFailuresExitThreeWithAClearMessage) {
    const std::string values = " -q Q1 -c C01 -u U01 -d DEMO";
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"run NOSUCH" + values, "no module NOSUCHS.so in the work DLL folders"},
        {"run ../modules/TSTB01" + values, "\"../modules/TSTB01\" is not a batch name"},
        {"run RAISE" + values, "RAISES.so: GetSvrController failed: this module cannot make a controller"},
        {Standard() + " -k x=1", "bad condition option \"x=1\""},
        {Standard() + " -k 1", "bad condition option \"1\""},
        {Standard() + " -k 0=a", "conditions are numbered from 1"},
        {Standard() + " -k 1=a -k 1=b", "condition 1 is given twice"},
        {Standard() + " -k 1=a --cond 1=b", "condition 1 is given twice"},
        {Standard() + " -k 2=a,,b", "a list has an empty entry"},
        {Standard() + " -k 2=a..b..c", "a range has one \"..\""},
        {Standard() + " -k 4=a --conditions 2", "condition 4 is beyond --condition-count 2"},
        // A count without bound would make a container of any size (and overflowed once).
        {Standard() + " --conditions 2147483647 -k 1=X", "--condition-count 2147483647 is not a number from 0 to 9999"},
        {Standard() + " --condition-count abc", "--condition-count abc is not a number from 0 to 9999"},
        {Standard() + " --condition-count 2 --conditions 2", "give the number of conditions once"},
        // What the framework would refuse is refused before anything is loaded.
        {"run TSTB01 -q a/b -c C01 -u U01 -d DEMO", "Invalid QueueID \"a/b\""},
        {"run TSTB01 -q Q1 -c C01 -u U01 -d DEMO -l ..", "Invalid LogName \"..\""},
        {"run TSTB01 -q Q1 -c C01 -u U01 -d 'DEMO;x'", "Invalid DataBaseName \"DEMO;x\""},
        {"run TSTB01 -q Q1 -c C01 -u U01 -d ''", "No DataBaseName !! (-d/--database DATABASE is missing or empty)"},
        {"run TSTB01 -d DEMO", "No QueueID !! (-q/--queue QUEUE is missing or empty); No CompanyID !!"},
        {"run TSTB01" + values + " --no-such-option", "The following argument was not expected: --no-such-option"},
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

namespace {

// A batch that computes no single items says so, and nothing runs.
TEST_F(HostRun, ExplainOfABatchThatExplainsNothingSaysSo) {
    inst->Exec("INSERT INTO TSTTA VALUES ('R1', 'ok', 'x')");
    EXPECT_EQ(Run("explain TSTB01 R1 -q Q0001 -c C01 -u U01 -d DEMO -l A -k 1=loop"), 2) << out;
    EXPECT_THAT(err, HasSubstr("batchsvr explain: the batch stopped with an error: The batch TdmTSTB01 explains no items"));
    EXPECT_FALSE(inst->LogExists("Q0001A.htm"));
    EXPECT_EQ(inst->Scalar("SELECT count(*) FROM TSTTB"), "0");
}

}  // namespace
