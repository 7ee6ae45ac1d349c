// Values from outside, written by the replenishment run exactly as they were given: item
// codes, suppliers, sites and formulas that hold the table marker, line breaks, blanks
// at their edges or control bytes. And the run log page, which shows such values (and a
// hostile user name) as text.
#include <gmock/gmock.h>

#include <cstdio>

#include "SafetyFixture.h"
#include "platform/text/AnsiText.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::string_literals;

namespace {

class ExactValues : public SafetyRun {
protected:
    // One item in the base unit throughout, so that the counter converts nothing.
    void Item(const std::string& code, const std::string& supplier) {
        SqlWith("insert into INVMB (MB001, MB004, MB017, MB032, MB036, MB109, MB148, MB149) "
                "values (:1, 'PCS', :2, :3, 2, 'Y', 'PCS', 'PCS')",
                {code, "W1", supplier});
        SqlWith("insert into INVLC (LC001, LC002, LC003, LC004) values (:1, '202411', 'W1', 5)", {code});
    }
};

TEST_F(ExactValues, MarkersLineBreaksAndControlBytesAreStoredAsGiven) {
    const std::string site = "S0$$1\r\n";
    const std::string formula = "100-F\r\n+0*B\x05";
    const std::string supplier = "V$$01";
    const std::string supplierCode = "V$$\r\n\x01";
    SqlWith("insert into DHQMI (MI001, MI002, MI003, MI004) values ('01', 1, 3, :1)", {formula});
    SqlWith("insert into CMSMC (MC001, MC002, MC003) values ('W1', 'Main', :1)", {site});
    Sql("insert into DHQMD (MD001, MD005, MD008, MD009, MD010) values ('01', 'W1', 7, 0, 'Y')");
    SqlWith("insert into PURMA (MA001, MA002, MA021, MA044) values (:1, 'One', :2, '')", {supplier, supplierCode});
    const std::vector<std::string> items = {
        "SN$$17", "A\r\n01", "CR\rONLY", "LF\nONLY", " LEAD", "TRAIL\r\n", "B\x01\x02\x03\x04\x05\x06\x07\x08\x09",
        "N\0UL"s, "'$$'", "--x", "$$",
    };
    for (const std::string& code : items) Item(code, supplier);
    run_.SiteCode = site;

    const Outcome o = RunHere();
    ASSERT_EQ(o.ExitStatus(), 0) << o.message << o.error << "\n" << o.Log();

    auto company = demo::OpenDatabase(inst_, "DEMO", "dbnExact");
    TQuery q;
    q.DatabaseName = company->DatabaseName();
    q.SQL().SetText("select TA003, TA011, TA016, TA021, TA022 from DHQTA");
    q.Open();
    std::vector<std::string> written;
    for (q.First(); !q.Eof(); q.Next()) {
        const std::string code = q.FieldByName("TA003").AsString();
        written.push_back(code);
        EXPECT_EQ(q.FieldByName("TA011").AsFloat(), 95) << code;  // 100 - F: the formula was read whole
        EXPECT_EQ(q.FieldByName("TA016").AsString(), supplierCode) << code;
        EXPECT_EQ(q.FieldByName("TA021").AsString(), "W1") << code;  // the site's warehouse was found
        EXPECT_EQ(q.FieldByName("TA022").AsString(), supplier) << code;
    }
    EXPECT_THAT(written, ::testing::UnorderedElementsAreArray(items));
    q.Close();
    q.SQL().SetText("select LA006, LA008 from DHQLA");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("LA006").AsString(), formula);
    EXPECT_EQ(q.FieldByName("LA008").AsString(), site);

    // The log shows the statements as the batch wrote them, values and all.
    const std::string log = o.Log();
    EXPECT_THAT(log, HasSubstr("select '20241130','20241130','SN$$17',"));
    EXPECT_THAT(log, HasSubstr("'A\r\n01'"));
    EXPECT_THAT(log, HasSubstr("'B&#1;&#2;&#3;&#4;&#5;&#6;&#7;&#8;\t'"));
    EXPECT_THAT(log, HasSubstr("insert into DEMO..DHQLA"));
}

// The page of a run whose user name is markup shows the name as text: in the header, in
// the logged statements, wherever it goes. A real browser reads the page.
TEST_F(ExactValues, TheRunLogOfAHostileUserShowsItsNameAsText) {
    Generate(3);
    const std::string hostile = "<script>alert(1)</script>";
    auto batch = std::make_unique<TdmDHQB01>();
    batch->Run(demo::RunParameters("Q0001", "DEMO", hostile, "DEMO", "_A", run_));
    const std::string file = batch->LogFileName();
    const std::string log = os::LoadText(file);
    EXPECT_THAT(log, Not(HasSubstr("<script")));
    EXPECT_THAT(log, HasSubstr("LogFile of DHQB01 User :&lt;script&gt;alert(1)&lt;/script&gt; DateTime: "));
    EXPECT_THAT(log, HasSubstr("CREATOR='&lt;script&gt;alert(1)&lt;/script&gt;'"));
    EXPECT_EQ(Scalar("select distinct CREATOR from DHQTA"), hostile);

    const std::string dom = folder_.Path() + "dom.html";
    const std::string command = "chromium-headless-shell --no-sandbox --disable-gpu --dump-dom 'file://" + file +
                                "' >'" + dom + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "headless Chromium did not run: " << command;
    const std::string page = os::LoadText(dom);
    ASSERT_THAT(page, HasSubstr("<pre>")) << page;
    // The serialised page holds no script element, only the text of one.
    EXPECT_THAT(page, Not(HasSubstr("<script")));
    EXPECT_THAT(page, HasSubstr("User :&lt;script&gt;alert(1)&lt;/script&gt; DateTime: "));
    EXPECT_THAT(page, HasSubstr("CREATOR='&lt;script&gt;alert(1)&lt;/script&gt;'"));
}

}  // namespace
