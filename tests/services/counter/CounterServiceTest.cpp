// The counter service and its two companions as the framework reaches them: created by
// program identifier from the built libraries, connected through the server profile of
// a temporary installation with SQLite databases.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/Automation.h"
#include "schema/SchemaFile.h"
#include "support/AutomationRegistry.h"
#include "support/ErrorOf.h"

namespace fs = std::filesystem;

namespace {

// Drives the counter service by late-bound calls against SQLite databases built anew for each
// test. SetUp writes a registry and a server profile into a temporary folder, points
// ORVANE_REGISTRY there and fills two databases. Tests then go through Call or GetCounter, which
// share one service object, created at the first call and kept to the end of the test. What the
// service remembers between calls is therefore visible, and several tests change a table or the
// registry with Exec or a file stream to see how it reacts.
class CounterService : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/orv-counter-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "data");
        const char* old = std::getenv("ORVANE_REGISTRY");
        hadRegistry_ = old != nullptr;
        // The text is copied before setenv below, which may invalidate the pointer getenv
        // returned.
        if (old) oldRegistry_ = old;
        setenv("ORVANE_REGISTRY", (dir_ / "registry.ini").c_str(), 1);

        // The stream is a temporary closed at the end of the statement, so the file is complete on
        // disk before its path is handed to RegisterAutomationServers.
        std::ofstream(dir_ / "registry.ini") << "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\n"
                                             << "ServerPath=" << dir_.string() << "/\n\n"
                                             << "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\CNTTEST]\n"
                                             << "DRIVER=sqlite\nPATH=" << (dir_ / "data").string() << "\n"
                                             << "DATABASE NAME=MAIN\n";
        orvtest::RegisterAutomationServers((dir_ / "registry.ini").string());
        // MainAlias names the alias written to the registry above, whose PATH and DATABASE NAME
        // lead to data/MAIN.db, the file Exec fills next.
        std::ofstream(dir_ / "OrvaneS.ini") << "[DBE Setting]\nMainAlias=CNTTEST\nMainUserName=sa\nMainDBName=MAIN\n";

        // MAIN holds the settings and the company DEMO's tables; COMP2 is a second company database.
        Exec("MAIN", Schema() + R"(
            INSERT INTO CNTSY VALUES ('C1','SYS024','1'), ('C1','SYS003','V9'), ('C1','SYS011','202402'),
                                     ('C2','SYS003','OTHER');
            CREATE TABLE INVMB (MB001 TEXT, MB004 TEXT);
            INSERT INTO INVMB VALUES ('A01','PCS'), ('B07','KG');
            INSERT INTO CNTUC VALUES ('A01','BOX','PCS',12), ('A01','CTN','BOX',10);
            INSERT INTO CNTCL VALUES ('S1','20240304','N');
            INSERT INTO CNTPR VALUES ('V1','A01','BOX','','20240101',NULL,0,100),
                                     ('V1','A01','BOX','','20240101','',10,90),
                                     ('V9','A01','BOX','','20240101','',0,120);
        )");
        // The same item and unit as in MAIN with another factor, 6 instead of 12, so that an
        // answer shows which database it came from.
        Exec("COMP2", Schema() + R"(
            CREATE TABLE INVMB (MB001 TEXT, MB004 TEXT);
            INSERT INTO INVMB VALUES ('A01','EA');
            INSERT INTO CNTUC VALUES ('A01','BOX','EA',6);
        )");
    }
    void TearDown() override {
        // Lets go of the service first, while the registry variable and the database files it was
        // using are still in place.
        counter_ = Variant();
        if (hadRegistry_) setenv("ORVANE_REGISTRY", oldRegistry_.c_str(), 1);
        else unsetenv("ORVANE_REGISTRY");
        fs::remove_all(dir_);
    }
    // The service's tables as an installation's schema files make them: its settings from
    // the main database's, the rest from the company database's.
    static std::string Schema() {
        // Collects the CREATE statements of the tables whose names begin with CNT; rfind from
        // position 0 can match only at the start. INVMB falls outside that prefix, which is why
        // SetUp creates it by hand. The result holds the tables of both kinds of database, and
        // MAIN and COMP2 each get the whole set.
        std::string sql;
        for (const auto database : {schema::Database::Main, schema::Database::Company})
            for (const schema::Table& t : schema::LoadSchema(database, schema::Engine::Embedded).Tables)
                if (t.Name.rfind("CNT", 0) == 0) sql += t.CreateSQL + ";\n";
        return sql;
    }
    void Exec(const std::string& db, const std::string& sql) {
        sqlite3* h = nullptr;
        // Creates the file if it is missing, so the first Exec for a name also makes its database.
        ASSERT_EQ(sqlite3_open((dir_ / "data" / (db + ".db")).c_str(), &h), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
        // The message is copied and the handle closed before the assertion, because a failing
        // ASSERT returns from here at once and would leak both. It returns from Exec only; the
        // calling test goes on.
        const std::string msg = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(h);
        ASSERT_EQ(rc, SQLITE_OK) << msg;
    }
    Variant& Counter() {
        // Created at first use and not in SetUp, so a test can still change the registry or drop a
        // table before the service exists.
        if (counter_.IsEmpty()) counter_ = Variant(CreateOleObject("CounterS.Class1"));
        return counter_;
    }
    Variant Call(const std::string& method, std::vector<Variant> args) { return OleInvoke(Counter(), method, args); }
    Variant GetCounter(const char* function, std::vector<Variant> params, const char* database = "MAIN") {
        // The parameters travel as one array, followed by a second one with the company and its
        // database. The company stays C1 even when another database is named.
        return Call("GetCounter", {Variant(function), Variant::ArrayOf(std::move(params)),
                                   Variant::ArrayOf({Variant("C1"), Variant(database)})});
    }

    fs::path dir_;
    std::string oldRegistry_;
    // Tells a variable that was not set from one set to an empty text, so TearDown can unset it
    // again instead of leaving it empty.
    bool hadRegistry_ = false;
    Variant counter_;
};

TEST_F(CounterService, GetSysInfoAnswersNamesAndValuesOfTheCompany) {
    Variant info = Call("GetSysInfo", {Variant("C1")});
    // The first index chooses between name (0) and value (1), the second the setting. C1 has three
    // rows in CNTSY, so the second runs from 0 to 2, and the row of C2 must not appear.
    ASSERT_EQ(info.DimCount(), 2);
    ASSERT_EQ(info.LowBound(1), 0);
    ASSERT_EQ(info.HighBound(1), 1);
    ASSERT_EQ(info.LowBound(2), 0);
    ASSERT_EQ(info.HighBound(2), 2);
    // In the order of the names, although SetUp inserts SYS024 first.
    const std::pair<const char*, const char*> expected[] = {{"SYS003", "V9"}, {"SYS011", "202402"}, {"SYS024", "1"}};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(info.At(0, j).AsString(), expected[j].first);
        EXPECT_EQ(info.At(1, j).AsString(), expected[j].second);
    }
    // A company without any settings gets an empty answer, not an error.
    EXPECT_TRUE(Call("GetSysInfo", {Variant("C3")}).IsEmpty());
}

TEST_F(CounterService, UnitConvertAnswersInBothForms) {
    // With a target unit the factor of one row is enough: 3 CTN of 10 BOX each are 30 BOX.
    Variant toUnit = GetCounter("UnitConvert", {Variant("A01"), Variant(3), Variant("CTN"), Variant("BOX")});
    EXPECT_DOUBLE_EQ(toUnit.At(0).AsDouble(), 30);
    // Without a target the quantity goes to the item's own unit from INVMB, here through two rows:
    // 2 CTN x 10 BOX x 12 PCS = 240. The second element names that unit.
    Variant toBase = GetCounter("UnitConvert", {Variant("A01"), Variant(2), Variant("CTN")});
    EXPECT_DOUBLE_EQ(toBase.At(0).AsDouble(), 240);
    EXPECT_EQ(toBase.At(1).AsString(), "PCS");
    // The same unit needs no row.
    EXPECT_DOUBLE_EQ(GetCounter("UnitConvert", {Variant("B07"), Variant(7.5), Variant("KG")}).At(0).AsDouble(), 7.5);

    // B07 is kept in KG and has no row in CNTUC, so there is no way from BOX.
    EXPECT_EQ(ErrorOf([&] { GetCounter("UnitConvert", {Variant("B07"), Variant(1), Variant("BOX")}); }),
              "No unit conversion for item 'B07' from 'BOX' to 'KG'");
    EXPECT_NE(ErrorOf([&] { GetCounter("UnitConvert", {Variant("Z99"), Variant(1), Variant("BOX")}); })
                  .find("'Z99' is not in INVMB"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { GetCounter("UnitConvert", {Variant("A01"), Variant("many"), Variant("BOX")}); })
                  .find("the quantity must be a number"),
              std::string::npos);
    // Item and quantity alone are two parameters; the unit to convert from is the least that must
    // follow.
    EXPECT_NE(ErrorOf([&] { GetCounter("UnitConvert", {Variant("A01"), Variant(1)}); }).find("takes 3 or 4 parameters"),
              std::string::npos);
}

// Each answers its value and what gave it, for whoever explains the result.
TEST_F(CounterService, CalendarAndPriceAnswerTheirValueAndWhatGaveIt) {
    // Function 1 moves a date by working days, backwards when the number is negative.
    auto calendar = [&](const char* date, double days) {
        return GetCounter("Calendar", {Variant("1"), Variant(date), Variant(days), Variant("S1")});
    };
    // Friday 1 March 2024; Monday the 4th is a holiday at S1.
    const Variant forward = calendar("20240301", 1.0);
    // The weekend and the holiday do not count, so one working day after the 1st is Tuesday the
    // 5th.
    EXPECT_EQ(forward.At(0).AsString(), "20240305");
    EXPECT_EQ(forward.At(1).AsString(),
              "20240302 (Saturday), 20240303 (Sunday), 20240304 (not working in the site's calendar)");
    const Variant back = calendar("20240305", -1.0);
    EXPECT_EQ(back.At(0).AsString(), "20240301");
    // The skipped days are listed in the order they are passed, so going back the latest comes
    // first.
    EXPECT_EQ(back.At(1).AsString(), "20240304 (not working in the site's calendar), 20240303 (Sunday), 20240302 (Saturday)");
    // Moving by no days passes over nothing, so there is nothing to explain.
    EXPECT_EQ(calendar("20240305", 0).At(1).AsString(), "");
    EXPECT_NE(ErrorOf([&] { GetCounter("Calendar", {Variant("2"), Variant("20240301"), Variant(1), Variant("S1")}); })
                  .find("unknown calendar function '2'"),
              std::string::npos);

    auto price = [&](const char* supplier, const char* supplierCode, double qty) {
        return GetCounter("PurUnitPrice", {Variant(supplier), Variant("A01"), Variant("BOX"), Variant(supplierCode),
                                           Variant(""), Variant("20240315"), Variant(qty)});
    };
    // A quantity of 5 is below the break at 10 and takes the row of break 0, while 10 itself
    // already reaches the break. The two rows of V1 have no end date, one as NULL and one as an
    // empty text, and both must read as open. A supplier without a row gives the price 0 and a
    // text saying so, not an error.
    const struct {
        const char* supplier;
        double qty;
        double price;
        const char* row;
    } cases[] = {
        {"V1", 5, 100, "price row of supplier 'V1', item 'A01', unit 'BOX', kind '', valid 20240101.., quantity break 0: 100"},
        {"V1", 10, 90, "price row of supplier 'V1', item 'A01', unit 'BOX', kind '', valid 20240101.., quantity break 10: 90"},
        // No main supplier: the supplier code.
        {"", 10, 120, "price row of supplier 'V9', item 'A01', unit 'BOX', kind '', valid 20240101.., quantity break 0: 120"},
        {"V2", 10, 0, "no price row of supplier 'V2', item 'A01', unit 'BOX': 0"},
    };
    for (const auto& c : cases) {
        // V9 goes along as the supplier code in every case, yet V2 still gets 0: the code stands
        // in only for a supplier left empty, not for one without prices.
        const Variant answer = price(c.supplier, "V9", c.qty);
        EXPECT_DOUBLE_EQ(answer.At(0).AsDouble(), c.price) << c.supplier << " " << c.qty;
        EXPECT_EQ(answer.At(1).AsString(), c.row);
    }
    // A name of the functions before the answers said what gave them is none now.
    EXPECT_NE(ErrorOf([&] { GetCounter("CalendarExplained", {Variant("1"), Variant("20240301"), Variant(1.0),
                                                             Variant("S1")}); })
                  .find("unknown function"),
              std::string::npos);
}

TEST_F(CounterService, TablesAreReadOncePerRunAndPerCompanyDatabase) {
    auto boxes = [&](const char* database) {
        return GetCounter("UnitConvert", {Variant("A01"), Variant(1), Variant("BOX")}, database).At(0).AsDouble();
    };
    // Starts a run. The same call further down is what makes the service read CNTUC again.
    Call("GetSysInfo", {Variant("C1")});
    EXPECT_DOUBLE_EQ(boxes("MAIN"), 12);
    // Changes the table without the service knowing: the file now says 24, so an answer of 12 can
    // only come from memory.
    Exec("MAIN", "UPDATE CNTUC SET FACTOR=24 WHERE FROM_UNIT='BOX'");
    EXPECT_DOUBLE_EQ(boxes("MAIN"), 12);   // answered from memory
    EXPECT_DOUBLE_EQ(boxes("COMP2"), 6);   // another company database: its own tables
    Call("GetSysInfo", {Variant("C1")});   // the next run reads again
    EXPECT_DOUBLE_EQ(boxes("MAIN"), 24);
}

TEST_F(CounterService, DatabaseNameMustBePlain) {
    // A second statement, a path out of the folder, a qualified name and a blank: each is refused
    // by the name check, before any answer.
    for (const char* bad : {"MAIN;drop", "../MAIN", "MAIN..X", "a b"}) {
        const std::string msg =
            ErrorOf([&] { GetCounter("UnitConvert", {Variant("A01"), Variant(1), Variant("BOX")}, bad); });
        EXPECT_NE(msg.find("is not a plain database name"), std::string::npos) << bad << ": " << msg;
    }
}

TEST_F(CounterService, AMissingTableFailsItsFunctionsOnly) {
    // Dropped before the service is created, so its very first read of the price table fails.
    Exec("MAIN", "DROP TABLE CNTPR");
    auto price = [&] {
        GetCounter("PurUnitPrice", {Variant("V1"), Variant("A01"), Variant("BOX"), Variant(""), Variant(""),
                                    Variant("20240315"), Variant(1)});
    };
    const std::string first = ErrorOf(price);
    EXPECT_NE(first.find("CNTPR"), std::string::npos) << first;
    EXPECT_EQ(ErrorOf(price), first);  // the same message, without a new attempt
    // The same object, after two failures, still converts units: those need only CNTUC and INVMB.
    EXPECT_DOUBLE_EQ(GetCounter("UnitConvert", {Variant("A01"), Variant(1), Variant("BOX")}).At(0).AsDouble(), 12);
}

TEST_F(CounterService, ClearErrorsWithoutProfileOrForAnUnknownFunction) {
    // Opening the stream empties the file, and only the automation entries are written back. The
    // service can thus still be created, but finds no way to the server profile.
    std::ofstream(dir_ / "registry.ini") << orvtest::AutomationRegistryText();  // no Orvane key any more
    const std::string msg = ErrorOf([&] { Call("GetSysInfo", {Variant("C1")}); });
    EXPECT_NE(msg.find("server profile"), std::string::npos) << msg;
    // Called without the array of company and database, since the name alone must be enough for
    // the refusal.
    EXPECT_NE(ErrorOf([&] { Call("GetCounter", {Variant("Nothing"), Variant::ArrayOf({})}); }).find("unknown function"),
              std::string::npos);
}

TEST_F(CounterService, AuditorAndValidatorAreCreatable) {
    for (const char* id : {"TransManager.TxnManager", "ValidatorS.Class1"}) {
        Variant obj(CreateOleObject(id));
        std::vector<Variant> none;
        // Creation alone would not show which class answered; the ProgID ties each object to the
        // identifier it was asked for by.
        EXPECT_EQ(OleInvoke(obj, "ProgID", none).AsString(), id);
    }
}

}  // namespace
