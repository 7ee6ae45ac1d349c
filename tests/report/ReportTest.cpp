// The report reads what a run left in the company database and keeps every text whole in
// each format: CSV that a parser reads back, JSON, and a page whose data cannot end its
// script block, whatever the code page the database keeps its texts in.
#include <gmock/gmock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/os/Files.h"
#include "platform/text/FloatText.h"
#include "report/HtmlReport.h"
#include "report/ReportFile.h"
#include "report/ReportText.h"
#include "report/TableFormats.h"
#include "ReportFixture.h"
#include "CsvParser.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Parses with Qt and records a parse error as a non-fatal failure. The document is then null and
// its array empty, which is why the tests that loop over the rows assert the array's size first.
QJsonDocument Json(const std::string& text) {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc;
}
// A value that is no string gives the empty text here, so a number or null where a text belongs
// shows up as a mismatch against any non-empty expectation.
std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

// The page's data block.
std::string DataBlock(const std::string& page) {
    // The tag is matched character by character, so a change in the order or quoting of its
    // attributes in the page has to be made here too.
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const size_t from = page.find(open);
    EXPECT_NE(from, std::string::npos);
    // The search starts at the opening tag, so an earlier script block's end is not taken. The
    // first closing tag after it is also where a browser ends the block: data holding one would be
    // cut short here and fail to parse.
    const size_t to = page.find("</script>", from);
    // Takes what lies strictly between the tags. With the 49-character opening tag found at 100
    // and the closing one at 400, it is 251 characters from position 149.
    return page.substr(from + open.size(), to - from - open.size());
}

// Each input goes through all three escapers, because each format has its own dangerous
// characters. JSON also escapes <, > and &, which its grammar does not ask for, so that a string
// can stand inside a script block. CSV puts quotes only around a field with a comma, quote or line
// break, so "</script>" passes through it unchanged.
TEST(ReportText, EscapesWhatWouldChangeTheMarkupOrTheRecord) {
    const struct {
        std::string in, html, json, csv;
    } cases[] = {
        {"plain 中文", "plain 中文", "\"plain 中文\"", "plain 中文"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;", "\"a\\u003cb\\u003e\\u0026\\\"c'\"", "\"a<b>&\"\"c'\""},
        {"</script>", "&lt;/script&gt;", "\"\\u003c/script\\u003e\"", "</script>"},
        {"x,y", "x,y", "\"x,y\"", "\"x,y\""},
        {"1\r\n2\t\x01", "1\r\n2\t\x01", "\"1\\r\\n2\\t\\u0001\"", "\"1\r\n2\t\x01\""},
        // Line and paragraph separators end a string in older script engines.
        {"\u2028\u2029", "\u2028\u2029", "\"\\u2028\\u2029\"", "\u2028\u2029"},
        // Bytes that are no UTF-8 (a cut GB character) cannot break the literal.
        {"\xB0\"", "\xB0&quot;", "\"\\ufffd\\\"\"", "\"\xB0\"\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report::HtmlEscape(c.in), c.html) << c.in;
        EXPECT_EQ(report::JsonString(c.in), c.json) << c.in;
        EXPECT_EQ(report::CsvField(c.in), c.csv) << c.in;
    }
    // Seven digits before the point and three after it must survive; a stream's default of six
    // significant digits would give 1.23457e+06. Negative zero loses its sign.
    EXPECT_EQ(report::NumberText(1234567.125), "1234567.125");
    EXPECT_EQ(report::NumberText(-0.0), "0");
}

// The database's dates and the report's own time in the one form the page shows.
TEST(ReportText, DatesTakeOneForm) {
    // A compact date is recognised by its length and by being all digits: 8 give a date, 14 add
    // the time, and 17 also carry milliseconds, which are dropped. So "2024113" with seven digits
    // and "2024113x" with a letter in eighth place both stay as they are.
    const struct {
        std::string in, out;
    } cases[] = {
        {"20241130", "2024-11-30"},
        {"20241201103005123", "2024-12-01 10:30:05"},
        {"20241201103005", "2024-12-01 10:30:05"},
        {"2024/12/01 10:30:05", "2024-12-01 10:30:05"},
        // Anything else as it is: nothing is lost.
        {"2024113", "2024113"},
        {"2024-11-30", "2024-11-30"},
        {"2024113x", "2024113x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(report::DateText(c.in), c.out) << c.in;
}

// The fixture's rows are the expectation, compared by position, so the report has to return them
// in the same order.
TEST_F(ReportFixture, ReadsTheRunAndTheSuggestionsWithTheirNames) {
    report::CompanyConnection c = Connect();
    const report::SuggestionReport r = report::ReadSuggestionReport(*c.Database, c.TextCodePage);
    // Fatal, because the run is dereferenced right below.
    ASSERT_TRUE(r.Run);
    EXPECT_EQ(r.Run->Formula, "A*(B+C)-F-G+H");
    EXPECT_EQ(r.Run->SalesFrom + ".." + r.Run->SalesTo, "20240901..20241130");
    EXPECT_EQ(r.Run->Creator, "DS");
    ASSERT_EQ(r.Rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(r.Rows[i].Item, rows[i].item);
        EXPECT_EQ(r.Rows[i].Name, rows[i].name);
        EXPECT_EQ(r.Rows[i].SupplierName, rows[i].supplierName);
        EXPECT_EQ(r.Rows[i].OrderQty, rows[i].orderQty);
        // Exact equality of doubles holds only if the report multiplies the same two factors, read
        // back from the database without loss.
        EXPECT_EQ(r.Rows[i].Value(), rows[i].price * rows[i].priceQty);
        EXPECT_EQ(r.Rows[i].Category, r.Rows[i].Item.substr(0, 2));
    }
    // V001 has two rows, worth 10.5 * 2 = 21 and 7.25 * 0.3 = 2.175. The sum is compared with a
    // tolerance of a few last-place units, since adding can round differently from the expression
    // here.
    const std::vector<report::ValueTotal> bySupplier = report::ValueBySupplier(r.Rows);
    ASSERT_EQ(bySupplier.size(), 3u);
    EXPECT_EQ(bySupplier[0].Key, "V001");
    EXPECT_DOUBLE_EQ(bySupplier[0].Value, 10.5 * 2 + 7.25 * 0.3);
    EXPECT_EQ(bySupplier[0].Rows, 2);
    const std::vector<report::ValueTotal> byCategory = report::ValueByCategory(r.Rows);
    ASSERT_EQ(byCategory.size(), 3u);
    EXPECT_EQ(byCategory[0].Key, "DR");
}

// ParseCsv throws on a stray quote, a lone CR or a missing final line end, so a malformed file
// fails the test before any field is compared.
TEST_F(ReportFixture, CsvRoundTripsThroughAParser) {
    report::CompanyConnection c = Connect();
    const std::string csv = report::RenderReport(report::ReadSuggestionReport(*c.Database, c.TextCodePage),
                                                 report::Format::Csv);
    const auto records = ParseCsv(csv);
    ASSERT_EQ(records.size(), rows.size() + 1);
    EXPECT_EQ(records[0], report::ColumnNames());
    // Finds a field by its heading, so the checks do not depend on the column order. The name must
    // be one of the headings: an unknown one gives the position just past the last field. The
    // local copy keeps both iterators in one vector.
    auto col = [&](const char* name) {
        const auto names = report::ColumnNames();
        return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // Record 0 is the heading, so row i is record i + 1.
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& rec = records[i + 1];
        ASSERT_EQ(rec.size(), records[0].size());
        EXPECT_EQ(rec[col("item")], rows[i].item);
        EXPECT_EQ(rec[col("name")], rows[i].name);
        EXPECT_EQ(rec[col("supplier")], rows[i].supplier);
        EXPECT_EQ(rec[col("supplier_name")], rows[i].supplierName);
        // Numbers are compared after parsing, not as text. Equality still demands that the written
        // text has enough digits to give back the same double.
        EXPECT_EQ(text::StrToFloat(rec[col("A")]), rows[i].a);
        EXPECT_EQ(rec[col("C")], "7") << "the run row's C, which the formula used";
        EXPECT_EQ(text::StrToFloat(rec[col("order_qty")]), rows[i].orderQty);
        EXPECT_EQ(text::StrToFloat(rec[col("value")]), rows[i].price * rows[i].priceQty);
    }
}

TEST_F(ReportFixture, JsonHasOneObjectPerRow) {
    report::CompanyConnection c = Connect();
    const QJsonDocument doc = Json(report::RenderReport(report::ReadSuggestionReport(*c.Database, c.TextCodePage),
                                                        report::Format::Json));
    ASSERT_TRUE(doc.isArray());
    const QJsonArray array = doc.array();
    ASSERT_EQ(array.size(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject o = array[static_cast<int>(i)].toObject();
        EXPECT_EQ(Str(o["name"]), rows[i].name);
        EXPECT_EQ(Str(o["supplier_name"]), rows[i].supplierName);
        EXPECT_EQ(o["base_qty"].toDouble(), rows[i].baseQty);
        EXPECT_EQ(o["value"].toDouble(), rows[i].price * rows[i].priceQty);
        EXPECT_EQ(o["C"].toDouble(), 7);
    }
    // Without a run row there is no C to give.
    Sql("delete from DHQLA");
    // The report is read anew, since the first one was taken while the run row was still there.
    const QJsonDocument noRun = Json(report::RenderReport(report::ReadSuggestionReport(*c.Database, c.TextCodePage),
                                                          report::Format::Json));
    EXPECT_TRUE(noRun.array()[0].toObject()["C"].isNull());
}

// Whatever a name holds, the page's markup is its own: the texts are escaped, and the data
// block parses back to the rows without a "</" that could close it.
TEST_F(ReportFixture, ThePageKeepsItsMarkupAndItsData) {
    report::CompanyConnection c = Connect();
    report::SuggestionReport r = report::ReadSuggestionReport(*c.Database, c.TextCodePage);
    r.Database = "DEMO";
    const std::string page = report::SuggestionsHtml(r);
    // Yields a plain bool, so a failed check does not print the whole page as a substring matcher
    // would.
    const auto has = [&](const std::string& part) { return page.find(part) != std::string::npos; };
    EXPECT_FALSE(has("<script>alert"));
    EXPECT_FALSE(has("<b>粗"));
    // The content policy that forbids the page to load anything it does not expressly allow.
    EXPECT_TRUE(has("default-src 'none'"));
    EXPECT_FALSE(has("http:")) << "the page refers to nothing outside itself";
    EXPECT_FALSE(has("https:"));
    // The summary counts and sums every row.
    EXPECT_TRUE(has("<b>4</b><span>items</span>"));
    EXPECT_TRUE(has("<b>3</b><span>items to order</span>"));
    EXPECT_TRUE(has("<b>23.18</b><span>order value</span>"));  // 21 + 2.175
    EXPECT_TRUE(has("康源 &#39;A&#39; 供应商"));
    // Dates in one form: the run's, and the report's own time alike.
    EXPECT_TRUE(has("<dt>Base date</dt><dd>2024-11-30</dd>"));
    EXPECT_TRUE(has("<dt>Run on</dt><dd>2024-12-01</dd>"));
    // The time of making cannot be known beforehand, so only its shape is checked. The "<" at the
    // end makes sure that nothing, such as milliseconds, follows the seconds.
    EXPECT_TRUE(std::regex_search(page, std::regex("report made \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d<")));
    const std::string data = DataBlock(page);
    EXPECT_EQ(data.find("</"), std::string::npos);
    const QJsonArray array = Json(data).array();
    ASSERT_EQ(array.size(), static_cast<int>(rows.size()));
    // The page's rows are arrays without keys: position 0 is the item, 1 its name and 13 the
    // supplier's name. A column put in before one of these moves the numbers used here.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Str(array[static_cast<int>(i)][0]), rows[i].item);
        EXPECT_EQ(Str(array[static_cast<int>(i)][1]), rows[i].name);
        EXPECT_EQ(Str(array[static_cast<int>(i)][13]), rows[i].supplierName);
    }
}

// A database that keeps its texts in GB shows them as the same characters in every format.
TEST_F(ReportFixture, TextsOfAGbDatabaseAreConvertedToUtf8) {
    // The texts are stored in GB first and the profile is then changed to say so. Both must happen
    // before Connect, whose code page is checked below against the new setting.
    Fill(text::CP_GBK);
    std::string profile = os::LoadText(inst.ProfileFile);
    profile = std::regex_replace(profile, std::regex("DBCodePage=[0-9]+"), "DBCodePage=936");
    os::SaveText(inst.ProfileFile, profile);
    report::CompanyConnection c = Connect();
    EXPECT_EQ(c.TextCodePage, text::CP_GBK);
    report::ReportRequest request;
    request.Database = "DEMO";
    for (report::Format f : {report::Format::Html, report::Format::Csv, report::Format::Json}) {
        request.Kind = f;
        const std::string file = folder.Path() + "report." + report::FormatName(f);
        const report::SuggestionReport r = report::WriteSuggestionReport(*c.Database, c.TextCodePage, request, file);
        ASSERT_EQ(r.Rows.size(), rows.size());
        EXPECT_EQ(r.Rows[0].Name, rows[0].name);
        EXPECT_EQ(r.Run->Formula, "A*(B+C)-F-G+H");
        // The file itself is read back, not just the returned report. The UTF-8 name must be in it
        // and the same name's GB bytes must not, so a text written unconverted is caught in each
        // format.
        const std::string written = os::LoadText(file);
        EXPECT_THAT(written, HasSubstr("华润供应商1号")) << report::FormatName(f);
        EXPECT_THAT(written, Not(HasSubstr(text::FromUtf8("华润供应商1号", text::CP_GBK))));
    }
}

// Case does not matter, and an unknown name gives no value instead of falling back to a default
// format.
TEST(ReportFormat, NamesItsFormats) {
    EXPECT_EQ(report::ParseFormat("HTML"), report::Format::Html);
    EXPECT_EQ(report::ParseFormat("csv"), report::Format::Csv);
    EXPECT_EQ(report::ParseFormat("json"), report::Format::Json);
    EXPECT_EQ(report::ParseFormat("xlsx"), std::nullopt);
}

}  // namespace
