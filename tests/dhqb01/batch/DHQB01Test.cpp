// Replenishment runs on a small fixture company, checked row by row in DHQTA and DHQLA.
// Most runs use a scripted counter service so that every answer and every call is known;
// the runs marked "real counter" go through the counter service library and its tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dhqb01/DHQB01.h"
#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "moduleapi/DLLBaseSvrCtrller.h"
#include "platform/os/DynLib.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The build folder, where lib/ holds the module and the counter service. The key store
// needs absolute paths, so a run outside CTest falls back to the test binary's folder.
std::string BinaryDir() {
    // An empty ORV_BINARY_DIR counts as not set. The second check needs the first, because getenv
    // returns null for a variable that does not exist.
    const char* dir = std::getenv("ORV_BINARY_DIR");
    std::filesystem::path p = dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(os::HostFolder()) / "..";
    // The path is made absolute first and then tidied by its text alone, so /build/tests/..
    // becomes /build without asking the file system. Callers append "/lib" and a file name to the
    // result.
    return std::filesystem::absolute(p).lexically_normal().string();
}

// A counter service whose answers the test sets and whose calls it records.
class ScriptedCounter : public AutomationObject {
public:
    // One recorded call: the counter function's name and a copy of its parameters, taken element
    // by element from the array that came with it.
    struct Call {
        std::string Name;
        std::vector<Variant> Args;
    };
    // The same three settings that Install writes into the installation for the real service. A
    // test that changes or erases one here changes only what the scripted counter answers.
    std::map<std::string, std::string> Settings = {{"SYS003", "SYSV"}, {"SYS011", "202411"}, {"SYS024", "1"}};
    std::map<std::string, double> Factors;  // "item|from|to": 1 from = factor to
    std::map<std::string, std::string> BaseUnits;  // item -> base unit, for the three-element form
    // The answer to each Calendar call, whatever date, lead time or site is asked for. Tests of
    // the lead time therefore look at the recorded arguments, not at the date that comes back.
    std::string CalendarAnswer = "20241210";
    double Price = 2.5;
    bool CalendarFails = false;
    bool PriceFails = false;
    bool AnswerEmpty = false;  // as a counter that is not there
    std::vector<Call> Calls;

    // Counts recorded calls by exact name. GetSysInfo is answered before the recording step, so it
    // never appears here and an empty Calls does not mean that the settings were not read.
    int CountOf(const std::string& name) const {
        int n = 0;
        for (const auto& c : Calls) n += c.Name == name;
        return n;
    }
    // Searches from the newest call backwards and returns null when the function was not called.
    // The pointer goes into Calls, so it is good only until the next recorded call or a clear of
    // the list.
    const Call* Last(const std::string& name) const {
        for (auto it = Calls.rbegin(); it != Calls.rend(); ++it)
            if (it->Name == name) return &*it;
        return nullptr;
    }

    // Stands in for the counter service at its single entry point. GetSysInfo is a method name of
    // its own; under any other name the first argument is taken as the counter function and the
    // second as an array of its parameters. A failure is reported by throwing Exception, which the
    // batch meets as it would a failed service call.
    Variant Invoke(std::string_view name, std::vector<Variant>& args) override {
        if (text::SameText(name, "GetSysInfo")) {
            // The settings go out as two rows, names in row 0 and values in row 1, with one column
            // for each setting. With three settings the columns run from 0 to 2.
            Variant info = Variant::CreateArray2(0, 1, 0, static_cast<int>(Settings.size()) - 1);
            int j = 0;
            for (const auto& [k, v] : Settings) {
                info.At(0, j) = k;
                info.At(1, j) = v;
                ++j;
            }
            return info;
        }
        // at() throws when an argument is missing, so a call with too few arguments fails instead
        // of being answered.
        std::string fn = args.at(0).AsString();
        const Variant& p = args.at(1);
        Call call{fn, {}};
        for (int i = p.LowBound(); i <= p.HighBound(); ++i) call.Args.push_back(p.At(i));
        // Recorded before anything below can throw or return empty, so failed and unanswered calls
        // count too.
        Calls.push_back(call);
        if (AnswerEmpty) return {};
        if (fn == "UnitConvert") {
            std::string item = p.At(0).AsString();
            double qty = p.At(1).AsDouble();
            std::string from = p.At(2).AsString();
            // With a fourth element the target unit is given; with three the target is the item's
            // base unit, which the fixture's Item stores. An item unknown here yields an empty
            // unit, and the conversion then ends in the exception below unless the source unit is
            // empty as well.
            std::string to = p.HighBound() >= 3 ? p.At(3).AsString() : BaseUnits[item];
            // Equal units need no factor, which is why tests that stay in PCS define none.
            if (from == to) return Variant::ArrayOf({qty});
            auto it = Factors.find(item + "|" + from + "|" + to);
            if (it != Factors.end()) return Variant::ArrayOf({qty * it->second});
            // A factor also serves the opposite direction, by division: with "C01|CTN|PCS" at 24,
            // 126 PCS become 126 / 24 = 5.25 CTN. Two factors are not chained, so PCS to BOX fails
            // even when CTN links both.
            it = Factors.find(item + "|" + to + "|" + from);
            if (it != Factors.end()) return Variant::ArrayOf({qty / it->second});
            throw Exception("No conversion from " + from + " to " + to + " for " + item);
        }
        if (fn == "Calendar") {
            if (CalendarFails) throw Exception("No calendar for the site");
            return CalendarAnswer;
        }
        if (fn == "PurUnitPrice") {
            if (PriceFails) throw Exception("Price table unreadable");
            return Price;
        }
        // An unknown function is an error, so a new kind of call from the batch shows up as a
        // failure instead of passing with an empty answer.
        throw Exception("Unknown counter function " + fn);
    }
};

// The columns of one INVMB row that the tests vary, with defaults for a plain item: everything in
// PCS, three days of fixed lead time, no order multiple. Tests fill it with designated
// initializers, which must name the members in the order they are declared here.
struct ItemSpec {
    std::string Code;
    std::string Unit = "PCS";       // MB004
    std::string OrderUnit = "PCS";  // MB148
    std::string PriceUnit = "PCS";  // MB149
    std::string Warehouse = "W01";  // MB017
    std::string Supplier = "V01";   // MB032
    double FixedLead = 3, VariableLead = 0, LeadBatch = 0, Multiple = 0;
    std::string Replenish = "Y";
};

// One table row read back. Text holds every column, Num only those whose text parses as a number.
// Both accessors use at(), so a misspelt column, or N() on an empty or non-numeric one, throws
// instead of comparing as 0.
struct Row {
    std::map<std::string, std::string> Text;
    std::map<std::string, double> Num;
    const std::string& operator[](const std::string& c) const { return Text.at(c); }
    double N(const std::string& c) const { return Num.at(c); }
};

// Gives each test its own installation in a temporary folder. A test fills the company tables with
// the helpers below, runs the batch with RunBatch, then reads the tables back through Rows and the
// outcome through batch_, which outlives the run. The company connection is the fixture's own,
// separate from the one the batch opens from its parameters.
class DHQB01Run : public ::testing::Test {
protected:
    std::string dir_;
    demo::Installation inst_;
    std::unique_ptr<TDatabase> company_;
    std::unique_ptr<TdmDHQB01> batch_;
    // Shared with the batch through its Counter, so the recorded calls can still be read after the
    // run, and one counter can serve several runs of a test.
    std::shared_ptr<ScriptedCounter> counter_ = std::make_shared<ScriptedCounter>();
    demo::RunConditions run_;

    void SetUp() override { Install(true); }

    // The batch and the database connection are let go before their files are removed.
    void TearDown() override {
        batch_.reset();
        company_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Can be called again within a test to start from an empty company: it drops the batch, the
    // connection and the old folder first. It sets the run conditions back to their defaults but
    // leaves counter_ alone, so a test that reinstalls also replaces the counter if old calls or
    // settings would disturb it.
    void Install(bool registerCounter) {
        batch_.reset();
        company_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        // mkdtemp writes the unique ending over the six X in place, so tmpl names the created
        // folder afterwards and test processes running side by side do not meet.
        std::string tmpl = os::TempFolder() + "dhqb01-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        demo::InstallationOptions o;
        o.Dir = dir_;
        o.ModuleDir = BinaryDir() + "/lib";
        // Without a library the installation has no counter service registered. That only shows in
        // a run that is not given the scripted counter.
        if (registerCounter) o.CounterLibrary = BinaryDir() + "/lib/libcounters.so";
        o.Settings = {{"SYS003", "SYSV"}, {"SYS011", "202411"}, {"SYS024", "1"}};
        inst_ = demo::CreateInstallation(o);
        company_ = demo::OpenDatabase(inst_, "DEMO", "dbnFixture");
        // Site S01, the site of the default run, has W01, W02 and W09; W03 belongs to S02. The
        // tests of warehouse choice rest on this split and on W01 being the first of S01.
        Sql("insert into CMSMC (MC001, MC002, MC003) values ('W01','Main','S01'), ('W02','North','S01'), "
            "('W03','South','S02'), ('W09','Returns','S01')");
        // W01 supplies the 7 that the formulas see as B. The 'N' in MD010 makes W09 the excluded
        // warehouse: its sales, stock and purchase lines must not enter any quantity.
        Sql("insert into DHQMD (MD001, MD005, MD008, MD009, MD010) values ('01','W01',7,3,'Y'), ('09','W09',0,0,'N')");
        // V01 carries the values expected in TA016 and in the price call. V02 exists but has them
        // empty, which lets a test tell a supplier without a value from an unknown supplier.
        Sql("insert into PURMA (MA001, MA002, MA021, MA044) values ('V01','One','SUP01','A'), ('V02','Two','','')");
        run_.BaseDate = "20241130";
        run_.SalesFrom = "20241101";
        run_.SalesTo = "20241130";
        run_.SiteCode = "S01";
        run_.NeedDate = "20241216";
    }

    void Sql(const std::string& sql) { demo::Exec(*company_, sql); }

    // The sales are divided by mi002 to give A: 300 sold over 30 gives 10, and with 1 A is the
    // sales figure itself. mi003 comes back as LA005 of the run row. A second parameter row needs
    // its own key, and a test that replaces the formula deletes the old row first.
    void Formula(const std::string& formula, double mi002 = 30, int mi003 = 5, const std::string& key = "0001") {
        Sql("insert into DHQMI (MI001, MI002, MI003, MI004) values (" + text::QuotedStr(key) + "," +
            text::FloatToStr(mi002) + "," + std::to_string(mi003) + "," + text::QuotedStr(formula) + ")");
    }

    void Item(const ItemSpec& s) {
        Sql("insert into INVMB (MB001,MB004,MB017,MB032,MB036,MB037,MB038,MB040,MB109,MB148,MB149) values (" +
            text::QuotedStr(s.Code) + "," + text::QuotedStr(s.Unit) + "," + text::QuotedStr(s.Warehouse) + "," +
            text::QuotedStr(s.Supplier) + "," + text::FloatToStr(s.FixedLead) + "," +
            text::FloatToStr(s.VariableLead) + "," + text::FloatToStr(s.LeadBatch) + "," +
            text::FloatToStr(s.Multiple) + "," + text::QuotedStr(s.Replenish) + "," +
            text::QuotedStr(s.OrderUnit) + "," + text::QuotedStr(s.PriceUnit) + ")");
        // The scripted counter needs the base unit for conversions that name no target. It is
        // stored in the current counter_, so a test that replaces the counter must do so before it
        // adds its items.
        counter_->BaseUnits[s.Code] = s.Unit;
    }

    // Writes one sale as a header and a single line, joined by the type 230 and the number. The
    // date stands only in the header, while warehouse and quantity stand only in the line.
    void Sale(const std::string& item, double qty, const std::string& date = "20241115",
              const std::string& warehouse = "W01") {
        // Counts on for the life of the process, also across Install, so two sales of a test never
        // share a document number.
        static int no = 0;
        std::string n = std::to_string(++no);
        Sql("insert into COPTG (TG001,TG002,TG003) values ('230','" + n + "','" + date + "')");
        Sql("insert into COPTH (TH001,TH002,TH003,TH004,TH007,TH008,TH020) values ('230','" + n + "','1'," +
            text::QuotedStr(item) + ",'" + warehouse + "'," + text::FloatToStr(qty) + ",'Y')");
    }

    // The counterpart of Sale, in tables of its own and in W01. Returns are taken off the sales:
    // 60 sold and 120 returned over 30 give A = -2.
    void Return(const std::string& item, double qty, const std::string& date = "20241120") {
        static int no = 0;
        std::string n = std::to_string(++no);
        Sql("insert into COPTI (TI001,TI002,TI003) values ('240','" + n + "','" + date + "')");
        Sql("insert into COPTJ (TJ001,TJ002,TJ003,TJ004,TJ007,TJ013,TJ021) values ('240','" + n + "','1'," +
            text::QuotedStr(item) + "," + text::FloatToStr(qty) + ",'W01','Y')");
    }

    // Plants the balance of one item in one warehouse for a period YYYYMM. It is the starting
    // point to which the batch adds the movements from that period on.
    void Stock(const std::string& item, const std::string& period, double qty, const std::string& warehouse = "W01") {
        Sql("insert into INVLC (LC001,LC002,LC003,LC004) values (" + text::QuotedStr(item) + ",'" + period + "','" +
            warehouse + "'," + text::FloatToStr(qty) + ")");
    }

    // The quantity is given without a sign; direction 1 or -1 says whether it adds to the stock or
    // takes from it.
    void Movement(const std::string& item, const std::string& date, double qty, int direction) {
        Sql("insert into INVLA (LA001,LA004,LA005,LA009,LA011) values (" + text::QuotedStr(item) + ",'" + date +
            "'," + text::FloatToStr(qty) + ",'W01'," + std::to_string(direction) + ")");
    }

    // What counts for G is the open part, ordered less received: 50 and 10 leave 40, while 5 and 5
    // leave nothing. The unit is the line's own and may differ from the item's base unit, in which
    // case the batch has to convert it.
    void Purchase(const std::string& item, double ordered, double received, const std::string& unit,
                  const std::string& date = "20241120", const std::string& warehouse = "W01") {
        static int no = 0;
        Sql("insert into PURTD (TD001,TD002,TD003,TD004,TD007,TD008,TD009,TD012,TD015,TD016,TD018) values ('330','" +
            std::to_string(++no) + "','1'," + text::QuotedStr(item) + ",'" + warehouse + "'," +
            text::FloatToStr(ordered) + ",'" + unit + "','" + date + "'," + text::FloatToStr(received) + ",'N','Y')");
    }

    // The open part, quantity less delivered, is the item's H: 30 and 10 give 20.
    void Requisition(const std::string& item, double qty, double delivered) {
        static int no = 0;
        Sql("insert into DHQTC (TC001,TC002,TC003,TC004,TC014,TC015,TC017,TC018,TC021,TC024) values ('260','" +
            std::to_string(++no) + "','1'," + text::QuotedStr(item) + ",'Y','Y'," + text::FloatToStr(qty) +
            ",'20241120','N'," + text::FloatToStr(delivered) + ")");
    }

    // Element 3 of the run parameters holds the conditions: 1 base date, 2 sales period, 3 item
    // codes, 4 site, 5 need date. Without an argument the item condition stays as RunParameters
    // built it. Tests of bad conditions overwrite single elements of the returned container.
    Variant Params(const Variant* itemCondition = nullptr) {
        Variant p = demo::RunParameters("Q0001", "DEMO", "DS", "DEMO", "A", run_);
        if (itemCondition) p[3][3] = *itemCondition;
        return p;
    }

    // One run on a new data module; scripted: the counter is the scripted one.
    void RunBatch(bool scripted = true, const Variant* itemCondition = nullptr) {
        // A fresh module for each run, so counts and messages start anew. It is stored before Run
        // is called, and so RunState and the log can still be read when Run throws.
        batch_ = std::make_unique<TdmDHQB01>();
        // Has to be set before Run. Left unset, the batch goes to the counter service registered
        // in the installation.
        if (scripted) batch_->Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
        batch_->Run(Params(itemCondition));
    }

    // Table and order go into the statement as they are, so they must be plain names given by the
    // test.
    std::vector<Row> Rows(const std::string& table, const std::string& order) {
        TQuery q;
        q.DatabaseName = company_->DatabaseName();
        q.SQL().SetText("select * from " + table + " order by " + order);
        q.Open();
        std::vector<Row> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            Row r;
            for (const auto& name : q.FieldNames()) {
                r.Text[name] = q.FieldByName(name).AsString();
                if (auto v = text::TryStrToFloat(r.Text[name])) r.Num[name] = *v;
            }
            rows.push_back(std::move(r));
        }
        return rows;
    }
    // Sorted by item code, not by the order the run wrote them; tests that use rows[0], rows[1]
    // and so on count on this.
    std::vector<Row> Suggestions() { return Rows("DHQTA", "TA003"); }

    // Reads the log of the latest run from disk, so batch_ must have been created first.
    std::string Log() { return os::LoadText(batch_->LogFileName()); }
};

// ---------------------------------------------------------------------------------

TEST_F(DHQB01Run, WorkedExampleGivesTheSuggestionTheRunRowAndTheLog) {
    Formula("A*B-F");
    Item({.Code = "A01", .Multiple = 12});
    Sale("A01", 300);
    // This and the next sale must leave A unchanged: were either counted, A would no longer be 300
    // / 30 = 10.
    Sale("A01", 999, "20241031");  // before the sales period
    Sale("A01", 50, "20241110", "W09");  // an excluded warehouse
    Stock("A01", "202411", 40);
    RunBatch();

    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    const Row& r = rows[0];
    EXPECT_EQ(r["TA001"], "20241130");
    EXPECT_EQ(r["TA002"], "20241130");
    EXPECT_EQ(r["TA003"], "A01");
    EXPECT_EQ(r["TA004"], "");
    EXPECT_EQ(r.N("TA005"), 10);  // A = 300 / 30
    EXPECT_EQ(r.N("TA006"), 7);   // B = MD008
    EXPECT_EQ(r.N("TA007"), 0);   // D is not used
    EXPECT_EQ(r.N("TA008"), 40);  // F
    EXPECT_EQ(r.N("TA009"), 0);
    EXPECT_EQ(r.N("TA010"), 0);
    EXPECT_EQ(r.N("TA011"), 36);  // 10*7-40 = 30, up to the multiple 12
    EXPECT_EQ(r["TA012"], "20241216");
    EXPECT_EQ(r["TA013"], "N");
    EXPECT_EQ(r["TA014"], "N");
    EXPECT_EQ(r["TA015"], "20241210");
    EXPECT_EQ(r["TA016"], "SUP01");
    EXPECT_EQ(r.N("TA017"), 2.5);
    EXPECT_EQ(r["TA018"], "PCS");
    EXPECT_EQ(r["TA021"], "W01");
    EXPECT_EQ(r["TA022"], "V01");
    EXPECT_EQ(r["TA023"], "PCS");
    // TA011 is in the order unit, TA024 in the price unit and TA025 in the base unit. All three
    // units are PCS here, so the three agree; the test with CTN and BOX tells them apart.
    EXPECT_EQ(r.N("TA024"), 36);
    EXPECT_EQ(r.N("TA025"), 36);
    std::string today = text::FormatYYYYMMDD(os::Date());
    EXPECT_EQ(r["COMPANY"], "DEMO");
    EXPECT_EQ(r["CREATOR"], "DS");
    EXPECT_EQ(r["USR_GROUP"], "HQ");
    EXPECT_EQ(r["CREATE_DATE"], today);
    EXPECT_EQ(r.N("FLAG"), 1);

    const auto* calendar = counter_->Last("Calendar");
    ASSERT_NE(calendar, nullptr);
    ASSERT_EQ(calendar->Args.size(), 4u);
    EXPECT_EQ(calendar->Args[0].AsString(), "1");
    EXPECT_EQ(calendar->Args[1].AsString(), "20241216");
    // The lead time is passed as a negative number of days because the order date is counted back
    // from the need date. It is the fixed 3 days alone, since the item has no variable part.
    EXPECT_EQ(calendar->Args[2].AsDouble(), -3);
    EXPECT_EQ(calendar->Args[3].AsString(), "S01");
    const auto* price = counter_->Last("PurUnitPrice");
    ASSERT_NE(price, nullptr);
    std::vector<std::string> priceArgs;
    for (const auto& a : price->Args) priceArgs.push_back(a.AsString());
    // The sixth argument is the date the calendar just answered, not the need date, so the price
    // can only be asked once the order date is known. The last is the rounded quantity, 36 and not
    // 30.
    EXPECT_EQ(priceArgs, (std::vector<std::string>{"V01", "A01", "PCS", "SUP01", "A", "20241210", "36"}));

    auto runs = Rows("DHQLA", "LA001");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["LA001"], "20241130");
    EXPECT_EQ(runs[0]["LA002"], "20241130");
    EXPECT_EQ(runs[0]["LA003"], "20241101");
    EXPECT_EQ(runs[0]["LA004"], "20241130");
    EXPECT_EQ(runs[0]["LA005"], "5");
    EXPECT_EQ(runs[0]["LA006"], "A*B-F");
    EXPECT_EQ(runs[0]["LA008"], "S01");
    EXPECT_EQ(runs[0]["CREATOR"], "DS");
    EXPECT_EQ(runs[0]["USR_GROUP"], "HQ");
    EXPECT_EQ(runs[0]["CREATE_DATE"], today);
    EXPECT_EQ(runs[0].N("FLAG"), 1);

    // One commit for the item and one for the run row.
    EXPECT_EQ(batch_->RunState.ResultMessage, "Commits: 2 Records, RollBacks: 0 Records; ");
    std::string log = Log();
    // Lines the log must hold in this order: both deletes, the item's insert with its commit, the
    // columns filled in afterwards, then the run row and the totals.
    std::vector<std::string> inOrder = {
        "delete DEMO..DHQLA", "delete DEMO..DHQTA", "insert into DEMO..DHQTA (TA001,",
        "select '20241130','20241130','A01','',10,7,0,40,0,0,36,'20241216','N','N','20241210','SUP01',2.5,"
        "'PCS','','','W01','V01','PCS',36,36",
        "Commit !!", "update DEMO..DHQTA set COMPANY='DEMO',CREATOR='DS',USR_GROUP='HQ',CREATE_DATE='" + today +
                         "',FLAG=1",
        "insert into DEMO..DHQLA (LA001,LA002,LA003,LA004,LA005,LA006,LA008,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,"
        "FLAG)  select '20241130','20241130','20241101','20241130','5','A*B-F','S01' ,'DEMO' ,'DS' ,'HQ' ,'" +
            today + "' ,1",
        "Commits: 2 Records, RollBacks: 0 Records;"};
    // Each search begins where the last match ended, so a line that is present but too early
    // counts as missing.
    size_t at = 0;
    for (const auto& line : inOrder) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after position " << at << ": " << line << "\n" << log;
        at = found + line.size();
    }
}

// A run that computes every item's suggestion with the batch's own computation and
// writes nothing, as a preview of a run or the explanation of one item does.
class PreviewBatch : public TdmDHQB01 {
public:
    std::vector<TItemSuggestion> Computed;
    std::vector<std::string> Notes;  // "Item <code>: <note>", as the run logs them

    // Does the preparation without calling the base method, so that the base's own work at this
    // point, with all it would write, is left out. With no item rows there is nothing to prepare.
    void BeforeBatch() override {
        if (!qryMain->Eof()) PrepareSuggestions();
    }
    // Replaces the work on one item by its computation alone. What a real run would insert is kept
    // in Computed, in the order of the item rows, and the notes get the same prefix as in the log
    // so that they can be searched for there.
    void DoOneBatch() override {
        const std::string item = qryMain->FieldByName("MB001").AsString();
        TItemSuggestion s;
        ComputeSuggestion(*qryMain, s);
        for (const std::string& note : SuggestionNotes(s, Lookups.Formula)) Notes.push_back("Item " + item + ": " + note);
        Computed.push_back(s);
    }
    // Left empty so that the closing work of the base class does not run; the test checks that the
    // run row stays as it was.
    void AfterBatch() override {}
};

// Runs the batch for real, then previews the same company with the same parameters. The
// statements, notes and counter calls of the preview must match those of the run, and the tables
// must not change in between.
TEST_F(DHQB01Run, ComputedSuggestionsAreTheRowsTheRunWritesAndComputingWritesNothing) {
    Formula("A*B-F-G+H+C+D");
    Item({.Code = "A01", .Multiple = 12});
    Item({.Code = "C01", .OrderUnit = "CTN", .PriceUnit = "BOX", .VariableLead = 1, .LeadBatch = 2, .Multiple = 6});
    Item({.Code = "I3", .Warehouse = "WXX", .Supplier = "V77"});
    counter_->Factors = {{"C01|CTN|PCS", 24}, {"C01|CTN|BOX", 4}};
    Sale("A01", 300);
    Sale("C01", 900);
    Stock("A01", "202411", 40);
    Purchase("C01", 50, 10, "PCS");
    Purchase("C01", 2, 0, "CTN");
    Requisition("C01", 30, 10);
    Sql("insert into BOMMH (MH001, MH002, MH003, MH004, MH005) values ('A01', 'M2', 'M3', 'Y', 'Y')");
    // Gives each of the three items exactly one note, the failed price, which is why three notes
    // are expected below.
    counter_->PriceFails = true;
    RunBatch();
    // Taken before the preview, which runs under the same queue and parameters, so that only the
    // real run's text is searched.
    const std::string runLog = Log();
    auto texts = [&](const std::string& table, const std::string& order) {
        std::vector<std::map<std::string, std::string>> rows;
        for (const Row& r : Rows(table, order)) rows.push_back(r.Text);
        return rows;
    };
    const auto written = texts("DHQTA", "TA003");
    const auto runRow = texts("DHQLA", "LA001");
    ASSERT_EQ(written.size(), 3u);
    std::vector<std::string> runCalls;
    for (const auto& c : counter_->Calls) runCalls.push_back(c.Name);
    // Cleared so that the list afterwards holds the preview's calls alone and can be compared with
    // the run's, call by call and in order.
    counter_->Calls.clear();

    auto preview = std::make_unique<PreviewBatch>();
    preview->Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
    preview->Run(Params());

    ASSERT_EQ(preview->Computed.size(), 3u);
    for (const TItemSuggestion& s : preview->Computed) {
        SCOPED_TRACE(s.Item);
        // Only the part from " select " on is looked for, which holds the computed values; the
        // table and column list before it is not compared.
        const std::string sql = preview->SuggestionInsertSQL(s);
        EXPECT_THAT(runLog, HasSubstr(sql.substr(sql.find(" select "))));
    }
    // C01: 30*7-0-88+20+5+3 = 150 PCS, 6.25 CTN: 4 batches of 2 CTN at 1 day, after 3 days.
    EXPECT_EQ(preview->Computed[1].BaseQty, 150);
    EXPECT_EQ(preview->Computed[1].LeadTime, 7);
    ASSERT_EQ(preview->Notes.size(), 3u);
    for (const std::string& note : preview->Notes) EXPECT_THAT(runLog, HasSubstr(note));
    std::vector<std::string> previewCalls;
    for (const auto& c : counter_->Calls) previewCalls.push_back(c.Name);
    EXPECT_EQ(previewCalls, runCalls);
    EXPECT_EQ(texts("DHQTA", "TA003"), written);
    EXPECT_EQ(texts("DHQLA", "LA001"), runRow);
}

// A formula whose form evaluates can still have no value for an item (a division by a
// quantity that is 0 for it) or a negative one: the quantity is 0 and no calendar is asked;
// the row is still written, and a missing value is named in the log.
TEST_F(DHQB01Run, FormulasWithoutValueWriteQuantityZeroWithoutCalendar) {
    // Logged is the line expected in the log, or null when the formula has a value and the log
    // must not speak of a missing one.
    struct Case {
        const char* Formula;
        double Stock;
        const char* Logged;
    } cases[] = {
        {"A*B/F", 0, "Item A01: formula A*B/F = 10*7/0: no value, the suggestion is 0 (division by zero)"},
        {"F-A*B", 40, nullptr},  // negative: 0 before the multiple
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Formula);
        // A new installation and a new counter for each case, because the call counts below would
        // otherwise include the case before.
        Install(true);
        counter_ = std::make_shared<ScriptedCounter>();
        Formula(c.Formula);
        Item({.Code = "A01", .Multiple = 12});
        Sale("A01", 300);
        Stock("A01", "202411", c.Stock);
        RunBatch();
        auto rows = Suggestions();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].N("TA011"), 0);
        EXPECT_EQ(rows[0].N("TA025"), 0);
        EXPECT_EQ(rows[0]["TA015"], "20241216");  // the need date
        EXPECT_EQ(counter_->CountOf("Calendar"), 0);
        // Both conversions are made even for quantity 0: from the base unit to the order unit, and
        // from there to the price unit. There are no open purchase lines that would add more.
        EXPECT_EQ(counter_->CountOf("UnitConvert"), 2);
        EXPECT_EQ(batch_->RunState.CommitCount, 2);
        if (c.Logged) {
            EXPECT_THAT(Log(), HasSubstr(c.Logged));
        } else {
            EXPECT_THAT(Log(), Not(HasSubstr("no value")));
        }
    }
}

// Values enter the formula as the numbers they are: a negative stock (more issued than
// received) orders more, a stock whose movements cancel to a binary remainder of about
// 1E-17 counts as that, and neither goes to 0 in silence.
TEST_F(DHQB01Run, NegativeAndAlmostZeroQuantitiesComputeWithTheirValues) {
    Formula("A*B-F");
    Item({.Code = "NEG", .Multiple = 12});  // 10*7-(0-40) = 110, up to 12: 120
    Sale("NEG", 300);
    Stock("NEG", "202411", -40);
    Item({.Code = "TINY"});  // 10*7 - 5.55E-17
    Sale("TINY", 300);
    // In binary 0.1 + 0.2 - 0.3 leaves about 5.55E-17 and not 0. The stock is therefore compared
    // with a tolerance below, while the suggestion must come out as exactly 70.
    Movement("TINY", "20241105", 0.1, 1);
    Movement("TINY", "20241106", 0.2, 1);
    Movement("TINY", "20241107", 0.3, -1);
    Item({.Code = "RET"});  // more returned than sold: A = (60-120)/30 = -2, -2*7-(0-30) = 16
    Sale("RET", 60);
    Return("RET", 120);
    Stock("RET", "202411", -30);
    RunBatch();
    std::map<std::string, Row> rows;
    for (auto& r : Suggestions()) rows.emplace(r["TA003"], r);
    ASSERT_EQ(rows.size(), 3u) << Log();
    EXPECT_EQ(rows.at("NEG").N("TA011"), 120);
    EXPECT_EQ(rows.at("TINY").N("TA011"), 70);
    EXPECT_LT(std::abs(rows.at("TINY").N("TA008")), 1e-6);
    EXPECT_EQ(rows.at("RET").N("TA005"), -2);
    EXPECT_EQ(rows.at("RET").N("TA011"), 16);
    EXPECT_THAT(Log(), Not(HasSubstr("no value")));
    // Three items and the run row make four commits.
    EXPECT_EQ(batch_->RunState.ResultMessage, "Commits: 4 Records, RollBacks: 0 Records; ");
}

// Divides in decimal: 2.1 / 0.3 is 7, although the binary quotient lies just above it and a plain
// ceiling would give 8. A real remainder still counts, so 2.11 / 0.3 gives 8. Negative quantities
// go up towards zero, -30 / 12 = -2.5 to -2.
TEST(DHQB01Rounding, CeilingIsTakenOnTheDecimals) {
    struct Case {
        double Qty, Multiple;
        int32_t Ceil;
    } cases[] = {
        {2.1, 0.3, 7},     {0.9, 0.3, 3},       {1.02, 0.01, 102}, {0.7, 0.1, 7},  {30, 12, 3},
        {36, 12, 3},       {2.11, 0.3, 8},      {0.01, 0.3, 1},    {0, 12, 0},     {-30, 12, -2},
        {3 * 0.7, 0.3, 7},  // a converted quantity, 2.0999999999999996 in binary
        // Real fractions of large quantities, which a relative tolerance took for whole.
        {20000000.01, 1, 20000001}, {20000000.01, 0.5, 40000001}, {3000000000.5, 6, 500000001},
        {1500000000.5, 1, 1500000001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::FloatToStr(c.Qty) + " / " + text::FloatToStr(c.Multiple));
        EXPECT_EQ(TdmDHQB01::CeilQuotient(c.Qty, c.Multiple), c.Ceil);
    }
    try {
        // 3000000000.5 / 0.5 is 6000000001, beyond the 2147483647 a 32-bit integer holds. It must
        // throw, since a wrapped number would pass for a valid count.
        TdmDHQB01::CeilQuotient(3000000000.5, 0.5);
        ADD_FAILURE() << "6000000001 multiples fit no 32-bit integer";
    } catch (const EOverflow& e) {
        EXPECT_EQ(e.Message(), "Quantity 3000000000.5 is too large for the order multiple 0.5");
    }
    // The lower bound is guarded as well: -3000000000 is below -2147483648. The third argument
    // names the divisor in the message; left out, it reads "order multiple", as above.
    EXPECT_THROW(TdmDHQB01::CeilQuotient(-3e9, 1, "lead-time batch"), EOverflow);
}

// One run, one item per case: the formula A is the item's sales (MI002 1), rounded up to
// the item's multiple and counted in batches of its lead-time batch.
TEST_F(DHQB01Run, SuggestionsAreNeverBelowTheFormulaValue) {
    // R7 and R8 overflow at different steps. In R7 the order multiple cannot be counted, so there
    // is no quantity and the item is rolled back. R8 has multiple 0, which leaves the quantity
    // unrounded; only its lead-time batches overflow, so the row is written and just the order
    // date falls back.
    struct Case {
        const char* Code;
        double Sales, Multiple, LeadBatch;
        std::optional<double> Base;    // TA025; none: the item is rolled back
        std::optional<double> Batches;  // the calendar's working days; none: need date, logged
        const char* Logged;
    } cases[] = {
        {"R1", 20000000.01, 1, 1, 20000001, 20000001, nullptr},
        {"R2", 20000000.01, 0.5, 0, 20000000.5, std::nullopt, nullptr},
        {"R3", 3000000000.5, 6, 0, 3000000006, std::nullopt, nullptr},
        {"R4", 1500000000.5, 1, 0, 1500000001, std::nullopt, nullptr},
        {"R5", 2.1, 0.3, 0.3, 2.1, 7, nullptr},
        {"R6", 2.11, 0.3, 0, 2.4, std::nullopt, nullptr},
        {"R7", 3000000000.5, 0.5, 0, std::nullopt, std::nullopt,
         "Item R7: Quantity 3000000000.5 is too large for the order multiple 0.5"},
        {"R8", 3000000000.5, 0, 0.5, 3000000000.5, std::nullopt,
         "Item R8: Calendar failed, order date is the need date (Quantity 3000000000.5 is too large for the "
         "lead-time batch 0.5)"},
    };
    Formula("A", 1);
    std::vector<double> expectedDays;
    for (const auto& c : cases) {
        // With a fixed lead time of 0 and one day per batch, the days asked of the calendar are
        // the number of batches: R5 has 2.1 / 0.3 = 7 and asks for -7.
        Item({.Code = c.Code, .FixedLead = 0, .VariableLead = 1, .LeadBatch = c.LeadBatch, .Multiple = c.Multiple});
        Sale(c.Code, c.Sales);
        if (c.Batches) expectedDays.push_back(-*c.Batches);
    }
    RunBatch();
    std::map<std::string, Row> rows;
    for (auto& r : Suggestions()) rows.emplace(r["TA003"], r);
    const std::string log = Log();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        if (c.Logged) {
            EXPECT_THAT(log, HasSubstr(c.Logged));
        }
        if (!c.Base) {
            EXPECT_EQ(rows.count(c.Code), 0u);
            continue;
        }
        ASSERT_EQ(rows.count(c.Code), 1u);
        const Row& r = rows.at(c.Code);
        EXPECT_EQ(r.N("TA005"), c.Sales);
        EXPECT_EQ(r.N("TA025"), *c.Base);
        EXPECT_EQ(r.N("TA011"), *c.Base);
        // Compared as decimals, so that a binary remainder in the last digits does not count as
        // falling short.
        EXPECT_GE(text::CompareDecimal(r.N("TA025"), c.Sales), 0);
        // The scripted calendar answers 20241210; a failed lead time keeps the need date.
        EXPECT_EQ(r["TA015"], c.Logged ? "20241216" : "20241210");
    }
    std::vector<double> days;
    for (const auto& call : counter_->Calls)
        if (call.Name == "Calendar") days.push_back(call.Args[2].AsDouble());
    // Items without a lead-time batch ask the calendar with their fixed lead time 0.
    days.erase(std::remove(days.begin(), days.end(), 0.0), days.end());
    // Both lists are sorted because the calls come in the order of the item rows, which need not
    // be the order of the cases.
    std::sort(days.begin(), days.end());
    std::sort(expectedDays.begin(), expectedDays.end());
    EXPECT_EQ(days, expectedDays);
    // Only R7; the failed calendar of R8 does not cost the item.
    EXPECT_EQ(batch_->RunState.RollbackCount, 1);
}

TEST_F(DHQB01Run, OrderMultiplesAndLeadBatchesOfBinaryFractionsCountTheirDecimals) {
    // A constant formula, so the item needs no sales or stock and the quantity is exactly the
    // decimal 2.1.
    Formula("2.1");
    Item({.Code = "K01", .Unit = "KG", .OrderUnit = "KG", .PriceUnit = "KG", .FixedLead = 2, .VariableLead = 1,
          .LeadBatch = 0.3, .Multiple = 0.3});
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    // Compared as text, so that 2.0999999999999996 from 7 * 0.3 in binary, or 2.4 from one
    // multiple too many, would fail.
    EXPECT_EQ(rows[0]["TA011"], "2.1");
    EXPECT_EQ(rows[0]["TA025"], "2.1");
    const auto* calendar = counter_->Last("Calendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->Args[2].AsDouble(), -9);  // 1 day per batch of 0.3 (7 batches) + 2
}

TEST_F(DHQB01Run, UnitsAndOpenPurchaseLinesAreConvertedThroughTheCounter) {
    Formula("A*B-F-G+H");
    Item({.Code = "C01", .OrderUnit = "CTN", .PriceUnit = "BOX", .Multiple = 6});
    // No factor joins PCS and BOX directly, so the test passes only if the price quantity is
    // converted from the order unit: 126 PCS / 24 = 5.25 CTN, then 5.25 * 4 = 21 BOX.
    counter_->Factors = {{"C01|CTN|PCS", 24}, {"C01|CTN|BOX", 4}};
    Sale("C01", 900);                 // A = 30
    Stock("C01", "202411", 20);       // F = 20
    Purchase("C01", 50, 10, "PCS");   // 40
    Purchase("C01", 2, 0, "CTN");     // 48 after conversion
    Purchase("C01", 5, 0, "PCS", "20241201");       // delivered after the base date
    Purchase("C01", 5, 0, "PCS", "20241120", "W09");  // excluded warehouse
    Purchase("C01", 5, 5, "PCS");     // fully received
    Requisition("C01", 30, 10);       // H = 20
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    const Row& r = rows[0];
    EXPECT_EQ(r.N("TA009"), 88);
    EXPECT_EQ(r.N("TA010"), 20);
    // 30*7-20-88+20 = 122, up to 6: 126 PCS = 5.25 CTN = 21 BOX
    EXPECT_EQ(r.N("TA025"), 126);
    EXPECT_EQ(r.N("TA011"), 5.25);
    EXPECT_EQ(r.N("TA024"), 21);
    EXPECT_EQ(r["TA018"], "CTN");
    EXPECT_EQ(r["TA023"], "BOX");

    counter_->Settings["SYS024"] = "2";  // no conversion of purchase lines: 40 + 2
    // The old row goes first because the new formula has the same key, and because the run works
    // with the first parameter row's formula.
    Sql("delete from DHQMI");
    Formula("G");
    // A second run on the same data replaces the suggestions of the first, so row 0 is the new
    // one.
    RunBatch();
    EXPECT_EQ(Suggestions().at(0).N("TA009"), 42);
}

// A purchase line that cannot be converted must not be left out in silence, for G would be too
// small and too much would be ordered. The item is rolled back with the counter's message, and the
// next item goes on.
TEST_F(DHQB01Run, FailedConversionOfAPurchaseLineEndsTheItem) {
    Formula("A*B-G");
    Item({.Code = "P01"});
    Item({.Code = "P02"});
    Sale("P01", 300);
    Sale("P02", 300);
    Purchase("P01", 10, 0, "PCS");
    Purchase("P01", 2, 0, "DOZ");  // no conversion defined
    Purchase("P02", 10, 0, "PCS");
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA003"], "P02");
    EXPECT_EQ(batch_->RunState.RollbackCount, 1);
    // P02 and the run row.
    EXPECT_EQ(batch_->RunState.CommitCount, 2);
    std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Item P01: No conversion from DOZ to PCS for P01"));
    EXPECT_THAT(log, HasSubstr("RollBack !!"));
}

// What an item fell back to is logged also when a later step ends it, before its error.
TEST_F(DHQB01Run, AFallbackBeforeTheErrorThatEndsTheItemIsLoggedFirst) {
    Formula("A*B/F");
    Item({.Code = "A01", .OrderUnit = "CTN"});  // no conversion from PCS to CTN
    Sale("A01", 300);
    // The stock of 0 makes A*B/F divide by zero, which gives the note. The missing factor to CTN
    // then ends the item at a later step.
    Stock("A01", "202411", 0);
    RunBatch();
    EXPECT_TRUE(Suggestions().empty());
    EXPECT_EQ(batch_->RunState.RollbackCount, 1);
    const std::string log = Log();
    const size_t note = log.find("Item A01: formula A*B/F = 10*7/0: no value, the suggestion is 0 (division by zero)");
    const size_t error = log.find("Item A01: No conversion from PCS to CTN for A01");
    ASSERT_NE(note, std::string::npos) << log;
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_LT(note, error);
}

TEST_F(DHQB01Run, FailedSuggestionInsertEndsTheItem) {
    Formula("A*B");
    Item({.Code = "BAD"});
    Item({.Code = "OK1"});
    Sale("BAD", 30);
    Sale("OK1", 30);
    // Lets the insert itself fail in the database for one item, after its computation went well.
    // The items have separate transactions, so OK1 must be written all the same.
    Sql("create trigger NO_BAD before insert on DHQTA when NEW.TA003='BAD' begin select raise(abort, "
        "'suggestion rejected'); end");
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA003"], "OK1");
    EXPECT_EQ(batch_->RunState.RollbackCount, 1);
    EXPECT_EQ(batch_->RunState.CommitCount, 2);  // OK1 and the run row
    EXPECT_THAT(Log(), HasSubstr("suggestion rejected"));
    EXPECT_EQ(Rows("DHQLA", "LA001").size(), 1u);
}

// The run row comes last, in a transaction of its own. When it is refused, the suggestion already
// committed stays, Run returns without throwing, and the failure stands in the result message.
TEST_F(DHQB01Run, FailedRunRowInsertIsReported) {
    Formula("A*B");
    Item({.Code = "A01"});
    Sql("create trigger NO_RUN before insert on DHQLA begin select raise(abort, 'run row rejected'); end");
    RunBatch();
    EXPECT_EQ(Suggestions().size(), 1u);
    EXPECT_TRUE(Rows("DHQLA", "LA001").empty());
    EXPECT_EQ(batch_->RunState.CommitCount, 1);
    EXPECT_THAT(batch_->RunState.ResultMessage, HasSubstr("Write DHQLA Error!!"));
    EXPECT_THAT(batch_->RunState.ResultMessage, HasSubstr("run row rejected"));
}

TEST_F(DHQB01Run, FailedPreparationKeepsThePreviousRun) {
    Formula("A*B");
    Item({.Code = "A01"});
    // These rows stand for an earlier run. They survive only if the batch does its deletes after
    // the whole preparation has gone well.
    Sql("insert into DHQTA (TA001, TA003) values ('20241031', 'OLD')");
    Sql("insert into DHQLA (LA001) values ('20241031')");
    batch_ = std::make_unique<TdmDHQB01>();
    batch_->Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
    Sql("drop table BOMMH");  // the last lookup of the preparation fails
    EXPECT_THROW(batch_->Run(Params()), Exception);
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA003"], "OLD");
    EXPECT_EQ(Rows("DHQLA", "LA001").size(), 1u);
    EXPECT_THAT(Log(), Not(HasSubstr("delete DEMO..DHQTA")));
}

// Conditions that end too early make Run return normally, unlike a condition of the wrong form,
// which makes it throw. In both cases the rows of the earlier run stay.
TEST_F(DHQB01Run, MissingConditionsTouchNothing) {
    Formula("A*B");
    Item({.Code = "A01"});
    Sql("insert into DHQTA (TA003) values ('OLD')");
    batch_ = std::make_unique<TdmDHQB01>();
    batch_->Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
    Variant p = Params();
    Variant shortContainer = Variant::CreateArray(0, 4);  // conditions 1 and 2, the switch, the tail
    for (int k = 0; k <= 2; ++k) shortContainer[k] = p[3][k];
    shortContainer[3] = std::string("Y");
    p[3] = shortContainer;
    batch_->Run(p);
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA003"], "OLD");
    EXPECT_EQ(batch_->RunState.CommitCount, 0);
    // Calls holds no GetSysInfo, so this says only that no conversion, calendar or price was asked
    // for.
    EXPECT_TRUE(counter_->Calls.empty());
}

// A failed calendar or price does not cost the item. The order date becomes the need date and the
// price 0, the row is committed, and each fallback is named in the log. A failed unit conversion,
// by contrast, rolls the item back.
TEST_F(DHQB01Run, CalendarAndPriceFailuresFallBackAndAreLogged) {
    Formula("A*B");
    Item({.Code = "A01"});
    Sale("A01", 300);
    counter_->CalendarFails = true;
    counter_->PriceFails = true;
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA015"], "20241216");
    EXPECT_EQ(rows[0].N("TA017"), 0);
    EXPECT_EQ(batch_->RunState.RollbackCount, 0);
    std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Item A01: Calendar failed, order date is the need date (No calendar for the site)"));
    EXPECT_THAT(log, HasSubstr("Item A01: PurUnitPrice failed, price 0 (Price table unreadable)"));
}

TEST_F(DHQB01Run, TheWarehouseIsTheItemsOfTheSiteElseTheSitesFirstAndTheSupplierElseSYS003) {
    Formula("A");
    Item({.Code = "I1", .Warehouse = "W02", .Supplier = "V01"});  // own warehouse of the site
    Item({.Code = "I2", .Warehouse = "W03", .Supplier = "V02"});  // another site: the site's first
    Item({.Code = "I3", .Warehouse = "WXX", .Supplier = "V77"});  // unknown warehouse and supplier
    Item({.Code = "I4", .Replenish = "N"});                       // not replenished
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["TA021"], "W02");
    EXPECT_EQ(rows[0]["TA016"], "SUP01");
    EXPECT_EQ(rows[1]["TA021"], "W01");
    // V02 is a known supplier, but its MA021 is empty, so SYS003 stands in just as it does for the
    // unknown V77 below.
    EXPECT_EQ(rows[1]["TA016"], "SYSV");
    EXPECT_EQ(rows[2]["TA021"], "W01");
    EXPECT_EQ(rows[2]["TA016"], "SYSV");
    // The item's own supplier code is written unchanged, even though PURMA does not know it; only
    // TA016 falls back.
    EXPECT_EQ(rows[2]["TA022"], "V77");

    // With the setting gone as well, TA016 has nothing left to fall back to and stays empty.
    counter_->Settings.erase("SYS003");
    run_.SiteCode = "S09";  // no warehouse of that site
    RunBatch();
    rows = Suggestions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]["TA016"], "");
    // W02 exists but not in S09, and S09 has no first warehouse to offer, so the column is empty
    // and the row is still written.
    EXPECT_EQ(rows[0]["TA021"], "");
}

TEST_F(DHQB01Run, StockPeriodFollowsTheClosedPeriod) {
    // The base date lies in 202403. Closed 202402 is earlier and is used: 100 + 5 + 7 - 2 = 110.
    // Closed 202404 is later, so the base date's month is kept, with its balance and the movements
    // from March on: 300 + 7 - 2 = 305.
    struct Case {
        const char* Closed;
        double Stock;
    } cases[] = {
        {"202402", 100 + 5 + 7 - 2},  // period 202402: its balance and every movement from February
        {"202404", 300 + 7 - 2},      // period stays 202403
        {"", 5 + 7 - 2},              // no setting: no balance, all movements up to the base date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Closed);
        Install(true);
        counter_ = std::make_shared<ScriptedCounter>();
        // An empty string in the case means that the setting is missing altogether, so it is
        // erased and not set to an empty value.
        if (*c.Closed)
            counter_->Settings["SYS011"] = c.Closed;
        else
            counter_->Settings.erase("SYS011");
        // Set after Install, which puts the conditions back to November.
        run_.BaseDate = "20240315";
        run_.SalesFrom = "20240101";
        run_.SalesTo = "20240315";
        Formula("F");
        Item({.Code = "S1"});
        Stock("S1", "202402", 100);
        Stock("S1", "202403", 300);
        Stock("S1", "202403", 1000, "W09");  // excluded warehouse
        Movement("S1", "20240210", 5, 1);
        Movement("S1", "20240301", 7, 1);
        Movement("S1", "20240315", 2, -1);
        Movement("S1", "20240316", 50, 1);  // after the base date
        RunBatch();
        auto rows = Suggestions();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].N("TA008"), c.Stock);
    }
}

// Two parameter rows and two items make four item rows, each written, and the run row makes five
// commits. The 999 of the second formula must not turn up in any of them, because the first
// formula serves all four.
TEST_F(DHQB01Run, EveryParameterRowProcessesEveryItemWithTheFirstFormula) {
    Formula("A*B", 30, 5, "0001");
    Formula("999", 10, 1, "0002");
    Item({.Code = "A01"});
    Item({.Code = "A02"});
    Sale("A01", 300);
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(batch_->RunState.CommitCount, 5);
    for (const auto& r : rows) EXPECT_NE(r.N("TA011"), 999);
    EXPECT_EQ(Rows("DHQLA", "LA001").at(0)["LA006"], "A*B");
}

// A batch built on DHQB01 that leaves the last item row alone.
class DeclinesLastRow : public TdmDHQB01 {
public:
    using TdmDHQB01::TdmDHQB01;
    std::string LastMI003;
    // Lets the base class decide for each row but the last. The last one is declined after its
    // MI003 is noted, so the work on it does not run.
    bool BeforeOneBatch() override {
        if (qryMain->RecNo() < qryMain->RecordCount()) return TdmDHQB01::BeforeOneBatch();
        LastMI003 = qryMain->FieldByName("MI003").AsString();
        return false;
    }
};

TEST_F(DHQB01Run, RunRowTakesMI003OfTheLastItemRowAlsoWhenItsWorkDidNotRun) {
    Formula("A*B", 30, 5, "0001");
    // The two rows differ only in MI003, 5 and 8. The batch remembers which one came last, so the
    // test does not depend on the order of the query.
    Formula("A*B", 30, 8, "0002");
    Item({.Code = "A01"});
    DeclinesLastRow batch;
    batch.Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
    batch.Run(Params());
    ASSERT_EQ(batch.RunState.CommitCount, 2);  // the first item row and the run row
    ASSERT_FALSE(batch.LastMI003.empty());
    EXPECT_EQ(Rows("DHQLA", "LA001").at(0)["LA005"], batch.LastMI003);
}

TEST_F(DHQB01Run, QuotesInItemCodesAndConditionsReachTheDatabaseAsValues) {
    Formula("A*B+H");
    Item({.Code = "O'NEIL"});
    Item({.Code = "PLAIN"});
    Sale("O'NEIL", 30);
    Requisition("O'NEIL", 8, 3);
    run_.SiteCode = "S'01";
    // The doubled quotes are SQL's way to write one quote: the stored codes are W'Q and S'01.
    Sql("insert into CMSMC (MC001, MC002, MC003) values ('W''Q','Quoted','S''01')");
    // Names a single item, so PLAIN must be left out. This shows that the quoted code is matched
    // as a value and does not break the condition.
    Variant list = Variant::ArrayOf({std::string("\x05"), std::string("O'NEIL")});
    RunBatch(true, &list);
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA003"], "O'NEIL");
    EXPECT_EQ(rows[0].N("TA005"), 1);
    EXPECT_EQ(rows[0].N("TA010"), 5);
    // A = 30 / 30 = 1 and H = 8 - 3 = 5, so 1 * 7 + 5 = 12.
    EXPECT_EQ(rows[0].N("TA011"), 12);
    EXPECT_EQ(rows[0]["TA021"], "W'Q");
    EXPECT_EQ(Rows("DHQLA", "LA001").at(0)["LA008"], "S'01");
}

// Builds a range condition: the first element marks the form, the bounds follow.
Variant Range(const std::string& from, const std::string& to) {
    return Variant::ArrayOf({std::string("\x04"), from, to});
}
// Builds a list condition, told from a range by its first element.
Variant List(const std::string& a, const std::string& b) { return Variant::ArrayOf({std::string("\x05"), a, b}); }

// A condition of the wrong form ends the run before anything is deleted, with a message
// that names it and the form it must have; the previous run's rows stay.
TEST_F(DHQB01Run, BadConditionsEndTheRunBeforeTheDeletes) {
    // Number is the condition's place in the container. Each case replaces that one condition and
    // leaves the others valid, so the message can name no other.
    struct Case {
        int Number;
        Variant Value;
        std::string Message;
    } cases[] = {
        {5, Range("20241201", "20241216"),
         "Condition 5 (need date) must be a date YYYYMMDD, not the range '20241201'..'20241216' !!"},
        {5, std::string("2024-13-45"), "Condition 5 (need date) must be a date YYYYMMDD, not '2024-13-45' !!"},
        {5, std::string("20241332"), "Condition 5 (need date) must be a date YYYYMMDD, not '20241332' !!"},
        {5, Variant(), "Condition 5 (need date) must be a date YYYYMMDD, not empty !!"},
        {1, std::string("abc"), "Condition 1 (base date) must be a date YYYYMMDD, not 'abc' !!"},
        {1, std::string(""), "Condition 1 (base date) must be a date YYYYMMDD, not '' !!"},
        {1, std::string("2024113"), "Condition 1 (base date) must be a date YYYYMMDD, not '2024113' !!"},
        {1, List("20241130", "20241201"),
         "Condition 1 (base date) must be a date YYYYMMDD, not the list '20241130','20241201' !!"},
        {2, Range("abc", "def"),
         "Condition 2 (sales period) must be a range of two dates YYYYMMDD (from..to), not the range "
         "'abc'..'def' !!"},
        {2, Range("", ""),
         "Condition 2 (sales period) must be a range of two dates YYYYMMDD (from..to), not the range ''..'' !!"},
        {2, List("a", "b"),
         "Condition 2 (sales period) must be a range of two dates YYYYMMDD (from..to), not the list 'a','b' !!"},
        {2, std::string("20241101"),
         "Condition 2 (sales period) must be a range of two dates YYYYMMDD (from..to), not '20241101' !!"},
        {2, Range("20241101:end", ") or 1=1 --"),
         "Condition 2 (sales period) must be a range of two dates YYYYMMDD (from..to), not the range "
         "'20241101:end'..') or 1=1 --' !!"},
        {2, Range("20241130", "20241101"),
         "Condition 2 (sales period) must run from its first date to its last, not from '20241130' back to "
         "'20241101' !!"},
        {2, Range("20241201", "20241231"),
         "Condition 2 (sales period) must begin on or before the base date 20241130, not on '20241201': the sales "
         "after the stock's date are not there yet !!"},
        {4, Range("S01", "S02"), "Condition 4 (site) must be a single value, not the range 'S01'..'S02' !!"},
        {4, Variant(), "Condition 4 (site) must name a site (a warehouse group), not empty !!"},
        {4, std::string("  "), "Condition 4 (site) must name a site (a warehouse group), not '  ' !!"},
        {4, List("S01", "S02"), "Condition 4 (site) must be a single value, not the list 'S01','S02' !!"},
    };
    Formula("A*B-F");
    Item({.Code = "A01"});
    Sale("A01", 300);
    Sql("insert into DHQTA (TA001, TA003) values ('20241031', 'OLD')");
    Sql("insert into DHQLA (LA001) values ('20241031')");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        counter_->Calls.clear();
        // Built here and not through RunBatch, because the parameters are changed before the run.
        batch_ = std::make_unique<TdmDHQB01>();
        batch_->Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
        Variant p = Params();
        p[3][c.Number] = c.Value;
        try {
            batch_->Run(p);
            ADD_FAILURE() << "the run went on";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // The message is kept in the run state although Run threw, followed by the totals, which
        // are 0 because no item was begun.
        EXPECT_EQ(batch_->RunState.ResultMessage, c.Message + "; Commits: 0 Records, RollBacks: 0 Records; ");
        const std::string log = Log();
        // The part before the value: the log may write quotes as HTML entities.
        EXPECT_THAT(log, HasSubstr(c.Message.substr(0, c.Message.find(", not"))));
        EXPECT_THAT(log, Not(HasSubstr("delete")));
        EXPECT_EQ(counter_->CountOf("UnitConvert"), 0);
        auto rows = Suggestions();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["TA003"], "OLD");
        EXPECT_EQ(Rows("DHQLA", "LA001").size(), 1u);
    }

    // Every bad condition is named at once.
    batch_ = std::make_unique<TdmDHQB01>();
    batch_->Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
    Variant p = Params();
    p[3][1] = std::string("x");
    p[3][5] = std::string("y");
    EXPECT_THROW(batch_->Run(p), Exception);
    EXPECT_THAT(batch_->RunState.ResultMessage, HasSubstr("Condition 1 (base date)"));
    EXPECT_THAT(batch_->RunState.ResultMessage, HasSubstr("Condition 5 (need date)"));
}

// A formula that its column cannot hold ends the run before anything is deleted: the run
// row would have to store it at the end. One that fills the column runs and is stored whole.
TEST_F(DHQB01Run, AFormulaLongerThanItsColumnEndsTheRunBeforeTheDeletes) {
    // Lengthens the formula without changing its value, to the exact byte. From the 5 bytes of
    // A*B-F, 125 times "+0" gives 255; for 256 one more pair would be too long, so a single "0"
    // turns the last term into "+00".
    auto padded = [](size_t length) {
        std::string f = "A*B-F";
        while (f.size() < length) f += f.size() + 2 <= length ? "+0" : "0";
        return f;
    };
    Item({.Code = "A01"});
    Sale("A01", 300);
    Sql("insert into DHQTA (TA001, TA003) values ('20241031', 'OLD')");
    Sql("insert into DHQLA (LA001) values ('20241031')");

    Formula(padded(256));
    const std::string message = "Formula (MI004) is 256 bytes long, longer than the 255 its column holds !!";
    try {
        RunBatch();
        ADD_FAILURE() << "the run went on";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), message);
    }
    EXPECT_EQ(batch_->RunState.ResultMessage, message + "; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_THAT(Log(), HasSubstr(message));
    EXPECT_THAT(Log(), Not(HasSubstr("delete")));
    ASSERT_EQ(Suggestions().size(), 1u);
    EXPECT_EQ(Suggestions()[0]["TA003"], "OLD");
    EXPECT_EQ(Rows("DHQLA", "LA001").size(), 1u);

    // The new row has the same key, so the old one has to go first.
    Sql("delete from DHQMI");
    Formula(padded(255));
    RunBatch();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA003"], "A01");
    EXPECT_EQ(rows[0].N("TA011"), 70);  // 10*7-0 and the zeros
    EXPECT_EQ(Rows("DHQLA", "LA001").at(0)["LA006"], padded(255));
}

// A container that ends before the batch's conditions stops the set-up; the result names
// the first condition it lacks, not only that no statement was built.
TEST_F(DHQB01Run, AShortConditionContainerNamesTheMissingCondition) {
    Formula("A*B-F");
    Item({.Code = "A01"});
    batch_ = std::make_unique<TdmDHQB01>();
    batch_->Counter = Variant(std::shared_ptr<AutomationObject>(counter_));
    Variant p = Params();
    // Ends after the sales period: elements 1 and 2 are the valid conditions, and the two strings
    // after them close the container. The item codes are thus the first condition that is lacking.
    p[3] = Variant::ArrayOf({Variant(), p[3][1], p[3][2], Variant(std::string("Y")), Variant(std::string(""))});
    batch_->Run(p);
    // rfind from position 0 finds the text only at the very start, so the missing condition must
    // be named before anything else in the result.
    EXPECT_EQ(batch_->RunState.ResultMessage.rfind(
                  "Condition 3 (item codes) is missing: the conditions end before it !!; ", 0),
              0u)
        << batch_->RunState.ResultMessage;
    EXPECT_TRUE(Suggestions().empty());
}

// In a GB process a value may end in a lone lead byte; its closing quote still ends it.
TEST_F(DHQB01Run, ConditionValuesEndingInAGBLeadByteKeepTheirClosingQuote) {
    // Sets the code page for this test and puts the old one back when the test leaves its scope,
    // also after a failed assertion. The setting belongs to the whole process, so later tests
    // would otherwise run in GBK.
    struct ProcessCodePage {
        int saved = text::ProcessCodePage();
        ProcessCodePage() { text::SetProcessCodePage(text::CP_GBK); }
        ~ProcessCodePage() { text::SetProcessCodePage(saved); }
    } gb;
    Formula("A*B+H");
    Item({.Code = "A0\xB2"});
    Item({.Code = "B01"});
    Sale("A0\xB2", 30);
    Requisition("A0\xB2", 8, 3);
    // 0xB2 is a lead byte in GBK and the quote that follows it, 0x27, is no trail byte there. Code
    // that skips two bytes at each lead byte would swallow the closing quote and run on into the
    // next value.
    Variant list = List("A0\xB2", "Z\xB2");
    RunBatch(true, &list);
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u) << Log();
    EXPECT_EQ(rows[0]["TA003"], "A0\xB2");
    EXPECT_EQ(rows[0].N("TA010"), 5);
    EXPECT_EQ(rows[0].N("TA011"), 12);  // 1*7+5

    // The sales period's dates are checked before they reach the statement.
    run_.SalesFrom = "20241101\xB2";
    EXPECT_THROW(RunBatch(), Exception);
    EXPECT_EQ(batch_->RunState.ResultMessage,
              "Condition 2 (sales period) must be a range of two dates YYYYMMDD (from..to), not the range "
              "'20241101\xB2'..'20241130' !!; Commits: 0 Records, RollBacks: 0 Records; ");
    // The row of the run before is still there, so the refused run deleted nothing.
    EXPECT_EQ(Suggestions().size(), 1u);
}

// An empty answer from a conversion is an error for the item and not a quantity of 0. The deletes
// have been done by then, so OLD is gone, and with no item committed no run row is written either.
TEST_F(DHQB01Run, CounterThatAnswersNothingRollsEveryItemBack) {
    Formula("A*B");
    Item({.Code = "A01"});
    Item({.Code = "A02"});
    Sql("insert into DHQTA (TA003) values ('OLD')");
    counter_->AnswerEmpty = true;
    RunBatch();
    EXPECT_TRUE(Suggestions().empty());
    EXPECT_TRUE(Rows("DHQLA", "LA001").empty());
    EXPECT_EQ(batch_->RunState.RollbackCount, 2);
    EXPECT_EQ(batch_->RunState.CommitCount, 0);
}

TEST_F(DHQB01Run, UnregisteredCounterStopsTheRunBeforeAnyItem) {
    // Replaces the installation made by SetUp, which has the service registered.
    Install(false);
    Formula("A*B");
    Item({.Code = "A01"});
    Sql("insert into DHQTA (TA003) values ('OLD')");
    // Without the scripted counter the batch has to look for the registered service. It finds none
    // and stops before the deletes, so OLD stays.
    RunBatch(false);
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA003"], "OLD");
    EXPECT_TRUE(Rows("DHQLA", "LA001").empty());
    EXPECT_THAT(batch_->RunState.ResultMessage, HasSubstr(text::Ansi("无法启动后端柜台(Counter)")));
}

// ---------------------------------------------------------------------------------
// Real counter service and the module as a host loads it.

class DHQB01RealCounter : public DHQB01Run {
protected:
    // The assertion returns from here before anything is installed, and the test body is then not
    // run.
    void SetUp() override {
        // The build always makes the counter service; without it this test has nothing to run.
        ASSERT_TRUE(os::FileExists(BinaryDir() + "/lib/libcounters.so")) << "counter service not built";
        DHQB01Run::SetUp();
    }
};

TEST_F(DHQB01RealCounter, ConversionsCalendarAndPriceComeFromTheServiceTables) {
    Formula("A*B-G");
    Item({.Code = "C01", .OrderUnit = "CTN", .PriceUnit = "CTN", .FixedLead = 3, .Multiple = 24});
    // Serves both ways: the purchase line goes from CTN to PCS, 1 to 24, and the suggestion from
    // PCS to CTN, 192 to 8.
    Sql("insert into CNTUC (ITEM, FROM_UNIT, TO_UNIT, FACTOR) values ('C01','CTN','PCS',24)");
    // 20241216 is a Monday; three working days back, with the 12th off: the 10th.
    Sql("insert into CNTCL (SITE, WORK_DATE, WORKING) values ('S01','20241212','N')");
    // The two prices differ only in their least quantity. The 8 CTN ordered reach the break at 5,
    // so 45 applies and not 50.
    Sql("insert into CNTPR (SUPPLIER, ITEM, UNIT, PRICE_KIND, VALID_FROM, MIN_QTY, PRICE) values "
        "('V01','C01','CTN','','20240101',0,50), ('V01','C01','CTN','','20240101',5,45)");
    Sale("C01", 900);                // A = 30, A*B = 210
    Purchase("C01", 1, 0, "CTN");    // G = 24
    RunBatch(false);
    ASSERT_EQ(batch_->RunState.RollbackCount, 0) << Log();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].N("TA009"), 24);
    EXPECT_EQ(rows[0].N("TA025"), 192);  // 186 up to 24
    EXPECT_EQ(rows[0].N("TA011"), 8);
    EXPECT_EQ(rows[0].N("TA024"), 8);
    EXPECT_EQ(rows[0]["TA015"], "20241210");
    EXPECT_EQ(rows[0].N("TA017"), 45);
}

TEST_F(DHQB01RealCounter, PriceBreaksAndLeadDaysCompareAsDecimals) {
    Formula("3");
    // 3 PCS are 2.1 KG (2.0999999999999996 in binary); 7 batches of 0.45 take 0.4 days each
    // after 0.2 days, 3 days in decimal (3.0000000000000004 in binary). The lead times of a
    // company that keeps them to a tenth of a day: the columns store what they declare.
    for (const char* column : {"MB036", "MB037"}) {
        // The columns are made anew while INVMB is still empty, so this has to come before Item,
        // whose lead times of 0.2 and 0.4 need the decimal place.
        Sql(std::string("alter table INVMB drop column ") + column);
        Sql(std::string("alter table INVMB add column ") + column + " NUMERIC(5,1) NOT NULL DEFAULT 0");
    }
    Item({.Code = "K01", .PriceUnit = "KG", .FixedLead = 0.2, .VariableLead = 0.4, .LeadBatch = 0.45});
    Sql("insert into CNTUC (ITEM, FROM_UNIT, TO_UNIT, FACTOR) values ('K01','PCS','KG',0.7)");
    Sql("insert into CNTPR (SUPPLIER, ITEM, UNIT, PRICE_KIND, VALID_FROM, MIN_QTY, PRICE) values "
        "('V01','K01','KG','','20240101',0,50), ('V01','K01','KG','','20240101',2.1,45)");
    RunBatch(false);
    ASSERT_EQ(batch_->RunState.RollbackCount, 0) << Log();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["TA024"], "2.1");
    EXPECT_EQ(rows[0].N("TA017"), 45);  // the break at 2.1 applies
    // Counting back from the 16th the working days are the 13th, 12th and 11th. Were the lead time
    // taken as just over 3 days and rounded up to 4, the date would be the 10th.
    EXPECT_EQ(rows[0]["TA015"], "20241211");  // Monday 16th less three working days
}

TEST_F(DHQB01RealCounter, ModuleRunsThroughItsController) {
    std::string module = BinaryDir() + "/lib/DHQB01S.so";
    ASSERT_TRUE(os::FileExists(module)) << "module not built";
    Formula("A*B");
    Item({.Code = "A01"});
    Sale("A01", 300);
    // Loads the module as a host does and gets its controller from the exported function. No
    // scripted counter can be handed in this way, so the run depends on the registered service.
    os::Library lib(module);
    ASSERT_TRUE(lib.valid()) << lib.Error();
    auto* get = lib.Symbol<TDLLBaseSvrController*()>("GetSvrController");
    ASSERT_NE(get, nullptr);
    {
        // The inner block destroys the controller before lib.Close(). Its code, the destructor
        // included, lies in the module and must still be loaded at that point.
        std::unique_ptr<TDLLBaseSvrController> controller(get());
        controller->Execute(Params());
        EXPECT_EQ(text::FromUtf16(controller->GetResultMessage()), "Commits: 2 Records, RollBacks: 0 Records; ");
        controller->ReleaseBatch();
    }
    lib.Close();
    auto rows = Suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].N("TA011"), 70);
}

}  // namespace
