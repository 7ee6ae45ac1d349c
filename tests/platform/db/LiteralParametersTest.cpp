// Literals of data-changing statements bound as parameters by the embedded driver: which
// literals are taken out, and that a bound value stores exactly what its literal stored.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/sqlite/LiteralParameters.h"
#include "platform/db/sqlite/WrittenValues.h"

namespace {

using Kind = db::LiteralValue::Kind;

// Checks literal binding at two levels: the rewriting of the text, then what a database stores. A
// table of cases goes through ParameteriseLiterals, and the rewritten text and the values taken
// out are compared with what the case lists. The fixture tests run statements through a connection
// and look at stored rows and at an error message. Where two of them call ParameteriseLiterals
// directly, it is to prove that the statement really was a candidate for binding.
struct Expected {
    Kind kind;
    std::string text;  // Real: the number as written; Text: the value; Integer: its digits
};

struct Case {
    const char* name;
    std::string sql;
    // Number of the first marker to hand out. With the statement's own ?1 in the text it is 2, so
    // the literal 7 becomes ?2.
    int firstSlot;
    std::optional<std::string> text;  // nullopt: the text is left as it is
    std::vector<Expected> values;
};

// Integers are compared by value and not by spelling, so 0012 shows as 12; a real keeps its
// spelling, so 1E+2 stays 1E+2.
std::string Describe(const db::LiteralValue& v) {
    return v.kind == Kind::Integer ? std::to_string(v.integer) : v.text;
}

TEST(LiteralParameters, TakesOutOnlyPlainValuesOfDataChangingTexts) {
    const std::string chinese = "\xD6\xD0\xCE\xC4";  // GBK bytes
    // A minus is an operator and stays in the text, so -5 becomes -?1 with the value 5; before a
    // decimal zero the number stays written too. Literals that are left use up no marker number:
    // in the X'00' case five stay and the remaining one is still ?1. ORDER BY, GROUP BY, CAST or
    // COLLATE leaves the whole statement as written, plain values included.
    const std::vector<Case> cases = {
        {"insert values", "insert into T (A,B,C) values ('x', 12, 2.5)", 1,
         "insert into T (A,B,C) values (?1, ?2, ?3)",
         {{Kind::Text, "x"}, {Kind::Integer, "12"}, {Kind::Real, "2.5"}}},
        {"insert select, quotes and double-byte text", " insert into T (A,B) \r\n select 'O''Brien','" + chinese + "'",
         1, " insert into T (A,B) \r\n select ?1,?2", {{Kind::Text, "O'Brien"}, {Kind::Text, chinese}}},
        {"signs stay operators, exponents are reals", "update T set A=-5, B=-2.5e3, C=.5, D=1E+2 where E='1'", 1,
         "update T set A=-?1, B=-?2, C=?3, D=?4 where E=?5",
         {{Kind::Integer, "5"}, {Kind::Real, "2.5e3"}, {Kind::Real, ".5"}, {Kind::Real, "1E+2"}, {Kind::Text, "1"}}},
        {"a minus before a decimal zero stays with it", "update T set A=-0.0, B=0.0, C=-0, D=- 0e3", 1,
         "update T set A=-0.0, B=?1, C=-?2, D=- 0e3", {{Kind::Real, "0.0"}, {Kind::Integer, "0"}}},
        {"after the statement's own markers", "update T set A=?1 where B=7 and C=''", 2,
         "update T set A=?1 where B=?2 and C=?3", {{Kind::Integer, "7"}, {Kind::Text, ""}}},
        {"delete", "delete from T where A = 'k' and B > 0012", 1, "delete from T where A = ?1 and B > ?2",
         {{Kind::Text, "k"}, {Kind::Integer, "12"}}},
        {"NULL, names and comments stay", "insert into T (A,B) values (NULL, 'a') -- 'b' 3", 1,
         "insert into T (A,B) values (NULL, ?1) -- 'b' 3", {{Kind::Text, "a"}}},
        {"literals that are no plain value stay",
         "insert into T values (X'00', 0x1F, 9223372036854775808, 1.2.3, 9223372036854775807, 1e)", 1,
         "insert into T values (X'00', 0x1F, 9223372036854775808, 1.2.3, ?1, 1e)",
         {{Kind::Integer, "9223372036854775807"}}},
        {"a column list before the values", "insert into T ('A', \"B\") values (1, 2)", 1,
         "insert into T ('A', \"B\") values (?1, ?2)", {{Kind::Integer, "1"}, {Kind::Integer, "2"}}},
        {"select", "select 'a', 1 from T where B = 2", 1, std::nullopt, {}},
        {"order by names a column by number", "insert into T select A, 'x' from U order by 1", 1, std::nullopt, {}},
        {"group by", "insert into T select A, 1 from U group by A", 1, std::nullopt, {}},
        {"a type in CAST", "update T set A = CAST(B AS NUMERIC(10,3)) where C = 1", 1, std::nullopt, {}},
        {"a text after AS names", "insert into T select 1 AS 'one'", 1, std::nullopt, {}},
        {"collate", "delete from T where A = 'x' collate nocase", 1, std::nullopt, {}},
        {"create", "create table T (A varchar(10) default 'x')", 1, std::nullopt, {}},
        {"no literal", "delete from T", 1, std::nullopt, {}},
        {"an unclosed literal is the engine's error", "update T set A = 'abc''", 1, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<db::ParameterisedText> p = db::ParameteriseLiterals(c.sql, c.firstSlot);
        // Ends the test on a mismatch, because the lines below dereference c.text on the strength
        // of p being set.
        ASSERT_EQ(p.has_value(), c.text.has_value());
        if (!p) continue;
        EXPECT_EQ(p->text, *c.text);
        ASSERT_EQ(p->values.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(p->values[i].kind, c.values[i].kind) << i;
            EXPECT_EQ(Describe(p->values[i]), c.values[i].text) << i;
        }
    }
}

// Which values a text writes on their own into which column: the ones a server stores at
// its column's scale.
TEST(WrittenValues, FindsTheLoneValuesOfEachColumn) {
    struct Case {
        const char* sql;
        std::string target;                    // schema.table; "" for none found
        std::vector<std::string> values;  // column (or #position)=token
    } cases[] = {
        {"insert into main.DHQTA (TA003,TA005,TA008) \r\n select 'X',13.7472527472527,-9.69999999999999", "main.DHQTA",
         {"TA003='X'", "TA005=13.7472527472527", "TA008=9.69999999999999"}},
        {"insert into \"DEMO\".T (A, B) values (1.5, ?1), (round(2.5), -?2)", "DEMO.T",
         {"A=1.5", "B=?1", "B=?2"}},
        {"insert into T values (1.25, 'x')", ".T", {"#0=1.25", "#1='x'"}},
        {"insert or replace into T (A) select 1.5 from U where B = 2.5", ".T", {"A=1.5"}},
        {"insert into T (A,B) select 1.5, A*2.5 order by 1", ".T", {"A=1.5"}},
        {"update T set A = 2.0000005, B = A + 1.5, C = ?1 where D = 3.5", ".T", {"A=2.0000005", "C=?1"}},
        {"update or ignore T set A = (1.5) where B = 1", ".T", {}},
        {"delete from T where A = 1.5", "", {}},
        {"select 1.5", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string sql = c.sql;
        const std::optional<db::WrittenValues> w = db::FindWrittenValues(sql);
        ASSERT_EQ(w.has_value(), !c.target.empty());
        if (!w) continue;
        EXPECT_EQ(w->schema + "." + w->table, c.target);
        std::vector<std::string> values;
        for (const db::WrittenValue& v : w->values) {
            const std::string token = sql.substr(v.offset, v.length);
            const std::string shown = v.kind == db::WrittenValue::Kind::Marker ? "?" + token : token;
            values.push_back((w->namedColumns ? v.column : "#" + std::to_string(v.position)) + "=" + shown);
        }
        EXPECT_EQ(values, c.values);
    }
}

class LiteralStorage : public DbFixture {};

// A number written into a column declared with a scale is stored at that scale, rounded
// halves away from zero as a server's NUMERIC stores it, however the text writes it: a
// literal that is bound, one that runs as written, a text that is a number, a parameter, an
// insert without column list and an update. Other columns keep the number as it is.
TEST_F(LiteralStorage, ANumberIsStoredAtTheScaleItsColumnDeclares) {
    Connect();
    Exec("create table S (K TEXT, A NUMERIC(20,6), B NUMERIC(16, 3), C NUMERIC(10), D REAL, E NUMERIC)");
    Exec("insert into S (K,A,B,C,D,E) select 'bound', 13.7472527472527, -2.0005, 2.5, 13.7472527472527, 1.23456789");
    Exec("insert into S (K,A,B,C,D,E) select 'written', 9.69999999999999, 2.00049, -2.5, 9.69999999999999, 1.5 "
         "order by 1");
    Exec("insert into S (K,A,B,C,D,E) values ('text', '8.88178419700125E-16', '12.3456', '7', '0.1', '0.25')");
    Exec("insert into S values ('unnamed', 1.0000005, 1.0005, 0.4, 0.4, 0.4)");
    auto q = Query("insert into S (K,A,B,C,D,E) values ('params', :a, :b, :c, :d, :e)");
    q->ParamByName("a").SetAsFloat(2.0 / 3);
    q->ParamByName("b").SetAsFloat(-1.0 / 3);
    q->ParamByName("c").SetAsFloat(99.5);
    q->ParamByName("d").SetAsFloat(2.0 / 3);
    q->ParamByName("e").SetAsFloat(2.0 / 3);
    q->ExecSQL();
    Exec("insert into S (K) values ('updated')");
    Exec("update S set A = 5E-7, B = 3, C = 1.49, D = 5E-7 where K = 'updated'");
    const std::map<std::string, std::string> expected = {
        {"bound", "13.747253|-2.001|3|13.7472527472527|1.23456789"},
        {"written", "9.7|2|-3|9.69999999999999|1.5"},
        {"text", "0|12.346|7|0.1|0.25"},
        {"unnamed", "1.000001|1.001|0|0.4|0.4"},
        {"params", "0.666667|-0.333|100|0.666666666666667|0.666666666666667"},
        {"updated", "1E-6|3|1|5E-7|"},
    };
    auto rows = Query("select K, A, B, C, D, E from S");
    rows->Open();
    std::map<std::string, std::string> stored;
    for (; !rows->Eof(); rows->Next()) {
        std::string row;
        for (int c = 1; c < rows->FieldCount(); ++c) row += (c > 1 ? "|" : "") + rows->Fields(c).AsString();
        stored[rows->Fields(0).AsString()] = row;
    }
    EXPECT_EQ(stored, expected);
    // The scale travels with a column that is read.
    EXPECT_EQ(rows->FieldByName("A").Scale(), 6);
    EXPECT_EQ(rows->FieldByName("B").Scale(), 3);
    EXPECT_EQ(rows->FieldByName("C").Scale(), 0);
    EXPECT_EQ(rows->FieldByName("D").Scale(), -1);
    EXPECT_EQ(rows->FieldByName("E").Scale(), -1);
}

// Every literal form goes into columns of each affinity once through an insert whose
// literals are bound and once through one the driver leaves as written (ORDER BY keeps it
// so); the stored types and values must be the same, bit for bit.
TEST_F(LiteralStorage, BoundLiteralsStoreWhatTheirTextStores) {
    const std::vector<std::string> literals = {
        "26", "0", "007", "-26", "-0", "25.999999999999996", "26.0", "0.1", "-0.0", "-0e0", "-2.5", "1e5", "1.5E-3", "2.5e-310",
        // Decimals that a library conversion reads one unit in the last place away from
        // the engine's reading.
        "50.820621268899", "0.0079219986375843", "86.62116118430", "0.0796004217", "0.00611978836",
        "9223372036854775807", "-9223372036854775808", "1e400", "'12'", "'12.50'", "'O''Brien'", "''",
        "'\xD6\xD0\xCE\xC4'", "'  padded  '", "NULL"};
    Connect();
    const std::string columns = "(A TEXT, B NUMERIC(16,3), C INTEGER, D REAL, E, F VARCHAR(10))";
    Exec("create table BOUND " + columns);
    Exec("create table WRITTEN " + columns);
    for (size_t i = 0; i < literals.size(); ++i) {
        const std::string& l = literals[i];
        const std::string values = l + "," + l + "," + l + "," + l + "," + l + "," + l;
        const std::string bound = "insert into BOUND (A,B,C,D,E,F) select " + values;
        if (l != "NULL" && l != "-9223372036854775808" && l != "-0.0" && l != "-0e0") {
            ASSERT_TRUE(db::ParameteriseLiterals(bound, 1)) << l;
        }
        Exec(bound);
        Exec("insert into WRITTEN (A,B,C,D,E,F) select " + values + " order by 1");
    }
    auto rows = [&](const std::string& table) {
        auto q = Query("select typeof(A),A,typeof(B),B,typeof(C),C,typeof(D),D,typeof(E),E,typeof(F),F from " + table +
                       " order by rowid");
        q->Open();
        std::vector<std::string> out;
        for (; !q->Eof(); q->Next()) {
            std::string row;
            for (int c = 0; c < q->FieldCount(); c += 2) {
                const std::string type = q->Fields(c).AsString();
                row += type + ":";
                if (type == "real") {
                    const double d = q->Fields(c + 1).AsFloat();
                    char bits[sizeof d];
                    std::memcpy(bits, &d, sizeof d);
                    for (char b : bits) row += std::to_string(static_cast<unsigned char>(b)) + ".";
                } else {
                    row += q->Fields(c + 1).AsString();
                }
                row += "|";
            }
            out.push_back(row);
        }
        return out;
    };
    const std::vector<std::string> written = rows("WRITTEN"), bound = rows("BOUND");
    ASSERT_EQ(written.size(), literals.size());
    ASSERT_EQ(bound.size(), literals.size());
    for (size_t i = 0; i < literals.size(); ++i) EXPECT_EQ(bound[i], written[i]) << literals[i];

    // A number given to a parameter as its text stores what the same text written into
    // the statement stores, a minus and a column's scale included.
    Exec("create table DECIMALS " + columns);
    auto insert = Query("insert into DECIMALS (A,B,C,D,E,F) values (:a,:b,:c,:d,:e,:f)");
    std::vector<std::string> numbers;
    for (const std::string& l : literals) {
        if (l.front() == '\'' || l == "NULL") continue;
        numbers.push_back(l);
        for (int p = 0; p < insert->ParamCount(); ++p) insert->Params(p).SetAsDecimal(l);
        insert->ExecSQL();
    }
    const std::vector<std::string> decimals = rows("DECIMALS");
    ASSERT_EQ(decimals.size(), numbers.size());
    for (size_t i = 0, w = 0; i < numbers.size(); ++i, ++w) {
        while (literals[w] != numbers[i]) ++w;
        EXPECT_EQ(decimals[i], written[w]) << numbers[i];
    }
    insert->Params(0).SetAsDecimal("12 apples");
    EXPECT_THROW(insert->ExecSQL(), EDBEngineError);
}

// A partial index matches an upsert's WHERE only with the literal written there: with a
// marker in its place the engine refuses the text, which then runs as written.
TEST_F(LiteralStorage, ATextWhoseMarkerFormIsRefusedRunsAsWritten) {
    Connect();
    Exec("create table P (A INTEGER, B INTEGER)");
    Exec("create unique index PU on P (A) where B > 5");
    const std::string upsert = "insert into P (A,B) values (1, 9) on conflict (A) where B > 5 do update set B = 10";
    // The rewriting itself accepts the text; the refusal comes from the engine when it is given
    // the marker form.
    ASSERT_TRUE(db::ParameteriseLiterals(upsert, 1));
    Exec(upsert);
    // The first run stores B=9, which is above 5 and so enters the partial index. The second meets
    // that entry and takes the update branch, leaving one row with B=10.
    Exec(upsert);
    auto q = Query("select A, B from P");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->Fields(1).AsInteger(), 10);
}

TEST_F(LiteralStorage, ErrorsNameTheTextAsWritten) {
    Connect();
    Exec("create table U (A INTEGER PRIMARY KEY, B TEXT NOT NULL)");
    Exec("insert into U (A,B) values (1,'one')");
    Exec("insert into U (A,B) values (2,'two')");
    try {
        // Key 1 is taken, so this insert fails; the message must quote the literals and not the
        // markers that took their place.
        Exec("insert into U (A,B) values (1,'again')");
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.Message().find("insert into U (A,B) values (1,'again')"), std::string::npos) << e.Message();
    }
    auto q = Query("select count(*), group_concat(B) from U");
    q->Open();
    EXPECT_EQ(q->Fields(0).AsInteger(), 2);
    EXPECT_EQ(q->Fields(1).AsString(), "one,two");
}

}  // namespace
