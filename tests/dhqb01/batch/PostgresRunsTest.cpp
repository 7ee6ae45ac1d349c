// The replenishment run on a PostgreSQL server (the tests' own, support/OdbcTestConfig.h):
// the same rows as on the embedded database, the mended faults, and two companies of
// one server run at the same time.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "SafetyFixture.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/FloatText.h"
#include "report/CompanyConnection.h"
#include "report/SuggestionReport.h"
#include "schema/Build.h"
#include "support/OdbcTestConfig.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class PostgresRuns : public SafetyRun {
protected:
    void SetUp() override {
        env_.Set("ORV_UI_BACKEND", "headless");
        env_.Set("TMPDIR", folder_.Path());
        testodbc::OdbcFolder();
        // Fails the test, with the reason, when there is no server. A test starts on an
        // empty database, also after another of the same process.
        testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(),
                                         "drop schema if exists orvane, demo, demo2 cascade");
        inst_ = Install("pg", "OrvPg");
    }

    // Each row of a query with its numbers as the float-to-text rule writes them (all their
    // digits, so that a value kept unrounded on one engine shows) and its texts without the
    // blanks that pad a CHAR column on a server.
    std::vector<std::string> Table(const std::string& sql) {
        auto company = demo::OpenDatabase(inst_, "DEMO", "dbnPostgresTable");
        TQuery q;
        q.DatabaseName = company->DatabaseName();
        q.SQL().SetText(sql);
        q.Open();
        std::vector<std::string> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const TField f = q.Fields(i);
                std::string cell;
                if (f.IsNull()) {
                    cell = "<null>";
                } else if (f.DataType() == TFieldType::Float || f.DataType() == TFieldType::Integer) {
                    cell = text::FloatToStr(f.AsFloat());
                } else {
                    cell = text::TrimRight(f.AsString());
                }
                row += (i ? "|" : "") + cell;
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    std::vector<std::string> Suggestions() {
        return Table(std::string("select TA003, ") + kSuggestionColumns +
                     ", COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG from DHQTA order by TA003");
    }
    std::vector<std::string> RunRow() {
        return Table("select LA001, LA002, LA003, LA004, LA005, LA006, LA008, COMPANY, CREATOR, USR_GROUP, "
                     "CREATE_DATE, FLAG from DHQLA");
    }
};

TEST_F(PostgresRuns, TheDemoCompanyGetsTheSameRowsAsOnTheEmbeddedDatabase) {
    constexpr int kItems = 600;
    Generate(kItems);
    const Outcome onServer = RunHere();
    ASSERT_FALSE(onServer.raised) << onServer.error;
    EXPECT_EQ(onServer.ExitStatus(), 0) << onServer.message;
    const std::vector<std::string> serverRows = Suggestions();
    const std::vector<std::string> serverRun = RunRow();

    const demo::Installation server = inst_;
    inst_ = Install("sqlite");
    Generate(kItems);
    const Outcome embedded = RunHere();
    ASSERT_FALSE(embedded.raised) << embedded.error;
    EXPECT_EQ(embedded.commits, onServer.commits);
    EXPECT_EQ(embedded.rollbacks, onServer.rollbacks);
    const std::vector<std::string> embeddedRows = Suggestions();
    ASSERT_GT(embeddedRows.size(), 500u);
    ASSERT_EQ(serverRows.size(), embeddedRows.size());
    for (size_t i = 0; i < embeddedRows.size(); ++i) EXPECT_EQ(serverRows[i], embeddedRows[i]);
    EXPECT_EQ(serverRun, RunRow());
    ASSERT_EQ(serverRun.size(), 1u);
    inst_ = server;
}

// A negative stock, and a value that the float-to-text rule writes in exponent form (A = 1E-6
// once MI002 is large), enter the formula as the numbers they are on the server too, and the
// embedded database gives the same rows.
TEST_F(PostgresRuns, NegativeAndExponentFormQuantitiesGiveTheSameRowsOnBothEngines) {
    auto company = [&] {
        Generate(40);
        PlantQuantitiesTheEvaluatorMisread();
        Sql("update DHQMI set MI002 = 91000");  // ZNEG01: A = 0.01; ZSMALL01: A = 0.091 / 91000 = 1E-6
        Sql("insert into INVMB (MB001, MB004, MB017, MB032, MB036, MB109, MB148, MB149) values "
            "('ZSMALL01', 'PCS', 'W01', 'V001', 1, 'Y', 'PCS', 'PCS')");
        Sql("insert into COPTG (TG001, TG002, TG003) values ('239', 'ZSMALL01', '20241115')");
        Sql("insert into COPTH (TH001, TH002, TH003, TH004, TH007, TH008, TH020) values "
            "('239', 'ZSMALL01', '0001', 'ZSMALL01', 'W01', 0.091, 'Y')");
        Sql("insert into DHQTC (TC001, TC002, TC003, TC004, TC014, TC015, TC017, TC018, TC021, TC024) values "
            "('260', 'ZSMALL01', '0001', 'ZSMALL01', 'Y', 'Y', 100, '20241120', 'N', 0)");
        const Outcome o = RunHere();
        EXPECT_EQ(o.ExitStatus(), 0) << o.message << o.error;
        EXPECT_THAT(o.Log(), Not(HasSubstr("no value")));
        return Table("select TA003, TA005, TA008, TA010, TA011, TA025 from DHQTA where TA003 like 'Z%' order by TA003");
    };
    const std::vector<std::string> server = company();
    // 0.01*21+137, 0.000001*21+100 (once 1-6*21+100, below 0), 0.01*21 less a stock of 0
    EXPECT_EQ(server, (std::vector<std::string>{"ZNEG01|0.01|-137|0|137.21|137.21", "ZSMALL01|1E-6|0|100|100|100",
                                                "ZTINY01|0.01|0|0|0.21|0.21"}));
    const demo::Installation serverInstallation = inst_;
    inst_ = Install("sqlite");
    EXPECT_EQ(company(), server);
    inst_ = serverInstallation;
}

// Explaining reads the server in a transaction it rolls back, with the rows behind the
// letters asked of the server too; the explained rows are the ones the run then writes.
TEST_F(PostgresRuns, ExplainedItemsAreTheRowsTheRunWritesAndTheServerKeepsNothing) {
    Generate(40);
    PlantPreviousRun();
    std::vector<std::string> items = Rows("select MB001 from INVMB where MB109='Y' order by MB001");
    items.resize(std::min<size_t>(items.size(), 8));
    TdmDHQB01 batch;
    const TItemExplanations explained = batch.ExplainItems(Params(), items, TExplainConditions::Given);
    EXPECT_TRUE(PreviousRunIntact());

    const Outcome run = RunHere();
    ASSERT_EQ(run.ExitStatus(), 0) << run.message;
    ASSERT_EQ(explained.Items.size(), items.size());
    for (const TItemExplanation& e : explained.Items) {
        SCOPED_TRACE(e.Item);
        ASSERT_TRUE(e.Computed) << e.Error;
        bool detailed = false;
        for (const TExplainedStep& step : e.Steps)
            for (const std::string& line : step.Lines) detailed = detailed || line.find("sales (COPTH): ") != line.npos;
        EXPECT_TRUE(detailed);
        for (const auto& [column, value] : e.Row) {
            const std::string stored =
                Table("select " + column + " from DHQTA where TA003=" + text::QuotedStr(e.Item)).at(0);
            const auto number = text::TryStrToFloat(value);
            const auto storedNumber = text::TryStrToFloat(stored);
            if (number && storedNumber) {
                // Numbers as Table shows them; a date text is a number too.
                EXPECT_EQ(text::FloatToStr(*number), text::FloatToStr(*storedNumber)) << column;
            } else {
                EXPECT_EQ(value, stored) << column;
            }
        }
    }
}

TEST_F(PostgresRuns, ASuggestionThatCannotBeWrittenEndsItsItemOnly) {
    Generate(60);
    const int items = std::stoi(Scalar("select count(*) from INVMB join DHQMI on MB109='Y'"));
    const std::string refused = Scalar("select min(MB001) from INVMB where MB109='Y'");
    Sql("alter table DHQTA add constraint NOT_THIS_ONE check (TA003 <> " + text::QuotedStr(refused) + ")");
    const Outcome o = RunHere();
    EXPECT_FALSE(o.raised) << o.error;
    EXPECT_EQ(o.rollbacks, 1);
    EXPECT_EQ(o.commits, items);  // the other items and the run row
    const std::string log = o.Log();
    EXPECT_THAT(log, HasSubstr("Item " + refused + ": "));
    EXPECT_THAT(log, HasSubstr("not_this_one"));
    EXPECT_THAT(log, HasSubstr("RollBack !!"));
    EXPECT_EQ(Scalar("select count(*) from DHQTA where TA003=" + text::QuotedStr(refused)), "0");
    EXPECT_EQ(Scalar("select count(*) from DHQTA"), std::to_string(items - 1));
    EXPECT_EQ(Scalar("select count(*) from DHQLA"), "1");
}

TEST_F(PostgresRuns, AFailedPreparationKeepsThePreviousRun) {
    Generate(20);
    PlantPreviousRun();
    Sql("drop table BOMMH");  // the last lookup of the preparation fails
    const Outcome o = RunHere();
    EXPECT_TRUE(o.raised);
    EXPECT_TRUE(PreviousRunIntact());
    EXPECT_THAT(o.Log(), Not(HasSubstr("delete DEMO..DHQTA")));
}

TEST_F(PostgresRuns, AnInstallationReplacesOnlyTheSchemasAnInstallationMade) {
    Generate(5);
    Install("pg", "OrvPg");  // an earlier installation's schemas are replaced
    EXPECT_EQ(Scalar("select count(*) from INVMB"), "0");
    Generate(5);
    auto psql = [](const std::string& sql) {
        return text::Trim(testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(), sql));
    };
    psql("comment on schema demo is 'someone else''s'");
    try {
        Install("pg", "OrvPg");
        ADD_FAILURE() << "the schema demo was replaced";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("The schema demo of the data source OrvPg exists and was not made by a demo "
                                           "installation; it is left alone"));
    }
    EXPECT_EQ(psql("select count(*) from demo.invmb"), "5");
    EXPECT_EQ(psql("select count(*) from orvane.msgcht"), "2");  // nor the main database's
}

TEST_F(PostgresRuns, TwoCompaniesOfOneServerRunAtTheSameTime) {
    Generate(300);
    // A second company beside the first, with its own tables, user and settings.
    testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(), "drop schema if exists demo2 cascade; create schema demo2");
    {
        auto second = demo::OpenDatabase(inst_, "DEMO2", "dbnSecondCompany");
        schema::BuildOptions made;
        made.RunLockTable = true;
        schema::BuildDatabase(*second, schema::LoadSchema(schema::Database::Company, schema::Engine::PostgreSQL), made);
        demo::Exec(*second, "insert into ADMMF (MF001, MF004) values ('DS', 'HQ')");
        demo::CompanyOptions co;
        co.Items = 200;
        co.Seed = 7;
        demo::GenerateCompany(*second, co, run_);
        for (const auto& [name, value] : inst_.Options.Settings)
            demo::Exec(*second, "insert into ORVANE..CNTSY (COMPANY, NAME, VALUE) values ('DEMO2', " +
                                    text::QuotedStr(name) + ", " + text::QuotedStr(value) + ")");
    }
    auto run = [&](const std::string& queue, const std::string& company) {
        Outcome o;
        auto batch = std::make_unique<TdmDHQB01>();
        try {
            batch->Run(demo::RunParameters(queue, company, "DS", company, "_A", run_));
        } catch (const std::exception& e) {
            o.raised = true;
            o.error = e.what();
        }
        o.message = batch->RunState.ResultMessage;
        o.commits = batch->RunState.CommitCount;
        o.rollbacks = batch->RunState.RollbackCount;
        // The server's version text (version()) reads as a later server's.
        EXPECT_EQ(batch->RunState.SQLVersion, "8.0");
        return o;
    };
    auto rows = [&](const std::string& company) {
        return Table("select TA003, " + std::string(kSuggestionColumns) + " from " + company + "..DHQTA order by TA003");
    };
    // Each alone first, then both together.
    const Outcome firstAlone = run("Q1", "DEMO");
    const Outcome secondAlone = run("Q2", "DEMO2");
    ASSERT_EQ(firstAlone.ExitStatus(), 0) << firstAlone.message << firstAlone.error;
    ASSERT_EQ(secondAlone.ExitStatus(), 0) << secondAlone.message << secondAlone.error;
    const auto firstRows = rows("DEMO");
    const auto secondRows = rows("DEMO2");
    ASSERT_FALSE(firstRows.empty());
    ASSERT_FALSE(secondRows.empty());
    EXPECT_NE(firstRows, secondRows);

    Outcome first, second;
    std::thread a([&] { first = run("Q3", "DEMO"); });
    std::thread b([&] { second = run("Q4", "DEMO2"); });
    a.join();
    b.join();
    EXPECT_EQ(first.ExitStatus(), 0) << first.message << first.error;
    EXPECT_EQ(second.ExitStatus(), 0) << second.message << second.error;
    EXPECT_EQ(first.commits, firstAlone.commits);
    EXPECT_EQ(second.commits, secondAlone.commits);
    EXPECT_EQ(rows("DEMO"), firstRows);
    EXPECT_EQ(rows("DEMO2"), secondRows);
}


// The report reads a company on the server through the ODBC alias as it reads the embedded
// one: the same run, rows, names and figures (the server keeps six decimal places).
TEST_F(PostgresRuns, TheReportOfTheServerIsThatOfTheEmbeddedDatabase) {
    const auto reportOf = [] {
        report::CompanyConnection c = report::ConnectCompany("DEMO", "dbnPostgresReport");
        return report::ReadSuggestionReport(*c.Database, c.TextCodePage);
    };
    Generate(150);
    ASSERT_EQ(RunHere().ExitStatus(), 0);
    const report::SuggestionReport server = reportOf();
    const demo::Installation serverInstallation = inst_;
    inst_ = Install("sqlite");
    Generate(150);
    ASSERT_EQ(RunHere().ExitStatus(), 0);
    const report::SuggestionReport embedded = reportOf();
    inst_ = serverInstallation;

    ASSERT_TRUE(server.Run && embedded.Run);
    EXPECT_EQ(server.Run->Formula, embedded.Run->Formula);
    EXPECT_EQ(server.Run->SalesFrom + server.Run->SalesTo + server.Run->Site + server.Run->Creator,
              embedded.Run->SalesFrom + embedded.Run->SalesTo + embedded.Run->Site + embedded.Run->Creator);
    ASSERT_GT(embedded.Rows.size(), 100u);
    ASSERT_EQ(server.Rows.size(), embedded.Rows.size());
    for (size_t i = 0; i < embedded.Rows.size(); ++i) {
        const report::Suggestion& a = server.Rows[i];
        const report::Suggestion& b = embedded.Rows[i];
        EXPECT_EQ(a.Item + "|" + a.Name + "|" + a.Category + "|" + a.Supplier + "|" + a.SupplierName + "|" +
                      a.OrderUnit + "|" + a.OrderDate,
                  b.Item + "|" + b.Name + "|" + b.Category + "|" + b.Supplier + "|" + b.SupplierName + "|" +
                      b.OrderUnit + "|" + b.OrderDate);
        for (const auto& [x, y] : {std::pair{a.A, b.A}, {a.F, b.F}, {a.OrderQty, b.OrderQty},
                                   {a.BaseQty, b.BaseQty}, {a.Value(), b.Value()}})
            EXPECT_NEAR(x, y, 1e-5) << a.Item;
    }
}
}  // namespace

// The server converts texts to the client's code page, so the messages of an installation
// made in a UTF-8 process reach a GB process converted once, not once more from DBCodePage.
TEST_F(PostgresRuns, MessagesReachAProcessOfAnotherCodePageConvertedOnce) {
    const int saved = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_GBK);
    struct Restore {
        int cp;
        ~Restore() { text::SetProcessCodePage(cp); }
    } restore{saved};
    TdmDHQB01 batch;
    batch.ConnectDatabase("DEMO");
    ASSERT_TRUE(batch.dbBatch->Connected());
    EXPECT_EQ(batch.GetMessage("B", "100017", ""), text::FromUtf8("无符合的信息!!", text::CP_GBK));
}

// On a GB installation, an item name with a character GB has none for (entered through a
// UTF-8 client, say) cannot reach the process. The run fails before its deletes and the
// report fails, both naming the table and the fix, neither of them crashing; the item sits
// beyond the first thousand rows, where a driver that fetched in blocks met it only later.
TEST_F(PostgresRuns, ATextTheProcessCodePageCannotHoldStopsRunAndReportCleanly) {
    Generate(1200);
    const std::string item = Scalar("select max(MB001) from INVMB where MB109='Y'");
    SqlWith("update INVMB set MB002 = :1 where MB001 = :2", {text::FromUtf8("吉\xF0\xA0\xAE\xB7", text::CP_UTF8), item});
    ASSERT_EQ(RunHere().ExitStatus(), 0);  // in this UTF-8 process every text arrives
    const std::vector<std::string> before = Suggestions();
    const std::vector<std::string> runBefore = RunRow();

    const std::vector<std::string> gb = {"LC_ALL=zh_CN.GBK"};
    Host run(folder_.Path(), HostRunArgs("QGB"), "qgb", {}, gb);
    EXPECT_EQ(run.Wait(), 2) << run.Out() << run.Err();
    for (const std::string& said : {run.Err(), run.Out()}) {
        EXPECT_THAT(said, HasSubstr("[22P05]"));
        EXPECT_THAT(said, HasSubstr("reading DEMO..INVMB, DEMO..DHQMI, DEMO..PURMA, DEMO..CMSMC;"));
        EXPECT_THAT(said, HasSubstr("client encoding GBK"));
        EXPECT_THAT(said, HasSubstr("correct that text, or run the installation in a code page that holds it"));
    }
    EXPECT_THAT(LogOf("QGB"), Not(HasSubstr("delete DEMO..DHQTA")));
    EXPECT_EQ(Suggestions(), before);
    EXPECT_EQ(RunRow(), runBefore);

    Host report(folder_.Path(), {"report", "DHQB01", "-d", "DEMO", "--format", "csv"}, "report", {}, gb);
    EXPECT_EQ(report.Wait(), 3) << report.Err();  // its status for a database that failed
    EXPECT_THAT(report.Err(), HasSubstr("[22P05]"));
    EXPECT_THAT(report.Err(), HasSubstr("reading DHQTA, INVMB, PURMA"));
}
