// batchsvr report: reads DHQTA and DHQLA of a company database with the item and supplier
// tables, as a run would reach them, and writes the report in the chosen format. Nothing
// is written to the database.
#include "host/ReportCommand.h"

#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostError.h"
#include "moduleapi/RunParameters.h"
#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/FloatText.h"
#include "profile/BatchPath.h"
#include "profile/OrvaneINI.h"
#include "report/CompanyConnection.h"
#include "report/ReportFile.h"

namespace {

// Turns the suggestion rows of a company database into an HTML, CSV or JSON text and judges
// whether they are the work of one finished run. The arguments are checked first, before any file
// or database is touched; then the run log is located, the rows are read, and the log's counts and
// run row are compared with them. The log is evidence only: what does not fit becomes a warning,
// and the report is written all the same with a status of its own. The log functions outside the
// unnamed namespace share one way of reading a log page, by undoing its character references.
constexpr int kUsage = 2;
constexpr int kFailed = 3;
constexpr int kPartial = 4;  // written, but the rows are no finished run's (or the log named is not theirs)

struct ReportOptions {
    std::string batch;
    std::string database;
    std::string queue;
    std::string logName;
    std::string format = "html";
    std::string language;
    bool excel = false;
    // Empty or "-" means standard output.
    std::string output;
    bool allowPartial = false;
};

// The text of a run log's page as its lines said it: the references of the page made the
// characters they stand for again.
std::string LogText(const std::string& page) {
    // One pass from left to right, in which a decoded character is not looked at again: "a&lt;b
    // &amp;lt;" becomes "a<b &lt;", the last part staying as the log line had it.
    std::string out;
    out.reserve(page.size());
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '&') {
            out += page[i];
            continue;
        }
        // Without a semicolon in the rest of the page the reference stays empty, matches nothing
        // below, and the "&" is kept as it is.
        const size_t end = page.find(';', i);
        const std::string ref = end == std::string::npos ? std::string() : page.substr(i + 1, end - i - 1);
        std::optional<char> c;
        if (ref == "amp") {
            c = '&';
        } else if (ref == "lt") {
            c = '<';
        } else if (ref == "gt") {
            c = '>';
        } else if (ref == "quot") {
            c = '"';
        } else if (ref.size() > 1 && ref[0] == '#') {
            const std::optional<int32_t> code = text::TryStrToInt(ref.substr(1));
            // Only ASCII codes are turned into a character, as they are a single byte whatever the
            // code page of the log; "&#39;" gives an apostrophe. Larger codes stay as written.
            if (code && *code >= 0 && *code < 128) c = static_cast<char>(*code);
        }
        // Only the "&" is copied and reading goes on right behind it, so a reference inside the
        // unknown text is still found: "&x&lt;" becomes "&x<".
        if (!c) {
            out += page[i];
            continue;
        }
        out += *c;
        // Stops on the semicolon, which the loop's own step then passes over.
        i = end;
    }
    return out;
}

// Bad arguments return kUsage one by one before the try block; whatever is thrown inside it gives
// kFailed. Messages go to standard error throughout, because standard output may be carrying the
// report.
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
    // The option is not marked as required for the parser, so a missing name and a blank one are
    // both caught here with the same message.
    if (text::Trim(o.database).empty()) {
        std::cerr << "batchsvr report: -d/--database DATABASE is missing or empty\n";
        return kUsage;
    }
    if (!IsPlainDataBaseName(o.database)) {
        std::cerr << "batchsvr report: the database name \"" << o.database
                  << "\" is not plain (letters, digits and _ only)\n";
        return kUsage;
    }
    report::RenderOptions options;
    options.PageLanguage = *language;
    options.ByteOrderMark = o.excel;
    std::vector<std::string> warnings;
    try {
        std::string logFile;
        // Before connecting, so that a queue or log name that is refused ends the command without
        // opening the database.
        if (!text::Trim(o.queue).empty()) logFile = RunLogFile(o.queue, o.logName);
        report::CompanyConnection company = report::ConnectCompany(o.database, "dbnReport");
        report::SuggestionReport r = report::ReadSuggestionReport(*company.Database, company.TextCodePage);
        r.Database = text::ToUtf8(o.database);
        r.Queue = text::ToUtf8(text::Trim(o.queue));
        if (!text::Trim(o.queue).empty()) {
            // After the rows are read, since the comparison needs them. The outcome is assigned as
            // a whole, so LogMismatch has to be set after it; the other way round it would be
            // overwritten.
            r.Outcome = OutcomeFromRunLog(logFile);
            r.Outcome.LogMismatch = RunLogMismatch(r, logFile);
        }
        warnings = report::ReportWarnings(r);
        // Before the rows, so that a reader of a terminal sees it whatever follows.
        for (const std::string& w : warnings) std::cerr << "batchsvr report: warning: " << w << "\n";
        // The whole text is made before anything is written, so an error while rendering leaves no
        // half report in the file or on standard output.
        const std::string text = report::RenderReport(r, *format, options);
        if (o.output.empty() || o.output == "-") {
            std::cout << text << std::flush;
        } else {
            os::SaveText(o.output, text, os::kOwnerAndGroup);
            std::cerr << "batchsvr report: " << r.Rows.size() << " suggestions of " << o.database << " written to "
                      << o.output << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "batchsvr report: " << e.what() << "\n";
        return kFailed;
    }
    // The report has been written by now; the status only says whether its rows can be taken for a
    // finished run's. With allowPartial the warnings have still been printed.
    return warnings.empty() || o.allowPartial ? 0 : kPartial;
}

}  // namespace

// Returns an empty text when the log fits the rows, and otherwise a sentence with the first reason
// found. It goes from the file's presence to its summary, the number of commits and at last the
// run row, each step needing the one before. r must already hold its rows and its run row.
std::string RunLogMismatch(const report::SuggestionReport& r, const std::string& logFile) {
    const std::string named = "The run log " + text::ToUtf8(logFile);
    if (logFile.empty())
        return "The server profile names no log folder: no run log can be read for -q, and the counts of the rows' "
               "run are not known.";
    if (!os::FileExists(logFile))
        return named + " (as -q and -l name it) is not there: the counts of the rows' run are not known.";
    const std::string log = LogText(os::LoadText(logFile));
    const std::optional<TRunCounts> counts = ReadRunSummary(log);
    if (!counts) return named + " holds no summary: its run did not finish, and it gives no counts of these rows.";
    // Every committed item wrote one row, and the run row counts as one more commit.
    const long long rows = static_cast<long long>(r.Rows.size());
    // With 41 suggestions and a run row the log must count 42 commits; without the run row, 41.
    const long long expected = rows + (r.Run ? 1 : 0);
    if (counts->Commits != expected)
        return named + " is another run's: it counts " + text::Counted(counts->Commits, "commit", "commits") +
               ", while DHQTA holds " + text::Counted(rows, "suggestion", "suggestions") + " and DHQLA " +
               (r.Run ? "its run row" : "no run row") + ".";
    // Equal counts can be chance, as two runs may suggest the same number of items, so the dates
    // are compared too. Without a run row there is nothing to compare them with, and the count
    // alone decides.
    if (r.Run) {
        // The run row the log wrote, as DHQLA holds it: the dates the run was made for and on.
        auto q = [](const std::string& s) { return text::QuotedStr(s); };
        // Compared letter for letter with the statement in the log, double blanks included, so
        // this text must change together with the statement the batch writes. The base date stands
        // in it twice, for the first two columns.
        const std::string head = "DHQLA (LA001,LA002,LA003,LA004,LA005,LA006,LA008,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,"
                                 "FLAG)  select " + q(r.Run->BaseDate) + "," + q(r.Run->BaseDate) + "," +
                                 q(r.Run->SalesFrom) + "," + q(r.Run->SalesTo) + ",";
        // The last such statement is taken, in case the log holds several. The creation date is
        // then searched for from there on, since the values between the two parts are not
        // compared.
        const size_t at = log.rfind(head);
        if (at == std::string::npos || log.find(" ," + q(r.Run->CreateDate) + " ,1", at) == std::string::npos)
            return named + " is another run's: the run row it wrote is not DHQLA's (base date " + r.Run->BaseDate +
                   ", sales period " + r.Run->SalesFrom + ".." + r.Run->SalesTo + ", made on " + r.Run->CreateDate + ").";
    }
    return {};
}

// The names go through the check on a run's parameters first, and its exceptions reach the caller.
// An empty result means that the profile could not be read or names no folder; RunLogMismatch
// turns that into its own sentence.
std::string RunLogFile(const std::string& queue, const std::string& logName) {
    CheckRunParameterValues(text::Trim(queue), "DHQB01", logName);
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty() || ini.ProfileFile.empty()) return {};
    const std::string folder = ReadBatchPath(os::IniFile(ini.ProfileFile), ini.ServerPath);
    // Queue DEMO01 and log name _DHQB01 give DEMO01_DHQB01.htm in the batch folder. Nothing is put
    // between the parts, and only the queue is trimmed.
    return folder.empty() ? std::string() : folder + text::Trim(queue) + logName + ".htm";
}

// Takes what the log offers and leaves the rest at its defaults: no file gives an untouched
// outcome, and a log without a summary still gives its path and item condition. It reports no
// problem itself; that is left to RunLogMismatch.
report::RunOutcome OutcomeFromRunLog(const std::string& logFile) {
    report::RunOutcome outcome;
    if (logFile.empty() || !os::FileExists(logFile)) return outcome;
    outcome.RunLog = text::ToUtf8(logFile);
    const std::string log = LogText(os::LoadText(logFile));
    if (const std::optional<TRunCounts> counts = ReadRunSummary(log)) {
        outcome.Commits = counts->Commits;
        outcome.RollBacks = counts->RollBacks;
    }
    // The line the batch writes of the items it was asked for, the last one if several.
    static constexpr std::string_view kItems = "Item condition: ";
    for (size_t at = log.find(kItems); at != std::string::npos; at = log.find(kItems, at + 1)) {
        // Counts only at the start of a line, so the same words within another message are passed
        // over.
        if (at > 0 && log[at - 1] != '\n') continue;
        const size_t end = log.find_first_of("\r\n", at);
        // Each hit replaces the one before, so the last line wins. If the log ends without a line
        // break, end is the largest size_t value, and substr takes everything up to the end of the
        // text.
        outcome.ItemCondition = text::ToUtf8(log.substr(at + kItems.size(), end - at - kItems.size()));
    }
    return outcome;
}

void AddReportCommand(CLI::App& app, int& exitStatus) {
    // Held by pointer, since the parser fills the fields and the callback reads them after this
    // function has returned.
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
    cmd->add_option("--format", options->format, "The format (default html)")->type_name("html|csv|json");
    cmd->add_option("--lang", options->language,
                    "The page's language (default: the locale's; GB gives zh-CN, Big5 zh-TW)")
        ->type_name("zh-CN|zh-TW|en");
    cmd->add_flag("--excel", options->excel,
                  "With --format csv: begin with the UTF-8 byte-order mark that spreadsheet programs need to read "
                  "Chinese texts");
    cmd->add_option("-o,--output", options->output, "The file to write (default: standard output)")
        ->type_name("FILE");
    cmd->add_flag("--allow-partial", options->allowPartial,
                  "Exit 0 also when the rows are no finished run's (a run under way, a run that did not finish) "
                  "or the run log named is another run's; what is wrong is still said");
    cmd->footer(HelpFooterText(
        {"The report reads DHQTA, DHQLA, INVMB and PURMA of the company database through the alias,\n"
         "login and password of the server profile's main database, and writes nothing there.\n"
         "Every format is UTF-8, whatever the code page of the database texts.\n"
         "  html  one page that needs nothing else: the run, a summary with the order value by\n"
         "        supplier and by item category, a legend of the columns, and the suggestions,\n"
         "        sortable, filterable and printable; labels in the --lang language\n"
         "  csv   RFC 4180 with a header row, numbers with a point (--excel: with a byte-order mark)\n"
         "  json  an array with one object per suggestion\n"
         "\n"
         "The report says so on the page and on standard error when the rows are no finished\n"
         "run's: a run of DHQB01 is under way (its run lock names a live run), or the last run\n"
         "did not finish (DHQLA holds no run row beside its rows); and, with -q, when the run log\n"
         "named is not there or is another run's (its counts or its run row are not these rows').",
         {"batchsvr report DHQB01 -d DEMO -q DEMO01 -l _DHQB01 -o suggestions.html",
          "batchsvr report DHQB01 -d DEMO --format csv --excel -o suggestions.csv"},
         {{"0", "the report was written (with --allow-partial: also when the rows are no finished run's)"},
          {"2", "bad arguments"},
          {"3", "the profile, the database or the output file failed (the reason is printed)"},
          {"4",
           "the report was written, but the rows are no finished run's or the run log named is not theirs "
           "(standard error says which)"}}}));
    cmd->callback([options, &exitStatus] { exitStatus = MakeReport(*options); });
}
