// batchsvr report and batchsvr run --preview on a generated company that DHQB01 really
// ran on: the report's figures are DHQTA's, a preview leaves the live databases as they
// were and reports the snapshot's rows, and what cannot work is refused with a reason.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "host/ReportRunFixture.h"
#include "platform/os/System.h"

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

using ReportCommand = ReportRun;

// A parse error is only recorded here, and the caller goes on with an empty array, because a
// document that failed to parse, or whose top level is an object, gives no rows. Callers therefore
// check the size as well.
QJsonArray JsonRows(const std::string& file) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(os::LoadText(file)), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    return doc.array();
}

// The totals per supplier as DHQTA gives them, to the cent.
std::map<std::string, std::string> SupplierTotals(const std::vector<std::string>& rows) {
    // Splits each row at its first bar only, so "S01|12|345.60" becomes the key "S01" with
    // "12|345.60", count and sum still joined. A supplier that came twice would keep its last row;
    // the query's group by rules that out.
    std::map<std::string, std::string> totals;
    for (const std::string& r : rows) totals[r.substr(0, r.find('|'))] = r.substr(r.find('|') + 1);
    return totals;
}
// Two decimals hide the small binary differences between a sum of doubles built here and one built
// by the database.
std::string Cents(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Adds up the report's JSON rows per supplier and compares line counts and values with the same
// totals made by SQL, then holds the HTML page and the CSV to the same number of rows.
TEST_F(ReportCommand, TheFiguresAreThoseOfDhqta) {
    // The fixture makes a fresh company for each test but never runs DHQB01 on it, so a test that
    // needs suggestions does its own run first.
    ASSERT_EQ(RunDHQB01().status, 0);
    const std::string json = folder.Path() + "q1.json";
    const BatchsvrResult r = Batchsvr("report DHQB01 -d DEMO --format json -o '" + json + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonArray rows = JsonRows(json);
    const std::vector<std::string> count = Rows(CompanyFile(), "select count(*) from DHQTA");
    EXPECT_EQ(std::to_string(rows.size()), count[0]);
    // Keeps the comparison from passing on a nearly empty table; the fixture generates 240 items.
    EXPECT_GT(rows.size(), 100);
    std::map<std::string, double> value;
    std::map<std::string, int> lines;
    for (const QJsonValue& row : rows) {
        // A missing key would read as an empty supplier or a value of 0, which the totals below
        // would show as a difference.
        value[row["supplier"].toString().toStdString()] += row["value"].toDouble();
        ++lines[row["supplier"].toString().toStdString()];
    }
    // Each row arrives as supplier, count and sum joined by bars; the sum is rounded once, after
    // adding, as Cents does with the report's sum.
    const auto expected = SupplierTotals(
        Rows(CompanyFile(), "select TA016, count(*), round(sum(TA017 * TA024), 2) from DHQTA group by TA016"));
    // The loop below walks the expected suppliers only, so this check is what catches one that
    // only the report has. It must come first, because value[supplier] inserts a missing key and
    // would change the size.
    ASSERT_EQ(value.size(), expected.size());
    // The query's sum goes through stod and Cents too, so "12|345.6" and "12|345.60" compare equal
    // however many decimals the database prints.
    for (const auto& [supplier, figures] : expected)
        EXPECT_EQ(std::to_string(lines[supplier]) + "|" + Cents(value[supplier]),
                  figures.substr(0, figures.find('|')) + "|" + Cents(std::stod(figures.substr(figures.find('|') + 1))))
            << supplier;

    // The page says how the run ended, from its log.
    const std::string page = folder.Path() + "q1.html";
    // Without --format the report is HTML. The options -q Q1 and -l _DHQB01 together name the run
    // log Q1_DHQB01.htm, where the page gets its commit and rollback counts.
    ASSERT_EQ(Batchsvr("report DHQB01 -d DEMO -q Q1 -l _DHQB01 -o '" + page + "'").status, 0);
    const std::string html = os::LoadText(page);
    // A clean run counts one commit more than it has rows: 150 suggestions give 151 commits.
    EXPECT_THAT(html, HasSubstr("<dt>Commits</dt><dd>" + std::to_string(rows.size() + 1) + "</dd>"));
    EXPECT_THAT(html, HasSubstr("<dt>Rollbacks</dt><dd>0</dd>"));
    EXPECT_THAT(html, HasSubstr("<b>" + std::to_string(rows.size()) + "</b><span>items</span>"));
    // CSV to standard output.
    const BatchsvrResult csv = Batchsvr("report DHQB01 -d DEMO --format csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    // One line break per row and one for the heading line; this counts rows rightly only while no
    // field holds a line break itself.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), static_cast<long>(rows.size()) + 1);
}

TEST_F(ReportCommand, APreviewLeavesTheLiveDatabasesAndReportsTheSnapshot) {
    ASSERT_EQ(RunDHQB01().status, 0);
    // The fixed order lets the rows before and after the preview be compared as whole lists.
    const std::string all = "select * from DHQTA order by TA003";
    const std::vector<std::string> live = Rows(CompanyFile(), all);
    const std::vector<std::string> liveRun = Rows(CompanyFile(), "select * from DHQLA");
    const std::string liveLog = os::LoadText(inst.LogPath + "Q1_DHQB01.htm");

    // Only the drinks, so that the snapshot's rows differ from the live ones.
    const BatchsvrResult r = RunDHQB01(" -k 3=DR000000..DR999999 --preview");
    ASSERT_EQ(r.status, 0) << r.err;
    // The preview ran under the same queue and log name with a narrower item range, so a write to
    // the live tables would show as a difference in one of these comparisons.
    EXPECT_EQ(Rows(CompanyFile(), all), live);
    EXPECT_EQ(Rows(CompanyFile(), "select * from DHQLA"), liveRun);
    EXPECT_EQ(os::LoadText(inst.LogPath + "Q1_DHQB01.htm"), liveLog) << "the live run's log stays";

    // The matches point into r.out, which must stay alive and unchanged as long as m is used.
    std::smatch m;
    // The bracket must close right after "suggestions", so the longer wording for a run that did
    // not end cleanly cannot match here.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Preview report: (\\S+) \\((\\d+) suggestions\\)"))) << r.out;
    const std::string reportFile = m[1];
    EXPECT_EQ(fs::path(reportFile).filename(), "Q1_DHQB01_PREVIEW-report.html") << "named as the report, not the log";
    // The snapshot lies in data/ beside the report and is still there after batchsvr has ended, so
    // its rows can be queried.
    const std::string snapshot = os::ExtractFilePath(reportFile) + "data/DEMO.db";
    const std::vector<std::string> drinks = Rows(snapshot, "select TA003 from DHQTA order by TA003");
    ASSERT_FALSE(drinks.empty());
    // The live run took every item, so fewer rows here show that the item condition took effect
    // and that the live rows copied into the snapshot were replaced.
    EXPECT_LT(drinks.size(), live.size());
    for (const std::string& item : drinks) EXPECT_EQ(item.substr(0, 2), "DR");
    // The count printed, the snapshot's rows and the page's item figure must all agree.
    EXPECT_EQ(m[2].str(), std::to_string(drinks.size()));
    const std::string page = os::LoadText(reportFile);
    EXPECT_THAT(page, HasSubstr("id=\"preview\""));
    EXPECT_THAT(page, HasSubstr("<b>" + std::to_string(drinks.size()) + "</b><span>items</span>"));
    EXPECT_THAT(page, HasSubstr("<dt>Commits</dt><dd>" + std::to_string(drinks.size() + 1) + "</dd>"));

    const std::string previewLog = os::LoadText(inst.LogPath + "Q1_DHQB01_PREVIEW.htm");
    EXPECT_THAT(previewLog, HasSubstr("Preview: this run ran on a snapshot of the databases ORVANE and DEMO"));
}

// A preview whose run did not end cleanly says so where it reports, and the snapshot's
// earlier rows are never taken for its suggestions.
TEST_F(ReportCommand, APreviewOfARunThatDidNotEndCleanlySaysSoAndShowsOnlyItsOwnRows) {
    // This run fills DHQTA before the snapshot is taken; without it a count of 0 suggestions would
    // prove nothing about leftover rows.
    ASSERT_EQ(RunDHQB01().status, 0);
    const struct {
        const char* what;
        std::string extra;
        int status;
        const char* says;
    } cases[] = {
        {"a bad base date", " -k 1=20241399 --condition-count 5", 2, "exit status 2, the batch stopped with an error"},
        {"no item matches", " -k 3=ZZZ", 1, "exit status 1, the run ended with messages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built by hand rather than through RunDHQB01, because the base date may have to be taken
        // out of kConditions.
        std::string args = "run DHQB01 -q Q1 -c DEMO -u DS -d DEMO -l _DHQB01" + std::string(kConditions) + c.extra +
                           " --preview";
        // A case with its own base date replaces the usual one, so condition 1 is given once: " -k
        // 1=20241130" goes and " -k 1=20241399", which is no date, stays.
        if (c.extra.find("-k 1=") != std::string::npos) args = std::regex_replace(args, std::regex(" -k 1=20241130"), "");
        const BatchsvrResult r = Batchsvr(args);
        // A preview passes on the exit status of its run, here 2 or 1, even though it still writes
        // a report.
        EXPECT_EQ(r.status, c.status) << r.err;
        std::smatch m;
        // The third group ends at the first closing bracket, so the reason text must not contain
        // one.
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Preview report: (\\S+) \\((\\d+) suggestions; the run did "
                                                           "not end cleanly: ([^)]+)\\)")))
            << r.out;
        EXPECT_EQ(m[2].str(), "0");
        EXPECT_EQ(m[3].str(), c.says);
        const std::string page = os::LoadText(m[1].str());
        EXPECT_THAT(page, HasSubstr("id=\"warnings\"><p>This preview&#39;s run did not end cleanly (" +
                                    std::string(c.says) + ")"));
        EXPECT_THAT(page, HasSubstr("<b>0</b><span>items</span>"));
    }
}

// The report reads what it reads and says when the rows are no finished run's: a run under
// way, a run that did not finish, a run log named that is another run's or not there. The
// exit status tells a script; --allow-partial takes the rows anyway.
TEST_F(ReportCommand, PartialOrMismatchedDataIsNamedAndHasAnExitStatusOfItsOwn) {
    ASSERT_EQ(RunDHQB01().status, 0);  // Q1: every item
    // The narrower run comes second, so DHQTA now holds Q2's rows while Q1's log still counts
    // every item. That makes Q1's log the mismatched one below.
    ASSERT_EQ(Batchsvr("run DHQB01 -q Q2 -c DEMO -u DS -d DEMO -l _DHQB01" + std::string(kConditions) +
                       " -k 3=DR000000..DR999999")
                  .status,
              0);
    const std::string drinks = Rows(CompanyFile(), "select count(*) from DHQTA")[0];
    const struct {
        const char* what;
        std::string args;
        int status;
        std::string says;  // on standard error and on the page
    } clean[] = {
        {"the rows' own log", "-q Q2 -l _DHQB01", 0, ""},
        {"another run's log", "-q Q1 -l _DHQB01", 4, "is another run's: it counts "},
        {"a log that is not there", "-q NOPE -l _DHQB01", 4, "(as -q and -l name it) is not there"},
    };
    for (const auto& c : clean) {
        SCOPED_TRACE(c.what);
        // CSV has no place for a warning, so it appears on standard error alone; the HTML page
        // must carry it as well.
        for (const char* format : {"csv", "html"}) {
            const BatchsvrResult r = Batchsvr("report DHQB01 -d DEMO --format " + std::string(format) + " " + c.args);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.says.empty()) {
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_THAT(r.err, HasSubstr("batchsvr report: warning: "));
                EXPECT_THAT(r.err, HasSubstr(c.says));
            }
            if (std::string(format) == "csv") {
                // The rows come out complete even when the status is 4; the warning does not hold
                // them back.
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::stol(drinks) + 1);
            } else if (c.says.empty()) {
                // The items the run was asked for, from its log; its counts.
                EXPECT_THAT(r.out, HasSubstr("<dt>Items</dt><dd>MB001 Between &#39;DR000000&#39; and &#39;DR999999&#39;"
                                             "</dd>"));
                EXPECT_THAT(r.out, HasSubstr("<dt>Commits</dt><dd>" + std::to_string(std::stol(drinks) + 1) + "</dd>"));
            } else {
                EXPECT_THAT(r.out, HasSubstr("id=\"warnings\""));
                // Counts from a log that does not belong to the rows are withheld rather than
                // shown as theirs.
                EXPECT_THAT(r.out, HasSubstr("<dt>Commits</dt><dd>not known (see above)</dd>"));
            }
        }
    }
    EXPECT_EQ(Batchsvr("report DHQB01 -d DEMO --format csv -q Q1 -l _DHQB01 --allow-partial").status, 0);

    // A run under way: the lock names a live run (this process, holding it).
    {
        // The lock is declared after the connection, so at the end of this block it is destroyed
        // first, while its connection is still open.
        auto company = demo::OpenDatabase(inst, "DEMO", "dbnReportLockHolder");
        std::unique_ptr<db::RunLock> lock = company->OpenRunLock("DEMO", "DHQB01");
        // Host, process number and process space identify this test process, which is alive while
        // batchsvr looks; the queue Q9 is made up so that the message can be recognised.
        db::RunLockOwner me{"Q9", os::ComputerName(), os::ProcessID(), db::UtcNowMs(), 0, os::ProcessSpace()};
        db::RunLockOwner holder;
        ASSERT_TRUE(lock->TryAcquire(me, holder));
        const BatchsvrResult r = Batchsvr("report DHQB01 -d DEMO --format json");
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr("A run of DHQB01 is under way (queue Q9 on host " + os::ComputerName()));
        EXPECT_EQ(Batchsvr("report DHQB01 -d DEMO --format json --allow-partial").status, 0);
    }
    EXPECT_EQ(Batchsvr("report DHQB01 -d DEMO --format json").status, 0) << "the lock is released";

    // A run that did not finish: its rows without the run row.
    Exec(CompanyFile(), "delete from DHQLA");
    // With neither -q nor -l no run log is consulted, so the warning comes from the missing DHQLA
    // row alone.
    const BatchsvrResult unfinished = Batchsvr("report DHQB01 -d DEMO");
    EXPECT_EQ(unfinished.status, 4);
    const std::string says = "The last run did not finish: DHQLA holds no run row, so the " + drinks + " rows read";
    EXPECT_THAT(unfinished.err, HasSubstr(says));
    EXPECT_THAT(unfinished.out, HasSubstr("<div class=\"warn\" id=\"warnings\"><p>" + says));
}

TEST_F(ReportCommand, APreviewOnADatabaseServerIsRefused) {
    // Every sqlite driver line in a copy of the registry becomes two lines, the odbc driver and
    // its data source. The fixture's own registry file stays as it is.
    std::string store = os::LoadText(inst.RegistryFile);
    store = std::regex_replace(store, std::regex("DRIVER=sqlite"), "DRIVER=odbc\nODBC DSN=NoSuchSource");
    const std::string odbcStore = folder.Path() + "odbc-registry.ini";
    os::SaveText(odbcStore, store);
    const BatchsvrResult r = Batchsvr(
        "run DHQB01 -q Q1 -c DEMO -u DS -d DEMO" + std::string(kConditions) + " --preview", odbcStore);
    EXPECT_EQ(r.status, 3);
    // The refusal names the driver, not a failed connection, although the data source does not
    // exist.
    EXPECT_THAT(r.err, HasSubstr("--preview needs the embedded database: the alias ORVDEMO uses the driver odbc"));
    // SetUp creates tmp/ and batchsvr gets it as TMPDIR, while this process uses the folder above,
    // so anything in it would be batchsvr's.
    EXPECT_TRUE(fs::is_empty(folder.Path() + "tmp")) << "no snapshot was made";
}

// The page's labels are in the language asked for, else in the locale's: a GB or Big5
// installation gets Chinese even when its locale names no language.
TEST_F(ReportCommand, ThePageSpeaksTheLanguageOfTheLocaleUnlessAsked) {
    const struct {
        // The env words follow the fixture's own variables in the command's environment. The BIG5
        // case empties LC_ALL and LC_CTYPE because both take precedence over LANG.
        std::string env, args, lang, heading;
    } cases[] = {
        {"LC_ALL=zh_CN.GB18030", "", "zh-CN", "补货建议 DHQB01"},
        {"LC_ALL= LC_CTYPE= LANG=xx_XX.BIG5", "", "zh-TW", "補貨建議 DHQB01"},
        {"LC_ALL=zh_TW.UTF-8", "", "zh-TW", "補貨建議 DHQB01"},
        {"LC_ALL=zh_SG.UTF-8", "", "zh-CN", "补货建议 DHQB01"},
        {"LC_ALL=C.UTF-8", "", "en", "Replenishment suggestions DHQB01"},
        {"LC_ALL=zh_CN.GB18030", "--lang en", "en", "Replenishment suggestions DHQB01"},
        {"LC_ALL=C.UTF-8", "--lang zh-tw", "zh-TW", "補貨建議 DHQB01"},
    };
    // No run of DHQB01 goes before these reports, and each must still end with status 0. The last
    // two cases show that --lang outranks the locale and may be written in lower case.
    for (const auto& c : cases) {
        const BatchsvrResult r = Batchsvr("report DHQB01 -d DEMO " + c.args, "", c.env);
        ASSERT_EQ(r.status, 0) << c.env << " " << c.args << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr("<html lang=\"" + c.lang + "\">")) << c.env << " " << c.args;
        EXPECT_THAT(r.out, HasSubstr("<h1>" + c.heading + "</h1>")) << c.env << " " << c.args;
    }
}

// --excel puts the UTF-8 byte-order mark before the CSV, and only there.
TEST_F(ReportCommand, CsvForASpreadsheetBeginsWithAByteOrderMark) {
    ASSERT_EQ(RunDHQB01().status, 0);
    const std::string bom = "\xEF\xBB\xBF";
    const BatchsvrResult plain = Batchsvr("report DHQB01 -d DEMO --format csv");
    const BatchsvrResult excel = Batchsvr("report DHQB01 -d DEMO --format csv --excel");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(excel.status, 0) << excel.err;
    EXPECT_EQ(plain.out.rfind("item,", 0), 0u);
    // Comparing the whole output shows that the mark is the only difference; it also needs two
    // reports on the same rows to be byte for byte alike.
    EXPECT_EQ(excel.out, bom + plain.out);
    const std::string file = folder.Path() + "excel.csv";
    ASSERT_EQ(Batchsvr("report DHQB01 -d DEMO --format csv --excel -o '" + file + "'").status, 0);
    // The file given by -o must hold the same bytes as standard output, mark included.
    EXPECT_EQ(os::LoadText(file), excel.out);
}

TEST_F(ReportCommand, BadRequestsAreRefusedWithAReason) {
    const struct {
        std::string args;
        // Status 2 goes with a command line that is wrong in itself, status 3 with a well-formed
        // one that cannot be carried out, such as an unknown database or a folder that does not
        // exist.
        int status;
        std::string says;
    } cases[] = {
        {"report DHQB02 -d DEMO", 2, "there is a report of DHQB01 only, not of \"DHQB02\""},
        {"report DHQB01", 2, "-d/--database DATABASE is missing or empty"},
        {"report DHQB01 -d 'DEMO;x'", 2, "the database name \"DEMO;x\" is not plain"},
        {"report DHQB01 -d DEMO --format xlsx", 2, "--format xlsx is none of html, csv and json"},
        {"report DHQB01 -d DEMO --lang fr", 2, "--lang fr is none of zh-CN, zh-TW and en"},
        {"report DHQB01 -d DEMO --excel", 2, "--excel is for --format csv, not html"},
        {"report DHQB01 -d DEMO --format json --excel", 2, "--excel is for --format csv, not json"},
        {"report DHQB01 -d NOSUCH", 3, "NOSUCH"},
        {"report DHQB01 -d DEMO -q ../x", 3, "Invalid QueueID \"../x\""},
        {"report DHQB01 -d DEMO -o '" + folder.Path() + "no/such/folder/r.html'", 3, "no/such/folder/r.html"},
    };
    for (const auto& c : cases) {
        const BatchsvrResult r = Batchsvr(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
        // A refused request leaves standard output empty, so a script that reads it never takes
        // part of a report or a message for data.
        EXPECT_EQ(r.out, "") << c.args;
    }
}

}  // namespace
