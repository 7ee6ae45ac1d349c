// Single items explained: computed by the batch's own steps as its run computes them, with
// the figures of every step, and nothing written; or with the conditions of the company's
// last run, held against the rows it wrote. A small company on the real counter service: an
// item with an open purchase line in its order unit, one whose lead time passes a day off
// in the site's calendar, and one whose open line cannot be converted.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "SafetyFixture.h"
#include "host/BatchsvrProcess.h"
#include "platform/text/FloatText.h"
#include "sqltext/Conditions.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class Explain : public SafetyRun {
protected:
    void SetUp() override {
        SafetyRun::SetUp();
        Sql("insert into CMSMC (MC001, MC002, MC003) values ('W01','Main','S01')");
        Sql("insert into DHQMD (MD001, MD005, MD008, MD009, MD010) values ('01','W01',7,3,'Y')");
        Sql("insert into PURMA (MA001, MA002, MA021, MA044) values ('V01','One','SUP01','')");
        // MI002 = 30 is the number of days the sales are divided by, so 900 sold gives A = 30. The
        // formula leaves out D, which the steps must then report as 0.
        Sql("insert into DHQMI (MI001, MI002, MI003, MI004) values ('0001', 30, 5, 'A*B-F-G+H')");
        // C01: A = 30, A*B = 210, G = 2 CTN = 48 PCS: 162, up to 24: 168 PCS, 7 CTN.
        Item("C01", "CTN", 24, 1);
        Sql("insert into CNTUC (ITEM, FROM_UNIT, TO_UNIT, FACTOR) values ('C01','CTN','PCS',24)");
        // Two price rows that differ in minimum quantity: 50 from 0 and 45 from 5. The order comes
        // to 7 CTN, so the row of the break at 5 has to win.
        Sql("insert into CNTPR (SUPPLIER, ITEM, UNIT, PRICE_KIND, VALID_FROM, MIN_QTY, PRICE) values "
            "('V01','C01','CTN','','20240101',0,50), ('V01','C01','CTN','','20240101',5,45)");
        Sale("C01", 900, 1);
        Purchase("C01", 2, "CTN", 1);
        // H01: 16 December is a Monday; three working days back with the 12th off: the 10th.
        Item("H01", "PCS", 0, 3);
        Sql("insert into CNTCL (SITE, WORK_DATE, WORKING) values ('S01','20241212','N')");
        Sale("H01", 300, 2);
        Sql("insert into INVLC (LC001,LC002,LC003,LC004) values ('H01','202411','W01',40)");
        // LA011 carries the sign of the movement: 5 times -1 takes 5 off the balance of 40 and
        // leaves a stock of 35.
        Sql("insert into INVLA (LA001,LA004,LA005,LA009,LA011) values ('H01','20241120',5,'W01',-1)");
        // X01: an open line in a unit the counter cannot convert ends the item.
        Item("X01", "PCS", 0, 1);
        Sale("X01", 300, 3);
        // CNTUC gets a row for C01's CTN but none for X01's BAG, and that gap is what makes the
        // conversion fail.
        Purchase("X01", 5, "BAG", 3);
    }

    // MB038 is written as 0, so the lead time in MB036 counts once, without batches. The order
    // unit goes into both MB148 and MB149, while the base unit stays PCS.
    void Item(const std::string& code, const std::string& orderUnit, double multiple, double lead) {
        Sql("insert into INVMB (MB001,MB004,MB017,MB032,MB036,MB037,MB038,MB040,MB109,MB148,MB149) values ('" + code +
            "','PCS','W01','V01'," + text::FloatToStr(lead) + ",0,0," + text::FloatToStr(multiple) + ",'Y','" +
            orderUnit + "','" + orderUnit + "')");
    }
    // The header and its line share '230' and the given number, so each sale takes a number of its
    // own.
    void Sale(const std::string& item, double qty, int no) {
        Sql("insert into COPTG (TG001,TG002,TG003) values ('230','" + std::to_string(no) + "','20241115')");
        Sql("insert into COPTH (TH001,TH002,TH003,TH004,TH007,TH008,TH020) values ('230','" + std::to_string(no) +
            "','1','" + item + "','W01'," + text::FloatToStr(qty) + ",'Y')");
    }
    // TD015 is 0, so the whole ordered quantity is still open, counted in the unit passed in and
    // not in PCS.
    void Purchase(const std::string& item, double ordered, const std::string& unit, int no) {
        Sql("insert into PURTD (TD001,TD002,TD003,TD004,TD007,TD008,TD009,TD012,TD015,TD016,TD018) values ('330','" +
            std::to_string(no) + "','1','" + item + "','W01'," + text::FloatToStr(ordered) + ",'" + unit +
            "','20241120',0,'N','Y')");
    }

    TItemExplanations ExplainHere(const std::vector<std::string>& items, const Variant* itemCondition = nullptr) {
        Variant params = Params();
        if (itemCondition) params[3][3] = *itemCondition;
        TdmDHQB01 batch;
        return batch.ExplainItems(params, items, TExplainConditions::Given);
    }
    // Explained with the conditions of the last run: the run parameters give none of those
    // it keeps.
    TItemExplanations ExplainLastRun(const std::vector<std::string>& items) {
        Variant params = Params();
        for (int k : {1, 2, 4, 5}) params[3][k] = Variant();
        TdmDHQB01 batch;
        return batch.ExplainItems(params, items, TExplainConditions::LastRun);
    }
    static const TItemExplanation& Of(const TItemExplanations& e, const std::string& item) {
        for (const TItemExplanation& x : e.Items)
            if (x.Item == item) return x;
        throw std::runtime_error("no explanation of " + item);
    }
    static std::string Lines(const std::vector<TExplainedStep>& steps) {
        std::string s;
        for (const TExplainedStep& step : steps)
            for (const std::string& line : step.Lines) s += step.Name + ": " + line + "\n";
        return s;
    }
    // The columns the run wrote for the item, by name.
    std::map<std::string, std::string> WrittenRow(const std::string& item) {
        std::map<std::string, std::string> row;
        for (int k = 1; k <= 25; ++k) {
            const std::string column = (k < 10 ? "TA00" : "TA0") + std::to_string(k);
            row[column] = Scalar("select " + column + " from DHQTA where TA003='" + item + "'");
        }
        return row;
    }
    // The explained row is the row the run wrote of the item: numbers as numbers.
    void ExpectTheWrittenRow(const TItemExplanation& e) {
        SCOPED_TRACE(e.Item);
        ASSERT_TRUE(e.Computed) << e.Error << "\n" << Lines(e.Steps);
        const std::map<std::string, std::string> written = WrittenRow(e.Item);
        ASSERT_EQ(e.Row.size(), written.size());
        for (const auto& [column, value] : e.Row) {
            SCOPED_TRACE(column);
            const auto number = text::TryStrToFloat(value);
            const auto stored = text::TryStrToFloat(written.at(column));
            if (number && stored)
                EXPECT_EQ(*number, *stored);
            else
                EXPECT_EQ(value, written.at(column));
        }
    }
    // batchsvr explain for this installation's company, without a queue or conditions.
    BatchsvrResult ExplainLastRunByHost(const std::string& items, const std::string& more = "") {
        return RunBatchsvr(folder_.Path(), "",
                           "explain DHQB01 " + items + " -c " + company_ + " -u DS -d DEMO --last" + more);
    }
};

TEST_F(Explain, AnItemExplainedIsTheRowItsRunWritesAndExplainingWritesNothing) {
    PlantPreviousRun();
    const TItemExplanations explained = ExplainHere({"C01", "H01", "X01"});
    EXPECT_TRUE(PreviousRunIntact()) << "explaining touched DHQTA or DHQLA";
    EXPECT_EQ(LogOf("Q0001"), "") << "explaining wrote a run log";

    const Outcome run = RunHere();
    ASSERT_EQ(run.rollbacks, 1) << run.Log();
    for (const char* item : {"C01", "H01"}) ExpectTheWrittenRow(Of(explained, item));
    EXPECT_EQ(WrittenRow("C01").at("TA011"), "7");
    EXPECT_EQ(WrittenRow("H01").at("TA015"), "20241210");

    // The item the run rolls back: explained with the reason, and no row either way.
    const TItemExplanation& failed = Of(explained, "X01");
    EXPECT_TRUE(failed.Found);
    EXPECT_FALSE(failed.Computed);
    EXPECT_TRUE(failed.Row.empty());
    EXPECT_THAT(failed.Error, HasSubstr("No unit conversion for item 'X01' from 'BAG' to 'PCS'"));
    // Its steps go as far as its computation went: up to the line it could not convert.
    const std::string steps = Lines(failed.Steps);
    EXPECT_THAT(steps, HasSubstr("A: sales 300 / 30 days (sales days MI002) = 10\n"));
    EXPECT_THAT(steps, HasSubstr("G: open line: ordered TD008 5 - received TD015 0 = 5 BAG, converted to the base "
                                 "unit PCS:\n"));
    EXPECT_THAT(steps, Not(HasSubstr("G = ")));
    EXPECT_THAT(steps, Not(HasSubstr("Expression")));
    EXPECT_THAT(run.Log(), HasSubstr("Item X01: " + failed.Error));
    EXPECT_EQ(Scalar("select count(*) from DHQTA where TA003='X01'"), "0");
}

TEST_F(Explain, TheStepsShowWhereEveryFigureCameFrom) {
    const TItemExplanations e = ExplainHere({"C01", "H01"});
    const std::string run = Lines(e.Run);
    EXPECT_THAT(run, HasSubstr("Formula: formula MI004 'A*B-F-G+H' of the item query's first row (parameter row DHQMI "
                               "MI001 0001)"));
    EXPECT_THAT(run, HasSubstr("Formula: B = 7 (constant MD008 of DHQMD's first active warehouse row, MD010 'Y')"));
    EXPECT_THAT(run, HasSubstr("Formula: D = 0 (not in the formula)"));
    EXPECT_THAT(run, HasSubstr("Default warehouse: W01"));

    const std::string c01 = Lines(Of(e, "C01").Steps);
    for (const char* line : {
             "A: sales 900 / 30 days (sales days MI002) = 30\nA:   sales (COPTH): 1 row, 900\n"
             "A:   returns (COPTJ): 0 rows, 0\n",
             "F: no stock balance or movement: F = 0\n",
             "G: open line: ordered TD008 2 - received TD015 0 = 2 CTN, converted to the base unit PCS:\n"
             "G:   = 48 PCS\nG: G = 48\n",
             "Expression: A*B-F-G+H = 30*7-0-48+0\nExpression: value to two places: 162\n",
             "Order multiple: 162 up to the order multiple MB040 24: 7 x 24 = 168 PCS\n",
             "Units: 168 PCS = 7 CTN (order unit)\n",
             "kind '', valid 20240101.., quantity break 5: 45\n",
         })
        EXPECT_THAT(c01, HasSubstr(line));

    const std::string h01 = Lines(Of(e, "H01").Steps);
    EXPECT_THAT(h01, HasSubstr("F: stock 35\nF:   balance of period 202411 (INVLC): 1 row, 40\n"
                               "F:   movements dated 202411..20241130 (INVLA): 1 row, -5\n"));
    EXPECT_THAT(h01, HasSubstr("G: no open purchase line: G = 0\n"));
    EXPECT_THAT(h01, HasSubstr("Order date: lead time MB036 3 days (batch size MB038 is 0: no batches)\n"));
    EXPECT_THAT(h01, HasSubstr("Order date: 3 working days of site S01 before the need date 20241216: 20241210\n"));
    EXPECT_THAT(h01, HasSubstr("not working days passed: 20241215 (Sunday), 20241214 (Saturday), "
                               "20241212 (not working in the site's calendar)\n"));
    EXPECT_THAT(h01, HasSubstr("Price: no price row of supplier 'V01', item 'H01', unit 'PCS': 0\n"));
}

TEST_F(Explain, AnItemOutsideTheItemQueryIsNamedAndABadConditionStopsBeforeAnything) {
    const Variant onlyC01 = RangeCondition(Variant(std::string("C01")), Variant(std::string("C01")));
    TItemExplanations e = ExplainHere({"H01", "C01"}, &onlyC01);
    ASSERT_EQ(e.Items.size(), 2u);
    EXPECT_FALSE(e.Items[0].Found);
    EXPECT_THAT(e.Items[0].Error, HasSubstr("Item 'H01' is not in the item query"));
    EXPECT_TRUE(e.Items[1].Computed);

    PlantPreviousRun();
    run_.NeedDate = "2024-12-16";
    TdmDHQB01 batch;
    EXPECT_THAT([&] { batch.ExplainItems(Params(), {"C01"}, TExplainConditions::Given); },
                testing::ThrowsMessage<std::exception>(HasSubstr("Condition 5 (need date) must be")));
    EXPECT_TRUE(PreviousRunIntact());
}

// batchsvr explain takes the options of batchsvr run, and its exit status follows a run's.
TEST_F(Explain, BatchsvrExplainTakesTheRunsOptionsAndExitsAsTheRunWould) {
    PlantPreviousRun();
    auto args = [&](const std::string& items, const std::string& more = "") {
        std::string line;
        for (std::string a : HostRunArgs("Q0001")) line += (a == "run" ? std::string("explain") : a) + " ";
        return line + items + more;
    };
    const struct {
        const char* items;
        int status;
        const char* says;
    } cases[] = {
        {"C01 H01", 0, "DHQB01 explain: 2 computed, 0 failed, 0 not in the item query; nothing was written"},
        {"C01 NOPE", 1, "Item 'NOPE' is not in the item query"},
        {"NOPE X01", 4, "  Failed: No unit conversion for item 'X01' from 'BAG' to 'PCS'\n"
                        "  A run rolls this item back and writes no row for it.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        const BatchsvrResult r = RunBatchsvr(folder_.Path(), "", args(c.items));
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.says));
    }
    const BatchsvrResult shown = RunBatchsvr(folder_.Path(), "", args("C01"));
    EXPECT_THAT(shown.out,
                HasSubstr("  G: open line: ordered TD008 2 - received TD015 0 = 2 CTN, converted to the base "
                          "unit PCS:\n"
                          "       = 48 PCS\n"
                          "     G = 48\n"));
    // The row a column a line, each with what it is.
    EXPECT_THAT(shown.out, HasSubstr("  DHQTA row:\n    TA001  base date  "));
    EXPECT_THAT(shown.out, testing::ContainsRegex("\n    TA011  suggestion, in the order unit +'7'\n"));

    const BatchsvrResult json = RunBatchsvr(folder_.Path(), "", args("C01 X01", " --json"));
    EXPECT_EQ(json.status, 4) << json.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(o["exit_status"].toInt(), 4);
    const QJsonArray items = o["items"].toArray();
    ASSERT_EQ(items.size(), 2) << json.out;
    EXPECT_EQ(items[0].toObject()["row"].toObject()["TA011"].toString(), "7");
    EXPECT_EQ(o["columns"].toObject()["TA011"].toString(), "suggestion, in the order unit");
    EXPECT_EQ(items[1].toObject()["computed"].toBool(true), false);
    EXPECT_THAT(items[1].toObject()["error"].toString().toStdString(), HasSubstr("No unit conversion"));

    // Refused before anything is loaded, as a run is; a bad condition stops the batch.
    const BatchsvrResult refused = RunBatchsvr(folder_.Path(), "", "explain DHQB01 C01 -q Q0001 -c DEMO -u DS");
    EXPECT_EQ(refused.status, 3);
    EXPECT_THAT(refused.err, HasSubstr("batchsvr explain: No DataBaseName !! (-d/--database DATABASE is missing"));
    const BatchsvrResult badDate = RunBatchsvr(folder_.Path(), "", args("C01", " -k 5=2024-12-16"));
    EXPECT_EQ(badDate.status, 3) << "condition 5 given twice: " << badDate.err;
    run_.NeedDate = "2024-12-16";
    const BatchsvrResult stopped = RunBatchsvr(folder_.Path(), "", args("C01"));
    EXPECT_EQ(stopped.status, 2);
    EXPECT_THAT(stopped.err, HasSubstr("Condition 5 (need date) must be"));

    EXPECT_TRUE(PreviousRunIntact());
    EXPECT_EQ(LogOf("Q0001"), "");
}

// The last run's conditions come from its tables, so that an item is explained by its name
// alone: the rows are the ones the run wrote, and an item whose figures changed since is
// said to differ, column by column.
TEST_F(Explain, FromTheLastRunAnItemIsExplainedByItsNameAloneAsTheRunWroteIt) {
    const Outcome run = RunHere();
    ASSERT_EQ(run.commits, 3) << run.Log();
    const TItemExplanations explained = ExplainLastRun({"C01", "H01", "X01"});
    const std::string runSteps = Lines(explained.Run);
    EXPECT_THAT(runSteps, HasSubstr("Last run: base date LA001 20241130, sales period LA003..LA004 20240901..20241130, "
                                    "site LA008 S01\n"));
    EXPECT_THAT(runSteps,
                HasSubstr("Last run: need date 20241216, the suggestion rows' TA012 (2 rows in DHQTA; the run "
                          "row keeps none)\n"));
    EXPECT_THAT(runSteps, HasSubstr("Last run: item condition: kept in neither table"));
    EXPECT_THAT(runSteps, HasSubstr("Last run: formula LA006 'A*B-F-G+H': DHQMI holds the same now\n"));
    EXPECT_THAT(runSteps, HasSubstr("Conditions: base date 20241130, sales period 20240901..20241130, items all, site "
                                    "S01, need date 20241216\n"));
    for (const char* item : {"C01", "H01"}) {
        ExpectTheWrittenRow(Of(explained, item));
        EXPECT_THAT(Lines(Of(explained, item).Steps),
                    HasSubstr("Last run: its row in DHQTA, as the last run wrote it, is the same\n"));
    }
    EXPECT_THAT(Lines(Of(explained, "X01").Steps), HasSubstr("Last run: the last run wrote no row of this item"));

    // Through batchsvr, with neither a queue nor a condition: the row a column a line, and
    // no log of any name.
    const BatchsvrResult shown = ExplainLastRunByHost("C01 H01");
    EXPECT_EQ(shown.status, 0) << shown.err << shown.out;
    EXPECT_THAT(shown.out, HasSubstr("  Last run: its row in DHQTA, as the last run wrote it, is the same\n"));
    EXPECT_THAT(shown.out, testing::ContainsRegex("\n    TA011  suggestion, in the order unit +'7'\n"));
    EXPECT_THAT(shown.out, testing::ContainsRegex("\n    TA015  order date +'20241210'\n"));
    for (const auto& file : std::filesystem::directory_iterator(inst_.LogPath))
        EXPECT_THAT(file.path().filename().string(), Not(HasSubstr("EXPLAIN"))) << "an explanation wrote a log";

    // A sale since the run: C01's row is not the run's any more, and says where.
    Sale("C01", 90, 9);
    const TItemExplanations changed = ExplainLastRun({"C01"});
    const std::string steps = Lines(Of(changed, "C01").Steps);
    EXPECT_THAT(steps, HasSubstr("Last run: its row in DHQTA, as the last run wrote it, differs"));
    EXPECT_THAT(steps, HasSubstr("Last run:   A: daily sales of the period (TA005): '33', the run wrote '30"));
    EXPECT_THAT(steps, Not(HasSubstr("(TA003)")));
}

// What is no finished run of the company is said, and nothing is explained; so is a
// condition given beside those the last run keeps.
TEST_F(Explain, FromTheLastRunWhatIsNoLastRunOfTheCompanyIsRefused) {
    const struct {
        const char* name;
        const char* change;  // made after a run
        bool given;          // the conditions given too
        const char* says;
    } cases[] = {
        {"no run row", "delete from DHQLA", false, "DHQLA holds no run row: no run finished since"},
        {"another company's", "update DHQLA set COMPANY='OTHER'", false,
         "The run row of DHQLA is company 'OTHER''s, not 'DEMO''s"},
        {"two runs' rows", "update DHQTA set TA012='20241217' where TA003='H01'", false,
         "The suggestion rows of DHQTA hold 2 need dates (TA012 '20241216', '20241217')"},
        {"no suggestion rows", "delete from DHQTA", false, "DHQTA holds no suggestion row beside the last run's row"},
        {"conditions given too", "", true,
         "Condition 1 (base date) is '20241130', while the last run's is '20241130' (DHQLA LA001); Condition 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunHere().commits, 3);
        if (*c.change) Sql(c.change);
        Variant params = Params();
        if (!c.given)
            for (int k : {1, 2, 4, 5}) params[3][k] = Variant();
        TdmDHQB01 batch;
        EXPECT_THAT([&] { batch.ExplainItems(params, {"C01"}, TExplainConditions::LastRun); },
                    testing::ThrowsMessage<std::exception>(HasSubstr(c.says)));
    }
    // batchsvr: the batch stopped, with the reason; a condition beside --last likewise.
    Sql("delete from DHQLA");
    const BatchsvrResult none = ExplainLastRunByHost("C01");
    EXPECT_EQ(none.status, 2) << none.out;
    EXPECT_THAT(none.err, HasSubstr("batchsvr explain: the batch stopped with an error: DHQLA holds no run row"));
    ASSERT_EQ(RunHere().commits, 3);
    const BatchsvrResult given = ExplainLastRunByHost("C01", " -k 5=20241216");
    EXPECT_EQ(given.status, 2) << given.out;
    EXPECT_THAT(given.err, HasSubstr("Condition 5 (need date) is '20241216', while the last run's is '20241216'"));
}

// Every column code an explanation shows comes with a word for what it is: the token before
// it (past punctuation and table names) is a word, not a value or another code.
TEST_F(Explain, EveryColumnCodeItShowsComesWithAWord) {
    std::vector<std::string> lines;
    auto take = [&](const TItemExplanations& e) {
        for (const auto& step : e.Run)
            for (const std::string& line : step.Lines) lines.push_back(line);
        for (const TItemExplanation& item : e.Items)
            for (const auto& step : item.Steps)
                for (const std::string& line : step.Lines) lines.push_back(line);
        for (const auto& [column, words] : e.Columns) EXPECT_FALSE(words.empty()) << column;
    };
    take(ExplainHere({"C01", "H01", "X01"}));
    ASSERT_EQ(RunHere().commits, 3);
    Sale("C01", 90, 9);
    take(ExplainLastRun({"C01", "H01", "X01"}));

    const std::regex code(R"(\b[A-Z]{2}[0-9]{3}\b)");
    const std::regex table(R"(^[(]?[A-Z]{4,}[.,:;()']*$)");
    for (const std::string& line : lines) {
        std::vector<std::string> tokens;
        std::istringstream words(line);
        for (std::string t; words >> t;) tokens.push_back(t);
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (!std::regex_search(tokens[i], code) || std::regex_match(tokens[i], table)) continue;
            std::string before;
            for (size_t k = i; k-- > 0 && before.empty();) {
                std::string t = tokens[k];
                if (std::regex_match(t, table) || t.find_first_not_of("()+-/=x:,") == std::string::npos) continue;
                while (!t.empty() && t.front() == '(') t.erase(0, 1);
                before = t;
            }
            EXPECT_TRUE(std::regex_match(before, std::regex("^[a-z][a-z'-]*[,:;]?$")))
                << tokens[i] << " follows \"" << before << "\" in: " << line;
        }
    }
}

}  // namespace
