// The dialect rewriter and the tokenizer under it.
#include <gtest/gtest.h>

#include "platform/db/Dialect.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

using namespace db;

namespace {

DialectOptions Sqlite() {
    DialectOptions o;
    o.target = DialectTarget::SQLite;
    o.markers = MarkerStyle::Numbered;
    o.resolveDatabase = [](std::string_view d) {
        return text::SameText(d, "DEMO") ? std::string("main") : "\"" + std::string(d) + "\"";
    };
    o.isDatabase = [](std::string_view d) { return text::SameText(d, "DEMO") || text::SameText(d, "OTHER"); };
    return o;
}

constexpr const char* kNow = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";

struct Case {
    const char* in;
    std::string out;
};

}  // namespace

TEST(Dialect, RewritesTheSuiteFormsForSqlite) {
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
    EXPECT_EQ(Translate("select 'a\0b''c', '\0', 'd' from T"s, Sqlite()).sql,
              "select CAST(X'6100622763' AS TEXT), CAST(X'00' AS TEXT), 'd' from T");
    EXPECT_EQ(Translate("select 'a\0b"s, Sqlite()).sql, "select 'a\0b"s);
}

TEST(Dialect, SqlServerGetsTheTextUnchangedExceptMarkers) {
    DialectOptions o;  // Native, positional
    const std::string in = " delete DEMO..T where A=:a and B=getdate() and C=:A and D=':x' ";
    TranslatedSql t = Translate(in, o);
    EXPECT_EQ(t.sql, " delete DEMO..T where A=? and B=getdate() and C=? and D=':x' ");
    EXPECT_EQ(t.paramNames, std::vector<std::string>({"a"}));
    EXPECT_EQ(t.markerParams, std::vector<int>({0, 0}));
}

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
        text::SetProcessCodePage(c.codePage);
        TranslatedSql t = Translate(c.in, Sqlite());
        text::SetProcessCodePage(before);
        EXPECT_EQ(t.sql, c.out);
        EXPECT_EQ(t.paramNames, c.params);
    }
}
