// The framework's services on a data module of the test process, against a fresh
// installation (key store, server profile, sqlite company database) per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/BaseBatchSD.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Dialogs.h"
#include "profile/AlertLog.h"
#include "support/TestInstallation.h"

using namespace std::string_literals;

namespace {

// Exercises a batch data module inside the test process: result texts, run parameters, the
// database session, SQL rewriting, parameter binding and the HTML run log. Tests that need a
// profile or a database use this fixture, which builds an installation and a module for each test;
// its helpers connect the module and supply a valid parameter array. Tests of pure text rules
// create a module on the spot instead. Nearly all state passes through the module's RunState: a
// test fills it, calls one service, then reads back RunState, a query's text or the written file.
// Services that look at the database need Connect first, unless the missing connection is what is
// being tested.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        inst = std::make_unique<TestInstallation>();
        dm = std::make_unique<TdmBatch>();
    }
    // For tests that call single services without going through Run, which would otherwise take
    // the database name from its parameters. A failed ASSERT leaves only this helper, not the
    // calling test, so DataBaseName then stays unset and the test carries on.
    void Connect() {
        dm->ConnectDatabase("C01");
        ASSERT_TRUE(dm->dbBatch->Connected());
        dm->RunState.DataBaseName = inst->Database();
    }
    std::vector<std::string> Sql(TQuery* q) { return q->SQL().Items(); }
    // The positions are the contract: 0 queue, 1 company, 2 user, 4 database name, 5 log name, the
    // same numbers the refusal messages quote. Position 3 is a nested array, not a text. Tests
    // overwrite single elements through At().
    Variant Params(const std::string& queue = "Q1") {
        return Variant::ArrayOf({Variant(queue), Variant("C01"), Variant("U01"),
                                 Variant::ArrayOf({Variant(), Variant(""), Variant("")}), Variant("DEMO"),
                                 Variant("A")});
    }

    // Members are destroyed in reverse order, so the data module goes before the installation
    // whose database it may still have open. Keep this order.
    std::unique_ptr<TestInstallation> inst;
    std::unique_ptr<TdmBatch> dm;
};

// ---------------------------------------------------------------------------------
// Result texts

TEST(SetStatus, AccumulatesCodesAndDistinctMessages) {
    TdmBatch dm;
    // The two texts differ only in outer blanks. Each call adds a code entry, but a message is
    // added only when its trimmed text is not yet contained in the collected ones: two entries
    // "E;-1; " and one message.
    dm.SetStatus("  No UserID !! ");
    dm.SetStatus("No UserID !!");
    EXPECT_EQ(dm.RunState.ResultCode, "E;-1; E;-1; ");
    EXPECT_EQ(dm.RunState.ResultMessage, "No UserID !!; ");

    dm.SetStatus("Commits: 1 Records, RollBacks: 0 Records");
    dm.SetStatus("Commit");  // contained in the summary: only its code entry is added
    EXPECT_EQ(dm.RunState.ResultCode, "E;-1; E;-1; E;-1; E;-1; ");
    EXPECT_EQ(dm.RunState.ResultMessage, "No UserID !!; Commits: 1 Records, RollBacks: 0 Records; ");

    // A blank text is the reset: it adds no entry and empties both the codes and the messages.
    dm.SetStatus("   ");
    EXPECT_EQ(dm.RunState.ResultCode, "");
    EXPECT_EQ(dm.RunState.ResultMessage, "");
}

// Texts with neither of the two older version marks come out as "8.0", so that value also stands
// for later servers, such as the one reporting 15.0.2000.5.
TEST(CheckRunValues, DetectsTheServerVersionFromItsText) {
    const struct {
        const char* text;
        const char* version;
    } cases[] = {
        {"Microsoft SQL Server  6.50 - 6.50.201 (Intel X86)", "6.5"},
        {"Microsoft SQL Server  7.00 - 7.00.623 (Intel X86)", "7.0"},
        {"Microsoft SQL Server  2000 - 8.00.194 (Intel X86)", "8.0"},
        {"Microsoft SQL Server 2019 (RTM) - 15.0.2000.5", "8.0"},
        {"Microsoft SQL Server 6.5", "8.0"},  // the search is for " 6.50"
    };
    for (const auto& c : cases) EXPECT_EQ(TdmBatch::DetectSQLVersion(c.text), c.version) << c.text;
}

// ---------------------------------------------------------------------------------
// Run values that reach a table prefix or the log file's name

// Refused parameters raise, and the reason is in the results first: a host that reads only
// the results (the controller's calling order) sees why nothing ran.
TEST_F(BatchTest, RunRefusesParametersAndRecordsWhy) {
    const Variant null = Variant::Null();
    const struct {
        int index;  // the element replaced by value; -1: value is the whole array
        Variant value;
        const char* named;
    } cases[] = {
        {4, Variant("DEMO;DROP TABLE ADMMF"), "Invalid DataBaseName \"DEMO;DROP TABLE ADMMF\""},
        {4, Variant("DEMO..ADMMF"), "Invalid DataBaseName \"DEMO..ADMMF\""},
        {0, Variant("../../etc/x"), "Invalid QueueID \"../../etc/x\""},
        {0, Variant("Q/1"), "Invalid QueueID \"Q/1\""},
        {5, Variant(".."), "Invalid LogName \"..\""},
        {5, Variant("a\\b"), "Invalid LogName \"a\\b\""},
        {0, null, "Run parameter 0 (QueueID): Could not convert variant of type (Null)"},
        {1, null, "Run parameter 1 (CompanyID): Could not convert"},
        {2, null, "Run parameter 2 (UserID): Could not convert"},
        {4, null, "Run parameter 4 (DataBaseName): Could not convert"},
        {5, null, "Run parameter 5 (LogName): Could not convert"},
        {-1, Variant::ArrayOf({Variant("Q1"), Variant("C01"), Variant("U01"), Variant(), Variant("DEMO")}),
         "Run parameter 5 (LogName) is missing"},
        {-1, null, "Run parameter 0 (QueueID) is missing"},
    };
    inst->AddUser("U01", "G01");
    // All refused runs share one data module. The exact comparison with the raised text plus "; "
    // therefore also shows that each run dropped the message and code of the run before it.
    for (const auto& c : cases) {
        Variant params = Params();
        if (c.index < 0)
            params = c.value;
        else
            params.At(c.index) = c.value;
        std::string raised;
        try {
            dm->Run(params);
            // ADD_FAILURE does not leave the loop: the remaining cases still run, and the empty
            // text in raised makes the search below fail as well.
            ADD_FAILURE() << "no error for " << c.named;
        } catch (const Exception& e) {
            raised = e.Message();
        }
        EXPECT_NE(raised.find(c.named), std::string::npos) << raised;
        EXPECT_EQ(dm->RunState.ResultMessage, raised + "; ");
        EXPECT_EQ(dm->RunState.ResultCode, "E;-1; ");
        // Refused before the user group was read and before any file was written.
        EXPECT_EQ(dm->RunState.UserGroup, "");
        EXPECT_FALSE(std::filesystem::exists(inst->LogFolder())) << c.named;
    }
    // A plain data module names no batch, so even accepted parameters can leave a message behind.
    // The check is therefore that the refusal text is gone, not that the message is empty.
    dm->Run(Params());
    EXPECT_EQ(dm->RunState.UserGroup, "G01");
    EXPECT_EQ(dm->RunState.ResultMessage.find("Run parameter"), std::string::npos) << "a new run starts afresh";
}

// Whatever a run or its hooks left in the run's values, the next run starts from the values
// a new data module has: only its parameters, the profile and its own hooks fill them.
TEST_F(BatchTest, EachRunStartsFromFreshRunValues) {
    inst->AddUser("U01", "G01");
    // Each value set here differs from the one expected after the set-up below, so a member that
    // is not reset shows up. A new member of the run state needs a line in both places.
    TRunState& left = dm->RunState;
    left.CommitCount = 5;
    left.RollbackCount = 2;
    left.ResultMessage = "Commits: 5 Records, RollBacks: 2 Records; ";
    left.AuditDate = "20240101000000000";
    left.AuditCompany = "OTHER";
    left.SkipFields = "TA003";
    left.KeyFields = "TA001";
    left.CaseCode = "CASE";
    left.MessageLanguage = "CHS";
    left.UseMainQuery = false;
    left.UseAuditColumns = false;
    left.RollbackRequested = true;
    left.AdvanceRecord = false;
    left.BackEndFlags = bfCounter;
    left.SysSettings = std::make_unique<TStringList>();
    left.SysSettings->Add("SYS003=V99");
    left.LogLines = std::make_unique<TStringList>();
    left.LogLines->Add("a line of the last run");

    // The plain framework names no batch: its set-up stops at the run-value check.
    EXPECT_FALSE(dm->SetUpRun(Params("Q2")));
    const TRunState& now = dm->RunState;
    EXPECT_EQ(now.QueueID, "Q2");
    // The group comes from the user table, so the set-up had already connected and read it before
    // it stopped at the missing batch name.
    EXPECT_EQ(now.UserGroup, "G01");
    EXPECT_EQ(now.CommitCount, 0);
    EXPECT_EQ(now.RollbackCount, 0);
    EXPECT_EQ(now.ResultMessage, "No BatchID !!; ");
    EXPECT_EQ(now.AuditDate, "");
    EXPECT_EQ(now.AuditCompany, "");
    EXPECT_EQ(now.SkipFields, "");
    EXPECT_EQ(now.KeyFields, "");
    EXPECT_EQ(now.CaseCode, "");
    EXPECT_EQ(now.MessageLanguage, "CHT");
    EXPECT_TRUE(now.UseMainQuery);
    EXPECT_TRUE(now.UseAuditColumns);
    EXPECT_FALSE(now.RollbackRequested);
    EXPECT_TRUE(now.AdvanceRecord);
    EXPECT_EQ(now.BackEndFlags, 0);
    EXPECT_EQ(now.SysSettings, nullptr);  // no counter was asked for: no settings of another run
    EXPECT_EQ(now.LogLines, nullptr);
}

// ---------------------------------------------------------------------------------
// Database session and messages

TEST_F(BatchTest, ConnectDatabaseTakesTheProfilesFoldersAndPreparesMessages) {
    // One folder is given without a closing slash and one with it. Both must come out with exactly
    // one, in the order in which they were added.
    inst->AddWorkDLLPath(inst->Root() + "pkgA");
    inst->AddWorkDLLPath(inst->Root() + "pkgB/");
    Connect();
    EXPECT_EQ(dm->RunState.MainAlias, inst->Alias());
    EXPECT_EQ(dm->RunState.ServerFolder, inst->ServerFolder());
    EXPECT_EQ(dm->RunState.ModiPath, inst->ServerFolder() + "s_Modi/");
    EXPECT_EQ(dm->RunState.PkgPath, inst->ServerFolder() + "s_pkg/");
    EXPECT_EQ(dm->RunState.LogFolder, inst->LogFolder());
    ASSERT_TRUE(dm->RunState.WorkDLLPaths);
    EXPECT_EQ(dm->RunState.WorkDLLPaths->Items(),
              (std::vector<std::string>{inst->Root() + "pkgA/", inst->Root() + "pkgB/"}));
    // The message table's name ends in the run's message language, which starts as CHT. The
    // statement is prepared while connecting, so GetMessage only has to bind type and code.
    EXPECT_EQ(Sql(dm->qryMsg), (std::vector<std::string>{"Select TYPE as IDTYPE, ID as IDCODE, MSG as MSG from MSGCHT",
                                                         " WHERE TYPE=:IDType and ID=:IDCode"}));
    EXPECT_TRUE(dm->qryMsg->Prepared());
    EXPECT_EQ(dm->dbBatch->Params.Items(),
              (std::vector<std::string>{"USER NAME=sa", "PASSWORD=", "DATABASE NAME=" + inst->Database()}));
}

// The profile's path rule: absolute only from "/", anything else under the server folder,
// every "\\" a "/".
TEST_F(BatchTest, LogFolderFollowsTheProfilesPathRuleAndEndsInASlash) {
    // A leading backslash does not make a path absolute: "\Logs\2024\" becomes the server folder
    // plus "Logs/2024/", without a doubled slash. A drive letter is no root either. The empty
    // value stays empty, since a slash added to it would name the root folder.
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {"/srv/logs", "/srv/logs/"},
        {"/srv/logs/", "/srv/logs/"},
        {"  /srv/logs  ", "/srv/logs/"},
        {"\\Logs\\2024\\", inst->ServerFolder() + "Logs/2024/"},
        {"logs", inst->ServerFolder() + "logs/"},
        {" D:\\Logs ", inst->ServerFolder() + "D:/Logs/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        inst->SetProfile("BATCH Setting", "BATCHPath", c.value);
        // The folder is read from the profile on connecting, so a changed setting takes effect
        // only with the next ConnectDatabase.
        dm->ConnectDatabase("C01");
        EXPECT_EQ(dm->RunState.LogFolder, c.expected) << "'" << c.value << "'";
    }
    // A missing key must give the same result as an empty value, and must clear the folder that an
    // earlier connection left.
    inst->RemoveProfileKey("BATCH Setting", "BATCHPath");
    dm->ConnectDatabase("C01");
    EXPECT_EQ(dm->RunState.LogFolder, "");
}

TEST_F(BatchTest, ASecondConnectionClosesTheDataSetsOfTheFirst) {
    Connect();
    dm->qryOther->SQL().SetText("SELECT MF001 FROM ADMMF");
    dm->qryOther->Open();
    ASSERT_TRUE(dm->qryOther->Active());
    // A different user name makes the second connection recognisable in the connection parameters,
    // so the last check shows that the profile was read again and not that the first session was
    // kept.
    inst->SetProfile("DBE Setting", "MainUserName", "second");
    Connect();
    EXPECT_FALSE(dm->qryOther->Active());
    EXPECT_EQ(dm->dbBatch->Params.Values("USER NAME"), "second");
}

TEST_F(BatchTest, AProfileErrorIsReportedByName) {
    inst->RemoveOrvaneKey();
    dm->ConnectDatabase("C01");
    EXPECT_FALSE(dm->dbBatch->Connected());
    // An unreadable profile is reported in the run's results, unlike a refused connection, which
    // leaves them empty and goes to the alert log.
    EXPECT_NE(dm->RunState.ResultMessage.find("E;000015"), std::string::npos) << dm->RunState.ResultMessage;
    EXPECT_EQ(dm->RunState.LogFolder, "");
    // The list object exists even after the failure and is merely empty, so it can be used here
    // without a null check.
    EXPECT_EQ(dm->RunState.WorkDLLPaths->Count(), 0);
}

TEST_F(BatchTest, AFailedConnectionGoesToTheAlertLogWithoutThePassword) {
    inst->SetProfile("DBE Setting", "MainDBName", "NOSUCHDB");
    inst->AddWorkDLLPath(inst->Root() + "pkg");
    // Set to a kind the failed attempt must leave alone. Together with the work path added above,
    // this shows that a failed connection takes over neither the server kind nor the profile's
    // folders.
    dm->RunState.DBKind = TDBKind::ORACLE;
    dm->ConnectDatabase("C01");
    EXPECT_FALSE(dm->dbBatch->Connected());
    EXPECT_EQ(dm->RunState.ResultMessage, "");  // swallowed: the run reports at its first access
    EXPECT_EQ(dm->RunState.DBKind, TDBKind::ORACLE);
    EXPECT_EQ(dm->RunState.WorkDLLPaths->Count(), 0);
    EXPECT_EQ(dm->RunState.LogFolder, "");
    const std::string alert = TestInstallation::ReadFile(GetAlertLogFileName(os::Now()));
    EXPECT_NE(alert.find("TdmBatch.ConnectDatabase"), std::string::npos) << alert;
    EXPECT_NE(alert.find("NOSUCHDB"), std::string::npos) << alert;
}

TEST_F(BatchTest, UserGroupIsFoundByTheExactUserBoundAsParameter) {
    inst->AddUser("O'Brien", "G-QUOTE");
    inst->AddUser("U01", "G01");
    Connect();
    dm->RunState.UserID = "O'Brien";
    EXPECT_EQ(dm->ReadUserGroup(), "G-QUOTE");
    // Pasted into the statement, this text would make the condition true for every row and return
    // some group. Bound as a parameter it is just the name of a user who does not exist, so the
    // result is empty.
    dm->RunState.UserID = "O'Brien' OR '1'='1";
    EXPECT_EQ(dm->ReadUserGroup(), "");
    // The lookup borrows qryMain, the same query object the rest of the module works with, and has
    // to hand it back closed and without text.
    EXPECT_EQ(dm->qryMain->SQL().Count(), 0);
    EXPECT_FALSE(dm->qryMain->Active());
}

TEST_F(BatchTest, UserGroupWithoutConnectionRaises) {
    EXPECT_THROW(dm->ReadUserGroup(), Exception);
    // The borrowed query is emptied on the error path too, so a later user does not find the
    // lookup's statement in it.
    EXPECT_EQ(dm->qryMain->SQL().Count(), 0);
}

TEST_F(BatchTest, MessagesComeFromTheTableOrTheirDefault) {
    inst->AddMessage("B", "100017", "table text");
    Connect();
    EXPECT_EQ(dm->GetMessage("B", "100017", "default"), "table text");
    // The default is trimmed before it is returned. A default that is blank after trimming counts
    // as none, and the text is then built from type and code, joined by a bare CR.
    EXPECT_EQ(dm->GetMessage("B", "100016", "  default  "), "default");
    EXPECT_EQ(dm->GetMessage("B", "100016", "  "), "MessageType: B\rMessageCode: 100016");
    // A message that is not in the table is no error, so nothing is recorded in the results.
    // Compare the failed lookup further down, where the query itself breaks.
    EXPECT_EQ(dm->RunState.ResultMessage, "");
}

// The message table is written in the database's code page; the run's texts are in the
// process's (UTF-8 in the tests).
TEST_F(BatchTest, MessagesAreConvertedFromTheDatabaseCodePage) {
    const std::string utf8 = "无符合的信息!!";
    // The row holds GBK bytes while the expected text is UTF-8, so the comparison succeeds only if
    // GetMessage converts what it reads.
    inst->AddMessage("B", "100017", text::FromUtf8(utf8, text::CP_GBK));
    Connect();  // no [CodePage] in the profile: DBCodePage 936
    EXPECT_EQ(dm->GetMessage("B", "100017", ""), utf8);
    // Setting and stored bytes change together, and the second Connect makes the module read the
    // new code page. With 65001 the same text must come through unharmed, which a fixed conversion
    // from 936 would not give.
    inst->SetProfile("CodePage", "DBCodePage", "65001");
    inst->Exec("UPDATE MSGCHT SET MSG=" + text::QuotedStr(utf8));
    Connect();
    EXPECT_EQ(dm->GetMessage("B", "100017", ""), utf8);
}

// Without a company database there is no user table to read the group from; the run goes
// on to the check that names what is missing.
TEST_F(BatchTest, ARunWithoutDataBaseNameSaysSoInsteadOfMissingTheUserTable) {
    Variant params = Params();
    params.At(4) = Variant("");
    dm->Run(params);
    // rfind with position 0 tests for a prefix: the missing database name has to be the first
    // message, while others may follow it.
    EXPECT_EQ(dm->RunState.ResultMessage.rfind("No DataBaseName !!; ", 0), 0u) << dm->RunState.ResultMessage;
    EXPECT_EQ(dm->RunState.UserGroup, "");
}

TEST_F(BatchTest, AFailedMessageLookupGivesEmptyTextAndAResultMessage) {
    Connect();
    // Dropped after connecting, so the lookup statement is already prepared and fails only when it
    // is used. The answer is then "" and not the given default; the reason is found in
    // ResultMessage, which starts with a bracketed part.
    inst->Exec("DROP TABLE MSGCHT");
    EXPECT_EQ(dm->GetMessage("B", "100016", "default"), "");
    ASSERT_FALSE(dm->RunState.ResultMessage.empty());
    EXPECT_EQ(dm->RunState.ResultMessage.front(), '(');
    EXPECT_NE(dm->RunState.ResultMessage.find(")"), std::string::npos);
}

TEST_F(BatchTest, DatesComeFromTheServerOrTheLocalClock) {
    const std::string localDay = text::FormatYYYYMMDD(os::Now());
    EXPECT_EQ(dm->GetToday(), localDay);  // no connection yet
    // Seventeen characters are eight for the date, six for the time and three for milliseconds, as
    // in 20240315134501007.
    EXPECT_EQ(dm->GetServerDateTime().size(), 17u);
    Connect();
    const std::string day = dm->GetToday();
    EXPECT_EQ(day.size(), 8u);
    // Both functions leave their result in WorkDate. It holds eight characters after GetToday and
    // seventeen after GetServerDateTime, so its length depends on which was called last.
    EXPECT_EQ(dm->RunState.WorkDate, day);
    const std::string stamp = dm->GetServerDateTime();
    EXPECT_EQ(stamp.size(), 17u);
    EXPECT_EQ(stamp.substr(0, 8), day);
    EXPECT_EQ(dm->RunState.WorkDate, stamp);
}

// ---------------------------------------------------------------------------------
// SQL text rules

TEST(TablePrefix, MarkersAreReplacedByKindAndPrefix) {
    // With a prefix, the marker becomes "DEMO.." for MSSQL and "DEMO." for the other two kinds;
    // with a blank prefix it simply disappears. A line in which a marker was replaced is also
    // trimmed, while a line without one keeps its outer blanks.
    const struct {
        TDBKind kind;
        const char* prefix;
        const char* line;
        const char* expected;
    } cases[] = {
        {TDBKind::MSSQL, "DEMO", " select * from $$ADMMF where MF001 = :U ", "select * from DEMO..ADMMF where MF001 = :U"},
        {TDBKind::ORACLE, "DEMO", " select * from $$ADMMF where MF001 = :U ", "select * from DEMO.ADMMF where MF001 = :U"},
        {TDBKind::DB2, "DEMO", "select * from $$ADMMF", "select * from DEMO.ADMMF"},
        {TDBKind::MSSQL, "", "$$MSGCHT", "MSGCHT"},
        {TDBKind::ORACLE, "  ", "$$MSGCHT", "MSGCHT"},
        {TDBKind::DB2, "", "$$MSGCHT", "MSGCHT"},
        {TDBKind::MSSQL, "DB1", "$$A join $$B", "DB1..A join DB1..B"},
        {TDBKind::MSSQL, "DEMO", "  no marker here  ", "  no marker here  "},
    };
    for (const auto& c : cases) {
        TdmBatch dm;
        dm.RunState.DBKind = c.kind;
        dm.qryTemp->SQL().SetText(c.line);
        dm.ResolveTablePrefix("qryTemp", c.prefix);
        EXPECT_EQ(dm.qryTemp->SQL()[0], c.expected) << int(c.kind) << " '" << c.prefix << "' " << c.line;
    }
}

// The marker is SQL only outside literals and quoted names; a value keeps every byte,
// also its line breaks, blanks and control bytes at the edges of a line.
TEST(TablePrefix, ValuesInLiteralsAndQuotedNamesAreLeftAsTheyAre) {
    // The expected lines show that a line break inside a literal does not split the text, whereas
    // one outside does. Comments are not exempt: a marker after "--" is replaced as well. The s
    // suffix is needed where a text contains a zero byte, since a plain literal would end there.
    const struct {
        std::string sql;
        std::vector<std::string> lines;
    } cases[] = {
        {"insert into $$T select 'S0$$1', [$$Q], \"$$R\", $$U.F",
         {"insert into DEMO..T select 'S0$$1', [$$Q], \"$$R\", DEMO..U.F"}},
        {" select * from $$T where A='A\r\n*B'  ", {"select * from DEMO..T where A='A\r\n*B'"}},
        {"select * from $$T where A=' lead\n trail '\r\n and B='\rx\n'", {"select * from DEMO..T where A=' lead\n trail '",
                                                                       " and B='\rx\n'"}},
        {"select '\x01\0\x09$$' from $$T\n"s, {"select '\x01\0\x09$$' from DEMO..T"s}},
        {"select 'it''s $$' from $$T", {"select 'it''s $$' from DEMO..T"}},
        {"update $$T set A='open $$ \r\n ", {"update DEMO..T set A='open $$ \r\n "}},  // an unclosed literal keeps its tail
        {"select 'only $$ in a value'  ", {"select 'only $$ in a value'  "}},       // no marker: the blanks stay
        {"select 1 -- from $$T\nfrom $$T", {"select 1 -- from DEMO..T", "from DEMO..T"}},
    };
    for (const auto& c : cases) {
        TdmBatch dm;
        dm.qryTemp->SQL().SetText(c.sql);
        dm.ResolveTablePrefix("qryTemp", "DEMO");
        EXPECT_EQ(dm.qryTemp->SQL().Items(), c.lines) << c.sql;
    }
}

TEST(TablePrefix, NameChoosesOneQueryAllChoosesEveryQueryAlsoOfASubclass) {
    TdmBatch dm;
    // The module passed as owner frees the query, so the test must not delete it. Ownership is
    // also what lets "ALL" find queries that the base class does not know.
    auto* own = new TQuery(&dm);  // as a subclass adds its queries
    own->SetName("qryOwn");
    for (TQuery* q : {dm.qryMain, dm.qryOther, own}) q->SQL().SetText("select * from $$T");

    // Query names match without regard to case: "qrymain" finds qryMain. An unknown name, as tried
    // below, changes nothing and raises no error.
    dm.ResolveTablePrefix("qrymain", "DEMO");
    EXPECT_EQ(dm.qryMain->SQL()[0], "select * from DEMO..T");
    EXPECT_EQ(dm.qryOther->SQL()[0], "select * from $$T");

    dm.ResolveTablePrefix("qryNoSuch", "DEMO");
    EXPECT_EQ(dm.qryOther->SQL()[0], "select * from $$T");

    // ResolveQuery takes its prefix from DataBaseName instead of an argument. qryMain has no
    // marker left by now, so the checks look at the two queries that were still unresolved.
    dm.RunState.DataBaseName = "CO2";
    dm.ResolveQuery("ALL");
    EXPECT_EQ(dm.qryOther->SQL()[0], "select * from CO2..T");
    EXPECT_EQ(own->SQL()[0], "select * from CO2..T");
}

// Works on text alone, so it needs neither an installation nor a connection. The quote in the user
// name makes every expected statement show the doubling to U''01, and the fixed audit date keeps
// the expected texts independent of the clock.
class AuditTest : public ::testing::Test {
protected:
    void SetUp() override {
        dm.RunState.CompanyID = "C01";
        dm.RunState.UserID = "U'01";
        dm.RunState.UserGroup = "G01";
        dm.RunState.AuditDate = "20240315134501007";
    }
    TdmBatch dm;
};

TEST_F(AuditTest, UpdateGetsTheAuditAssignmentsAndTheFlagCounterOfItsKind) {
    const std::string sql = "UPDATE $$DHQTA SET TA011=5 WHERE TA003='X'";
    const std::string head =
        "UPDATE $$DHQTA SET COMPANY = 'C01', MODIFIER = 'U''01', MODI_DATE = '20240315134501007', ";
    // The counters wrap differently. For MSSQL and DB2 the remainder is taken before adding one,
    // so 998 gives 999 and 999 gives 1. For ORACLE one is added first, so 999 gives
    // MOD(1000,1000), which is 0. The blanks around each fragment are part of the expected text.
    const struct {
        TDBKind kind;
        std::string flag;
    } cases[] = {
        {TDBKind::MSSQL, " FLAG=(convert(int,$$DHQTA.FLAG))%999+1,"},
        {TDBKind::ORACLE, " FLAG=MOD($$DHQTA.FLAG+1,1000), "},
        {TDBKind::DB2, " FLAG=MOD($$DHQTA.FLAG,999)+1, "},
    };
    for (const auto& c : cases) {
        dm.RunState.DBKind = c.kind;
        EXPECT_EQ(dm.AddAuditColumns(sql), head + c.flag + "TA011=5 WHERE TA003='X'") << int(c.kind);
    }
}

TEST_F(AuditTest, InsertGetsTheAuditColumnsInBothForms) {
    const std::string values = "'C01','U''01','G01','20240315134501007'";
    // In the VALUES form the names go before the bracket that closes the column list and the
    // values before the bracket that closes the value list. The outer blanks are trimmed, and a
    // new row starts with FLAG 1.
    EXPECT_EQ(dm.AddAuditColumns("  INSERT INTO $$T (A,B) VALUES (1,2)  "),
              "INSERT INTO $$T (A,B,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) VALUES (1,2," + values + ",1)");
    // The SELECT form has no closing bracket after its values, so they are inserted in front of
    // FROM, at the end of the select list.
    EXPECT_EQ(dm.AddAuditColumns("INSERT INTO $$T (A,B) SELECT X,Y FROM $$S WHERE X>0"),
              "INSERT INTO $$T (A,B,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) SELECT X,Y ," + values +
                  ",1 FROM  $$S WHERE X>0");
    // Lower-case "from" is not seen: the values are cut at a ")" that is not there.
    EXPECT_EQ(dm.AddAuditColumns("insert into $$T (A) select X from $$S"),
              "insert into $$T (A,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) select X from $$S," + values + ",1)");
}

TEST_F(AuditTest, WordsAndBracketsInsideValuesAreValues) {
    dm.RunState.DBKind = TDBKind::MSSQL;
    const std::string values = "'C01','U''01','G01','20240315134501007'";
    EXPECT_EQ(dm.AddAuditColumns("INSERT INTO $$T (A,B) VALUES ('x)y', 'FROM here')"),
              "INSERT INTO $$T (A,B,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) VALUES ('x)y', 'FROM here'," + values +
                  ",1)");
    // The literal holds both a bracket and the word FROM. If either were taken for SQL, the audit
    // values would land inside the quotes.
    EXPECT_EQ(dm.AddAuditColumns("INSERT INTO $$T (A) SELECT 'a) FROM b' FROM $$S"),
              "INSERT INTO $$T (A,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) SELECT 'a) FROM b' ," + values +
                  ",1 FROM  $$S");
    EXPECT_EQ(dm.AddAuditColumns("UPDATE $$T SET A=' SET ' WHERE B='x'"),
              "UPDATE $$T SET COMPANY = 'C01', MODIFIER = 'U''01', MODI_DATE = '20240315134501007',  "
              "FLAG=(convert(int,$$T.FLAG))%999+1,A=' SET ' WHERE B='x'");
}

TEST_F(AuditTest, OverridesReplaceTheRunValuesWhenNotBlank) {
    dm.RunState.AuditCompany = "AC";
    // An override of blanks counts as not given, so the creator falls back to the run's user,
    // while company and group come from their overrides.
    dm.RunState.AuditUser = "  ";
    dm.RunState.AuditGroup = "AG";
    EXPECT_EQ(dm.AddAuditColumns("INSERT INTO T (A) VALUES (1)"),
              "INSERT INTO T (A,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) VALUES "
              "(1,'AC','U''01','AG','20240315134501007',1)");
    // With the audit date blank the stamp comes from WorkDate, and since that is empty too, the
    // date-time is fetched and stored there. The statement must carry that same stored stamp.
    dm.RunState.AuditDate = " ";
    dm.RunState.WorkDate.clear();
    const std::string sql = dm.AddAuditColumns("INSERT INTO T (A) VALUES (1)");
    EXPECT_EQ(dm.RunState.WorkDate.size(), 17u);  // the server (here: local) date-time was fetched
    EXPECT_NE(sql.find("'" + dm.RunState.WorkDate + "'"), std::string::npos) << sql;
}

TEST_F(BatchTest, RunSQLAuditsOnlyInsertAndUpdateAndOnlyWhenAsked) {
    // The table has every column that the rewriting can add, for inserts and for updates, so the
    // extended statements fit it.
    inst->Exec("CREATE TABLE TSTAU (A VARCHAR(10), COMPANY VARCHAR(10), CREATOR VARCHAR(10), USR_GROUP VARCHAR(10), "
               "CREATE_DATE VARCHAR(17), MODIFIER VARCHAR(10), MODI_DATE VARCHAR(17), FLAG INTEGER)");
    Connect();
    dm->RunState.CompanyID = "C01";
    dm->RunState.UserID = "U01";
    dm->RunState.AuditDate = "20240101000000000";
    const struct {
        bool audit;
        const char* sql;
        bool audited;
    } cases[] = {
        {true, "  select 1", false},
        {true, "INSERT INTO TSTAU (A) VALUES ('X')", true},
        {true, "update TSTAU SET A='G' WHERE A='X'", true},
        {false, "INSERT INTO TSTAU (A) VALUES ('X')", false},
        {true, "DELETE TSTAU", false},
    };
    // Two conditions must hold together: the switch is on, and the statement is an INSERT or
    // UPDATE in either letter case. The fourth case fails the first condition, the select and the
    // delete fail the second.
    for (const auto& c : cases) {
        dm->RunState.UseAuditColumns = c.audit;
        ASSERT_TRUE(dm->RunSQL(dm->qryTemp, c.sql));
        const std::string set = dm->qryTemp->SQLText();
        EXPECT_EQ(set.find("COMPANY") != std::string::npos, c.audited) << c.sql << " -> " << set;
        if (!c.audited) {
            // A statement that is not audited is passed on unchanged, including the leading blanks
            // of "  select 1".
            EXPECT_EQ(set, c.sql);
        }
        EXPECT_TRUE(dm->qryTemp->Prepared());
    }
}

TEST_F(BatchTest, BindParamsBindsByPositionAndType) {
    Connect();
    dm->qryTemp->SQL().SetText("SELECT :I AS I, :F AS F, :D AS D, :B AS B, :S AS S");
    const TDateTime day = text::EncodeDate(2024, 3, 15);
    // The values follow the order of the markers in the statement, and each variant's type decides
    // the parameter's type. A boolean has no type of its own here: it is bound as the text "True".
    Variant values =
        Variant::ArrayOf({Variant(7), Variant(2.5), Variant::FromDate(day), Variant(true), Variant("x'y")});
    ASSERT_TRUE(dm->BindParams(dm->qryTemp, values));
    EXPECT_EQ(dm->qryTemp->Params(0).DataType(), TParamType::Integer);
    EXPECT_EQ(dm->qryTemp->Params(1).DataType(), TParamType::Float);
    EXPECT_EQ(dm->qryTemp->Params(2).DataType(), TParamType::DateTime);
    EXPECT_EQ(dm->qryTemp->Params(3).DataType(), TParamType::String);
    EXPECT_EQ(dm->qryTemp->Params(3).AsString(), "True");
    ASSERT_TRUE(dm->qryTemp->Active());  // a SELECT is opened on its first row
    EXPECT_EQ(dm->qryTemp->FieldByName("I").AsInteger(), 7);
    EXPECT_EQ(dm->qryTemp->FieldByName("S").AsString(), "x'y");
}

TEST_F(BatchTest, BindParamsExecutesOtherStatementsAlsoWithoutParameters) {
    Connect();
    dm->qryTemp->SQL().SetText("INSERT INTO ADMMF (MF001, MF004) VALUES (:U, :G)");
    ASSERT_TRUE(dm->BindParams(dm->qryTemp, Variant::ArrayOf({Variant("U9"), Variant("G9")})));
    dm->qryTemp->SQL().SetText("UPDATE ADMMF SET MF004='G10'");
    // Bounds 0 to -1 make an array without elements. The statement still has to be executed, and
    // G10 in the row below proves that both the insert and this update ran.
    ASSERT_TRUE(dm->BindParams(dm->qryTemp, Variant::CreateArray(0, -1)));
    EXPECT_EQ(inst->Scalar("SELECT MF004 FROM ADMMF WHERE MF001='U9'"), "G10");
}

TEST_F(BatchTest, BindParamsWithTooFewValuesTellsTheUserAndRunsNothing) {
    Connect();
    std::vector<std::string> shown;
    // Answers the message box in place of a user and records its text. The handler refers to the
    // local list shown, so the previous one must be put back before the test ends; that is why the
    // check in between is an EXPECT, which does not return early.
    auto previous = SetDialogHandler([&](const TDialogRequest& r) {
        shown.push_back(r.Message);
        return int(mrOk);
    });
    dm->qryTemp->SQL().SetText("INSERT INTO ADMMF (MF001, MF004) VALUES (:U, :G)");
    // Prepared beforehand so that the later check has something to lose: binding that stopped
    // halfway or reset the query would leave it unprepared.
    dm->qryTemp->Prepare();
    EXPECT_FALSE(dm->BindParams(dm->qryTemp, Variant::ArrayOf({Variant("U9")})));
    SetDialogHandler(previous);
    EXPECT_EQ(shown, std::vector<std::string>{text::Ansi("注意 !! Sql 参数值传不够 .....")});
    EXPECT_TRUE(dm->qryTemp->Prepared());  // untouched
    EXPECT_EQ(inst->Scalar("SELECT COUNT(*) FROM ADMMF"), "0");
}

// ---------------------------------------------------------------------------------
// Record skipping and conditions

TEST_F(BatchTest, RecordsWithANullOrBlankSkipFieldAreSkipped) {
    Connect();
    dm->qryTemp->SQL().SetText("SELECT 'x' AS A, NULL AS N, '  ' AS B, 'y' AS C");
    dm->qryTemp->Open();
    const struct {
        const char* list;
        // One null or blank field in the list is enough to skip the record, wherever it stands,
        // and an empty list skips nothing. In the throwing call below, the blank after the comma
        // belongs to the name, so " C" is looked up and not found.
        bool skip;
    } cases[] = {{"", false}, {"A", false}, {"A,C", false}, {"A,N", true}, {"B", true}, {"C,B", true}};
    for (const auto& c : cases) EXPECT_EQ(dm->SkipRecord(dm->qryTemp, c.list), c.skip) << c.list;
    EXPECT_THROW(dm->SkipRecord(dm->qryTemp, "A, C"), Exception);  // names are used as written
}

TEST(InitBatch, ReadsTheLogSwitchAndTheTailOfTheConditions) {
    // Only an upper-case N, after trimming, switches the log off. "n", "No", an empty text and an
    // empty variant all leave it on.
    const struct {
        Variant switchValue;
        bool writeLog;
    } cases[] = {{Variant("N"), false}, {Variant(" N "), false}, {Variant("n"), true},
                 {Variant("No"), true}, {Variant(""), true},     {Variant(), true}};
    for (const auto& c : cases) {
        TdmBatch dm;
        // Four elements give an upper bound of 3. Element 2 is the log switch, and element 3 is
        // trimmed into the tail.
        dm.RunState.Conditions = Variant::ArrayOf({Variant(), Variant("A"), c.switchValue, Variant("  tail ")});
        dm.RunState.BackEndFlags = 9;
        dm.InitBatch();
        EXPECT_EQ(dm.RunState.WriteLogFile, c.writeLog);
        EXPECT_EQ(dm.RunState.ConditionHigh, 3);
        EXPECT_EQ(dm.RunState.ConditionTail, "tail");
        EXPECT_EQ(dm.RunState.BackEndFlags, 0);
    }
    TdmBatch dm;
    // Without an array there is no switch to read, and the log is then off, the opposite of an
    // array whose switch is empty. The tail of an earlier run is cleared as well.
    dm.RunState.Conditions = Variant("not an array");
    dm.RunState.WriteLogFile = true;
    dm.RunState.ConditionTail = "old";
    dm.InitBatch();
    EXPECT_FALSE(dm.RunState.WriteLogFile);
    EXPECT_EQ(dm.RunState.ConditionTail, "");
}

// ---------------------------------------------------------------------------------
// Run log

class LogTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        dm->RunState.WriteLogFile = true;
        // Neither subfolder exists yet, so saving has to create the whole path. The file name is
        // queue plus log name plus ".htm", here Q0001A.htm.
        dm->RunState.LogFolder = inst->LogFolder() + "2024/03/";
        dm->RunState.QueueID = "Q0001";
        dm->RunState.LogName = "A";
        dm->RunState.BatchID = "TSTB01";
        dm->RunState.UserID = "U01";
    }
    std::vector<std::string> Lines() {
        return TestInstallation::SplitCrLf(TestInstallation::ReadFile(dm->LogFileName()));
    }
};

TEST_F(LogTest, TheFileHasHeaderEntriesAndFooter) {
    dm->OpenLog();
    dm->WriteLog("first entry");
    dm->WriteLog("two\r\nlines");
    // A query's SQL text joins its lines with a bare LF, and message texts break lines
    // with a bare CR; in the file every line ends in CR LF.
    dm->qryOther->SQL().SetText("insert into T (A)\r\n select 1");
    dm->WriteLog(dm->qryOther->SQLText());
    dm->WriteLog("MessageType: B\rMessageCode: 100016");
    ASSERT_TRUE(dm->SaveLog());
    EXPECT_EQ(dm->LogFileName(), inst->LogFolder() + "2024/03/Q0001A.htm");
    const std::string content = TestInstallation::ReadFile(dm->LogFileName());
    EXPECT_NE(content.find("\r\nlines\r\ninsert into T (A)\r\n select 1\r\nMessageType: B\r\nMessageCode: 100016\r\n"
                           "</PRE>\r\n"),
              std::string::npos)
        << content;
    // Only CR LF pairs: no line ends otherwise.
    for (size_t i = 0; i < content.size(); ++i) {
        // At the last character, index i + 1 equals the size, where a string yields a zero
        // character, so a lone CR at the end is reported without reading past the text.
        if (content[i] == '\r') {
            EXPECT_EQ(content[i + 1], '\n') << i;
        }
        if (content[i] == '\n') {
            EXPECT_EQ(content[i - 1], '\r') << i;
        }
    }
    std::vector<std::string> lines = Lines();
    // Removes the four lines from the SQL text and the two-part message, already checked above.
    // What remains is seven header lines, three entry lines and six footer lines, hence 16.
    lines.erase(lines.begin() + 10, lines.begin() + 14);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "<HTML>");
    EXPECT_EQ(lines[1], "<BODY>");
    EXPECT_EQ(lines[2], "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#0000FF\" BACKGROUND=\"rightbg.gif\">");
    EXPECT_EQ(lines[3], "<FONT SIZE=3>");
    EXPECT_EQ(lines[4], "<PRE>");
    EXPECT_EQ(lines[5].rfind("LogFile of TSTB01 User :U01 DateTime: ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], std::string(69, '='));
    EXPECT_EQ(lines[7], "first entry");
    EXPECT_EQ(lines[8], "two");
    EXPECT_EQ(lines[9], "lines");
    EXPECT_EQ(lines[10], "</PRE>");
    EXPECT_EQ(lines[11], "<CENTER>");
    EXPECT_EQ(lines[12], "<A HREF=\"http://localhost/\"><IMG SRC=\"logos64.gif\" ALT=\"Orvane\" border=0></A>");
    EXPECT_EQ(lines[13], "</CENTER>");
    EXPECT_EQ(lines[14], "</BODY>");
    EXPECT_EQ(lines[15], "</HTML>");
    // Saving releases the collected lines, so the next log starts empty.
    EXPECT_FALSE(dm->RunState.LogLines);
}

// What a page must show as text: markup characters and control bytes from values are
// escaped, line breaks stay lines, characters of the code page stay as they are.
TEST_F(LogTest, EntriesAndHeaderValuesAreText) {
    dm->RunState.UserID = "<script>alert(1)</script>";
    dm->RunState.BatchID = "B&<1>";
    dm->OpenLog();
    // Control bytes become numeric references with their decimal code, for example ESC, hex 1B,
    // becomes "&#27;", while a tab stays. An ampersand is escaped even when it already begins an
    // entity, so that the page shows the entry exactly as written.
    const struct {
        std::string entry;
        std::vector<std::string> fileLines;
    } cases[] = {
        {"a < b & c > d", {"a &lt; b &amp; c &gt; d"}},
        {"update T set U='<img src=x onerror=alert(1)>'", {"update T set U='&lt;img src=x onerror=alert(1)&gt;'"}},
        {"quotes \" and ' stay", {"quotes \" and ' stay"}},
        {"&amp; is not taken for an entity", {"&amp;amp; is not taken for an entity"}},
        {"nul\0 bell\x07 tab\t esc\x1B del\x7F"s, {"nul&#0; bell&#7; tab\t esc&#27; del&#127;"}},
        {"one\rtwo\nthree\r\nfour", {"one", "two", "three", "four"}},
        {text::Ansi("库存 <多>"), {text::Ansi("库存 &lt;多&gt;")}},
    };
    for (const auto& c : cases) dm->WriteLog(c.entry);
    ASSERT_TRUE(dm->SaveLog());
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(lines[5].rfind("LogFile of B&amp;&lt;1&gt; User :&lt;script&gt;alert(1)&lt;/script&gt; DateTime: ", 0), 0u)
        << lines[5];
    // Index 7 is the first line after the header. The position runs on across the cases because
    // one entry can fill several lines, as the one with three kinds of line break fills four.
    size_t at = 7;
    for (const auto& c : cases)
        for (const std::string& expected : c.fileLines) {
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at++], expected);
        }
    const std::string content = TestInstallation::ReadFile(dm->LogFileName());
    EXPECT_EQ(content.find("<script"), std::string::npos);
    EXPECT_EQ(content.find("<img"), std::string::npos);
}

TEST_F(LogTest, FooterLinkAndLogoTextAreProfileSettings) {
    inst->SetProfile("BATCH Setting", "LogLinkURL", "https://intranet.example/batch/?a=1&b=\"2\"");
    inst->SetProfile("BATCH Setting", "LogLogoText", "Our <batch> server");
    // Connecting reads the two settings, but it also replaces the LogFolder assigned in SetUp with
    // the profile's. Lines() asks the module for the file name and so still finds the file.
    dm->ConnectDatabase("C01");
    dm->OpenLog();
    ASSERT_TRUE(dm->SaveLog());
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 4u);
    // The link is the fourth line from the end, followed by the closing CENTER, BODY and HTML
    // tags. Inside an attribute the double quote is escaped too, which log entries leave as it is.
    EXPECT_EQ(lines[lines.size() - 4],
              "<A HREF=\"https://intranet.example/batch/?a=1&amp;b=&quot;2&quot;\"><IMG SRC=\"logos64.gif\" "
              "ALT=\"Our &lt;batch&gt; server\" border=0></A>");
}

TEST_F(LogTest, LinesBeforeOpenLogFollowTheHeader) {
    // An entry written before the log is opened is kept, and OpenLog puts the header in front of
    // it instead of starting over, so messages from the parameter checks are not lost.
    dm->WriteLog("No QueueID !!");
    dm->OpenLog();
    dm->WriteLog("after");
    ASSERT_TRUE(dm->SaveLog());
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[6], std::string(69, '='));
    EXPECT_EQ(lines[7], "No QueueID !!");
    EXPECT_EQ(lines[8], "after");
}

TEST_F(LogTest, WithoutOpenLogSaveLogStillWritesTheFileWithAHeader) {
    dm->WriteLog("No BatchID !!");
    ASSERT_TRUE(dm->SaveLog());
    const std::vector<std::string> lines = Lines();
    // Seven header lines, one entry and six footer lines: SaveLog supplies the header itself when
    // OpenLog was not called.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "<HTML>");
    EXPECT_EQ(lines[7], "No BatchID !!");
    EXPECT_EQ(lines[13], "</HTML>");
}

TEST_F(LogTest, SwitchedOffNothingIsCollectedOrWritten) {
    dm->RunState.WriteLogFile = false;
    dm->OpenLog();
    dm->WriteLog("x");
    EXPECT_FALSE(dm->RunState.LogLines);
    // With the log switched off there is nothing to save, and that counts as success, so false
    // remains reserved for a file that could not be written.
    EXPECT_TRUE(dm->SaveLog());
    EXPECT_FALSE(std::filesystem::exists(inst->LogFolder()));
}

TEST_F(LogTest, SaveLogFailsWhenTheFileCannotBeWritten) {
    // A file where the folder should be: the folder cannot be made.
    std::filesystem::create_directories(inst->LogFolder());
    // The temporary stream is closed at the end of this statement, so the blocking file exists
    // before the log is saved.
    std::ofstream(inst->LogFolder() + "2024") << "in the way";
    dm->OpenLog();
    EXPECT_FALSE(dm->SaveLog());
    // The lines are released after a failed save too, so they do not turn up in a later log.
    EXPECT_FALSE(dm->RunState.LogLines);

    // An empty folder is a failure of its own; the log does not fall back to the current
    // directory.
    dm->RunState.LogFolder = "";
    dm->OpenLog();
    EXPECT_FALSE(dm->SaveLog());

    // A folder where the file should be.
    dm->RunState.LogFolder = inst->LogFolder();
    std::filesystem::create_directories(inst->LogFolder() + "Q0001A.htm");
    dm->OpenLog();
    EXPECT_FALSE(dm->SaveLog());
}

TEST_F(LogTest, AnEarlierFileOfTheSameNameIsReplaced) {
    dm->OpenLog();
    dm->WriteLog("first run");
    ASSERT_TRUE(dm->SaveLog());
    // Opening again after a save begins a new collection, and the file name stays the same because
    // queue and log name do. The second save overwrites the file and does not append to it.
    dm->OpenLog();
    dm->WriteLog("second run");
    ASSERT_TRUE(dm->SaveLog());
    const std::string content = TestInstallation::ReadFile(dm->LogFileName());
    EXPECT_EQ(content.find("first run"), std::string::npos);
    EXPECT_NE(content.find("second run"), std::string::npos);
}

}  // namespace
