// What the PostgreSQL connection adds on the tests' own server: texts in the process's
// code page, data sources whose settings would lose rows, transactions the server ended,
// the database as a schema and statements run directly. (The run lock is RunLockTest's.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DbFixture.h"
#include "platform/db/odbc/PostgresConnection.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "support/ErrorOf.h"
#include "support/OdbcTestConfig.h"

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

class Postgres : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        FreshPostgres();
    }
    void TearDown() override {
        text::SetProcessCodePage(codePage_);
        DbFixture::TearDown();
    }
    int Count(const std::string& sql) {
        auto q = Query(sql);
        q->Open();
        return q->Fields(0).AsInteger();
    }
    // Runs SQL on this process's database with psql, beside the connections under test.
    static std::string Psql(const std::string& sql) {
        return text::Trim(testodbc::Postgres().server.Psql(testodbc::PostgresDatabase(), sql));
    }
    const int codePage_ = text::ProcessCodePage();
};

// ---------------------------------------------------------------------------------------
// Texts

TEST_F(Postgres, TextsTravelInTheProcessCodePage) {
    struct Name {
        const char* id;
        const char* utf8;
    } const names[] = {
        {"simplified", "简体中文品名"},  // no Big5 text
        {"traditional", "繁體中文品名"},
        {"trail5C", "許功蓋"},  // each ends in 0x5C ("\") in Big5
        {"ascii", "Plain name"},
    };
    const int pages[] = {text::CP_GBK, text::CP_BIG5, text::CP_UTF8};
    auto inPage = [](const char* utf8, int page, std::string& out) {
        out = text::Convert(utf8, text::CP_UTF8, page);
        return text::Convert(out, page, text::CP_UTF8) == utf8;
    };
    Connect("PGDEMO");
    Exec("create table N (W INTEGER, ID VARCHAR(20), HOW VARCHAR(10), NOTE VARCHAR(40), V VARCHAR(40))");
    std::map<std::string, int> writers;  // how many processes could write each name
    for (int writer : pages) {
        SCOPED_TRACE("written in " + std::to_string(writer));
        text::SetProcessCodePage(writer);
        Connect("PGDEMO");
        for (const Name& n : names) {
            std::string v;
            if (!inPage(n.utf8, writer, v)) continue;
            ++writers[n.id];
            const std::string head = "insert into N (W, ID, HOW, NOTE, V) values (" + std::to_string(writer) + ", '" +
                                     n.id + "', ";
            Exec(head + "'literal', '', " + text::QuotedStr(v) + ")");
            // A literal that ends in a trail byte 0x5C, then a parameter: both are read right.
            auto q = Query(head + "'parameter', " + text::QuotedStr(v) + ", :v)");
            q->ParamByName("v").SetAsString(v);
            q->ExecSQL();
        }
    }
    for (int reader : pages) {
        SCOPED_TRACE("read in " + std::to_string(reader));
        text::SetProcessCodePage(reader);
        Connect("PGDEMO");
        for (const Name& n : names) {
            std::string v;
            if (!inPage(n.utf8, reader, v)) continue;
            auto q = Query(std::string("select V, NOTE, HOW from N where ID = '") + n.id + "' order by W, HOW");
            q->Open();
            EXPECT_EQ(q->RecordCount(), 2 * writers[n.id]) << n.id;
            for (; !q->Eof(); q->Next()) {
                EXPECT_EQ(q->FieldByName("V").AsString(), v) << n.id;
                if (q->FieldByName("HOW").AsString() == "parameter") {
                    EXPECT_EQ(q->FieldByName("NOTE").AsString(), v);
                }
            }
            // The name selects itself, as a literal and as a parameter.
            EXPECT_EQ(Count("select count(*) from N where V = " + text::QuotedStr(v)), 2 * writers[n.id]) << n.id;
            auto p = Query("select count(*) from N where V = :v");
            p->ParamByName("v").SetAsString(v);
            p->Open();
            EXPECT_EQ(p->Fields(0).AsInteger(), 2 * writers[n.id]) << n.id;
        }
    }
    // Stored as the characters they are, whoever wrote them.
    EXPECT_EQ(Psql("select count(distinct V) from demo.N where ID = 'trail5C'"), "1");
    EXPECT_EQ(Psql("select min(V) from demo.N where ID = 'simplified'"), "简体中文品名");
}

TEST_F(Postgres, BackslashesAndTypedDateTimesAreWhatTheyAre) {
    Connect("PGDEMO");
    Psql("ALTER DATABASE " + testodbc::PostgresDatabase() + " SET standard_conforming_strings = off");
    // Every new session of the database would now read a backslash as an escape.
    Connect("PGDEMO");
    Exec("create table B (T TEXT, D TIMESTAMP(3))");
    const TDateTime when = text::EncodeDateTime({2024, 3, 15, 13, 45, 1, 7});
    auto q = Query("insert into B (T, D) values ('C:\\new\\table', :d)");
    q->ParamByName("d").SetAsDateTime(when);
    q->ExecSQL();
    Psql("ALTER DATABASE " + testodbc::PostgresDatabase() + " RESET standard_conforming_strings");
    EXPECT_EQ(Psql("select T || ' ' || D from demo.B"), "C:\\new\\table 2024-03-15 13:45:01.007");
    auto t = Query("select pg_typeof(:d)::text as T, :d + interval '1 day' as NEXT");
    t->ParamByName("d").SetAsDateTime(when);
    t->Open();
    EXPECT_EQ(t->FieldByName("T").AsString(), "timestamp without time zone");
    EXPECT_EQ(t->FieldByName("NEXT").AsDateTime(), when + 1);
}

// A number written into a column with a scale is what the server stores of it, and the
// embedded database stores the same: the rows read back alike, scale and all.
TEST_F(Postgres, NumbersWrittenIntoAScaledColumnReadBackAsOnTheEmbeddedDatabase) {
    const std::vector<std::string> statements = {
        "create table S (K VARCHAR(10), A NUMERIC(20,6), B NUMERIC(16,3), C NUMERIC(10,0))",
        "insert into S (K,A,B,C) select 'literal', 13.7472527472527, -2.0005, 2.5",
        "insert into S (K,A,B,C) values ('tiny', 8.88178419700125E-16, -0.0004999, 0.49)",
        "insert into S (K,A,B,C) values ('noise', 9.69999999999999, 12.3456, -2.5)",
        "insert into S (K) values ('updated')",
        "update S set A = 2.0000005, B = 1.0005, C = 1.5 where K = 'updated'",
    };
    auto stored = [&](const std::string& alias) {
        Connect(alias);
        for (const std::string& sql : statements) Exec(sql);
        // The same numbers as parameters given as their texts.
        auto p = Query("insert into S (K,A,B,C) values ('parameters', :a, :b, :c)");
        p->ParamByName("a").SetAsDecimal("13.7472527472527");
        p->ParamByName("b").SetAsDecimal("-2.0005");
        p->ParamByName("c").SetAsDecimal("8.88178419700125E-16");
        p->ExecSQL();
        auto q = Query("select K, A, B, C from S order by K");
        q->Open();
        std::vector<std::string> rows;
        for (; !q->Eof(); q->Next()) {
            std::string row = q->Fields(0).AsString();
            for (int c = 1; c < 4; ++c)
                row += "|" + q->Fields(c).AsString() + "@" + std::to_string(q->Fields(c).Scale());
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<std::string> server = stored("PGDEMO");
    EXPECT_EQ(server, (std::vector<std::string>{"literal|13.747253@6|-2.001@3|3@0", "noise|9.7@6|12.346@3|-3@0",
                                                "parameters|13.747253@6|-2.001@3|0@0", "tiny|0@6|0@3|0@0",
                                                "updated|2.000001@6|1.001@3|2@0"}));
    EXPECT_EQ(stored("SQLDEMO"), server);
}

// ---------------------------------------------------------------------------------------
// Data sources that would lose rows, and transactions the server ended

TEST_F(Postgres, DataSourcesThatRollBackMoreOrLessThanTheStatementAreRefused) {
    const struct {
        const char* alias;
        const char* setting;
        const char* effect;
    } cases[] = {
        {"PGTXN", "Protocol=7.4-1", "rolls the whole transaction back"},
        {"PGNONE", "Protocol=7.4-0", "leaves the transaction aborted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        EXPECT_THAT(ErrorOf([&] { Connect(c.alias); }),
                    AllOf(HasSubstr("Cannot connect (alias " + std::string(c.alias)), HasSubstr(c.setting),
                          HasSubstr(c.effect), HasSubstr("set Protocol=7.4-2"), HasSubstr("[OrvPg")));
    }
    EXPECT_EQ(db::PostgresConnection::RollbackLevel("7.4-2"), 2);
    EXPECT_EQ(db::PostgresConnection::RollbackLevel("7.4"), -1);
    EXPECT_EQ(db::PostgresConnection::RollbackLevel(""), -1);
}

TEST_F(Postgres, AFailedStatementInATransactionKeepsTheOthers) {
    TDatabase& d = Connect("PGDEMO");
    Exec("create table T (A INTEGER PRIMARY KEY)");
    d.StartTransaction();
    Exec("insert into T values (1)");
    EXPECT_THAT(ErrorOf([&] { Exec("insert into T values (1)"); }), HasSubstr("duplicate key"));
    EXPECT_THAT(ErrorOf([&] { Exec("insert into T values (1/0)"); }), HasSubstr("division by zero"));
    Exec("insert into T values (3)");
    d.Commit();
    EXPECT_EQ(Psql("select string_agg(A::text, ',' order by A) from demo.T"), "1,3");
}

TEST_F(Postgres, ATransactionTheServerEndedIsAFailedCommit) {
    TDatabase& d = Connect("PGDEMO");
    Exec("create table T (A INTEGER)");
    const struct {
        const char* failing;
        const char* says;
    } cases[] = {
        // The server refuses everything after it...
        {"ROLLBACK TO SAVEPOINT nowhere", "none of its statements can be stored"},
        // ... or the driver rolled the transaction back and began another.
        {"SET search_path = 1/0", "the statements before the error are lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        d.StartTransaction();
        Exec("insert into T values (1)");
        EXPECT_THAT(ErrorOf([&] { Exec(c.failing); }), HasSubstr("Error in"));
        ErrorOf([&] { Exec("insert into T values (2)"); });
        EXPECT_THAT(ErrorOf([&] { d.Commit(); }), AllOf(HasSubstr("Commit failed"), HasSubstr(c.says)));
        EXPECT_TRUE(d.InTransaction());
        d.Rollback();
        EXPECT_EQ(Psql("select count(*) from demo.T"), "0");
    }
    // The connection goes on as before.
    d.StartTransaction();
    Exec("insert into T values (3)");
    d.Commit();
    EXPECT_EQ(Psql("select count(*) from demo.T"), "1");
}

// ---------------------------------------------------------------------------------------
// Databases as schemas

TEST_F(Postgres, TheDatabaseIsASchemaThatMustExistUnlessCreated) {
    WriteKeyStore(
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\PGMISSING]\nDRIVER=odbc\nODBC DSN=OrvPg\n"
        "DATABASE NAME=Company_9\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\PGCREATE]\nDRIVER=odbc\nODBC DSN=OrvPg\n"
        "DATABASE NAME=Company_9\nCREATE=TRUE\n");
    EXPECT_THAT(ErrorOf([&] { Connect("PGMISSING"); }),
                AllOf(HasSubstr("alias PGMISSING"), HasSubstr("the database Company_9 does not exist"),
                      HasSubstr("no schema company_9"), HasSubstr(testodbc::PostgresDatabase())));
    Connect("PGCREATE");
    Exec("create table T (A INTEGER)");
    Exec("create table DEMO..X (A INTEGER)");  // another database is another schema
    EXPECT_EQ(Psql("select count(*) from pg_tables where schemaname = 'demo' and tablename = 'x'"), "1");
    Connect("PGMISSING");
    Exec("insert into T values (7)");
    EXPECT_EQ(Count("select A from COMPANY_9..T"), 7);
    EXPECT_EQ(Psql("select count(*) from company_9.t"), "1");
    Psql("DROP SCHEMA company_9 CASCADE");
}

// ---------------------------------------------------------------------------------------
// Statements run directly, prepared only when they come again

TEST_F(Postgres, TextsRunOnceLeaveNoPreparedStatementBehind) {
    // A data source that prepares on the server, as psqlODBC does unless told otherwise.
    TDatabase& d = Connect("PGPREPARED");
    Exec("create table T (A INTEGER, B VARCHAR(10))");
    for (int i = 0; i < 300; ++i) Exec("insert into T values (" + std::to_string(i) + ", 'x')");
    auto reused = Query("insert into T values (:a, 'p')");
    for (int i = 0; i < 3; ++i) {
        reused->ParamByName("a").SetAsInteger(500 + i);
        reused->ExecSQL();
    }
    // The server's prepared statements of this session: the text that came again, and
    // none of the literal inserts.
    auto prepared = Query("select count(*) from pg_prepared_statements");
    prepared->Open();
    EXPECT_EQ(prepared->Fields(0).AsInteger(), 1);
    EXPECT_EQ(Count("select count(*) from T"), 303);
    // Opening a text that returns no rows is refused before it runs, also when run directly.
    EXPECT_THAT(ErrorOf([&] { Query("insert into T values (1000, 'y')")->Open(); }), HasSubstr("no result set"));
    EXPECT_EQ(Count("select count(*) from T where A = 1000"), 0);
    (void)d;
}

}  // namespace
