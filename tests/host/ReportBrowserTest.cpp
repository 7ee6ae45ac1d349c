// The report of a real run in a real browser: the page shows DHQTA's rows, sorts by a
// column when its header is clicked, filters by supplier and by text through its own
// controls with the totals of what it shows, and asks nothing of the network. The test
// leaves a screenshot of the page (Testing/report-browser.png in the build folder).
#include <gmock/gmock.h>

#include <fstream>

#include "support/HeadlessBrowser.h"
#include "host/ReportRunFixture.h"

namespace {

using ReportBrowser = ReportRun;

double Number(const QJsonValue& v) { return v.toString().remove(',').toDouble(); }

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
    EXPECT_EQ(browser.Evaluate("document.getElementById('shown').dataset.count").toString().toInt(), rows);
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('#rows tr').length").toInt(), 100) << "one page of rows";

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
    browser.Evaluate("(function () { var box = document.getElementById('supplier'); box.focus(); box.value = " +
                     HeadlessBrowser::Quoted(supplier) + "; box.dispatchEvent(new Event('change')); })()");
    EXPECT_EQ(std::to_string(browser.Evaluate("document.getElementById('shown').dataset.count").toString().toInt()) +
                  "|" + browser.Evaluate("document.getElementById('total-value').textContent").toString().remove(',').toStdString(),
              expected[0]);
    const int shown = browser.Evaluate("document.querySelectorAll('#rows tr').length").toInt();
    ASSERT_GT(shown, 0);
    EXPECT_EQ(browser.Evaluate("Array.prototype.every.call(document.querySelectorAll('#rows tr td:nth-child(11)'), "
                               "function (td) { return td.textContent.split(' ')[0] === " +
                               HeadlessBrowser::Quoted(supplier) + "; })")
                  .toBool(),
              true);

    // Back to all suppliers, then text typed into the filter box: an item category's name.
    browser.Evaluate("(function () { var box = document.getElementById('supplier'); box.selectedIndex = 0; "
                     "box.dispatchEvent(new Event('change')); })()");
    const int named = std::stoi(Rows(CompanyFile(), "select count(*) from DHQTA join INVMB on MB001 = TA003 "
                                                    "where MB002 like '%矿泉水%'")[0]);
    ASSERT_GT(named, 0);
    browser.Click("#filter");
    browser.Type("矿泉水");
    browser.WaitFor("document.getElementById('shown').dataset.count === '" + std::to_string(named) + "'");
    // "To order only" on top.
    const int toOrder = std::stoi(Rows(CompanyFile(), "select count(*) from DHQTA join INVMB on MB001 = TA003 "
                                                      "where MB002 like '%矿泉水%' and TA011 > 0")[0]);
    browser.Click("#to-order");
    EXPECT_EQ(browser.Evaluate("document.getElementById('shown').dataset.count").toString().toInt(), toOrder);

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
    browser.WaitFor("document.getElementById('shown').dataset.count === '" + std::to_string(rows) + "'");
    const QByteArray png = browser.Screenshot();
    ASSERT_GT(png.size(), 1000);
    const std::string shot = std::string(std::getenv("ORV_BINARY_DIR")) + "/Testing/report-browser.png";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    std::ofstream(shot, std::ios::binary).write(png.constData(), png.size());
}

}  // namespace
