// Literals of data-changing statements bound as parameters by the embedded driver: which
// literals are taken out, and that a bound value stores exactly what its literal stored.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/sqlite/LiteralParameters.h"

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

class LiteralStorage : public DbFixture {};

// Every literal form goes into columns of each affinity once through an insert whose
// literals are bound and once through one the driver leaves as written (ORDER BY keeps it
// so); the stored types and values must be the same, bit for bit.
TEST_F(LiteralStorage, BoundLiteralsStoreWhatTheirTextStores) {
    // Among these are both ends of the 64-bit integer range, 2.5e-310 below the smallest normal
    // double, 1e400 above the largest, and texts that look like numbers.
    const std::vector<std::string> literals = {
        "26", "0", "007", "-26", "-0", "25.999999999999996", "26.0", "0.1", "-0.0", "-0e0", "-2.5", "1e5", "1.5E-3", "2.5e-310",
        // Decimals that a library conversion reads one unit in the last place away from
        // the engine's reading.
        "50.820621268899", "0.0079219986375843", "86.62116118430", "0.0796004217", "0.00611978836",
        "9223372036854775807", "-9223372036854775808", "1e400", "'12'", "'12.50'", "'O''Brien'", "''",
        "'\xD6\xD0\xCE\xC4'", "'  padded  '", "NULL"};
    Connect();
    // In SQLite the declared type sets the affinity: TEXT and VARCHAR turn numbers into text,
    // NUMERIC and INTEGER turn numeric text into numbers, REAL stores integers as floating point,
    // and E without a type keeps what it is given. So '12' stays text in A but becomes an integer
    // in B.
    const std::string columns = "(A TEXT, B NUMERIC(16,3), C INTEGER, D REAL, E, F VARCHAR(10))";
    Exec("create table BOUND " + columns);
    Exec("create table WRITTEN " + columns);
    for (size_t i = 0; i < literals.size(); ++i) {
        const std::string& l = literals[i];
        const std::string values = l + "," + l + "," + l + "," + l + "," + l + "," + l;
        const std::string bound = "insert into BOUND (A,B,C,D,E,F) select " + values;
        // These four have nothing to take out, yet they are still inserted into both tables. For
        // the rest the check proves that a marker form exists; without one, both inserts would run
        // as written and the comparison would show nothing.
        if (l != "NULL" && l != "-9223372036854775808" && l != "-0.0" && l != "-0e0") {
            ASSERT_TRUE(db::ParameteriseLiterals(bound, 1)) << l;
        }
        Exec(bound);
        Exec("insert into WRITTEN (A,B,C,D,E,F) select " + values + " order by 1");
    }
    auto rows = [&](const std::string& table) {
        // The typeof before each value tells 12 from '12', which read as the same string. Rowid
        // order is insertion order here, so row i belongs to literals[i].
        auto q = Query("select typeof(A),A,typeof(B),B,typeof(C),C,typeof(D),D,typeof(E),E,typeof(F),F from " + table +
                       " order by rowid");
        q->Open();
        std::vector<std::string> out;
        for (; !q->Eof(); q->Next()) {
            std::string row;
            for (int c = 0; c < q->FieldCount(); c += 2) {
                const std::string type = q->Fields(c).AsString();
                row += type + ":";
                // Reals are compared by their bytes, since a decimal rendering can hide a
                // difference in the last place and -0.0 == 0.0 holds for doubles. On a
                // little-endian machine 26 in column D gives real:0.0.0.0.0.0.58.64.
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
