// Real runs of the test batch TSTB01 through the controller of its module TSTB01S.so,
// loaded with LoadBatchServer from the work DLL folders of a fresh installation.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/BaseBatchSD.h"
#include "platform/os/System.h"
#include "platform/ui/Backend.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "platform/text/CodePage.h"
#include "profile/AlertLog.h"
#include "support/TestInstallation.h"

namespace {

// The line that stands before and after the entries of a run log; LogBody compares whole lines
// with it.
const std::string kSeparator(69, '=');

// The library is mapped into this process (the loader has not let it go).
bool Mapped(const std::string& file) {
    // On Linux each line of this file that belongs to a mapped file ends in that file's resolved
    // path, so the path is made canonical and compared with the tail of the line. canonical throws
    // for a file that does not exist, so a mistyped name cannot pass for an unloaded library.
    std::ifstream maps("/proc/self/maps");
    const std::string canonical = std::filesystem::canonical(file).string();
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= canonical.size() && line.compare(line.size() - canonical.size(), std::string::npos, canonical) == 0)
            return true;
    return false;
}

std::string Utf8(const std::u16string& s) {
    return text::FromUtf16(s, text::CP_UTF8);
}

class ModuleRun : public ::testing::Test {
protected:
    void SetUp() override {
        inst = std::make_unique<TestInstallation>();
        inst->AddWorkDLLPath(ORV_TEST_MODULES);
        inst->AddUser("U01", "G01");
        inst->RegisterAutomation("CounterS.Class1", ORV_TEST_SERVERS);
        inst->RegisterAutomation("TransManager.TxnManager", ORV_TEST_SERVERS);
        inst->RegisterAutomation("ValidatorS.Class1", ORV_TEST_SERVERS);
        inst->RegisterAutomation("Case.Auditor", ORV_TEST_SERVERS);
        inst->Exec("CREATE TABLE TSTTA (TA001 VARCHAR(10), TA002 VARCHAR(10), TA003 VARCHAR(10))");
        inst->Exec("CREATE TABLE TSTTB (TB001 VARCHAR(10), TB002 VARCHAR(10), COMPANY VARCHAR(10), "
                   "CREATOR VARCHAR(10), USR_GROUP VARCHAR(10), CREATE_DATE VARCHAR(17), MODIFIER VARCHAR(10), "
                   "MODI_DATE VARCHAR(17), FLAG INTEGER)");
        Load();
    }
    void TearDown() override {
        server.reset();
        loader.reset();
    }
    void Load() {
        loader = std::make_unique<TdmBatch>();
        loader->ConnectDatabase("C01");
        loader->dbBatch->Close();
        ASSERT_TRUE(loader->LoadBatchServer("TSTB01", server));
        ctl = server->Controller;
    }
    void AddRecord(const std::string& key, const std::string& action, const std::string& skip = "x") {
        inst->Exec("INSERT INTO TSTTA (TA001, TA002, TA003) VALUES ('" + key + "', '" + action + "', " +
                   (skip == "<null>" ? std::string("NULL") : "'" + skip + "'") + ")");
    }
    // Conditions 1.. as given, then the log switch and the tail.
    static Variant Conditions(std::vector<std::string> conditions, const std::string& logSwitch = "") {
        std::vector<Variant> items{Variant()};
        for (auto& c : conditions) items.emplace_back(c);
        items.emplace_back(logSwitch);
        items.emplace_back("tail");
        return Variant::ArrayOf(std::move(items));
    }
    static Variant Params(const std::string& queue, const Variant& conditions, const std::string& user = "U01",
                          const std::string& database = "DEMO") {
        return Variant::ArrayOf({Variant(queue), Variant("C01"), Variant(user), conditions, Variant(database),
                                 Variant("A")});
    }
    void Execute(const Variant& params) {
        ctl->Execute(params);
        code = Utf8(ctl->GetResultCode());
        message = Utf8(ctl->GetResultMessage());
    }
    // The entries of the run log between its two separator lines.
    std::vector<std::string> LogBody(const std::string& file = "Q0001A.htm") {
        std::vector<std::string> lines = TestInstallation::SplitCrLf(inst->ReadLog(file));
        std::vector<std::string> body;
        int separators = 0;
        for (const std::string& line : lines) {
            if (line == kSeparator) {
                if (++separators == 2) break;
                continue;
            }
            if (separators == 1) body.push_back(line);
        }
        return body;
    }
    std::vector<std::string> Rows(const std::string& sql) { return inst->JoinedRows(sql); }

    std::unique_ptr<TestInstallation> inst;
    std::unique_ptr<TdmBatch> loader;
    std::unique_ptr<TBTSvr> server;
    // Not owned: it belongs to server, or for a while to a module that a test loads itself.
    TDLLBaseSvrController* ctl = nullptr;
    std::string code;
    std::string message;
};

const std::string kNoRows = "无符合的信息!!";
// The default text, used when the message table has none for 100016 or cannot be read.
const std::string kNoSQL = "未指定SQL命令";

// ---------------------------------------------------------------------------------
// Controller and run sequence

TEST_F(ModuleRun, AFreshControllerAnswersItsDefaults) {
    EXPECT_EQ(ctl->GetResultCode(), u"-1");
    EXPECT_EQ(ctl->GetResultMessage(), u"Com Does not Execute!");
    ctl->Initialize();
    ctl->ReleaseBatch();
    ctl->ReleaseBatch();
    EXPECT_EQ(ctl->GetResultCode(), u"-1");
}

// The failed check stops the run before any SQL is set, so the missing statement is reported as
// well, and the summary still follows: three messages and three code entries. R1 is there to show
// that no record is touched.
TEST_F(ModuleRun, OnlyTheQueueMissingGivesExactlyThreeMessagesAndRunsNoHookAfterTheCheck) {
    AddRecord("R1", "ok");
    Execute(Params("", Conditions({"loop"})));
    EXPECT_EQ(message, "No QueueID !!; " + kNoSQL + "; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(code, "E;-1; E;-1; E;-1; ");
    EXPECT_TRUE(Rows("SELECT * FROM TSTTB").empty());
    // The log (named without a queue) shows why nothing ran, after a header made at the end.
    const std::vector<std::string> body = LogBody("A.htm");
    // No LoadConditions or other hook stands between the run's number and the messages.
    EXPECT_EQ(body, (std::vector<std::string>{"Run 1", "No QueueID !!", kNoSQL}));
}

// The batch writes the number of its run on its data module. "Run 2" shows that the module was
// kept, while the message without the first run's error shows that the results were cleared. After
// a release the count starts again at 1.
TEST_F(ModuleRun, TwoRunsOnOneControllerShareTheDataModuleAndStartFromAResetState) {
    Execute(Params("", Conditions({"loop"})));
    ASSERT_NE(message.find("No QueueID !!"), std::string::npos);
    AddRecord("R1", "ok");
    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(message, "Commits: 1 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(code, "E;-1; ");
    EXPECT_EQ(LogBody().front(), "Run 2");
    ctl->ReleaseBatch();
    EXPECT_EQ(ctl->GetResultMessage(), u"Com Does not Execute!");
    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(LogBody().front(), "Run 1");
}

// Every record has its own transaction: R2's error undoes only R2's row, is logged before the
// rollback, and the loop goes on with R3.
TEST_F(ModuleRun, ThreeRecordsWithTheSecondFailingCommitTwoAndRollBackOne) {
    AddRecord("R1", "ok");
    AddRecord("R2", "raise");
    AddRecord("R3", "ok");
    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(message, "Commits: 2 Records, RollBacks: 1 Records; ");
    EXPECT_EQ(Rows("SELECT TB001, TB002, FLAG FROM TSTTB ORDER BY TB001"),
              (std::vector<std::string>{"R1|new|1", "R3|new|1"}));
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"Run 1", "LoadConditions", "PrepareMainSQL", "BeforeBatch",
                                                   "Do R1", "Commit !!", "Do R2",
                                                   "Record 2 (TA001=R2): record R2 failed", "RollBack !!", "Do R3",
                                                   "Commit !!", "Count 3", "AfterBatch"}));
    // After the second separator: the whole result message, then the footer.
    const std::vector<std::string> lines = TestInstallation::SplitCrLf(inst->ReadLog("Q0001A.htm"));
    // The size is unsigned, so a shorter log would make size() - 8 wrap to a huge index.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[lines.size() - 8], kSeparator);
    EXPECT_EQ(lines[lines.size() - 7], message);
    EXPECT_EQ(lines[lines.size() - 6], "</PRE>");
}

// The batch's own values are only key and text; the audit columns come from the run's company and
// user, and from that user's group as set up in the fixture.
TEST_F(ModuleRun, AuditColumnsAreStampedOnInsertAndTheFlagCountsUpdates) {
    AddRecord("R1", "ok");
    AddRecord("R2", "ok");
    AddRecord("R3", "ok");
    Execute(Params("Q0001", Conditions({"loop"})));
    auto rows = inst->Rows("SELECT COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG FROM TSTTB WHERE TB001='R1'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "C01");
    EXPECT_EQ(rows[0][1], "U01");
    EXPECT_EQ(rows[0][2], "G01");
    EXPECT_EQ(rows[0][3].size(), 17u);
    EXPECT_EQ(rows[0][4], "1");

    // The flag counts from 1 to 999 and then starts over at 1. 0 becomes 1, 998 becomes 999, and
    // 999 becomes 1, not 1000 or 0. The second run updates because every TA002 now says so, and it
    // sets MODIFIER while COMPANY stays as inserted.
    inst->Exec("UPDATE TSTTB SET FLAG=0 WHERE TB001='R1'");
    inst->Exec("UPDATE TSTTB SET FLAG=998 WHERE TB001='R2'");
    inst->Exec("UPDATE TSTTB SET FLAG=999 WHERE TB001='R3'");
    inst->Exec("UPDATE TSTTA SET TA002='update'");
    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(message, "Commits: 3 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(Rows("SELECT TB001, TB002, FLAG, MODIFIER, COMPANY FROM TSTTB ORDER BY TB001"),
              (std::vector<std::string>{"R1|updated|1|U01|C01", "R2|updated|999|U01|C01", "R3|updated|1|U01|C01"}));
}

// Condition 2 names TA003 as skip field. R1 (NULL) and R2 (only blanks) are passed over, and R3 is
// declined by the batch; none of the three leaves a log line. R4 is committed before its
// AfterOneBatch fails, so its row stays and the two commits are R4 and R5.
TEST_F(ModuleRun, SkipFieldsDeclinedRecordsAndHookErrorsAreNotCountedButReported) {
    AddRecord("R1", "ok", "<null>");
    AddRecord("R2", "ok", "   ");
    AddRecord("R3", "notx");
    AddRecord("R4", "hookerror");
    AddRecord("R5", "ok");
    Execute(Params("Q0001", Conditions({"loop", "TA003"})));
    // No count covers a record whose hooks failed, so the result names the failure: the
    // run must not look clean.
    EXPECT_EQ(message, "BeforeOneBatch or AfterOneBatch Error!!; Commits: 2 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(Rows("SELECT TB001 FROM TSTTB ORDER BY TB001"), (std::vector<std::string>{"R4", "R5"}));
    // Skipped records still count as read: R4 is reported as record 4, and the final count is 5.
    EXPECT_EQ(LogBody(),
              (std::vector<std::string>{"Run 1", "LoadConditions", "PrepareMainSQL", "BeforeBatch", "Do R4",
                                        "Commit !!", "BeforeOneBatch or AfterOneBatch Error!!",
                                        "Record 4 (TA001=R4): AfterOneBatch failed", "Do R5", "Commit !!", "Count 5",
                                        "AfterBatch"}));
}

// A rollback the batch asks for is not an error, so it appears in neither number, unlike the
// rollback after an exception.
TEST_F(ModuleRun, RequestedRollbacksUndoEveryRecordWithoutCounting) {
    AddRecord("R1", "rollback");
    AddRecord("R2", "rollback");
    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(message, "Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_TRUE(Rows("SELECT * FROM TSTTB").empty());
}

// The "insert" run writes its rows through bound parameters. That R2 leaves no row shows that such
// a statement belongs to the record's transaction and is undone with it.
TEST_F(ModuleRun, BindParamsInsideTheRecordTransaction) {
    AddRecord("R1", "ok");
    AddRecord("R2", "raise");
    Execute(Params("Q0001", Conditions({"insert"})));
    EXPECT_EQ(message, "Commits: 1 Records, RollBacks: 1 Records; ");
    EXPECT_EQ(Rows("SELECT TB001, TB002 FROM TSTTB"), (std::vector<std::string>{"R1|bound"}));
}

// TSTTA is empty here. The log ends with the message, without a count and without AfterBatch.
TEST_F(ModuleRun, NoRowsGivesItsMessageAfterBeforeBatchAndSkipsAfterBatch) {
    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(message, kNoRows + "; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"Run 1", "LoadConditions", "PrepareMainSQL",
                                                   "BeforeBatch", kNoRows}));
}

TEST_F(ModuleRun, NoSQLGivesTheMessageOfTheTable) {
    inst->AddMessage("B", "100016", "no statement given");
    Execute(Params("Q0001", Conditions({"nosql"})));
    EXPECT_EQ(message, "no statement given; Commits: 0 Records, RollBacks: 0 Records; ");
}

// Only the opening parenthesis is fixed for the lookup's error, as its words come from the
// database; the default text and the summary must then follow in exactly this order.
TEST_F(ModuleRun, AFailingMessageLookupKeepsTheResultsAndFallsBackToTheDefault) {
    inst->Exec("DROP TABLE MSGCHT");
    Execute(Params("Q0001", Conditions({"nosql"})));
    // The lookup's error, the default text, the summary: nothing is wiped by an empty text.
    ASSERT_EQ(message.front(), '(');
    EXPECT_NE(message.find(")"), std::string::npos);
    EXPECT_NE(message.find("; " + kNoSQL + "; Commits: 0 Records, RollBacks: 0 Records; "), std::string::npos)
        << message;
}

// Without a main query the batch is asked for one transaction after another. The first commits,
// the second fails and is rolled back, and the third leaves neither a commit nor a rollback in the
// log, so the summary stays at one each.
TEST_F(ModuleRun, TheFlowWithoutMainQueryCountsOneTransactionAtATime) {
    Execute(Params("Q0001", Conditions({"noquery"})));
    EXPECT_EQ(message, "Commits: 1 Records, RollBacks: 1 Records; ");
    EXPECT_EQ(Rows("SELECT TB001 FROM TSTTB"), (std::vector<std::string>{"T1"}));
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"Run 1", "LoadConditions", "PrepareMainSQL", "BeforeBatch",
                                                   "Commit !!", "OneTransaction true",
                                                   "Transaction 2: transaction 2 failed", "RollBack !!",
                                                   "OneTransaction false", "OneTransaction true", "AfterBatch"}));
}

// The error that stops the flow is where the run's reader looks, not only with the host.
TEST_F(ModuleRun, AnErrorOfTheFlowReachesTheHostAfterItsTextTheSummaryAndTheLog) {
    AddRecord("R1", "ok");
    // The record was committed before AfterBatch failed, so the summary still counts it. The error
    // goes on to the caller only after message and log are complete.
    EXPECT_THROW(ctl->Execute(Params("Q0001", Conditions({"afterfail"}))), std::exception);
    EXPECT_EQ(Utf8(ctl->GetResultMessage()), "AfterBatch failed; Commits: 1 Records, RollBacks: 0 Records; ");
    const std::vector<std::string> body = LogBody();
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[body.size() - 2], "AfterBatch");
    EXPECT_EQ(body.back(), "AfterBatch failed");
}

// A constraint the record breaks is the record's error: the log says which record and what
// the database said, before its rollback.
TEST_F(ModuleRun, ARecordThatBreaksAConstraintLeavesItsErrorBeforeTheRollBack) {
    // R2 is already in the target table when the index holds, so the batch's own insert of R2
    // breaks it while R1 goes through.
    inst->Exec("CREATE UNIQUE INDEX TSTTB_KEY ON TSTTB (TB001)");
    inst->Exec("INSERT INTO TSTTB (TB001, TB002) VALUES ('R2', 'before')");
    AddRecord("R1", "ok");
    AddRecord("R2", "ok");
    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(message, "Commits: 1 Records, RollBacks: 1 Records; ");
    const std::vector<std::string> body = LogBody();
    const auto rollback = std::find(body.begin(), body.end(), "RollBack !!");
    // Both checks must hold before the test steps back one entry: the end is no entry, and the
    // beginning has none before it.
    ASSERT_NE(rollback, body.end()) << ::testing::PrintToString(body);
    ASSERT_NE(rollback, body.begin());
    // rfind with position 0 looks only at the start of the string, so a result of 0 means that the
    // entry begins with this text.
    EXPECT_EQ((rollback - 1)->rfind("Record 2 (TA001=R2): ", 0), 0u) << *(rollback - 1);
    EXPECT_NE((rollback - 1)->find("UNIQUE constraint failed: TSTTB.TB001"), std::string::npos) << *(rollback - 1);
}

// The message is empty, not the default of an unused controller: the run had begun and cleared its
// results, but it stopped before there was anything to sum up.
TEST_F(ModuleRun, AnErrorOfTheSetUpReachesTheHostWithoutSummaryOrLog) {
    inst->Exec("DROP TABLE ADMMF");
    EXPECT_THROW(ctl->Execute(Params("Q0001", Conditions({"loop"}))), std::exception);
    EXPECT_EQ(ctl->GetResultMessage(), u"");
    EXPECT_FALSE(inst->LogExists("Q0001A.htm"));
}

// The key is removed only now, after SetUp has loaded the module, so the error falls into the run
// and not into the load.
TEST_F(ModuleRun, AProfileErrorIsInTheResultsOfTheFailedRun) {
    inst->RemoveOrvaneKey();
    EXPECT_THROW(ctl->Execute(Params("Q0001", Conditions({"loop"}))), std::exception);
    EXPECT_NE(Utf8(ctl->GetResultMessage()).find("E;000015"), std::string::npos);
}

// ---------------------------------------------------------------------------------
// Run log file

TEST_F(ModuleRun, TheLogSwitchNSuppressesTheFile) {
    // The records are processed and counted as usual; not even the log folder is made.
    AddRecord("R1", "ok");
    Execute(Params("Q0001", Conditions({"loop"}, "N")));
    EXPECT_EQ(message, "Commits: 1 Records, RollBacks: 0 Records; ");
    EXPECT_FALSE(std::filesystem::exists(inst->LogFolder()));
}

TEST_F(ModuleRun, TheLogFolderIsCreatedWithItsParents) {
    // The path has two levels that do not exist and no slash at its end; both folders must be made
    // and the file name joined properly.
    inst->SetProfile("BATCH Setting", "BATCHPath", inst->LogFolder() + "2024/03");
    Execute(Params("Q0001", Conditions({"nosql"})));
    EXPECT_TRUE(std::filesystem::exists(inst->LogFolder() + "2024/03/Q0001A.htm"));
}

// A log that cannot be written names its file and the reason, and its lines are kept in
// the alert log.
TEST_F(ModuleRun, AFailedWriteIsReportedWithItsFileAndReasonAndTheLogGoesToTheAlertLog) {
    // Two obstacles for the cases below: a plain file where a parent folder is wanted, and a
    // folder that has the very name of the log file.
    std::ofstream(inst->Root() + "a-file") << "not a folder";
    std::filesystem::create_directories(inst->LogFolder() + "Q0001A.htm");
    const struct {
        const char* what;
        std::string batchPath;  // "-": no BATCHPath at all
        std::string says;
    } cases[] = {
        {"no log folder", "-",
         "Write To LogFile Error!! Q0001A.htm: the server profile names no log folder ([BATCH Setting] BATCHPath)"},
        {"a folder that cannot be made", inst->Root() + "a-file/logs",
         "Write To LogFile Error!! " + inst->Root() + "a-file/logs/Q0001A.htm: cannot create the folder " +
             inst->Root() + "a-file/logs/: Not a directory"},
        {"a file that cannot be written", inst->LogFolder(),
         "Write To LogFile Error!! " + inst->LogFolder() + "Q0001A.htm: Is a directory"},
    };
    AddRecord("R1", "ok");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.batchPath == "-")
            inst->RemoveProfileKey("BATCH Setting", "BATCHPath");
        else
            inst->SetProfile("BATCH Setting", "BATCHPath", c.batchPath);
        // The alert log is shared by the cases, so it is deleted before each run; otherwise lines
        // of an earlier case could satisfy the searches below. Removing a file that is not there
        // is no error.
        std::filesystem::remove(GetAlertLogFileName(os::Now()));
        Execute(Params("Q0001", Conditions({"loop"})));
        // The failure to write is added after the summary, because the log is written last; the
        // commits stand regardless.
        EXPECT_EQ(message, "Commits: 1 Records, RollBacks: 0 Records; " + c.says + "; ");
        const std::string alert = TestInstallation::ReadFile(GetAlertLogFileName(os::Now()));
        EXPECT_NE(alert.find(c.says), std::string::npos) << alert;
        for (const char* line : {"] LogFile of TSTB01 User :U01", "] Do R1\r\n", "] Commit !!\r\n",
                                 "] Commits: 1 Records, RollBacks: 0 Records; \r\n"})
            EXPECT_NE(alert.find(line), std::string::npos) << line << "\n" << alert;
        EXPECT_EQ(alert.find("<PRE>"), std::string::npos) << "the page's own tags stay out";
    }
}

// Backslashes count as separators, a leading one does not make the path absolute, and one at the
// end is optional: both values end up below the server folder.
TEST_F(ModuleRun, TheLogFolderFollowsTheProfilesPathRule) {
    const struct {
        const char* batchPath;
        std::string file;
    } cases[] = {
        {"\\Logs\\2024\\", inst->ServerFolder() + "Logs/2024/Q0001A.htm"},
        {"logs", inst->ServerFolder() + "logs/Q0001A.htm"},
    };
    for (const auto& c : cases) {
        inst->SetProfile("BATCH Setting", "BATCHPath", c.batchPath);
        Execute(Params("Q0001", Conditions({"nosql"})));
        EXPECT_TRUE(std::filesystem::exists(c.file)) << c.batchPath;
    }
}

// ---------------------------------------------------------------------------------
// Back ends

TEST_F(ModuleRun, TheChosenBackEndsAreStartedAndAnswer) {
    inst->AddCaseAuditor("K1", "Case.Auditor", "K1-NEW");
    // After "backends" come an empty skip field, the choice of back ends and the case. The case K1
    // is looked up and answers with the K1-NEW that was registered for it.
    Execute(Params("Q0001", Conditions({"backends", "", "15", "K1"})));
    EXPECT_EQ(message, "Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"Run 1", "LoadConditions", "PrepareMainSQL",
                                                   "BeforeBatch", "SYS003=V01-C01 SYS011=202401",
                                                   "Calendar Calendar|1|C01|DEMO", "Auditor Case.Auditor",
                                                   "Validator ValidatorS.Class1", "Case K1-NEW Case.Auditor",
                                                   "AfterBatch"}));
}

// The host gets only the short text, and the run stops before LoadConditions, so R1 is not
// processed. The alert log holds the details: where it failed, the system's reason and the
// identifier of the service.
TEST_F(ModuleRun, AMissingCounterStopsTheRunAtTheCheckAndTheAlertLogSaysWhy) {
    inst->RemoveRegistryKey("HKEY_CLASSES_ROOT\\CounterS.Class1");
    AddRecord("R1", "ok");
    Execute(Params("Q0001", Conditions({"loop", "", "9"})));
    const std::string noCounter = "无法启动后端柜台(Counter)";
    EXPECT_EQ(message, noCounter + "; " + kNoSQL + "; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"Run 1", kNoSQL}));
    EXPECT_TRUE(Rows("SELECT * FROM TSTTB").empty());
    const std::string alert = TestInstallation::ReadFile(GetAlertLogFileName(os::Now()));
    EXPECT_NE(alert.find("TdmBatch.StartBackEnds"), std::string::npos) << alert;
    EXPECT_NE(alert.find("Invalid class string"), std::string::npos) << alert;
    EXPECT_NE(alert.find("Can not start the back-end service CounterS.Class1"), std::string::npos) << alert;
}

// The auditor's identifier comes from the table of cases, so the message must name it. Unlike the
// missing counter, this does not add the message about a missing statement.
TEST_F(ModuleRun, AMissingCaseAuditorIsReportedByItsIdentifier) {
    inst->AddCaseAuditor("K2", "No.Such.Auditor", "K2");
    Execute(Params("Q0001", Conditions({"backends", "", "0", "K2"})));
    EXPECT_EQ(message, "无法启动个案后端审核员(No.Such.Auditor); Commits: 0 Records, RollBacks: 0 Records; ");
}

// ---------------------------------------------------------------------------------
// Progress window

// The headless backend as if a person sat at a window system.
class InteractiveBackend : public ui::THeadlessBackend {
public:
    bool Interactive() const noexcept override { return true; }
};
// The backend is made on the first call and lives until the process ends, so the pointer handed
// out stays valid; it is not the caller's to delete.
ui::TWidgetBackend* OpenInteractive() {
    static InteractiveBackend backend;
    return &backend;
}

// A traditional-Chinese installation whose language library does not load: a window that
// no one sees must not stop the run for it, a window that someone would see still does.
TEST_F(ModuleRun, OnlyAWindowThatIsSeenNeedsTheLanguageLibrary) {
    const std::string folder = inst->Root() + "modules/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(ORV_TEST_MODULES) + "TSTB01S.so", folder + "TSTB01S.so");
    std::ofstream(folder + "Vuzezavedu.so") << "not a library";
    std::filesystem::create_directories(inst->Root() + "client");
    std::ofstream(inst->Root() + "client/OrvaneC.ini")
        << "[CodePage]\nUICodePage=950\nDBCodePage=936\n[Server Information]\nComputerName=host\n";
    inst->SetOrvaneValue("ClientPath", inst->Root() + "client/");
    AddRecord("R1", "ok");
    TdmBatch dm;
    dm.RunState.WorkDLLPaths = std::make_unique<TStringList>();
    dm.RunState.WorkDLLPaths->Add(folder);
    std::unique_ptr<TBTSvr> copy;
    ASSERT_TRUE(dm.LoadBatchServer("TSTB01", copy));
    ctl = copy->Controller;

    Execute(Params("Q0001", Conditions({"loop"})));
    EXPECT_EQ(message, "Commits: 1 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(Rows("SELECT TB001 FROM TSTTB"), (std::vector<std::string>{"R1"}));
    const std::string alert = TestInstallation::ReadFile(GetAlertLogFileName(os::Now()));
    EXPECT_NE(alert.find("Load Library Vuzezavedu.dll Error!"), std::string::npos) << alert;

    ui::RegisterWindowSystem(&OpenInteractive);
    ui::UseBackend(ui::BackendKind::Windowed);
    EXPECT_THROW(ctl->Execute(Params("Q0001", Conditions({"loop"}))), Exception);
    ui::UnregisterWindowSystem(&OpenInteractive);
    ui::UseBackend(ui::BackendKind::Headless);
    EXPECT_EQ(Utf8(ctl->GetResultMessage()),
              "Load Library Vuzezavedu.dll Error!; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(LogBody().back(), "Load Library Vuzezavedu.dll Error!") << "the log says why it stopped";
    ctl = nullptr;
}

// ---------------------------------------------------------------------------------
// Loading batch modules

TEST_F(ModuleRun, LoadBatchServerSearchesTheFoldersInOrderAndNeedsTheExport) {
    const std::string empty = inst->Root() + "empty/";
    std::filesystem::create_directories(empty);
    TdmBatch dm;
    dm.RunState.WorkDLLPaths = std::make_unique<TStringList>();
    dm.RunState.WorkDLLPaths->Add(empty);
    dm.RunState.WorkDLLPaths->Add(ORV_TEST_MODULES);
    std::unique_ptr<TBTSvr> found;
    ASSERT_TRUE(dm.LoadBatchServer("TSTB01", found));
    ASSERT_TRUE(found->Controller);
    EXPECT_EQ(found->Controller->GetResultCode(), u"-1");
    found.reset();

    std::unique_ptr<TBTSvr> none;
    EXPECT_FALSE(dm.LoadBatchServer("NOSUCH", none));
    EXPECT_FALSE(none);

    const std::string noExport = std::string(ORV_TEST_MODULES) + "noexport/NOEXPS.so";
    ASSERT_TRUE(std::filesystem::exists(noExport));
    dm.RunState.WorkDLLPaths->Add(std::string(ORV_TEST_MODULES) + "noexport/");
    EXPECT_FALSE(dm.LoadBatchServer("NOEXP", none));
    EXPECT_FALSE(none);
    EXPECT_EQ(dlopen(noExport.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";

    // A name picks a file inside the folders: noexport/../TSTB01S.so is not reached.
    for (const char* name : {"../TSTB01", "noexport/../TSTB01", "", ".."}) {
        EXPECT_FALSE(dm.LoadBatchServer(name, none)) << name;
        EXPECT_FALSE(none) << name;
    }
}

TEST_F(ModuleRun, AModuleWhoseExportRaisesIsUnloadedAndTheServerLeftAsItWas) {
    const std::string raising = std::string(ORV_TEST_MODULES) + "raising/RAISES.so";
    ASSERT_TRUE(std::filesystem::exists(raising));
    TdmBatch dm;
    dm.RunState.WorkDLLPaths = std::make_unique<TStringList>();
    dm.RunState.WorkDLLPaths->Add(std::string(ORV_TEST_MODULES) + "raising/");
    TBTSvr* before = server.get();
    EXPECT_FALSE(dm.LoadBatchServer("RAISE", server));
    EXPECT_EQ(server.get(), before);
    EXPECT_FALSE(Mapped(raising));
    EXPECT_EQ(ctl->GetResultCode(), u"-1") << "the server that was there still works";
}

// The batch holds its loaded module in the scope of its try: the unwinding frees the module
// before the handler runs, and the error must still be whole there.
TEST_F(ModuleRun, AnErrorOfALoadedModuleOutlivesTheModule) {
    const std::string folder = inst->Root() + "modules/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(ORV_TEST_MODULES) + "TSTB01S.so", folder + "TSTB01S.so");
    TdmBatch dm;
    dm.RunState.WorkDLLPaths = std::make_unique<TStringList>();
    dm.RunState.WorkDLLPaths->Add(folder);
    Variant params = Params("Q0001", Conditions({"loop"}));
    params.At(4) = Variant::Null();
    try {
        std::unique_ptr<TBTSvr> svr;
        ASSERT_TRUE(dm.LoadBatchServer("TSTB01", svr));
        ASSERT_TRUE(Mapped(folder + "TSTB01S.so"));
        svr->Controller->Execute(params);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_FALSE(Mapped(folder + "TSTB01S.so")) << "the module was still there: the test shows nothing";
        EXPECT_STREQ(e.ClassName(), "EVariantError");
        EXPECT_NE(std::string(e.what()).find("Run parameter 4 (DataBaseName)"), std::string::npos) << e.what();
    }
}

}  // namespace
