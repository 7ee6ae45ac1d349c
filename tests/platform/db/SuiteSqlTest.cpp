// The SQL texts of the replenishment batch and of the batch framework, with the "$$"
// marker resolved for the company database DEMO as on SQL Server, run unchanged on
// both drivers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "DbFixture.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// SetUp executes these entries one by one in this order, so each table is created before the rows
// that go into it. The names carry no DEMO.. prefix, although most statements under test do. Many
// rows exist to be filtered out: warehouse WX is marked 'N' in DHQMD, INVLC holds 999 for the
// wrong month, INVLA holds 500 after the end date, and one PURTD row is dated past the limit. A
// changed or added row therefore shifts the sums and row counts expected below.
const char* const kSchema[] = {
    "create table INVMB (MB001 TEXT, MB004 TEXT, MB017 TEXT, MB032 TEXT, MB036 DOUBLE PRECISION, MB037 DOUBLE PRECISION, MB038 DOUBLE PRECISION, "
    "MB040 DOUBLE PRECISION, MB109 TEXT, MB148 TEXT, MB149 TEXT)",
    "create table DHQMI (MI002 DOUBLE PRECISION, MI003 INTEGER, MI004 TEXT)",
    "create table PURMA (MA001 TEXT, MA021 TEXT, MA044 TEXT)",
    "create table CMSMC (MC001 TEXT, MC003 TEXT)",
    "create table DHQMD (MD005 TEXT, MD008 INTEGER, MD009 INTEGER, MD010 TEXT)",
    "create table COPTG (TG001 TEXT, TG002 TEXT, TG003 TEXT)",
    "create table COPTH (TH001 TEXT, TH002 TEXT, TH004 TEXT, TH007 TEXT, TH008 DOUBLE PRECISION, TH020 TEXT)",
    "create table COPTI (TI001 TEXT, TI002 TEXT, TI003 TEXT)",
    "create table COPTJ (TJ001 TEXT, TJ002 TEXT, TJ004 TEXT, TJ007 DOUBLE PRECISION, TJ013 TEXT, TJ021 TEXT)",
    "create table DHQTN (TN001 TEXT, TN002 TEXT, TN003 TEXT)",
    "create table DHQTO (TO001 TEXT, TO002 TEXT, TO004 TEXT, TO010 DOUBLE PRECISION, TO023 TEXT, TO024 DOUBLE PRECISION)",
    "create table INVLC (LC001 TEXT, LC002 TEXT, LC003 TEXT, LC004 DOUBLE PRECISION)",
    "create table INVLA (LA001 TEXT, LA004 TEXT, LA005 DOUBLE PRECISION, LA009 TEXT, LA011 DOUBLE PRECISION)",
    "create table PURTD (TD004 TEXT, TD007 TEXT, TD008 DOUBLE PRECISION, TD009 TEXT, TD012 TEXT, TD015 DOUBLE PRECISION, TD016 TEXT, "
    "TD018 TEXT)",
    "create table DHQTC (TC004 TEXT, TC014 TEXT, TC015 TEXT, TC017 DOUBLE PRECISION, TC018 TEXT, TC021 TEXT, TC024 DOUBLE PRECISION)",
    "create table BOMMH (MH001 TEXT, MH002 TEXT, MH003 TEXT, MH004 TEXT, MH005 TEXT)",
    "create table DHQTA (TA001 TEXT, TA002 TEXT, TA003 TEXT, TA004 TEXT, TA005 DOUBLE PRECISION, TA006 DOUBLE PRECISION, TA007 DOUBLE PRECISION, "
    "TA008 DOUBLE PRECISION, TA009 DOUBLE PRECISION, TA010 DOUBLE PRECISION, TA011 DOUBLE PRECISION, TA012 TEXT, TA013 TEXT, TA014 TEXT, TA015 TEXT, TA016 TEXT, "
    "TA017 DOUBLE PRECISION, TA018 TEXT, TA019 TEXT, TA020 TEXT, TA021 TEXT, TA022 TEXT, TA023 TEXT, TA024 DOUBLE PRECISION, TA025 DOUBLE PRECISION, "
    "COMPANY TEXT, CREATOR TEXT, USR_GROUP TEXT, CREATE_DATE TEXT, MODIFIER TEXT, MODI_DATE TEXT, FLAG INTEGER)",
    "create table DHQLA (LA001 TEXT, LA002 TEXT, LA003 TEXT, LA004 TEXT, LA005 TEXT, LA006 TEXT, LA008 TEXT, "
    "COMPANY TEXT, CREATOR TEXT, USR_GROUP TEXT, CREATE_DATE TEXT, MODIFIER TEXT, MODI_DATE TEXT, FLAG INTEGER)",
    "create table MSGCHT (TYPE TEXT, ID TEXT, MSG TEXT)",
    "create table ADMMF (MF001 TEXT, MF004 TEXT)",
    // A01 takes part with supplier and warehouse; B07 has neither; C99 is not replenished.
    "insert into INVMB values ('A01','PCS','W1','S01',2,1,10,12,'Y','BOX','BOX'), "
    "('B07','PCS','W9','',0,0,0,0,'Y','PCS','PCS'), ('C99','PCS','W1','',0,0,0,0,'N','PCS','PCS')",
    "insert into DHQMI values (30, 3, 'A*B-F')",
    "insert into PURMA values ('S01','S01X','P1')",
    "insert into CMSMC values ('W1','S1'), ('W2','S2')",
    "insert into DHQMD values ('W1',7,5,'Y'), ('WX',0,0,'N')",
    "insert into COPTG values ('T1','001','20240110')",
    "insert into COPTH values ('T1','001','A01','W1',300,'Y'), ('T1','001','A01','WX',50,'Y')",
    "insert into COPTI values ('R1','001','20240115')",
    "insert into COPTJ values ('R1','001','A01',20,'W1','Y')",
    "insert into DHQTN values ('N1','001','20240120')",
    "insert into DHQTO values ('N1','001','A01',15,'Y',5)",
    "insert into INVLC values ('A01','202402','W1',100), ('A01','202401','W1',999)",
    "insert into INVLA values ('A01','20240305',-1,'W1',30), ('A01','20240320',1,'W1',500)",
    "insert into PURTD values ('A01','W1',10,'PCS','20240301',4,'N','Y'), ('A01','WX',10,'PCS','20240301',0,'N','Y'), "
    "('A01','W1',5,'PCS','20240401',0,'N','Y')",
    "insert into DHQTC values ('A01','Y','Y',8,'20240301','N',3), ('B07','Y','Y',2,'20240301','N',2)",
    "insert into BOMMH values ('A01','M1','V1','Y','Y')",
    "insert into MSGCHT values ('B','100016','No data')",
    "insert into ADMMF values ('U''1','G1')",
};

// One statement with what it needs to run. The steps are brace-initialised, so the order of the
// fields is part of every entry. A check receives the query already open and on its first row,
// which is why single-row checks read fields without calling First.
struct Step {
    const char* name;
    std::string sql;
    // Pairs of parameter name, without the colon, and value. Binding goes by name, so the order
    // here need not follow the SQL, and a name the statement uses twice, such as :begin, is listed
    // once.
    std::vector<std::pair<std::string, std::string>> params;  // bound as texts
    std::function<void(TQuery&)> check;                       // set: opened; else executed
};

// Field names are matched without regard to case: the checks ask for "s_QTY" where the template
// says s_Qty, and for "idcode" where the alias is IDCODE.
double Num(TQuery& q, const char* f) { return q.FieldByName(f).AsFloat(); }
std::string Str(TQuery& q, const char* f) { return q.FieldByName(f).AsString(); }
// Finds the row whose field equals the value, as the batch searches its lookups.
bool Locate(TQuery& q, const char* f, const std::string& v) {
    // Starting from First makes the result independent of where an earlier search stopped. On a
    // match the cursor stays on that row, and the expectations after the call read their fields
    // from it.
    for (q.First(); !q.Eof(); q.Next())
        if (Str(q, f) == v) return true;
    // The query now stands at its end. Callers wrap the call in ASSERT_TRUE, which leaves only the
    // check's lambda, so no field is read from there and the later steps still run.
    return false;
}

// Three branches are added up per item: COPTH counts positive, COPTJ is negated, and DHQTO adds
// TO010-TO024. The first branch names the columns for the whole union. Only the first two branches
// skip the warehouses marked 'N' in DHQMD. The blank entries at the end are sent along as well, so
// the drivers must accept trailing white space.
const char* const kSalesTemplate[] = {
    "select TH004,sum(TH008) s_Qty from",
    "(",
    "select TH008, TH004",
    "  from DEMO..COPTH join DEMO..COPTG",
    "  on TH001=TG001 and TH002=TG002  and (TG003 between '20240101' and '20240131' )",
    "     and TH020='Y' and TH008>0 and TH007 not in (select distinct MD005 from DEMO..DHQMD where MD010='N')",
    "union all",
    "select -TJ007 TH008, TJ004",
    "  from DEMO..COPTJ join DEMO..COPTI",
    "  on TJ001=TI001 and TJ002=TI002  and (TI003 between '20240101' and '20240131') ",
    "     and TJ021='Y' and TJ007>0 and TJ013 not in (select distinct MD005 from DEMO..DHQMD where MD010='N')",
    "UNION ALL",
    "SELECT TO010-TO024 TH008,TO004",
    "  FROM DEMO..DHQTO ",
    "  INNER JOIN DEMO..DHQTN ON TO001=TN001 AND TO002=TN002 AND (TN003 between '20240101' and '20240131') ",
    "    AND TO023='Y' AND ((TO010<>0)OR(TO024<>0))",
    ") A",
    "group by TH004",
    " ", " ", " ", " ",
};

// The single value of :begin serves two purposes. With "202402" it selects the month in LC002 by
// equality, and it is also the lower bound for the eight-digit dates in LA004. That works because
// the dates are compared as text: '202402' sorts before '20240305' as its shorter prefix does.
// With :end at "20240315" the row of 20240320 falls out.
const char* const kStockTemplate[] = {
    "select LC001 MB001, sum(LC004) k_QTY",
    "from",
    "(",
    "  select LC001,sum(LC004) LC004",
    "  from DEMO..INVLC",
    "  where LC002=:begin and LC003 not in (select distinct MD005 from DEMO..DHQMD where MD010='N')",
    "  group by LC001",
    "",
    "  union all",
    "",
    "  select LA001, sum(LA011*LA005) LA011",
    "  from DEMO..INVLA",
    "  where LA004 between :begin and :end and LA009 not in (select distinct MD005 from DEMO..DHQMD where MD010='N')",
    "  group by LA001",
    ") A",
    "group by LC001",
    "",
    " ", " ", " ",
};

// Taking the array by reference lets the compiler deduce N, so a template can gain or lose lines
// without a count to maintain.
template <size_t N>
std::string Lines(const char* const (&lines)[N]) {
    std::string s;
    // The line break goes before every line but the first, so the text does not end in one. The
    // conversion to std::string is needed because two character pointers cannot be added.
    for (size_t i = 0; i < N; ++i) s += std::string(i ? "\n" : "") + lines[i];
    return s;
}

// The order matters from "empty log table" onwards: those steps write to DHQTA and DHQLA, and the
// later ones update or count the rows left by the earlier ones. The steps before that only read
// what SetUp inserted.
std::vector<Step> SuiteSteps() {
    // The quotes are part of the value, since it is spliced into the statements as a finished SQL
    // literal.
    const std::string when = "'20240315134501007'";
    std::vector<Step> s;
    // The stored name is written 'U''1' in the schema's SQL literal, while the bound value is the
    // plain U'1. A parameter must reach the server without any doubling of quotes.
    s.push_back({"user group", "select MF004 from DEMO..ADMMF where MF001=:UserID", {{"UserID", "U'1"}},
                 [](TQuery& q) { EXPECT_EQ(Str(q, "MF004"), "G1"); }});
    s.push_back({"message", " Select TYPE as IDTYPE, ID as IDCODE, MSG as MSG from MSGCHT\n WHERE TYPE=:IDType and ID=:IDCode",
                 {{"IDType", "B"}, {"IDCode", "100016"}},
                 [](TQuery& q) { EXPECT_EQ(Str(q, "MSG"), "No data"); EXPECT_EQ(Str(q, "idcode"), "100016"); }});
    s.push_back({"server version", " select SQLVERSION=@@version ", {}, [](TQuery& q) {
                     const std::string v = Str(q, "SQLVERSION");
                     EXPECT_THAT(v, HasSubstr(q.Database()->ServerKind() + " "));
                     EXPECT_THAT(v, Not(HasSubstr(" 6.50")));
                     EXPECT_THAT(v, Not(HasSubstr(" 7.00")));
                 }});
    s.push_back({"server date", "Select TODAY=getdate()", {}, [](TQuery& q) {
                     // A TDateTime counts in days, so 5.0 / 86400 allows five seconds between the
                     // server's clock and this process.
                     EXPECT_NEAR(q.FieldByName("TODAY").AsDateTime(), os::Now(), 5.0 / 86400);
                 }});
    // The join to DHQMI names no DHQMI column, so its single row is attached to each item with
    // MB109='Y'. The left joins keep B07, although its MB032 is empty and its warehouse W9 is not
    // in CMSMC.
    s.push_back({"item query",
                 " select * from DEMO..INVMB join DEMO..DHQMI on MB109='Y'  left join DEMO..PURMA on MB032=MA001  "
                 "left join DEMO..CMSMC on MB017=MC001  where 1=1  and (MB001 IN ('A01', 'B07'))",
                 {},
                 [](TQuery& q) {
                     EXPECT_EQ(q.RecordCount(), 2);
                     ASSERT_TRUE(Locate(q, "MB001", "A01"));
                     EXPECT_EQ(Str(q, "MA021"), "S01X");
                     EXPECT_EQ(Str(q, "MC003"), "S1");
                     EXPECT_EQ(Str(q, "MI004"), "A*B-F");
                     EXPECT_EQ(Num(q, "MI002"), 30);
                     EXPECT_EQ(q.FieldByName("MI003").AsInteger(), 3);
                     EXPECT_EQ(Num(q, "MB040"), 12);
                     ASSERT_TRUE(Locate(q, "MB001", "B07"));
                     // B07 has no row in PURMA, so the joined columns are null. IsNull tells that
                     // apart from an empty text, while AsString gives "" for it.
                     EXPECT_TRUE(q.FieldByName("MA021").IsNull());
                     EXPECT_EQ(Str(q, "MA044"), "");
                 }});
    s.push_back({"default warehouse", "select MC001 from DEMO..CMSMC where MC003='S1'", {},
                 [](TQuery& q) { EXPECT_EQ(Str(q, "MC001"), "W1"); }});
    s.push_back({"active warehouses", "select * from DEMO..DHQMD where MD010='Y' ", {}, [](TQuery& q) {
                     EXPECT_EQ(q.FieldByName("MD008").AsInteger(), 7);
                     EXPECT_EQ(q.FieldByName("MD009").AsInteger(), 5);
                 }});
    s.push_back({"sales template", Lines(kSalesTemplate), {}, [](TQuery& q) {
                     ASSERT_TRUE(Locate(q, "TH004", "A01"));
                     // The 50 of warehouse WX is left out, so the sum is 300 - 20 + 10 = 290.
                     EXPECT_EQ(Num(q, "s_QTY"), 300 - 20 + (15 - 5));
                 }});
    s.push_back({"stock template", Lines(kStockTemplate), {{"begin", "202402"}, {"end", "20240315"}}, [](TQuery& q) {
                     ASSERT_TRUE(Locate(q, "MB001", "A01"));
                     // INVLC gives 100 for 202402, and INVLA gives 30 * -1 for 20240305, hence 70.
                     EXPECT_EQ(Num(q, "k_QTY"), 100 - 30);
                 }});
    s.push_back({"open purchase",
                 "  select TD004,TD008,TD015,TD009 from DEMO..PURTD   where TD004=:TD004 and TD018='Y' and TD016='N' "
                 "and TD008>TD015 and TD012<=:Fed01     and TD007 not in (select distinct MD005 from DEMO..DHQMD "
                 "where MD010='N') ",
                 {{"Fed01", "20240315"}, {"TD004", "A01"}},
                 [](TQuery& q) {
                     // Of the three PURTD rows, one belongs to the excluded warehouse WX and one
                     // is dated 20240401, after Fed01. The one left has 10 - 4 = 6 open.
                     ASSERT_EQ(q.RecordCount(), 1);
                     EXPECT_EQ(Num(q, "TD008") - Num(q, "TD015"), 6);
                     EXPECT_EQ(Str(q, "TD009"), "PCS");
                 }});
    s.push_back({"open requisitions",
                 " select TC004,sum(TC017-TC024) d_QTY  from DEMO..DHQTC  where TC014='Y' and TC015='Y' and "
                 "TC021='N' and TC017-TC024>0 and TC018<='20240315' and (TC004 IN ('A01', 'B07')) group by TC004 ",
                 {},
                 [](TQuery& q) {
                     // B07 has 2 - 2 = 0 left and fails the "greater than 0" condition before
                     // grouping, so only A01 with 8 - 3 = 5 forms a group.
                     ASSERT_EQ(q.RecordCount(), 1);
                     EXPECT_EQ(Str(q, "TC004"), "A01");
                     EXPECT_EQ(Num(q, "d_QTY"), 5);
                 }});
    s.push_back({"bill of material", " select * from DEMO..BOMMH where MH004='Y' AND MH005='Y' ", {},
                 [](TQuery& q) { EXPECT_EQ(Str(q, "MH002"), "M1"); }});
    // A null check sends the statement to ExecSQL instead of Open. The DELETE has no FROM, a form
    // of SQL Server's that must run on both drivers.
    s.push_back({"empty log table", " delete DEMO..DHQLA ", {}, nullptr});
    s.push_back({"empty suggestions", " delete DEMO..DHQTA ", {}, nullptr});
    // The values come from a SELECT without a table, after a CR LF inside the statement. The item
    // code A'01 is written with a doubled quote. FLAG is not in the column list, so it stays null
    // until a later step sets it.
    s.push_back({"suggestion row",
                 " insert into DEMO..DHQTA (TA001,TA002,TA003,TA004,TA005,TA006,TA007,TA008,TA009,TA010,TA011,TA012,"
                 "TA013,TA014,TA015,TA016,TA017,TA018,TA019,TA020,TA021,TA022,TA023,TA024,TA025) \r\n select "
                 "'20240315','20240315','A''01','',9.66666666666667,7,0,70,6,5,3,'20240320','N','N','20240301',"
                 "'S01X',12.5,'BOX','M1','V1','W1','S01','BOX',3,36",
                 {},
                 nullptr});
    s.push_back({"audit insert values",
                 "INSERT INTO DEMO..DHQTA (TA001,TA003,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) VALUES "
                 "('20240315','B07','C1','U''1','G1'," + when + ",1)",
                 {},
                 nullptr});
    s.push_back({"audit insert select",
                 "INSERT INTO DEMO..DHQTA (TA001,TA003,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) SELECT "
                 "'20240315',MB001,'C1','U1','G1'," + when + ",1 FROM DEMO..INVMB WHERE MB001='C99'",
                 {},
                 nullptr});
    // Sets up the edges for the next step's formula: A'01 gets 0, B07 gets 998 and C99 gets 999.
    // It also replaces the null FLAG of A'01, which the arithmetic would otherwise keep as null.
    s.push_back({"flags before update", "update DEMO..DHQTA set FLAG=case TA003 when 'B07' then 998 when 'C99' then "
                                        "999 else 0 end", {}, nullptr});
    // The remainder by 999 plus 1 keeps the counter within 1 to 999: 0 becomes 1, 998 becomes 999,
    // and 999 wraps to 1. All three rows carry TA001 '20240315', so each of them is updated.
    s.push_back({"audit update",
                 "UPDATE DEMO..DHQTA SET COMPANY = 'C1', MODIFIER = 'U1', MODI_DATE = " + when +
                     ",  FLAG=(convert(int,DEMO..DHQTA.FLAG))%999+1,TA011=5 WHERE TA001='20240315'",
                 {},
                 nullptr});
    s.push_back({"flags after update", "select TA003, FLAG, TA011, MODIFIER from DEMO..DHQTA", {}, [](TQuery& q) {
                     ASSERT_EQ(q.RecordCount(), 3);
                     ASSERT_TRUE(Locate(q, "TA003", "A'01"));
                     EXPECT_EQ(q.FieldByName("FLAG").AsInteger(), 1);
                     EXPECT_EQ(Num(q, "TA011"), 5);
                     ASSERT_TRUE(Locate(q, "TA003", "B07"));
                     EXPECT_EQ(q.FieldByName("FLAG").AsInteger(), 999);
                     ASSERT_TRUE(Locate(q, "TA003", "C99"));
                     EXPECT_EQ(q.FieldByName("FLAG").AsInteger(), 1);
                     EXPECT_EQ(Str(q, "MODIFIER"), "U1");
                 }});
    // Without a WHERE clause this gives all three rows the creator U'1 and FLAG 1, including C99,
    // which was inserted with creator U1. The count of 3 in "written rows" depends on it.
    s.push_back({"audit stamp",
                 " update DEMO..DHQTA set COMPANY='C1',CREATOR='U''1',USR_GROUP='G1',CREATE_DATE='20240315',FLAG=1 ",
                 {},
                 nullptr});
    s.push_back({"log row",
                 " insert into DEMO..DHQLA (LA001,LA002,LA003,LA004,LA005,LA006,LA008,COMPANY,CREATOR,USR_GROUP,"
                 "CREATE_DATE,FLAG)  select '20240315','20240315','20240101','20240131','3','A*B-F','S1' ,'C1' ,"
                 "'U''1' ,'G1' ,'20240315' ,1 ",
                 {},
                 nullptr});
    // Four scalar subqueries make up one result row. The last two need exactly one row with TA003
    // A'01, because a scalar subquery may not return several.
    s.push_back({"written rows",
                 "select (select count(*) from DEMO..DHQTA where CREATOR='U''1' and FLAG=1) as TA, "
                 "(select count(*) from DEMO..DHQLA) as LA, (select TA017 from DEMO..DHQTA where TA003='A''01') as P, "
                 "(select TA005 from DEMO..DHQTA where TA003='A''01') as A",
                 {},
                 [](TQuery& q) {
                     EXPECT_EQ(q.FieldByName("TA").AsInteger(), 3);
                     EXPECT_EQ(q.FieldByName("LA").AsInteger(), 1);
                     EXPECT_EQ(Num(q, "P"), 12.5);
                     // This is an exact comparison: the decimal literal in the SQL must come back
                     // as the same double that the C++ literal yields.
                     EXPECT_EQ(Num(q, "A"), 9.66666666666667);
                 }});
    return s;
}

// The parameter is the name of the data source. Every test starts from newly created tables, so no
// test relies on rows written by another.
class SuiteSql : public DbFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        if (IsPostgres(GetParam())) FreshPostgres();
        // The ODBC data source over SQLite reaches the embedded driver's file.
        Connect(IsPostgres(GetParam()) ? GetParam() : "SQLDEMO");
        for (const char* sql : kSchema) Exec(sql);
        // Drops the set-up connection, so each test body opens its own through the driver it is
        // meant to exercise. For ODBCDEMO the tables were created through SQLDEMO.
        db_.reset();
    }
};

}  // namespace

TEST_P(SuiteSql, EveryStatementOfTheBatchRuns) {
    TDatabase& d = Connect(GetParam());
    EXPECT_FALSE(d.ServerKind().empty());
    for (const Step& step : SuiteSteps()) {
        // Adds the step's name to each failure reported within this pass, including those from
        // inside the check.
        SCOPED_TRACE(step.name);
        auto q = Query(step.sql);
        for (const auto& [name, value] : step.params) q->ParamByName(name).SetAsString(value);
        try {
            if (step.check) {
                q->Open();
                step.check(*q);
            } else {
                q->ExecSQL();
            }
        } catch (const Exception& e) {
            // A non-fatal failure lets the loop go on, so one refused statement does not hide the
            // results of the others. Steps that build on its rows may then fail too.
            ADD_FAILURE() << e.Message();
        }
    }
}

TEST_P(SuiteSql, OneTransactionPerItemCommitsOrRollsBack) {
    TDatabase& d = Connect(GetParam());
    Exec(" delete DEMO..DHQTA ");
    // The same query object serves all three transactions, so it must still be usable with new
    // values after a commit and after a rollback.
    auto ins = Query(" insert into DEMO..DHQTA (TA003,TA011) \r\n select :item,:qty");
    const char* items[] = {"A01", "B07", "C99"};
    for (int i = 0; i < 3; ++i) {
        d.StartTransaction();
        ins->ParamByName("item").SetAsString(items[i]);
        ins->ParamByName("qty").SetAsFloat(i * 1.5);
        ins->ExecSQL();
        // Only the second item, B07 with 1.5, is rolled back. A01 with 0 and C99 with 2 * 1.5 =
        // 3.0 remain.
        i == 1 ? d.Rollback() : d.Commit();
    }
    auto q = Query("select TA003, TA011 from DEMO..DHQTA order by TA003");
    q->Open();
    ASSERT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(Str(*q, "TA003"), "A01");
    q->Next();
    EXPECT_EQ(Str(*q, "TA003"), "C99");
    EXPECT_EQ(Num(*q, "TA011"), 3.0);
}

TEST_P(SuiteSql, DateTimeParametersReadBackAsDateTime) {
    Connect(GetParam());
    Exec("delete DEMO..DHQTA");
    // The last part is 7 milliseconds; it shows whether fractions of a second survive the round
    // trip.
    const TDateTime when = text::EncodeDateTime({2024, 3, 15, 13, 45, 1, 7});
    auto ins = Query("insert into DEMO..DHQTA (TA003, MODI_DATE) values ('D', :d)");
    ins->ParamByName("d").SetAsDateTime(when);
    ins->ExecSQL();
    auto q = Query("select MODI_DATE from DEMO..DHQTA where TA003='D'");
    q->Open();
    // MODI_DATE is a text column, so this sees the form in which the parameter was stored, with
    // the milliseconds padded to three digits. The next line requires that text to convert back to
    // exactly the same value.
    EXPECT_EQ(q->FieldByName("MODI_DATE").AsString(), "2024-03-15 13:45:01.007");
    EXPECT_EQ(q->FieldByName("MODI_DATE").AsDateTime(), when);
}

// In a GB process, condition values that end in a lone lead byte (the sales period's
// from date, an item code) end at their closing quote: the tables after them are still
// resolved and the statements run. PostgreSQL checks every text against the client's
// encoding, and such a value is no GB text: there each statement is refused as a whole.
TEST_P(SuiteSql, LiteralsEndingInALeadByteRunInAGBProcess) {
    // The code page belongs to the whole process, not to the connection, so the old one is kept to
    // be put back at the end. The new one is set before connecting.
    const int before = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_GBK);
    Connect(GetParam());
    const bool refused = IsPostgres(GetParam());
    std::string sales = Lines(kSalesTemplate);
    // The 10 is the length of the date with both quotes. The loop ends because the replacement has
    // the extra byte before its closing quote and no longer matches the search text. The longer
    // bound still sorts before the January dates in the data, so the sum stays 290.
    for (size_t at; (at = sales.find("'20240101'")) != std::string::npos;) sales.replace(at, 10, "'20240101\xB2'");
    const std::vector<Step> steps = {
        {"sales period", sales, {}, [](TQuery& q) {
             ASSERT_TRUE(Locate(q, "TH004", "A01"));
             EXPECT_EQ(Num(q, "s_QTY"), 300 - 20 + (15 - 5));
         }},
        {"item query",
         " select * from DEMO..INVMB join DEMO..DHQMI on MB109='Y'  left join DEMO..PURMA on MB032=MA001  "
         "left join DEMO..CMSMC on MB017=MC001  where 1=1  and (MB001 IN ('A01', 'B07\xB2'))",
         {},
         [](TQuery& q) {
             // The code with the extra byte equals no stored item, so B07 drops out and only A01
             // is found.
             ASSERT_EQ(q.RecordCount(), 1);
             EXPECT_EQ(Str(q, "MB001"), "A01");
             EXPECT_EQ(Str(q, "MC003"), "S1");
         }},
        {"open requisitions",
         " select TC004,sum(TC017-TC024) d_QTY  from DEMO..DHQTC  where TC014='Y' and TC015='Y' and "
         "TC021='N' and TC017-TC024>0 and TC018<='20240315' and (TC004 IN ('A01', 'B07\xB2')) group by TC004 ",
         {},
         [](TQuery& q) {
             ASSERT_EQ(q.RecordCount(), 1);
             EXPECT_EQ(Num(q, "d_QTY"), 5);
         }},
        {"suggestion row",
         " insert into DEMO..DHQTA (TA001,TA003,TA019) \r\n select '20240315','C0\xB2',MH002 from DEMO..BOMMH",
         {},
         nullptr},
        {"item code stored as given",
         "select TA003, TA019 from DEMO..DHQTA where TA003='C0\xB2' and TA019 in (select MH002 from DEMO..BOMMH)",
         {},
         [](TQuery& q) {
             // BOMMH has one row, so the INSERT before this added one. The table name after the
             // literal must be resolved in both statements for the row to be found.
             ASSERT_EQ(q.RecordCount(), 1);
             EXPECT_EQ(Str(q, "TA003"), "C0\xB2");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto q = Query(step.sql);
        try {
            if (step.check) {
                q->Open();
                // Where a refusal is expected, a successful Open is itself the failure, and the
                // expectation below reports it, so the rows are not examined.
                if (!refused) step.check(*q);
            } else {
                q->ExecSQL();
            }
            // Reached only if the statement did not throw, which on PostgreSQL means that it was
            // wrongly accepted.
            EXPECT_FALSE(refused) << "ran on PostgreSQL";
        } catch (const Exception& e) {
            if (refused) {
                // 0xb2 is the lone lead byte and 0x27 the closing quote: the server takes the two
                // as one character and rejects the pair. Looking for these bytes keeps an
                // unrelated error from passing as the expected refusal.
                EXPECT_THAT(e.Message(), HasSubstr("0xb2 0x27 in encoding \"GBK\""));
            } else {
                ADD_FAILURE() << e.Message();
            }
        }
    }
    if (refused) {
        // SetUp leaves DHQTA empty, so a count of 0 shows that the refused INSERT stored nothing.
        // The query also shows that the connection still works after the refusals.
        auto q = Query("select count(*) as N from DEMO..DHQTA");
        q->Open();
        EXPECT_EQ(q->FieldByName("N").AsInteger(), 0);
    }
    // Without this, later tests in the same process would run under the GB code page.
    text::SetProcessCodePage(before);
}

// The data source name becomes the suffix of the test name, so it must be unique and hold only
// characters GoogleTest accepts there, that is letters and digits.
INSTANTIATE_TEST_SUITE_P(Drivers, SuiteSql, ::testing::Values("SQLDEMO", "ODBCDEMO", "PGDEMO"),
                         [](const auto& info) { return std::string(info.param); });
