// The dialect rewriter and the tokenizer under it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/PostgresDialect.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

using namespace db;

namespace {

// Checks Translate by comparing its complete output with the expected text, so spacing and letter
// case count as well. Sqlite() and Postgres() build the options of the two rewriting targets,
// while default-constructed options leave the SQL as written apart from its parameter markers.
// Refusal turns a thrown EDBEngineError into text that can be matched. The tests that depend on a
// double-byte code page change a process-wide setting, and put the earlier value back before they
// check results.
DialectOptions Sqlite() {
    DialectOptions o;
    o.target = DialectTarget::SQLite;
    o.markers = MarkerStyle::Numbered;
    // DEMO in any letter case becomes SQLite's main schema; another name is quoted as it stands,
    // so OTHER..X gives "OTHER".X.
    o.resolveDatabase = [](std::string_view d) {
        return text::SameText(d, "DEMO") ? std::string("main") : "\"" + std::string(d) + "\"";
    };
    // Tells a database prefix from a table or alias in names with a single dot: DEMO.ADMMF in a
    // FROM clause becomes main.ADMMF, while a.X stays. In a select list DEMO.X is still read as
    // table and column, and is kept.
    o.isDatabase = [](std::string_view d) { return text::SameText(d, "DEMO") || text::SameText(d, "OTHER"); };
    return o;
}

// In SQLite %f is the seconds with three decimals, so this yields local time to the millisecond.
constexpr const char* kNow = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";

// The input is a C string and ends at its first NUL, so inputs that contain one are checked
// outside the tables that use this type.
struct Case {
    const char* in;
    std::string out;
};

}  // namespace

TEST(Dialect, RewritesTheSuiteFormsForSqlite) {
    // An equals sign makes an alias only at the head of a select item: "A=1, B = x+1" turns into
    // "1 AS A, x+1 AS B", whereas the one in a WHERE or an UPDATE SET remains a comparison or an
    // assignment. Nested selects follow the same rule, so N=(select M=2) gets an alias at both
    // levels.
    const Case cases[] = {
        {" delete DEMO..DHQLA ", " delete FROM main.DHQLA "},
        {"DELETE FROM T WHERE A=1", "DELETE FROM T WHERE A=1"},
        {"-- note\n delete T", "-- note\n delete FROM T"},
        {"select 1; delete T", "select 1; delete FROM T"},
        {" select SQLVERSION=@@version ", " select ('SQLite '||sqlite_version()) AS SQLVERSION "},
        {"Select TODAY=getdate()", std::string("Select ") + kNow + " AS TODAY"},
        {"select GETDATE ( ) as D", std::string("select ") + kNow + " as D"},
        {"select A=1, B = x+1 ,C from T", "select 1 AS A, x+1 AS B ,C from T"},
        {"select distinct N=(select M=2) from T where A=B",
         "select distinct (select 2 AS M) AS N from T where A=B"},
        {"select * from T where A=(select max(B) from U)", "select * from T where A=(select max(B) from U)"},
        {"update T set A=1 where B=2", "update T set A=1 where B=2"},
        {"select A from DEMO..INVMB join OTHER..X on 1=1", "select A from main.INVMB join \"OTHER\".X on 1=1"},
        {"select [DEMO]..[T].[A] from [DEMO]..[T]", "select main.[T].[A] from main.[T]"},
        {"select * from DEMO.ADMMF a join OTHER.T on a.X=T.Y, a.b.c", "select * from main.ADMMF a join \"OTHER\".T on a.X=T.Y, a.b.c"},
        {"update DEMO.DHQTA set FLAG=MOD(DEMO.DHQTA.FLAG+1,1000)", "update main.DHQTA set FLAG=MOD(main.DHQTA.FLAG+1,1000)"},
        {"select DEMO.X from T", "select DEMO.X from T"},
        {" FLAG=(convert(int,DEMO..DHQTA.FLAG))%999+1,", " FLAG=(CAST(main.DHQTA.FLAG AS INTEGER))%999+1,"},
        {"select convert(numeric(10,2), A+1) x", "select CAST( A+1 AS REAL) x"},
        {"select convert(varchar, A, 112)", "select convert(varchar, A, 112)"},
        {"select convert(varchar(max), A)", "select CAST( A AS TEXT)"},
        // Type arguments other than sizes would be lost in the cast: left as written.
        {"select convert(numeric(8, 'x'), A)", "select convert(numeric(8, 'x'), A)"},
        // Literals, quoted names and comments are never touched.
        {"select 'delete T getdate() DEMO..T :p' /* getdate() */ -- :q", "select 'delete T getdate() DEMO..T :p' /* getdate() */ -- :q"},
        {"select \"A=B\" from T", "select \"A=B\" from T"},
        {"select A from T where B<=1 and C>=2", "select A from T where B<=1 and C>=2"},
        // A literal left open takes the rest of the text: nothing may be appended to it.
        {"Select TODAY='x getdate()", "Select TODAY='x getdate()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Translate(c.in, Sqlite()).sql, c.out);
    }
    // SQLite reads a statement only up to a NUL byte: a value that holds one goes as its
    // bytes; one left open stays as written.
    using namespace std::string_literals;
    // The hex digits are the literal's value byte by byte: a is 61, the NUL 00, b 62, the doubled
    // quote a single 27 and c 63, giving 6100622763. The literal 'd' has no NUL and stays. The s
    // suffix keeps the C++ string from ending at the NUL.
    EXPECT_EQ(Translate("select 'a\0b''c', '\0', 'd' from T"s, Sqlite()).sql,
              "select CAST(X'6100622763' AS TEXT), CAST(X'00' AS TEXT), 'd' from T");
    EXPECT_EQ(Translate("select 'a\0b"s, Sqlite()).sql, "select 'a\0b"s);
}

TEST(Dialect, SqlServerGetsTheTextUnchangedExceptMarkers) {
    DialectOptions o;  // Native, positional
    const std::string in = " delete DEMO..T where A=:a and B=getdate() and C=:A and D=':x' ";
    TranslatedSql t = Translate(in, o);
    EXPECT_EQ(t.sql, " delete DEMO..T where A=? and B=getdate() and C=? and D=':x' ");
    // :a and :A are one parameter, listed under its first spelling. Positional markers still need
    // one entry each, so both question marks point to index 0; the :x inside the literal counts
    // for nothing.
    EXPECT_EQ(t.paramNames, std::vector<std::string>({"a"}));
    EXPECT_EQ(t.markerParams, std::vector<int>({0, 0}));
}

// Names are matched without regard to case and listed once, in order of first appearance, so
// :begin, :Begin and :end give two. A double colon as in a::int, or a colon followed by a space,
// starts no parameter.
TEST(Dialect, ParametersAreFoundOutsideLiteralsAndCommentsOnly) {
    struct P {
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"select * from T where A=:begin and B between :Begin and :end", {"begin", "end"}},
        {"select ':no', [x:y], \"a:b\" /* :c */ -- :d\n from T where X=:Yes", {"Yes"}},
        {"select a::int, b: c from T where d=:p_1", {"p_1"}},
        {"select 1", {}},
    };
    for (const P& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ParseParamNames(c.sql), c.names);
    }
    TranslatedSql t = Translate("A=:x and B=:y and C=:X", Sqlite());
    // With numbered markers a repeated parameter reuses its number, so :X gets ?1 again and not
    // ?3.
    EXPECT_EQ(t.sql, "A=?1 and B=?2 and C=?1");
}

TEST(Dialect, DoubleByteTrailBytesAreNotPunctuation) {
    // GBK: 0x5D (']') and 0x5C are valid trail bytes; the name must not end early.
    const std::string name = std::string("[\xB1\x5D") + "x]";
    const std::string in = "select " + name + "=1, '\xD6\xD0' from T";
    const int before = text::ProcessCodePage();
    text::SetProcessCodePage(text::CP_GBK);
    TranslatedSql t = Translate(in, Sqlite());
    text::SetProcessCodePage(before);
    EXPECT_EQ(t.sql, "select 1 AS " + name + ", '\xD6\xD0' from T");
}

// In the first case, a quote swallowed by B2 would stretch the literal to the quote before
// 20241130. The quote after that date would then open a new literal reaching to the end, and the
// second DEMO would not be rewritten.
TEST(Dialect, ALiteralEndingInALeadByteEndsAtItsQuote) {
    // A value may end in a lone lead byte (a cut-off character); its closing quote is no
    // trail byte, so the rest of the statement is still read and rewritten.
    struct CaseIn {
        int codePage;
        std::string in, out;
        std::vector<std::string> params;
    } cases[] = {
        {text::CP_GBK, "select * from DEMO..T where A between '20240901\xB2' and '20241130' and B in (select C from DEMO..U)",
         "select * from main.T where A between '20240901\xB2' and '20241130' and B in (select C from main.U)", {}},
        {text::CP_GBK, "select * from DEMO..T where A='\xB2''' and B=:p", "select * from main.T where A='\xB2''' and B=?1",
         {"p"}},
        {text::CP_BIG5, "delete DEMO..T where A='\xA4' and B=:p", "delete FROM main.T where A='\xA4' and B=?1", {"p"}},
        {text::CP_GBK, "select \"A\xB2\" from DEMO..T", "select \"A\xB2\" from main.T", {}},
        // A whole character inside a literal is kept as it is.
        {text::CP_GBK, "select '\xD6\xD0' from DEMO..T", "select '\xD6\xD0' from main.T", {}},
    };
    const int before = text::ProcessCodePage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Each case sets its own code page, since the same bytes pair up differently in GBK and
        // Big5.
        text::SetProcessCodePage(c.codePage);
        TranslatedSql t = Translate(c.in, Sqlite());
        text::SetProcessCodePage(before);
        EXPECT_EQ(t.sql, c.out);
        EXPECT_EQ(t.paramNames, c.params);
    }
}

namespace {

// isDatabase stays unset here, and the cases for this target use only the two-dot form of database
// names. Markers are plain question marks.
DialectOptions Postgres() {
    DialectOptions o;
    o.target = DialectTarget::PostgreSQL;
    o.markers = MarkerStyle::Positional;
    o.resolveDatabase = [](std::string_view d) { return PostgresSchemaName(d); };
    return o;
}

// statement_timestamp() moves on with each statement, whereas PostgreSQL's now() stands still for
// a whole transaction. The cast drops the time zone and keeps milliseconds.
constexpr const char* kPgNow = "CAST(statement_timestamp() AS TIMESTAMP(3))";

std::string Refusal(std::string_view sql, const DialectOptions& o) {
    try {
        Translate(sql, o);
    } catch (const EDBEngineError& e) {
        return e.Message();
    }
    // Returned when nothing was thrown, so a missing refusal fails the substring check with a
    // readable value. Exceptions of other types pass through and fail the test.
    return "translated";
}

}  // namespace

TEST(Dialect, RewritesTheSuiteFormsForPostgres) {
    // Bracketed names are lowered before quoting, because PostgreSQL folds unquoted names to lower
    // case: [T] must become "t" to meet a table created as T. TRUNC is needed as PostgreSQL's cast
    // to INTEGER rounds, making 2.7 a 3 where convert gives 2. TOP moves to the end of its
    // statement as LIMIT, ahead of a trailing comment or semicolon.
    const Case cases[] = {
        {" delete DEMO..DHQLA ", " delete FROM demo.DHQLA "},
        {" select SQLVERSION=@@version ", " select version() AS SQLVERSION "},
        {"Select TODAY=getdate()", std::string("Select ") + kPgNow + " AS TODAY"},
        {"select A=1, [B c] = x+1 from [DEMO]..[T]", "select 1 AS A, x+1 AS \"b c\" from demo.\"t\""},
        {"select * from DEMO..INVMB join DEMO..DHQMI on MB109='Y' where MB001=:x",
         "select * from demo.INVMB join demo.DHQMI on MB109='Y' where MB001=?"},
        {"select * from [MY-DB]..T, USER..T, Order1..T", "select * from \"my-db\".T, \"user\".T, order1.T"},
        // The suite's audit counter: the cast truncates, as SQL Server's convert does.
        {" FLAG=(convert(int,DEMO..DHQTA.FLAG))%999+1,",
         " FLAG=(CAST(TRUNC(CAST(demo.DHQTA.FLAG AS NUMERIC)) AS INTEGER))%999+1,"},
        {"select convert(numeric(10,2), A) x, convert(varchar, B), convert(varchar(max), C), convert(float, D)",
         "select CAST( A AS NUMERIC(10,2)) x, CAST( B AS VARCHAR(30)), CAST( C AS TEXT), CAST( D AS DOUBLE PRECISION)"},
        {"select isnull(A, 0) from T", "select coalesce(A, 0) from T"},
        {"select top 5 A from T order by A", "select A from T order by A LIMIT 5"},
        {"SELECT DISTINCT TOP (2) A FROM T -- two\n;select 1", "SELECT DISTINCT A FROM T LIMIT 2 -- two\n;select 1"},
        // Names SQL Server cannot mean as keywords, and PostgreSQL reserves.
        {"select limit, Array from T where true=1", "select \"limit\", \"array\" from T where \"true\"=1"},
        // Literals and comments are never touched; "+" between numbers stays a sum.
        {"select 'getdate() [X] top 1 limit' /* @@version */, A+1, 1+2", "select 'getdate() [X] top 1 limit' /* @@version */, A+1, 1+2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Translate(c.in, Postgres()).sql, c.out);
    }
}

// In SQLite and PostgreSQL "+" does not join texts, and a LIMIT at the end of a union would cut
// the whole result and not just its first select. Such forms raise an error that names the
// construct.
TEST(Dialect, FormsThatWouldRunAnotherStatementAreRefusedByName) {
    using namespace std::string_literals;
    const struct {
        std::string sql;
        const char* names;
        // False where SQLite is not tried: the first test shows it keeping convert(varchar, A,
        // 112) as written and casting a literal with a NUL from hex.
        bool sqliteToo;
    } cases[] = {
        {"select A + 'x' from T", "beside a text literal", true},
        {"select N'x'+A from T", "beside a text literal", true},
        {"select top 10 percent A from T", "SELECT TOP", true},
        {"select top 1 A from T union select B from U", "SELECT TOP", true},
        {"select A from T where B in (select top 1 C from U)", "SELECT TOP", true},
        {"insert into T select top 1 A from U", "SELECT TOP", true},
        {"select convert(varchar, A, 112) from T", "convert(varchar, value, style)", false},
        {"select convert(xml, A) from T", "convert(xml", false},
        {"select convert(numeric(8, 'x'), A) from T", "convert(numeric with the arguments given", false},
        {"insert into T values ('a\0b')"s, "NUL byte", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string refusal = Refusal(c.sql, Postgres());
        EXPECT_THAT(refusal, ::testing::HasSubstr(c.names));
        EXPECT_THAT(refusal, ::testing::StartsWith("Error in \""));
        if (c.sqliteToo) {
            EXPECT_THAT(Refusal(c.sql, Sqlite()), ::testing::HasSubstr(c.names));
        }
    }
    // SQL Server itself gets them as written.
    EXPECT_EQ(Translate("select top 1 A + 'x' from T", DialectOptions{}).sql, "select top 1 A + 'x' from T");
}

// A folded name goes bare if it has only letters, digits, underscores and dollar signs, does not
// begin with a digit and is not reserved. So Demo_2$ needs no quotes, but 2024DB, TABLE and A#B
// do.
TEST(Dialect, PostgresSchemaNamesAreFoldedAndQuotedWhereNeeded) {
    EXPECT_EQ(PostgresSchemaName("DEMO"), "demo");
    EXPECT_EQ(PostgresSchemaName("Demo_2$"), "demo_2$");
    EXPECT_EQ(PostgresSchemaName("2024DB"), "\"2024db\"");
    EXPECT_EQ(PostgresSchemaName("TABLE"), "\"table\"");
    EXPECT_EQ(PostgresSchemaName("A#B"), "\"a#b\"");
    // The key is the folded name without the quotes.
    EXPECT_EQ(PostgresSchemaKey("A#B"), "a#b");
}
