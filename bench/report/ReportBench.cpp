// bench_report: how long the suggestion report takes for a company with N suggestion rows,
// and how the page behaves in headless Chromium with them. The rows are made directly in
// DHQTA (suppliers, names, quantities and prices of every kind), then for each size:
// reading them through the installation's alias, writing the page (in the language of
// --lang, zh-CN by default, whose names sort by pinyin), CSV and JSON (time and size),
// opening the page until its table is shown, sorting it by value (a click on the header,
// twice) and by name (twice), filtering it by a supplier, jumping to a page and rendering
// every row for print, each timed inside the page.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "demo/DemoInstallation.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/FloatText.h"
#include "report/CompanyConnection.h"
#include "report/ReportFile.h"
#include "support/HeadlessBrowser.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Everything goes in under one transaction, committed at the end. The loop index alone decides
// each value, so two runs of the same size fill the same rows.
void Fill(TDatabase& db, int rows) {
    const char* names[] = {"矿泉水", "绿茶", "薯片", "饼干", "纯牛奶", "苹果", "洗衣液", "纸巾"};
    db.StartTransaction();
    for (int s = 1; s <= 40; ++s)
        demo::Exec(db, "insert into PURMA (MA001, MA002, MA021) values ('V" + std::to_string(100 + s) + "','" +
                           text::Ansi(std::string("供应商") + std::to_string(s) + "号") + "','V" +
                           std::to_string(100 + s) + "')");
    TQuery item, row;
    item.DatabaseName = row.DatabaseName = db.DatabaseName();
    item.SQL().SetText("insert into INVMB (MB001, MB002, MB004) values (:code, :name, 'PCS')");
    // The marker :q stands twice, for TA011 and TA024, so the single assignment to "q" below fills
    // both columns.
    row.SQL().SetText("insert into DHQTA (TA001,TA003,TA005,TA008,TA009,TA010,TA011,TA012,TA015,TA016,TA017,TA018,"
                      "TA023,TA024,TA025) values ('20241130',:code,:a,:f,0,0,:q,'20241216','20241210',:s,:p,'CTN',"
                      "'CTN',:q,:b)");
    for (int i = 0; i < rows; ++i) {
        // The running number keeps codes distinct, while odd and even rows alternate prefixes: row
        // 0 is SN1000000, row 1 is DR1000001.
        const std::string code = std::string(i % 2 ? "DR" : "SN") + std::to_string(1000000 + i);
        item.ParamByName("code").SetAsString(code);
        item.ParamByName("name").SetAsString(text::Ansi(names[i % 8]) + std::to_string(i));
        item.ExecSQL();
        // Every 13th row, from row 0 on, gets quantity zero, since 7919 is no multiple of 13. The
        // others spread over 0 to 96: row 1 gets 31, row 4 gets 124 % 97 = 27.
        const double q = (i * 7919) % 13 == 0 ? 0 : (i * 31) % 97;
        row.ParamByName("code").SetAsString(code);
        // Dividing by 7 gives most rows a fraction that never ends, such as 17 / 7 = 2.428571...
        // for row 1, so number formatting has real work to do.
        row.ParamByName("a").SetAsFloat(((i * 17) % 1000) / 7.0);
        row.ParamByName("f").SetAsFloat((i * 13) % 500);
        row.ParamByName("q").SetAsFloat(q);
        row.ParamByName("b").SetAsFloat(q * 24);
        // This must stay within V101 to V140, the suppliers inserted above: row 39 gets V140 and
        // row 40 starts again at V101.
        row.ParamByName("s").SetAsString("V" + std::to_string(101 + i % 40));
        // Prices run from 1.00 to 90.99 and are never zero; row 1 gets 37 / 100 + 1 = 1.37.
        row.ParamByName("p").SetAsFloat(((i * 37) % 9000) / 100.0 + 1);
        row.ExecSQL();
    }
    db.Commit();
}

int Bench(int rows, report::Language language) {
    std::string folder = (std::filesystem::temp_directory_path() / "orv-bench-report-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer and needs them at the very end, so the
    // slash is added only afterwards.
    if (!::mkdtemp(folder.data())) return 1;
    folder += "/";
    demo::InstallationOptions o;
    o.Dir = folder + "inst/";
    o.ModuleDir = folder;
    const demo::Installation inst = demo::CreateInstallation(o);
    {
        // The inner block lets go of the filling handle before the report makes its own
        // connection.
        auto company = demo::OpenDatabase(inst, "DEMO", "dbnBenchFill");
        Fill(*company, rows);
    }
    report::CompanyConnection c = report::ConnectCompany("DEMO", "dbnBenchReport");
    // The clock starts after connecting, so the figure covers reading the report only.
    auto t = std::chrono::steady_clock::now();
    report::SuggestionReport r = report::ReadSuggestionReport(*c.Database, c.TextCodePage);
    const double read = Seconds(t);
    r.Database = "DEMO";
    std::printf("%8d rows  read %.3f s", rows, read);
    // The browser part below opens report.html, so Html has to stay in this list.
    for (report::Format f : {report::Format::Html, report::Format::Csv, report::Format::Json}) {
        t = std::chrono::steady_clock::now();
        report::RenderOptions options;
        options.PageLanguage = language;
        const std::string text = report::RenderReport(r, f, options);
        // Taken before the file is saved, so disk time is left out.
        const double took = Seconds(t);
        const std::string file = folder + "report." + report::FormatName(f);
        os::SaveText(file, text);
        std::printf("  %s %.3f s %.1f MB", report::FormatName(f), took, text.size() / 1e6);
    }
    std::printf("\n");
    {
        // The block ends the browser object's life before the folder that holds its files is
        // removed.
        HeadlessBrowser browser(folder + "browser/");
        browser.Navigate("file://" + folder + "report.html");
        browser.WaitFor("document.body.dataset.ready === 'yes'", std::chrono::seconds(120));
        // performance.now() counts milliseconds from the start of the navigation, so this also
        // includes the time until the wait above noticed the flag.
        const double opened = browser.Evaluate("performance.now()").toDouble();
        // The action runs inside a function, so its variables do not leak into the next one. Only
        // work done synchronously by the event handlers is counted, not later painting.
        const auto timed = [&](const std::string& action) {
            return browser.Evaluate("(function () { var t = performance.now(); " + action +
                                    "; return performance.now() - t; })()")
                .toDouble();
        };
        // nth-child counts from 1. These positions are tied to the page's column order, so a
        // column inserted before them would shift the clicks to another header.
        const std::string value = "document.querySelector('#table thead th:nth-child(13)').click()";
        const std::string name = "document.querySelector('#table thead th:nth-child(2)').click()";
        const double up = timed(value), down = timed(value), byName = timed(name), byNameBack = timed(name);
        // Setting a field's value from script fires no change event, so the event is sent by hand.
        const double jump = timed("var p = document.getElementById('page-number'); p.value = '500'; "
                                  "p.dispatchEvent(new Event('change'))");
        // Counted before the print event, which changes the number of rows in the table.
        const int shown = browser.Evaluate("document.querySelectorAll('#rows tr').length").toInt();
        const double print = timed("window.dispatchEvent(new Event('beforeprint'))");
        const int printed = browser.Evaluate("document.querySelectorAll('#rows tr').length").toInt();
        // The time is dropped; the event is sent so that the supplier filter is not timed in the
        // print state.
        timed("window.dispatchEvent(new Event('afterprint'))");
        const double bySupplier = timed(
            "var b = document.getElementById('supplier'); b.selectedIndex = 7; b.dispatchEvent(new Event('change'))");
        std::printf("%8s       page (%s) opened in %.0f ms; sorted by value %.0f / %.0f ms, by name %.0f / %.0f ms; "
                    "jump to page 500 (or the last) %.0f ms (%d rows); one supplier %.0f ms; "
                    "all %d rows for print %.0f ms\n",
                    "", report::LanguageTag(language), opened, up, down, byName, byNameBack, jump, shown, bySupplier,
                    printed, print);
    }
    // With an error code the removal does not throw, so a leftover folder does not fail a finished
    // measurement.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 10000, 100000};
    report::Language language = report::Language::SimplifiedChinese;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: bench_report [--sizes N,N,...] [--lang zh-CN|zh-TW|en]\n"
                        "  the suggestion report of N rows: reading, each format, the page in headless Chromium\n"
                        "  (its labels and its order of names in the --lang language, zh-CN by default)\n");
            return 0;
        }
        // Without a following value the option falls through to the unknown argument message.
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::string list = argv[++i];
            for (size_t at = 0; at < list.size();) {
                // With no comma left, find returns npos and min turns it into the list's length.
                // For "1000,50" the cuts are at 4 and 7, and the position then becomes 8, which
                // ends the loop.
                const size_t comma = std::min(list.find(',', at), list.size());
                sizes.push_back(std::stoi(list.substr(at, comma - at)));
                at = comma + 1;
            }
            continue;
        }
        if (a == "--lang" && i + 1 < argc) {
            const std::optional<report::Language> l = report::ParseLanguage(argv[++i]);
            if (!l) {
                std::fprintf(stderr, "bench_report: --lang %s is none of zh-CN, zh-TW and en\n", argv[i]);
                return 2;
            }
            language = *l;
            continue;
        }
        std::fprintf(stderr, "bench_report: unknown argument %s (--help)\n", a.c_str());
        return 2;
    }
    ::setenv("ORVANE_REGISTRY", "", 1);
    try {
        // Each size builds its own folder and installation; the first failure ends the whole run
        // with status 1, while wrong arguments give 2.
        for (int n : sizes)
            if (Bench(n, language) != 0) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
    return 0;
}
