// batchsvr report: reads DHQTA and DHQLA of a company database with the item and supplier
// tables, as a run would reach them, and writes the report in the chosen format. Nothing
// is written to the database.
#include "host/ReportCommand.h"

#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "host/HostError.h"
#include "moduleapi/RunParameters.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/BatchPath.h"
#include "profile/OrvaneINI.h"
#include "report/CompanyConnection.h"
#include "report/ReportFile.h"

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 3;

struct ReportOptions {
    std::string batch;
    std::string database;
    std::string queue;
    std::string logName;
    std::string format = "html";
    std::string language;
    bool excel = false;
    std::string output;
};

int MakeReport(const ReportOptions& o) {
    if (o.batch != "DHQB01") {
        std::cerr << "batchsvr report: there is a report of DHQB01 only, not of \"" << o.batch << "\"\n";
        return kUsage;
    }
    const std::optional<report::Format> format = report::ParseFormat(o.format);
    if (!format) {
        std::cerr << "batchsvr report: --format " << o.format << " is none of html, csv and json\n";
        return kUsage;
    }
    const std::optional<report::Language> language =
        o.language.empty() ? std::optional(report::LocaleLanguage()) : report::ParseLanguage(o.language);
    if (!language) {
        std::cerr << "batchsvr report: --lang " << o.language << " is none of zh-CN, zh-TW and en\n";
        return kUsage;
    }
    if (o.excel && *format != report::Format::Csv) {
        std::cerr << "batchsvr report: --excel is for --format csv, not " << o.format << "\n";
        return kUsage;
    }
    if (text::Trim(o.database).empty()) {
        std::cerr << "batchsvr report: -d/--database DATABASE is missing or empty\n";
        return kUsage;
    }
    if (!IsPlainDataBaseName(o.database)) {
        std::cerr << "batchsvr report: the database name \"" << o.database
                  << "\" is not plain (letters, digits and _ only)\n";
        return kUsage;
    }
    report::ReportRequest request;
    request.Database = text::ToUtf8(o.database);
    request.Queue = text::ToUtf8(text::Trim(o.queue));
    request.Kind = *format;
    request.Options.PageLanguage = *language;
    request.Options.ByteOrderMark = o.excel;
    try {
        if (!text::Trim(o.queue).empty()) request.Outcome = OutcomeFromRunLog(RunLogFile(o.queue, o.logName));
        report::CompanyConnection company = report::ConnectCompany(o.database, "dbnReport");
        if (o.output.empty() || o.output == "-") {
            report::SuggestionReport r = report::ReadSuggestionReport(*company.Database, company.TextCodePage);
            r.Database = request.Database;
            r.Queue = request.Queue;
            r.Outcome = request.Outcome;
            std::cout << report::RenderReport(r, *format, request.Options) << std::flush;
        } else {
            const report::SuggestionReport r =
                report::WriteSuggestionReport(*company.Database, company.TextCodePage, request, o.output);
            std::cerr << "batchsvr report: " << r.Rows.size() << " suggestions of " << o.database << " written to "
                      << o.output << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "batchsvr report: " << e.what() << "\n";
        return kFailed;
    }
    return 0;
}

}  // namespace

std::string RunLogFile(const std::string& queue, const std::string& logName) {
    CheckRunParameterValues(text::Trim(queue), "DHQB01", logName);
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty() || ini.ProfileFile.empty()) return {};
    const std::string folder = ReadBatchPath(os::IniFile(ini.ProfileFile), ini.ServerPath);
    return folder.empty() ? std::string() : folder + text::Trim(queue) + logName + ".htm";
}

report::RunOutcome OutcomeFromRunLog(const std::string& logFile) {
    report::RunOutcome outcome;
    if (logFile.empty() || !os::FileExists(logFile)) return outcome;
    outcome.RunLog = text::ToUtf8(logFile);
    if (const std::optional<TRunCounts> counts = SummaryCounts(os::LoadText(logFile))) {
        outcome.Commits = counts->Commits;
        outcome.RollBacks = counts->RollBacks;
    }
    return outcome;
}

void AddReportCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ReportOptions>();
    CLI::App* cmd = app.add_subcommand(
        "report", "Write the suggestion report of the last replenishment run of a company database");
    cmd->add_option("BATCH", options->batch, "The batch whose results are shown: DHQB01")->required();
    cmd->add_option("-d,--database", options->database, "Company database name")->type_name("DATABASE");
    cmd->add_option("-q,--queue", options->queue,
                    "Queue of the run: its run log gives the counts of commits and rollbacks")
        ->type_name("QUEUE");
    cmd->add_option("-l,--log-name", options->logName, "Second part of the run log's name, as the run had it")
        ->type_name("LOGNAME");
    cmd->add_option("--format", options->format, "The format: html (the default), csv or json")->type_name("FORMAT");
    cmd->add_option("--lang", options->language,
                    "The page's language: zh-CN, zh-TW or en (default: the locale's; GB gives zh-CN, Big5 zh-TW)")
        ->type_name("LANG");
    cmd->add_flag("--excel", options->excel,
                  "With --format csv: begin with the UTF-8 byte-order mark that spreadsheet programs need to read "
                  "Chinese texts");
    cmd->add_option("-o,--output", options->output, "The file to write (default: standard output)")
        ->type_name("FILE");
    cmd->footer(
        "The report reads DHQTA, DHQLA, INVMB and PURMA of the company database through the alias,\n"
        "login and password of the server profile's main database, and writes nothing there.\n"
        "Every format is UTF-8, whatever the code page of the database texts.\n"
        "  html  one page that needs nothing else: the run, a summary with the order value by\n"
        "        supplier and by item category, a legend of the columns, and the suggestions,\n"
        "        sortable, filterable and printable; labels in the --lang language\n"
        "  csv   RFC 4180 with a header row, numbers with a point (--excel: with a byte-order mark)\n"
        "  json  an array with one object per suggestion\n"
        "Example: batchsvr report DHQB01 -d DEMO -q DEMO01 -l _DHQB01 -o suggestions.html\n"
        "         batchsvr report DHQB01 -d DEMO --format csv --excel -o suggestions.csv\n"
        "\n"
        "Exit status:\n"
        "  0  the report was written\n"
        "  2  bad arguments\n"
        "  3  the profile, the database or the output file failed (the reason is printed)");
    cmd->callback([options, &exitStatus] { exitStatus = MakeReport(*options); });
}
