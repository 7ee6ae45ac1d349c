// The report of a real run in a real browser: the page shows DHQTA's rows, sorts by a
// column when its header is clicked, filters by supplier and by text through its own
// controls with the totals of what it shows, pages and prints what its filter keeps, says
// what its columns mean, and asks nothing of the network. On a GB installation it speaks
// Chinese, sorts names by pinyin and fits a phone. The test leaves a screenshot of the page
// (Testing/report-browser.png in the build folder).
#include <gmock/gmock.h>

#include <fstream>

#include "support/HeadlessBrowser.h"
#include "host/ReportRunFixture.h"

namespace {

using ReportBrowser = ReportRun;

double Number(const QJsonValue& v) { return v.toString().remove(',').toDouble(); }

// A value chosen in one of the page's boxes, which tells its listeners as a user's choice does.
void Choose(HeadlessBrowser& browser, const std::string& id, const std::string& value) {
    browser.Evaluate("(function () { var box = document.getElementById(" + HeadlessBrowser::Quoted(id) +
                     "); box.focus(); box.value = " + HeadlessBrowser::Quoted(value) +
                     "; box.dispatchEvent(new Event('change')); })()");
}
// A text typed into one of the page's boxes, emptied first.
void TypeInto(HeadlessBrowser& browser, const std::string& id, const std::string& text) {
    browser.Evaluate("(function () { var box = document.getElementById(" + HeadlessBrowser::Quoted(id) +
                     "); box.value = ''; box.focus(); })()");
    browser.Type(text);
}
int ShownCount(HeadlessBrowser& browser) {
    return browser.Evaluate("document.getElementById('shown').dataset.count").toString().toInt();
}
int TableRows(HeadlessBrowser& browser) {
    return browser.Evaluate("document.querySelectorAll('#rows tr').length").toInt();
}

TEST_F(ReportBrowser, SortsFiltersAndTotalsThroughItsOwnControls) {
    ASSERT_EQ(RunDHQB01().status, 0);
    const std::string page = folder.Path() + "report.html";
    const BatchsvrResult made = Batchsvr("report DHQB01 -d DEMO -q Q1 -l _DHQB01 -o '" + page + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    const int rows = std::stoi(Rows(CompanyFile(), "select count(*) from DHQTA")[0]);
    ASSERT_GT(rows, 100) << "more rows than one page holds";

    HeadlessBrowser browser(folder.Path() + "browser/");
    browser.Navigate("file://" + page);
    browser.WaitFor("document.body.dataset.ready === 'yes'");
    EXPECT_EQ(ShownCount(browser), rows);
    EXPECT_EQ(TableRows(browser), 100) << "one page of rows";

    // The value column, clicked once: ascending; twice: descending, the largest first.
    const std::string firstValue = "document.querySelector('#rows tr td:nth-child(13)').textContent";
    const std::string maxValue =
        Rows(CompanyFile(), "select printf('%.2f', max(TA017 * TA024)) from DHQTA")[0];
    browser.Click("#table thead th:nth-child(13)");
    EXPECT_EQ(browser.Evaluate(firstValue).toString(), "0.00");
    browser.Click("#table thead th:nth-child(13)");
    EXPECT_DOUBLE_EQ(Number(browser.Evaluate(firstValue)), std::stod(maxValue));
    EXPECT_EQ(browser.Evaluate("document.querySelector('#table thead th:nth-child(13)').getAttribute('aria-sort')")
                  .toString(),
              "descending");

    // One supplier through the supplier box: its rows and its total.
    const std::string supplier = Rows(CompanyFile(), "select TA016 from DHQTA group by TA016 order by count(*) desc")[0];
    const std::vector<std::string> expected = Rows(
        CompanyFile(), "select count(*), printf('%.2f', sum(TA017 * TA024)) from DHQTA where TA016 = '" + supplier + "'");
    Choose(browser, "supplier", supplier);
    EXPECT_EQ(std::to_string(ShownCount(browser)) +
                  "|" + browser.Evaluate("document.getElementById('total-value').textContent").toString().remove(',').toStdString(),
              expected[0]);
    ASSERT_GT(TableRows(browser), 0);
    EXPECT_EQ(browser.Evaluate("Array.prototype.every.call(document.querySelectorAll('#rows tr td:nth-child(11)'), "
                               "function (td) { return td.textContent.split(' ')[0] === " +
                               HeadlessBrowser::Quoted(supplier) + "; })")
                  .toBool(),
              true);

    // Back to all suppliers, by item code; "To order only" and a smaller page, then a jump
    // to page 3.
    Choose(browser, "supplier", "");
    browser.Click("#table thead th:nth-child(1)");
    const int toOrder = std::stoi(Rows(CompanyFile(), "select count(*) from DHQTA where TA011 > 0")[0]);
    ASSERT_GT(toOrder, 75) << "more rows to order than three small pages hold";
    browser.Click("#to-order");
    EXPECT_EQ(ShownCount(browser), toOrder);
    Choose(browser, "page-size", "25");
    EXPECT_EQ(TableRows(browser), 25);
    TypeInto(browser, "page-number", "3");
    browser.Evaluate("document.getElementById('page-number').dispatchEvent(new Event('change'))");
    const std::string firstItem = "document.querySelector('#rows tr td').textContent";
    const std::string thirdPage =
        Rows(CompanyFile(), "select TA003 from DHQTA where TA011 > 0 order by TA003, TA016 limit 1 offset 50")[0];
    EXPECT_EQ(browser.Evaluate(firstItem).toString().toStdString(), thirdPage);
    EXPECT_EQ(browser.Evaluate("document.getElementById('page-number').value").toString(), "3");

    // On paper: every row the filter keeps, none of the controls, and what the filter was.
    browser.Call("Emulation.setEmulatedMedia", {{"media", "print"}});
    browser.WaitFor("document.querySelectorAll('#rows tr').length === " + std::to_string(toOrder));
    EXPECT_EQ(browser.Evaluate("['.controls', '.pager'].map(function (s) {"
                               "  return getComputedStyle(document.querySelector(s)).display; }).join()")
                  .toString(),
              "none,none");
    EXPECT_THAT(browser.Evaluate("document.getElementById('print-note').parentNode.innerText").toString().toStdString(),
                ::testing::HasSubstr("To order only"));
    browser.Call("Emulation.setEmulatedMedia", {{"media", ""}});
    browser.WaitFor("document.querySelectorAll('#rows tr').length === 25");
    // The browser's own print, too: the rows the table held while it printed.
    browser.Evaluate("(function () { window.printedRows = 0; new MutationObserver(function () {"
                     "  window.printedRows = Math.max(window.printedRows, document.querySelectorAll('#rows tr').length);"
                     "}).observe(document.querySelector('#table table'), { childList: true }); })()");
    ASSERT_FALSE(browser.Call("Page.printToPDF")["data"].toString().isEmpty());
    EXPECT_EQ(browser.Evaluate("window.printedRows").toInt(), toOrder);
    EXPECT_EQ(browser.Evaluate(firstItem).toString().toStdString(), thirdPage) << "back at the page it showed";
    browser.Click("#to-order");

    // Prices with their two places at least.
    EXPECT_TRUE(browser.Evaluate("Array.prototype.every.call(document.querySelectorAll('#rows tr td:nth-child(12)'), "
                                 "function (td) { return /^\\d{1,3}(,\\d{3})*\\.\\d{2,4}(\\/|$)/.test(td.textContent); })")
                    .toBool());

    // Text typed into the filter box finds what the table shows, and only that: a name
    // finds its rows, a pack size of MB003 (not a column of the table) none.
    const struct {
        std::string typed;
        std::string sql;  // the rows it keeps
    } filters[] = {
        {"矿泉水", "select count(*) from DHQTA join INVMB on MB001 = TA003 where MB002 like '%矿泉水%'"},
        {"家庭装", "select 0"},
    };
    ASSERT_NE(Rows(CompanyFile(), filters[0].sql)[0], "0");
    ASSERT_NE(Rows(CompanyFile(), "select count(*) from DHQTA join INVMB on MB001 = TA003 where MB003 = '家庭装'")[0], "0");
    for (const auto& f : filters) {
        TypeInto(browser, "filter", f.typed);
        browser.WaitFor("document.getElementById('shown').dataset.count === '" + Rows(CompanyFile(), f.sql)[0] + "'");
    }
    // A name and "To order only" on top.
    TypeInto(browser, "filter", "矿泉水");
    browser.Click("#to-order");
    EXPECT_EQ(ShownCount(browser), std::stoi(Rows(CompanyFile(), "select count(*) from DHQTA join INVMB on MB001 = "
                                                                 "TA003 where MB002 like '%矿泉水%' and TA011 > 0")[0]));

    // The legend names every letter and the quantity and money columns, with the run's
    // constants.
    EXPECT_EQ(browser.Evaluate("Array.prototype.map.call(document.querySelectorAll('#legend dt'), "
                               "function (dt) { return dt.textContent; }).join()")
                  .toString(),
              "A,F,G,H,B,C,D,Base quantity,Suggestion,Order date,Price,Value,Formula");
    EXPECT_THAT(browser.Evaluate("document.getElementById('legend').textContent").toString().toStdString(),
                ::testing::HasSubstr("B 14, C 7, D 0"));

    // What the page may load: nothing beyond itself. A request it were made to send is
    // stopped by its own policy.
    EXPECT_EQ(browser.Evaluate("new Promise(function (done) {"
                               "  document.addEventListener('securitypolicyviolation', function (e) {"
                               "    done(e.effectiveDirective); }, { once: true });"
                               "  fetch('http://192.0.2.1/x').catch(function () {});"
                               "  setTimeout(function () { done('allowed'); }, 3000); })")
                  .toString(),
              "connect-src");
    // The page's own load shows that the requests are observed at all.
    EXPECT_THAT(browser.Requests(), ::testing::Contains("file://" + page));
    for (const std::string& url : browser.Requests()) EXPECT_EQ(url, "file://" + page) << "a request left the page";

    browser.Evaluate("(function () { document.getElementById('to-order').click(); var f = document.getElementById('filter');"
                     " f.value = ''; f.dispatchEvent(new Event('input')); })()");
    Choose(browser, "page-size", "100");
    browser.WaitFor("document.getElementById('shown').dataset.count === '" + std::to_string(rows) + "'");
    const QByteArray png = browser.Screenshot();
    ASSERT_GT(png.size(), 1000);
    // Under CTest the picture stays in the build tree; a run by hand without its environment
    // leaves it in the test's folder.
    const char* binary = std::getenv("ORV_BINARY_DIR");
    const std::string shot = (binary && *binary ? std::string(binary) + "/Testing" : folder.Path()) +
                             "/report-browser.png";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    std::ofstream(shot, std::ios::binary).write(png.constData(), png.size());
}

// A GB installation gets the page in simplified Chinese, names in pinyin order, and a page
// that a phone shows without scrolling sideways.
TEST_F(ReportBrowser, AGbInstallationReadsItInChineseAlsoOnAPhone) {
    ASSERT_EQ(RunDHQB01().status, 0);
    // Two names whose code points run the other way: 白 (bai) U+767D before 阿 (a) U+963F.
    const std::vector<std::string> items = Rows(CompanyFile(), "select TA003 from DHQTA order by TA003 limit 2");
    Exec(CompanyFile(), "update INVMB set MB002 = '白菜' where MB001 = '" + items[0] + "'");
    Exec(CompanyFile(), "update INVMB set MB002 = '阿胶' where MB001 = '" + items[1] + "'");
    ASSERT_LT(std::string("白菜"), std::string("阿胶"));
    const std::string page = folder.Path() + "report.html";
    const BatchsvrResult made =
        Batchsvr("report DHQB01 -d DEMO -q Q1 -l _DHQB01 -o '" + page + "'", "", "LC_ALL=zh_CN.GB18030");
    ASSERT_EQ(made.status, 0) << made.err;

    HeadlessBrowser browser(folder.Path() + "browser/");
    browser.Navigate("file://" + page);
    browser.WaitFor("document.body.dataset.ready === 'yes'");
    EXPECT_EQ(browser.Evaluate("document.documentElement.lang").toString(), "zh-CN");
    EXPECT_EQ(browser.Evaluate("[document.querySelector('#table thead th:nth-child(2)').textContent, "
                               "document.querySelector('#legend h2').textContent, "
                               "document.querySelector('#sum-items span').textContent, "
                               "document.getElementById('next').textContent].join()")
                  .toString(),
              "品名,栏位说明,品项,下一页 ›");
    EXPECT_THAT(browser.Evaluate("document.getElementById('legend').textContent").toString().toStdString(),
                ::testing::HasSubstr("日均销量"));

    // By name: pinyin, 阿胶 before 白菜.
    Choose(browser, "page-size", "1000");
    browser.Click("#table thead th:nth-child(2)");
    const QJsonArray names = browser.Evaluate("Array.prototype.map.call(document.querySelectorAll("
                                              "'#rows tr td:nth-child(2)'), function (td) { return td.textContent; })")
                                 .toArray();
    ASSERT_TRUE(names.contains("阿胶") && names.contains("白菜"));
    EXPECT_EQ(names.first().toString(), "阿胶");
    EXPECT_LT(names.toVariantList().indexOf("阿胶"), names.toVariantList().indexOf("白菜"));

    // A phone 420 pixels wide: the page is no wider, the table scrolls in a box of its own
    // and the charts shrink to the screen.
    browser.Call("Emulation.setDeviceMetricsOverride",
                 {{"width", 420}, {"height", 900}, {"deviceScaleFactor", 2}, {"mobile", true}});
    browser.Navigate("file://" + page);
    browser.WaitFor("document.body.dataset.ready === 'yes'");
    EXPECT_EQ(browser.Evaluate("window.innerWidth").toInt(), 420);
    EXPECT_LE(browser.Evaluate("document.documentElement.scrollWidth").toInt(), 420);
    EXPECT_TRUE(browser.Evaluate("(function () { var box = document.querySelector('.table-box');"
                                 " return box.scrollWidth > box.clientWidth; })()")
                    .toBool());
    EXPECT_TRUE(browser.Evaluate("Array.prototype.every.call(document.querySelectorAll('svg'), "
                                 "function (svg) { return svg.getBoundingClientRect().right <= 420; })")
                    .toBool());
}

}  // namespace
