// batchsvr demo: it makes its installation only in an empty folder or over an earlier demo
// (with --force), it reports what it really generated, each counter table lives only where
// the service reads it, and a run on it reports a bad stored password once.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/BatchsvrProcess.h"
#include "platform/db/DB.h"
#include "platform/text/CodePage.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

class DemoCommand : public ::testing::Test {
protected:
    BatchsvrResult Demo(const std::string& args) {
        return RunBatchsvr(folder.Path(), "TMPDIR='" + folder.Path() + "'", "demo --dir '" + dir + "' " + args);
    }
    // Every file under the demo folder with its content: what "nothing was changed" means.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            if (e.is_regular_file()) s << in.rdbuf();
            files[e.path().string()] = s.str();
        }
        return files;
    }
    // A connection to one database of the demo, through the demo's own key store.
    std::unique_ptr<TDatabase> Connect(const std::string& database) {
        ScopedEnv env;
        env.Set("ORVANE_REGISTRY", dir + "registry.ini");
        auto connection = std::make_unique<TDatabase>();
        connection->SetDatabaseName("dbnDemoTest");
        connection->AliasName = "ORVDEMO";
        connection->LoginPrompt = false;
        connection->Params.Add("DATABASE NAME=" + database);
        connection->Open();
        return connection;
    }
    // The first column of a query's rows, as texts.
    std::vector<std::string> Column(const std::string& database, const std::string& sql) {
        auto connection = Connect(database);
        TQuery q;
        q.DatabaseName = connection->DatabaseName();
        q.SQL().SetText(sql);
        q.Open();
        std::vector<std::string> values;
        for (q.First(); !q.Eof(); q.Next()) values.push_back(q.Fields(0).AsString());
        return values;
    }
    void Sql(const std::string& database, const std::string& sql) {
        auto connection = Connect(database);
        TQuery q;
        q.DatabaseName = connection->DatabaseName();
        q.SQL().SetText(sql);
        q.ExecSQL();
    }

    TempFolder folder{"orv-demo-cmd"};
    const std::string dir = folder.Path() + "demo/";
};

TEST_F(DemoCommand, AnEarlierDemoIsReplacedOnlyWhenForced) {
    BatchsvrResult first = Demo("--items 20");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_THAT(first.out, HasSubstr("20 items"));
    // The demo run's report lies beside its log, which the next demo replaces with the rest;
    // the log is named once, by the run.
    const std::string log = "Run log: " + dir + "log/DEMO01_DHQB01.htm\n";
    EXPECT_THAT(first.out, HasSubstr(log));
    EXPECT_EQ(first.out.find(log), first.out.rfind(log)) << first.out;
    EXPECT_THAT(first.out, HasSubstr("\nReport: " + dir + "log/DEMO01_DHQB01-report.html\n"));
    EXPECT_TRUE(fs::is_regular_file(dir + "log/DEMO01_DHQB01-report.html"));

    const auto before = Snapshot();
    BatchsvrResult again = Demo("--items 30");
    EXPECT_EQ(again.status, 3);
    EXPECT_THAT(again.err, HasSubstr("holds an earlier demo installation; nothing was changed. --force replaces it"));
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(Snapshot(), before);

    BatchsvrResult forced = Demo("--items 30 --force");
    EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
    EXPECT_THAT(forced.out, HasSubstr("30 items"));
    EXPECT_EQ(Column("DEMO", "select count(*) from INVMB"), std::vector<std::string>{"30"});
}

// Whatever else the folder holds is never replaced, --force or not.
TEST_F(DemoCommand, RefusesAFolderThatHoldsSomethingElseAndChangesNothing) {
    ASSERT_EQ(Demo("--items 20").status, 0);
    const struct {
        const char* name;
        std::function<void()> add;
        std::function<void()> remove;
        std::string named;
    } cases[] = {
        {"a file of the user's", [&] { std::ofstream(dir + "notes.txt") << "mine"; }, [&] { fs::remove(dir + "notes.txt"); },
         "holds notes.txt, which is no part of a demo installation"},
        {"a folder of the user's", [&] { fs::create_directories(dir + "data/backup"); },
         [&] { fs::remove_all(dir + "data/backup"); }, "holds data/backup"},
        {"another database", [&] { std::ofstream(dir + "data/SALES.db") << ""; }, [&] { fs::remove(dir + "data/SALES.db"); },
         "holds data/SALES.db"},
        {"a link", [&] { fs::create_symlink("/etc", dir + "log/etc"); }, [&] { fs::remove(dir + "log/etc"); }, "holds log/etc"},
        {"a table of the user's in a demo database", [&] { Sql("DEMO", "create table MYNOTES (N varchar(10))"); },
         [&] { Sql("DEMO", "drop table MYNOTES"); }, "holds the table MYNOTES in data/DEMO.db"},
        {"a table of the user's in the main database", [&] { Sql("ORVANE", "create table MYNOTES (N varchar(10))"); },
         [&] { Sql("ORVANE", "drop table MYNOTES"); }, "holds the table MYNOTES in data/ORVANE.db"},
    };
    for (const auto& c : cases) {
        c.add();
        const auto before = Snapshot();
        for (const char* force : {"", "--force"}) {
            BatchsvrResult r = Demo(std::string("--items 20 ") + force);
            EXPECT_EQ(r.status, 3) << c.name << " " << force << "\n" << r.out << r.err;
            EXPECT_THAT(r.err, HasSubstr(c.named)) << c.name;
            EXPECT_THAT(r.err, HasSubstr("nothing was changed")) << c.name;
            EXPECT_EQ(Snapshot(), before) << c.name << " " << force;
        }
        c.remove();
    }
    // A folder of the user's that holds anything at all, and a file where the folder would be.
    fs::create_directories(folder.Path() + "mine");
    std::ofstream(folder.Path() + "mine/registry.ini") << "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\n";
    std::ofstream(folder.Path() + "mine/plan.txt") << "";
    BatchsvrResult mine = RunBatchsvr(folder.Path(), "", "demo --force --dir '" + folder.Path() + "mine'");
    EXPECT_EQ(mine.status, 3);
    EXPECT_THAT(mine.err, HasSubstr("holds plan.txt"));
    std::ofstream(folder.Path() + "afile") << "";
    BatchsvrResult file = RunBatchsvr(folder.Path(), "", "demo --dir '" + folder.Path() + "afile'");
    EXPECT_EQ(file.status, 3);
    EXPECT_THAT(file.err, HasSubstr("which is no folder"));
}

// "N to replenish" is the number of items marked for the replenishment, which is the number
// of suggestions the run writes; the counter's settings are only in the main database and its
// conversions, calendar and prices only in the company's, where the service reads them.
TEST_F(DemoCommand, CountsTheItemsItMarksAndKeepsEachCounterTableWhereItIsRead) {
    BatchsvrResult r = Demo("--items 200");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\((\d+) to replenish\))"))) << r.out;
    EXPECT_EQ(Column("DEMO", "select count(*) from INVMB where MB109='Y'"), std::vector<std::string>{m[1]});
    EXPECT_THAT(r.out, HasSubstr("Suggestion rows in DHQTA: " + m[1].str()));
    EXPECT_LT(std::stoi(m[1]), 200) << "some items are left out of the replenishment";

    const std::string tables = "select name from sqlite_master where type='table' and name like 'CNT%' order by name";
    EXPECT_EQ(Column("ORVANE", tables), std::vector<std::string>{"CNTSY"});
    EXPECT_EQ(Column("DEMO", tables), (std::vector<std::string>{"CNTCL", "CNTPR", "CNTUC"}));
}

// The run reads the server profile in the host, in the framework and in the counter service
// for each of its tables; a stored password that cannot be decoded is one report per run.
TEST_F(DemoCommand, ABadStoredPasswordIsReportedOncePerRun) {
    ASSERT_EQ(Demo("--items 20").status, 0);
    const std::string profile = dir + "server/OrvaneS.ini";
    std::ifstream in(profile);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(profile) << std::regex_replace(text.str(), std::regex("XXXXXX=[0-9a-f]*"), "XXXXXX=zz12");
    fs::remove_all(dir + "server/Log");
    auto reports = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir + "server/Log")) {
            std::ifstream log(e.path());
            for (std::string line; std::getline(log, line);) n += line.find("Programer Message: ") != std::string::npos;
        }
        return n;
    };
    const std::string run = "run DHQB01 -q DEMO02 -c DEMO -u DS -d DEMO -l _DHQB01 --condition-count 5 -k 1=20241130 "
                            "-k 2=20240901..20241130 -k 4=S01 -k 5=20241201";
    const std::string env = "ORVANE_REGISTRY='" + dir + "registry.ini' TMPDIR='" + folder.Path() + "'";
    BatchsvrResult r = RunBatchsvr(folder.Path(), env, run);
    // The embedded database asks for no password: the run itself goes through.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(reports(), 1);
    RunBatchsvr(folder.Path(), env, run);
    EXPECT_EQ(reports(), 2);
}

// Under a Big5 locale the demo's texts are Big5 with traditional characters, never a "?"
// for a simplified one that Big5 lacks (矿 of 矿泉水, 无 of the framework's message).
TEST_F(DemoCommand, UnderABig5LocaleEveryTextIsTraditionalBig5) {
    BatchsvrResult r =
        RunBatchsvr(folder.Path(), "LC_ALL=zh_TW.BIG5 TMPDIR='" + folder.Path() + "'", "demo --items 40 --dir '" + dir + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream profile(dir + "server/OrvaneS.ini");
    std::stringstream text;
    text << profile.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("DBCodePage=950"));
    std::vector<std::string> texts;
    for (const char* sql : {"select MB002 || MB003 from INVMB", "select MA002 from PURMA", "select MC002 from CMSMC",
                            "select MH002 from BOMMH", "select MF002 from ADMMF"})
        for (const std::string& t : Column("DEMO", sql)) texts.push_back(t);
    for (const std::string& t : Column("ORVANE", "select MSG from MSGCHT")) texts.push_back(t);
    std::string all;
    for (const std::string& t : texts) {
        EXPECT_EQ(t.find('?'), std::string::npos) << text::ToUtf8(t, 950);
        all += text::ToUtf8(t, 950) + "\n";
    }
    EXPECT_THAT(all, AllOf(HasSubstr("無符合的信息!!"), HasSubstr("總倉"), Not(HasSubstr("总"))));
    EXPECT_THAT(r.out, HasSubstr("batchsvr run ended with exit status 0"));
}

// On a data source of someone else's server the demo says whom it logs in as, before it
// connects (here to a data source that is not there).
TEST_F(DemoCommand, ADemoOnADataSourceSaysItsRoleAndPassword) {
    BatchsvrResult r = RunBatchsvr(folder.Path(), "ODBCINI='" + folder.Path() + "none.ini' ORVANE_DEMO_PASSWORD=",
                                   "demo --odbc NoSuchSource --role shop --items 5 --dir '" + dir + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("It logs in to the data source NoSuchSource as the role shop (--role) with the demo's "
                                 "password demo-password,"));
    EXPECT_THAT(r.out, HasSubstr("CREATE ROLE shop LOGIN PASSWORD"));
}

}  // namespace
