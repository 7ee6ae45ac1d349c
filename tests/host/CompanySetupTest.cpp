// Setting up a company: init makes the databases (and refuses or adds to ones with tables),
// load refuses each kind of bad row by file, line, column and value and leaves its table as
// it was, and check names each piece a company lacks.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "host/CheckCommand.h"
#include "host/CompanySetup.h"
#include "host/InitCommand.h"
#include "host/LoadCommand.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/text/CodePage.h"
#include "support/QueryRows.h"
#include "support/QueryRows.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

// An installation of the demo's kind; bare: its key store and profile only, no database.
class Setup : public ::testing::Test {
protected:
    // Has to run before the other helpers, which all rely on the installation it makes and on the
    // environment it sets. The default of 20 items is part of what the tests expect: the check
    // test looks for "none of the 20 items", and several cases need the item DR000014 to be among
    // those generated.
    void MakeInstallation(bool bare, int items = 20) {
        // The installation names its key store in the process's environment; restored
        // when the test ends, so that the next test of the process does not read it.
        env.Set("ORVANE_REGISTRY", "");
        demo::InstallationOptions io;
        // Paths in this fixture are joined by plain concatenation, so the folder's path has to end
        // in a separator, and so does this one.
        io.Dir = folder.Path() + "inst/";
        io.ModuleDir = ORV_DHQB01_MODULES;
        io.CounterLibrary = std::string(ORV_DHQB01_MODULES) + "libcounters.so";
        inst = demo::CreateInstallation(io);
        if (bare) {
            // Takes away whatever the new installation put in its data folder, then makes the
            // folder again empty, so that init finds the place for its databases but none of their
            // files.
            fs::remove_all(inst.DataPath);
            fs::create_directories(inst.DataPath);
            return;
        }
        auto company = demo::OpenDatabase(inst, "DEMO", "dbnSetupFill");
        demo::CompanyOptions co;
        co.Items = items;
        demo::GenerateCompany(*company, co);
    }
    // Returns whole rows despite its name: a query of several columns gives one text per row with
    // the fields joined by "|", as in "V1|name|A1". The connection is a local that lives until the
    // rows are read, because the query finds it by its database name.
    std::vector<std::string> Column(const std::string& database, const std::string& sql) {
        auto db = demo::OpenDatabase(inst, database, "dbnSetupRead");
        return QueryRows(db->DatabaseName(), sql);
    }
    // The connection ends with this call, so a command run afterwards opens the changed database
    // through a connection of its own.
    void Sql(const std::string& database, const std::string& sql) {
        auto db = demo::OpenDatabase(inst, database, "dbnSetupWrite");
        demo::Exec(*db, sql);
    }
    // The name may contain subfolders, which are made as needed; a file of the same name is
    // overwritten.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = folder.Path() + "csv/" + name;
        fs::create_directories(fs::path(path).parent_path());
        // Binary mode keeps line ends and GB bytes exactly as given. The stream is a temporary,
        // destroyed at the end of this statement, so the content is flushed and the file closed
        // before the path is handed to a loader.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    struct Output {
        int status;
        std::string out, err;
    };
    // Runs the load command inside the test process, against DEMO, with both streams captured. A
    // path may name one CSV file or a folder of them. The defaults are UTF-8 files added to the
    // rows already there.
    Output Load(const std::vector<std::string>& paths, int encoding = 65001, bool replace = false) {
        LoadRequest r;
        r.Database = "DEMO";
        r.Paths = paths;
        r.Encoding = encoding;
        r.Replace = replace;
        std::ostringstream out, err;
        const int status = RunLoad(r, out, err);
        return {status, out.str(), err.str()};
    }
    // An empty codePage means that the caller names none, which differs from naming the page
    // already recorded. Without addMissing, databases that already hold tables are refused.
    Output Init(const std::string& database, std::optional<int> codePage, bool addMissing = false) {
        InitRequest r;
        r.Database = database;
        r.CodePage = codePage;
        r.AddMissing = addMissing;
        std::ostringstream out, err;
        const int status = RunInit(r, out, err);
        return {status, out.str(), err.str()};
    }

    // Declared first so that it is destroyed last: C++ destroys members in reverse order, so the
    // environment is restored before the folder it points into goes away.
    TempFolder folder{"orv-setup"};
    ScopedEnv env;
    demo::Installation inst;
};

// The steps build on each other and cannot be reordered: the first init leaves the databases and
// the recorded page 950, the next two must be refused because of them, and the last adds a second
// company beside them.
TEST_F(Setup, InitMakesBothDatabasesRecordsTheCodePageAndNeverBuildsOverTables) {
    MakeInstallation(true);
    const Output made = Init("SHOP", 950);
    ASSERT_EQ(made.status, kInitDone) << made.err;
    EXPECT_THAT(made.out, AllOf(HasSubstr("The main database ORVANE (" + inst.DataPath +
                                          "ORVANE.db): 4 tables and 1 index made; 2 messages of the framework written"),
                                HasSubstr("The company database SHOP (" + inst.DataPath + "SHOP.db): 22 tables, 7 indexes "
                                          "and the run lock's table BATCH_RUN_LOCK made"),
                                HasSubstr("Database code page 950 (Big5), now recorded")));
    // The 950 passed to init goes to DBCodePage alone; UICodePage keeps its 936.
    EXPECT_THAT(os::LoadText(inst.ProfileFile), HasSubstr("[CodePage]\nUICodePage=936\nDBCodePage=950\n"));
    // The framework's message in Big5, with the traditional characters Big5 has.
    const std::vector<std::string> message = Column("ORVANE", "select MSG from MSGCHT where ID='100017'");
    // An ASSERT, since the next line reads message[0] and would go out of bounds on an empty
    // result.
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(text::ToUtf8(message[0], 950), "無符合的信息!!");

    // Again: both are refused, named with their tables, and nothing changes.
    const std::string before = os::LoadText(inst.DataPath + "SHOP.db");
    const Output again = Init("SHOP", std::nullopt);
    EXPECT_EQ(again.status, kInitRefused);
    EXPECT_THAT(again.err, AllOf(HasSubstr("the main database ORVANE (" + inst.DataPath +
                                           "ORVANE.db) already holds the tables MSGCHT, NXRMC, CNTSY and BATCH_QUEUE"),
                                 HasSubstr("the company database SHOP"), HasSubstr("Nothing was made")));
    // Compares the file's bytes rather than its rows, so a refusal that still rewrote some part of
    // the database would show.
    EXPECT_EQ(os::LoadText(inst.DataPath + "SHOP.db"), before);
    // Another code page for an installation whose databases hold texts already.
    const Output otherPage = Init("SHOP2", 936, true);
    // This call passes addMissing, so the existing tables are no ground for refusal; what remains
    // is the conflict between 936 and the recorded 950.
    EXPECT_EQ(otherPage.status, kInitRefused);
    EXPECT_THAT(otherPage.err, HasSubstr("with texts in code page 950 (Big5)"));
    EXPECT_FALSE(fs::exists(inst.DataPath + "SHOP2.db")) << "refused before the company was made";

    // A second company: the main database has nothing missing.
    const Output second = Init("SHOP2", std::nullopt, true);
    // No code page is passed, and init must still succeed, as the installation already has 950
    // recorded.
    ASSERT_EQ(second.status, kInitDone) << second.err;
    EXPECT_THAT(second.out, AllOf(HasSubstr("The main database ORVANE (" + inst.DataPath + "ORVANE.db): nothing was missing"),
                                  HasSubstr("SHOP2.db): 22 tables")));
    // Still the 2 messages of the first init: adding a company must not write them a second time.
    EXPECT_EQ(Column("ORVANE", "select count(*) from MSGCHT"), std::vector<std::string>{"2"});
}

// The profile keeps every other line; a missing section or key is added.
TEST(RecordDBCodePage, ChangesOnlyTheCodePageLine) {
    TempFolder folder("orv-codepage");
    // Three situations. An existing key is rewritten in place without the spaces around its "=",
    // and comments and blank lines stay. A section is found whatever its letter case, and a
    // missing key goes right under its header with the file's own CRLF line ends. A file with no
    // such section gets it at the end, after a line break for the unfinished last line and a blank
    // line.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"; mine\n[CodePage]\nUICodePage=936\n; the database's\nDBCodePage = 65001\n\n[DBE Setting]\nXXXXXX=ab\n",
         "; mine\n[CodePage]\nUICodePage=936\n; the database's\nDBCodePage=936\n\n[DBE Setting]\nXXXXXX=ab\n"},
        {"[codepage]\r\nUICodePage=950\r\n[BATCH Setting]\r\nBATCHPath=/x/\r\n",
         "[codepage]\r\nDBCodePage=936\r\nUICodePage=950\r\n[BATCH Setting]\r\nBATCHPath=/x/\r\n"},
        {"[DBE Setting]\nMainAlias=A", "[DBE Setting]\nMainAlias=A\n\n[CodePage]\nDBCodePage=936\n"},
    };
    for (const auto& c : cases) {
        const std::string file = folder.Path() + "OrvaneS.ini";
        os::SaveText(file, c.before, os::kOwnerOnly);
        RecordDBCodePage(file, 936);
        EXPECT_EQ(os::LoadText(file), c.after) << c.before;
        // The profile was saved for its owner alone, and rewriting it must not widen those
        // permissions.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Each kind of bad row stops its table, named with file, line, column and value; the
// table keeps the rows it had.
TEST_F(Setup, LoadRefusesEachBadRowAndLeavesTheTableAsItWas) {
    MakeInstallation(false);
    // Changes the profile after the company has been filled, so the lengths and characters of the
    // loaded rows are judged by code page 936.
    RecordDBCodePage(inst.ProfileFile, 936);
    const std::string header = "MB001,MB002,MB036,MB040,MB109,MB148\n";
    // Put before most bad rows so that a valid row has already been accepted when the refusal
    // comes; it must not stay in the table. Its quoted comma and doubled quotes also check that
    // fields are split correctly.
    const std::string good = "N001,\"Cola, 330ml \"\"can\"\"\",2,24,Y,CTN\n";
    // Lengths count bytes after conversion to the database's code page: five Chinese characters
    // are 10 bytes in GB but 15 in UTF-8, and the message must say 10. NUMERIC(5,0) ends at 99999,
    // so 123456 is one digit too many. In the literals, a \x escape takes in every hex digit that
    // follows it, so the character after one must not be a hex digit.
    const struct {
        const char* name;
        std::string rows;
        std::string says;
    } cases[] = {
        {"a number that is not one", good + "N002,x,abc,1,Y,PCS\n", "line 3, column MB036 (\"abc\"): is not a number"},
        {"more decimals than the column keeps", good + "N002,x,1,1.2345,Y,PCS\n",
         "line 3, column MB040 (\"1.2345\"): has 4 decimals, and the column (NUMERIC(16,3)) keeps 3"},
        {"too many digits", good + "N002,x,123456,1,Y,PCS\n", "column MB036 (\"123456\"): is too large for the column (NUMERIC(5,0))"},
        {"an empty number", good + "N002,x,,1,Y,PCS\n", "column MB036 (\"\"): is empty, and the column (NUMERIC(5,0)) needs a number"},
        {"a text longer than its column", good + "N002,x,1,1,Y,PCSPCSPCS\n",
         "column MB148 (\"PCSPCSPCS\"): is 9 bytes long in code page 936 (GB), and the column (VARCHAR(8)) holds 8"},
        {"a text longer in the database's code page", "N002,x,1,1,Y,箱子箱子箱\n",
         "column MB148 (\"箱子箱子箱\"): is 10 bytes long in code page 936 (GB), and the column (VARCHAR(8)) holds 8"},
        {"a character the database's code page lacks", good + "N002,水\xF0\x9F\x98\x80,1,1,Y,PCS\n",
         "line 3, column MB002 (\"水\xF0\x9F\x98\x80\"): has the character \"\xF0\x9F\x98\x80\", which code page 936 (GB) of the database lacks"},
        {"no valid text of the files' code page", good + "N002,a\xFF,1,1,Y,PCS\n",
         "is no valid text of code page 65001 (UTF-8) (from byte 2"},
        {"an empty key", good + ",x,1,1,Y,PCS\n", "line 3, column MB001 (\"\"): the key column is empty"},
        {"a key twice in the file", good + good, "line 3: the key (MB001 \"N001\") is on line 2 already"},
        {"a key the table holds", "DR000014,x,1,1,Y,PCS\n",
         "line 2: the key (MB001 \"DR000014\") is in the table already (--replace empties the table first)"},
        {"a row of another width", good + "N002,x,1\n", "line 3: has 3 fields, and the header names 6 columns"},
    };
    const std::vector<std::string> before = Column("DEMO", "select * from INVMB order by MB001");
    // Guards the case of a key the table holds: if the generated items had no DR000014, that row
    // would be new and the case would fail for a misleading reason.
    ASSERT_THAT(before, ::testing::Contains(::testing::StartsWith("DR000014|")));
    // The cases share one table and one snapshot, so each also depends on the earlier refusals
    // having left nothing behind.
    for (const auto& c : cases) {
        const Output r = Load({Write("INVMB.csv", header + c.rows)});
        EXPECT_EQ(r.status, kLoadRefused) << c.name;
        EXPECT_THAT(r.err, AllOf(HasSubstr("batchsvr load: INVMB.csv, line "), HasSubstr(c.says))) << c.name;
        EXPECT_THAT(r.err, HasSubstr("the table INVMB was left as it was")) << c.name;
        EXPECT_EQ(Column("DEMO", "select * from INVMB order by MB001"), before) << c.name;
    }
    // --replace empties the table in the same transaction: a bad row keeps the old rows too.
    const Output replaced = Load({Write("INVMB.csv", header + good + "N002,x,abc,1,Y,PCS\n")}, 65001, true);
    EXPECT_EQ(replaced.status, kLoadRefused);
    // Had the emptying been committed on its own, the table would now hold no rows, or just the
    // good one.
    EXPECT_EQ(Column("DEMO", "select * from INVMB order by MB001"), before);

    // A date that is none, in a table whose header leaves columns to their defaults.
    const Output date = Load({Write("COPTG.csv", "TG001,TG002,TG003\n230,X1,20240230\n")});
    // The value has eight digits and a valid month, but February 2024 has 29 days, so the check
    // has to know the calendar and not just the shape.
    EXPECT_THAT(date.err, HasSubstr("COPTG.csv, line 2, column TG003 (\"20240230\"): is no date YYYYMMDD"));
    // A refusal of the database itself (CNTUC's FACTOR > 0), within the rows written a
    // hundred at a time, is named by its own line.
    std::string conversions = "ITEM,FROM_UNIT,TO_UNIT,FACTOR\n";
    for (int i = 0; i < 150; ++i) conversions += "Z" + std::to_string(i) + ",CTN,PCS," + (i == 120 ? "0" : "12") + "\n";
    const size_t unitsBefore = Column("DEMO", "select * from CNTUC").size();
    const Output refusedByDatabase = Load({Write("CNTUC.csv", conversions)});
    EXPECT_THAT(refusedByDatabase.err, AllOf(HasSubstr("CNTUC.csv, line 122: the database refused the row"),
                                             HasSubstr("CHECK constraint failed")));
    EXPECT_EQ(Column("DEMO", "select * from CNTUC").size(), unitsBefore);
}

// Names and headers are judged before any table is touched; good files go in whole, in
// the files' code page, each to the database that holds its table.
TEST_F(Setup, LoadJudgesEveryFileFirstAndWritesTextsInTheDatabasesCodePage) {
    MakeInstallation(false);
    RecordDBCodePage(inst.ProfileFile, 936);
    // Starting from an empty table makes the count of 0 after each refusal proof that the good
    // PURMA file was not written.
    Sql("DEMO", "delete from PURMA");
    // One record over two physical lines, because the break lies inside quotes. It stays outside
    // the "more" folder, which the loop clears, and is used again at the end.
    const std::string purma = Write("PURMA.csv", "MA001,MA002\nV1,\"供应商, \"\"一\"\"\nline two\"\n");
    const struct {
        const char* file;
        const char* content;
        const char* says;
    } bad[] = {
        {"INVMBX.csv", "MB001\nA\n", "INVMBX.csv: there is no table INVMBX in the schema files"},
        {"INVMB.csv", "MB001,MB999\nA,1\n", "INVMB.csv, line 1: \"MB999\" is no column of INVMB"},
        {"INVMB.csv", "MB002\nA\n", "INVMB.csv, line 1: the key column MB001 of INVMB is missing"},
        {"CNTPR.csv", "SUPPLIER,ITEM,UNIT,VALID_FROM\nV,I,U,20240101\n",
         "CNTPR.csv, line 1: the column PRICE of CNTPR is missing, and it has no default"},
        {"INVMB.csv", "MB001,MB001\nA,A\n", "the column MB001 is named twice"},
    };
    for (const auto& c : bad) {
        fs::remove_all(folder.Path() + "csv/more");
        const std::string path = Write(std::string("more/") + c.file, c.content);
        // The good file comes first, so a loader that judged and wrote file by file would have
        // filled PURMA before reaching the bad one.
        const Output r = Load({purma, path});
        EXPECT_EQ(r.status, kLoadRefused) << c.file;
        EXPECT_THAT(r.err, AllOf(HasSubstr(c.says), HasSubstr("Nothing was loaded."))) << r.err;
        EXPECT_EQ(Column("DEMO", "select count(*) from PURMA"), std::vector<std::string>{"0"}) << c.file;
    }

    // A GB file into a GB database, and the counter's settings into the main database.
    // Four characters of GB are the 8 bytes an order unit holds (in UTF-8 they are 12).
    Write("gb/INVMB.csv", text::FromUtf8("MB001,MB148\nN001,箱子箱子\n", 936));
    // MA002 stands before MA001, so values must follow the header's names and not the table's
    // column order. The empty MA021 of V2 is a text column and is accepted, unlike an empty
    // number.
    const std::string gb = Write("gb/PURMA.csv", text::FromUtf8("MA002,MA001,MA021\n华润供应商,V1,A1\n康源,V2,\n", 936));
    Write("gb/CNTSY.csv", "COMPANY,NAME,VALUE\nSHOP,SYS003,V2\n");
    // Names the folder and not its files: each CSV in it is loaded into the table its file name
    // gives.
    const Output loaded = Load({folder.Path() + "csv/gb/"}, 936);
    ASSERT_EQ(loaded.status, kLoadDone) << loaded.err;
    EXPECT_THAT(loaded.out, AllOf(HasSubstr("CNTSY: 1 row read from CNTSY.csv, 1 written"),
                                  HasSubstr("PURMA: 2 rows read from PURMA.csv, 2 written")));
    EXPECT_EQ(Column("DEMO", "select MA001, MA002, MA021 from PURMA order by MA001"),
              (std::vector<std::string>{"V1|" + text::FromUtf8("华润供应商", 936) + "|A1", "V2|" + text::FromUtf8("康源", 936) + "|"}));
    // The request names DEMO, yet this row has to arrive in the main database, where CNTSY lives.
    EXPECT_EQ(Column("ORVANE", "select VALUE from CNTSY where COMPANY='SHOP'"), std::vector<std::string>{"V2"});
    EXPECT_EQ(Column("DEMO", "select MB148 from INVMB where MB001='N001'"), std::vector<std::string>{text::FromUtf8("箱子箱子", 936)});
    // The quoted field with a comma, quotes and a line break, from UTF-8, replacing the rows.
    const Output quoted = Load({purma}, 65001, true);
    ASSERT_EQ(quoted.status, kLoadDone) << quoted.err;
    // The 2 earlier rows are V1 and V2 from the GB files. V1 is in the new file too, so without
    // replacing, its key would be refused as already present.
    EXPECT_THAT(quoted.out, HasSubstr("PURMA: 1 row read from PURMA.csv, 1 written in place of 2 earlier rows"));
    EXPECT_EQ(Column("DEMO", "select MA002 from PURMA"), std::vector<std::string>{text::FromUtf8("供应商, \"一\"\nline two", 936)});
}

// A complete company is ready; without any one piece, check names it as missing.
TEST_F(Setup, CheckNamesEachMissingPiece) {
    // An empty sql takes nothing away, and an empty says marks the company that must be ready. The
    // calendar of the coming months is tested by the date alone: S01 ends on 20250101, which
    // covers the checks for 20241216 but not those for 20250201.
    const struct {
        const char* name;
        const char* database;
        const char* sql;
        const char* needDate;
        const char* says;
    } cases[] = {
        {"complete", "", "", "20241216", ""},
        {"a setting", "ORVANE", "delete from CNTSY where NAME='SYS011'", "20241216",
         "counter settings (CNTSY of the main database): company DEMO has no SYS011"},
        {"all settings", "ORVANE", "delete from CNTSY", "20241216", "has no SYS003, SYS011 and SYS024 (no setting at all)"},
        {"a site's calendar", "DEMO", "delete from CNTCL where SITE='S02'", "20241216", "site S02 has none"},
        {"a calendar of the coming months", "", "", "20250201", "site S01 ends on 20250101"},
        {"a conversion", "DEMO", "delete from CNTUC where ITEM='DR000014'", "20241216",
         "unit conversions (CNTUC) of the order and price units: 1 of the items marked have none: DR000014 PCS to CTN"},
        {"a price", "DEMO", "delete from CNTPR where ITEM='DR000014'", "20241216",
         "1 of the items marked have no price row: DR000014 (V004, CTN)"},
        {"a formula the evaluator accepts", "DEMO", "update DHQMI set MI004='A*(B+C'", "20241216",
         "the evaluator does not accept the formula \"A*(B+C\": ')' expected1"},
        {"the parameter row", "DEMO", "delete from DHQMI", "20241216", "DHQMI has no row"},
        {"an active warehouse row", "DEMO", "update DHQMD set MD010='N'", "20241216", "DHQMD has no active row (MD010 'Y')"},
        {"items marked", "DEMO", "update INVMB set MB109='N'", "20241216", "none of the 20 items"},
        {"the run lock's table", "DEMO", "drop table BATCH_RUN_LOCK", "20241216", "BATCH_RUN_LOCK (the run lock's table)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a newly generated company, so a table dropped or rows deleted by
        // one case cannot show up as missing in the next.
        fs::remove_all(folder.Path() + "inst");
        MakeInstallation(false);
        // Tests the first character, which is the terminating zero for an empty text; such a case
        // has no database name to open either.
        if (*c.sql) Sql(c.database, c.sql);
        CheckRequest request;
        request.Company = "DEMO";
        request.NeedDate = c.needDate;
        std::ostringstream out, err;
        const int status = RunCheck(request, out, err);
        if (!*c.says) {
            EXPECT_EQ(status, kCheckReady) << out.str() << err.str();
            EXPECT_THAT(out.str(), AllOf(HasSubstr("Ready for DHQB01 (0 missing"), Not(HasSubstr("MISSING"))));
            continue;
        }
        EXPECT_EQ(status, kCheckMissing) << out.str() << err.str();
        std::string missing;
        std::istringstream lines(out.str());
        // Keeps the lines that begin with the marker. The line break that getline removes is added
        // back, so counting line breaks below counts the missing pieces.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  MISSING ", 0) == 0) missing += line + "\n";
        EXPECT_THAT(missing, HasSubstr(c.says)) << out.str();
        // A missing piece must not drag others along: with every setting deleted, the three names
        // share one line, and with no item marked, the conversions and prices are not reported as
        // well.
        EXPECT_EQ(std::count(missing.begin(), missing.end(), '\n'), 1) << "only the piece taken away:\n" << out.str();
        EXPECT_THAT(out.str(), HasSubstr("Not ready for DHQB01 (1 missing"));
    }
}

}  // namespace
